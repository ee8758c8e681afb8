// devices: the USB adapters the meter link can open, one per line as serial number, a tab and
// the description.

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "sim/SimMeterII.h"
#include "usb/UsbDeviceInfo.h"

#include <string>

namespace grendalux::cli {

int RunDevices(const TArgs& args) {
  const QString filter = args.Text("filter");
  const bool demo = args.Has("demo");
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
