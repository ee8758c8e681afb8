#pragma once
// A file written beside its target and renamed over it only when complete, so a write
// that fails or is cancelled leaves an existing file as it was and no half-written one.

#include <QByteArray>

#include <sys/types.h>

namespace grendalux {

class TFileReplacement {
 public:
  enum class TOpenResult {
    Opened,      // Fd() is the temporary file beside the target
    NotRegular,  // the target is a device, FIFO or socket: a rename would replace it
    Failed,      // a folder, not writable, or no temporary file could be made (errno set)
  };

  TFileReplacement() = default;
  ~TFileReplacement();  // removes the temporary file unless committed
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  // Replaces what a link points to, not the link; the new file gets the mode of the file
  // it replaces, or the umask's for a new one.
  TOpenResult Open(const QByteArray& target);
  [[nodiscard]] int Fd() const { return FFd; }
  // Syncs, closes and renames the temporary over the target; false with errno set.
  bool Commit();

 private:
  QByteArray FTarget;
  QByteArray FTemp;
  int FFd = -1;
  bool FCommitted = false;
};

}  // namespace grendalux
