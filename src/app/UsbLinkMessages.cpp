#include "app/UsbLinkMessages.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <utility>

namespace grendalux {

namespace {

Q_LOGGING_CATEGORY(lcUsbLink, "grendalux.usb")

// "ie_BadId - Specified USB Device doesn't exist": a code, a dash, the layer's own words.
bool IsInternalFailure(const QString& text) {
  static const QRegularExpression kCoded(QStringLiteral("^[a-z]{2}_\\w+ - "));
  return kCoded.match(text).hasMatch();
}

constexpr const char kCannotOpen[] =
    "Cannot open connection, verify the drivers are installed and try again";

}  // namespace

const char* const TUsbLinkMessages::kAdapterGone =
    "The meter's USB adapter is not connected. Plug it in and press Connect.";
const char* const TUsbLinkMessages::kAdapterNotOpened =
    "The meter's USB adapter could not be opened. Check that it is plugged in and that no "
    "other program uses it, then press Connect.";

TMsgResult TUsbLinkMessages::Show(const TMessage& message) {
  QString internal;
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (message.Icon == TMsgIcon::Error && IsInternalFailure(message.Text)) {
      // Only for whoever looks into it; the user hears about it in the box that follows.
      qCWarning(lcUsbLink).noquote() << message.Text;
      FInternal = message.Text;
      return TMsgResult::Ok;
    }
    if (message.Text == QLatin1String(kCannotOpen)) internal = std::exchange(FInternal, {});
  }
  if (internal.isEmpty()) return FShown.Show(message);
  TMessage plain = message;
  plain.Text = QLatin1String(internal.startsWith(QLatin1String("ie_BadId")) ? kAdapterGone
                                                                            : kAdapterNotOpened);
  return FShown.Show(plain);
}

}  // namespace grendalux
