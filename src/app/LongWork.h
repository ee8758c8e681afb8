#pragma once
// A progress dialog for work that may take a while (opening large files, exporting,
// recovering a journal). It appears only once the work has run for a short delay, keeps
// the window painting and answering while it is up, and offers Cancel where stopping
// loses nothing. The work reports through the files' progress seam.

#include "platform/ProgressSeam.h"

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QString>

class QWidget;

namespace grendalux {

// How long work runs before its dialog appears, unless a test says otherwise.
inline constexpr int kLongWorkDelayMs = 500;

class TLongWork {
 public:
  TLongWork(QWidget* parent, const QString& label, bool cancellable, int delayMs);
  ~TLongWork();
  TLongWork(const TLongWork&) = delete;
  TLongWork& operator=(const TLongWork&) = delete;

  // The hook for the part of the work from `from` to `to` (fractions of the whole), e.g.
  // one file of several; Hook() is the whole work.
  [[nodiscard]] TProgress Part(double from, double to);
  [[nodiscard]] TProgress Hook() { return Part(0.0, 1.0); }
  // The user pressed Cancel.
  [[nodiscard]] bool Cancelled() const;

 private:
  bool Report(double fraction);

  QProgressDialog FDialog;
  QElapsedTimer FClock;
  QElapsedTimer FSinceEvents;
  int FDelayMs;
  bool FCancellable;
};

}  // namespace grendalux
