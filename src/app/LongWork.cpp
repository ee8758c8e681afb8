#include "app/LongWork.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <cmath>

namespace grendalux {
namespace {

constexpr int kSteps = 1000;        // the bar's resolution
constexpr int kEventsEveryMs = 30;  // how often the window gets to paint and answer

}  // namespace

TLongWork::TLongWork(QWidget* parent, const QString& label, bool cancellable, int delayMs)
    : FDialog(parent), FDelayMs(std::max(delayMs, 0)), FCancellable(cancellable) {
  FDialog.setObjectName(QStringLiteral("LongWorkProgress"));
  FDialog.setWindowTitle(QStringLiteral("Please wait"));
  FDialog.setLabelText(label);
  FDialog.setRange(0, kSteps);
  FDialog.setWindowModality(Qt::WindowModal);
  // Shown by Report once the delay has passed, never by the dialog's own guess.
  FDialog.setMinimumDuration(INT_MAX);
  FDialog.setAutoClose(false);
  FDialog.setAutoReset(false);
  if (!cancellable) FDialog.setCancelButton(nullptr);
  FClock.start();
  FSinceEvents.start();
}

TLongWork::~TLongWork() { FDialog.hide(); }

TProgress TLongWork::Part(double from, double to) {
  return [this, from, to](std::int64_t done, std::int64_t total) {
    const double part = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    return Report(from + (to - from) * std::clamp(part, 0.0, 1.0));
  };
}

bool TLongWork::Cancelled() const { return FCancellable && FDialog.wasCanceled(); }

bool TLongWork::Report(double fraction) {
  if (Cancelled()) return false;
  bool appeared = false;
  if (!FDialog.isVisible()) {
    if (FClock.elapsed() < FDelayMs) return true;
    FDialog.show();
    appeared = true;
  }
  FDialog.setValue(static_cast<int>(std::lround(fraction * kSteps)));
  // Painted as soon as it appears, then now and then.
  if (appeared || FSinceEvents.elapsed() >= kEventsEveryMs) {
    QCoreApplication::processEvents();
    FSinceEvents.restart();
  }
  return !Cancelled();
}

}  // namespace grendalux
