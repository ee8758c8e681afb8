// devices: the USB adapters the meter link can open, one per line as serial number, a tab and
// the description.

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "sim/SimMeterII.h"
#include "usb/UsbDeviceInfo.h"

#include <string>

namespace grendalux::cli {

int RunDevices(const QStringList& args) {
  QString filter;
  bool demo = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (a == QLatin1String("--demo")) {
      demo = true;
    } else if (a == QLatin1String("--filter")) {
      if (i + 1 >= args.size()) throw TUsageError{"--filter needs a text"};
      filter = args.at(++i);
    } else {
      throw TUsageError{"unexpected argument: " + a.toStdString()};
    }
  }
  if (demo) sim::InstallSimulatedMeters();
  usb::TUSBDeviceInfo info;
  info.SetFilter(filter);
  info.FilterType = usb::usbftContains;
  info.FilterOn = usb::usbfoDesc;
  info.RefreshDeviceList();
  std::string out;
  for (int i = 0; i < info.SerialNumbers().size(); ++i)
    out += info.SerialNumbers().at(i).toStdString() + "\t" +
           info.Descriptions().at(i).toStdString() + "\n";
  return PrintOut(out) ? kExitOk : kExitFailure;
}

}  // namespace grendalux::cli
