/*
 * Checks how USB adapters are listed, filtered by TUSBDeviceInfo and opened by reference. The
 * devices come from one of three sources: a virtual list, the GRENDALUX_USB_DEVICES variable or a
 * sysfs tree built in a temporary folder. The DevInfo fixture first cuts off the variable and the
 * real sysfs, so a test sees just the devices it sets up itself. The list and the sysfs root are
 * set through free functions and outlive a test, which is why the fixture also resets them
 * afterwards.
 */
#include "support/ScopedEnv.h"
#include "usb/FtLayer.h"
#include "usb/UsbDeviceInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace grendalux::usb {
namespace {

// A device that is only listed, never used.
class TListedOnly : public IFtVirtualDevice {
 public:
  void Receive(const std::uint8_t*, std::size_t) override {}
  std::size_t Transmit(std::uint8_t*, std::size_t) override { return 0; }
  std::size_t Pending() const override { return 0; }
  int Advance(std::uint64_t) override { return -1; }
};

// Registers one virtual device per pair of serial number and description, in the given order. The
// factory lambda captures nothing, since the listing takes its texts from the entry and not from
// the device object.
void SetDevices(const std::vector<std::pair<std::string, std::string>>& devices) {
  std::vector<TFtVirtualEntry> entries;
  entries.reserve(devices.size());
  for (const auto& [serial, description] : devices)
    entries.push_back({serial, description, [] { return std::make_unique<TListedOnly>(); }});
  FT_SetVirtualDevices(std::move(entries));
}

class DevInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without these two steps, an adapter plugged into the test machine or declared in its
    // environment could show up in the expected lists.
    Env.Unset("GRENDALUX_USB_DEVICES");
    FT_SetSysfsRoot("/nonexistent-sysfs");
  }
  void TearDown() override {
    FT_SetVirtualDevices({});
    FT_SetSysfsRoot("/sys");
  }

  // Destroyed with the fixture, after TearDown, and only then gives the variable its old value
  // back. A test may call Env.Set on top of SetUp's Unset: the saved values are restored in
  // reverse, so the one from before the test wins.
  grendalux::testing::TScopedEnv Env;
};

struct TFilterCase {
  const char* Name;
  const char* Filter;
  TUSBFilterTypes Type;
  TUSBFilterOn On;
  // Serial number first, then description, in listing order.
  std::vector<std::pair<std::string, std::string>> Devices;
  QStringList Expected;  // serial numbers
};

// WithParamInterface adds just the parameter, because DevInfo already derives from Test; SetUp and
// TearDown therefore run around each case too.
class DevInfoFilters : public DevInfo, public ::testing::WithParamInterface<TFilterCase> {};

TEST_P(DevInfoFilters, MatchesByTheRules) {
  const TFilterCase& c = GetParam();
  SetDevices(c.Devices);
  TUSBDeviceInfo info;
  info.SetFilter(QString::fromUtf8(c.Filter));
  info.FilterType = c.Type;
  info.FilterOn = c.On;
  EXPECT_EQ(info.DeviceCount(), c.Expected.size());
  EXPECT_EQ(info.SerialNumbers(), c.Expected);
  // value(0) gives an empty string when nothing is expected, so this line also covers the cases
  // without a match. The next one asks for the index just past the last match, which must answer
  // an empty string as well.
  EXPECT_EQ(info.DeviceSerial(0), c.Expected.value(0));
  EXPECT_EQ(info.DeviceSerial(static_cast<int>(c.Expected.size())), QString());
}

// Must stay above kFilterCases, which copies it during initialization: within one source file such
// objects are initialized in the order of their definition.
const std::vector<std::pair<std::string, std::string>> kTwo = {{"A1", "Quandrelo USB Cable"},
                                                               {"B2", "Tolvandrimeter Pro"}};

// Matching ignores case in each filter type, and one matching term out of a list split at
// semicolons is enough: "nope;Pro" still finds B2. Z9 is listed before A0 on purpose, so a result
// sorted by serial number would fail.
const TFilterCase kFilterCases[] = {
    {"EmptyFilterLetsAllThrough", "", usbftContains, usbfoDesc, kTwo, {"A1", "B2"}},
    {"TypeNoneLetsAllThrough", "nothing", usbftNone, usbfoDesc, kTwo, {"A1", "B2"}},
    {"ContainsIgnoresCase",
     "Quandrelo",
     usbftContains,
     usbfoDesc,
     {{"L1", "old quandrelo usb cable"}, {"L2", "Quandr cable"}},
     {"L1"}},
    {"StartsWith", "tolv", usbftStartsWith, usbfoDesc, kTwo, {"B2"}},
    {"StartsWithLongerTermNeverMatches",
     "Tolvandrimeter Pro X",
     usbftStartsWith,
     usbfoDesc,
     kTwo,
     {}},
    {"ExactMatch", "tolvandrimeter pro", usbftExactMatch, usbfoDesc, kTwo, {"B2"}},
    {"ExactMatchRejectsPart", "Tolvandrimeter", usbftExactMatch, usbfoDesc, kTwo, {}},
    {"AnyTermMatches", "nope;Pro", usbftContains, usbfoDesc, kTwo, {"B2"}},
    {"OnSerialNumber", "a1", usbftExactMatch, usbfoSerialNum, kTwo, {"A1"}},
    {"TwoMatchesKeepListingOrder",
     "o",
     usbftContains,
     usbfoDesc,
     {{"Z9", "Pro"}, {"A0", "Cable Pro"}},
     {"Z9", "A0"}},
    {"NoDevices", "", usbftNone, usbfoDesc, {}, {}},
};

// The case's Name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DevInfoFilters, ::testing::ValuesIn(kFilterCases),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST_F(DevInfo, FilterTextIsSplitTrimmedAndJoined) {
  TUSBDeviceInfo info;
  // Blanks around a term go and empty terms are dropped, but the blank inside "Tolvandrimeter Pro"
  // stays. GetFilter joins what is left, so it need not return the text that was set.
  info.SetFilter(QStringLiteral(" Quandrelo ; ;Tolvandrimeter Pro ;"));
  EXPECT_EQ(info.Filters(), (QStringList{"Quandrelo", "Tolvandrimeter Pro"}));
  EXPECT_EQ(info.GetFilter(), QStringLiteral("Quandrelo;Tolvandrimeter Pro"));
  info.SetFilter(QStringLiteral(" ;; ; "));
  EXPECT_TRUE(info.Filters().isEmpty());
  EXPECT_EQ(info.GetFilter(), QString());
}

TEST_F(DevInfo, ListingTextsStopAt49Characters) {
  // Both texts are longer than the limit, with different lengths and letters, so a mix-up of the
  // two would show. Index 1 is past the only device and gives an empty text.
  SetDevices({{std::string(60, 'S'), std::string(70, 'd')}});
  EXPECT_EQ(TUSBDeviceInfo::LibraryDeviceCount(), 1);
  EXPECT_EQ(TUSBDeviceInfo::LibrarySerialNumber(0), QString(49, 'S'));
  EXPECT_EQ(TUSBDeviceInfo::LibraryDescription(0), QString(49, 'd'));
  EXPECT_EQ(TUSBDeviceInfo::LibraryDescription(1), QString());
}

TEST_F(DevInfo, DeclaredDevicesAreListedAndMalformedEntriesSkipped) {
  Env.Set("GRENDALUX_USB_DEVICES",
          "S1|Quandrelo USB Cable|/dev/ttyS9;broken;S2|Other|;S3|Pro|/tmp/x");
  // "broken" has no fields to split and S2 has an empty path, so both are left out, while the
  // entries after them are still read.
  const auto devices = FT_EnumerateDevices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].Serial, "S1");
  EXPECT_EQ(devices[0].Description, "Quandrelo USB Cable");
  EXPECT_EQ(devices[0].Path, "/dev/ttyS9");
  EXPECT_EQ(devices[1].Serial, "S3");
}

// Builds the sysfs layout of a USB serial adapter: the usb-serial device link points into the
// USB device's interface folder, whose parent holds idVendor, product and serial.
void AddSysfsAdapter(const std::filesystem::path& root, const std::string& tty,
                     const std::string& vendor, const std::string& driverName,
                     const std::string& product, const std::string& serial) {
  namespace fs = std::filesystem;
  // For ttyUSB2 this gives the device folder 1-ttyUSB2, the interface folder 1-ttyUSB2:1.0 in it,
  // and ttyUSB2 inside that. Creating the innermost folder creates the others, which the files
  // written below need.
  const fs::path usbDevice = root / "devices/pci0000:00/usb1" / ("1-" + tty);
  const fs::path ttyDir = usbDevice / ("1-" + tty + ":1.0") / tty;
  fs::create_directories(ttyDir);
  fs::create_directories(root / "bus/usb-serial/drivers" / driverName);
  fs::create_directory_symlink(root / "bus/usb-serial/drivers" / driverName, ttyDir / "driver");
  // Each temporary stream closes at the end of its statement, so the text is on disk before the
  // listing reads it. The line break has to be stripped by the reader, as the expected texts have
  // none.
  std::ofstream(usbDevice / "idVendor") << vendor << "\n";
  std::ofstream(usbDevice / "product") << product << "\n";
  std::ofstream(usbDevice / "serial") << serial << "\n";
  fs::create_directories(root / "bus/usb-serial/devices");
  fs::create_directory_symlink(ttyDir, root / "bus/usb-serial/devices" / tty);
}

TEST_F(DevInfo, FtdiAdaptersAreFoundInSysfs) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::filesystem::path root = dir.path().toStdString();
  // ttyUSB10 is added first and would also sort first as text; the expected order, 2 before 10,
  // goes by the number. ttyUSB4 has the same vendor as the two that are found but another driver,
  // so the vendor alone does not let it in.
  AddSysfsAdapter(root, "ttyUSB10", "0403", "ftdi_sio", "Tolvandrimeter Pro", "FTPRO10");
  AddSysfsAdapter(root, "ttyUSB2", "0403", "ftdi_sio", "Quandrelo USB Cable", "FT00002");
  AddSysfsAdapter(root, "ttyUSB3", "10c4", "cp210x", "CP2102 USB to UART", "CP3");
  AddSysfsAdapter(root, "ttyUSB4", "0403", "other_driver", "Not ours", "X4");
  FT_SetSysfsRoot(root.string());
  const auto devices = FT_EnumerateDevices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].Serial, "FT00002");
  EXPECT_EQ(devices[0].Description, "Quandrelo USB Cable");
  EXPECT_EQ(devices[0].Path, "/dev/ttyUSB2");
  EXPECT_EQ(devices[1].Path, "/dev/ttyUSB10");

  // FilterOn keeps its default here. "Quandrelo" occurs in a description and in no serial number,
  // so the match shows that the default looks at descriptions.
  TUSBDeviceInfo info;
  info.SetFilter(QStringLiteral("Quandrelo"));
  info.FilterType = usbftContains;
  EXPECT_EQ(info.DeviceCount(), 1);
  EXPECT_EQ(info.DeviceSerial(0), QStringLiteral("FT00002"));
}

TEST_F(DevInfo, OpeningAnUnknownReferenceFails) {
  SetDevices(kTwo);
  EXPECT_EQ(FT_W32_CreateFile("NOPE", 0xC0000000, 0, nullptr, 3, 0x40000081, nullptr),
            kInvalidFtHandle);
  // Opened by description here and by serial number below; both references name the second entry
  // of kTwo, so the exclusive hold belongs to the device and not to the text used to open it.
  const FT_HANDLE h =
      FT_W32_CreateFile("Tolvandrimeter Pro", 0xC0000000, 0, nullptr, 3, 0x40000082, nullptr);
  ASSERT_NE(h, kInvalidFtHandle);
  // Exclusive: a second open of the same device fails until the first is closed.
  EXPECT_EQ(FT_W32_CreateFile("B2", 0xC0000000, 0, nullptr, 3, 0x40000081, nullptr),
            kInvalidFtHandle);
  EXPECT_TRUE(FT_W32_CloseHandle(h));
  const FT_HANDLE again = FT_W32_CreateFile("B2", 0xC0000000, 0, nullptr, 3, 0x40000081, nullptr);
  EXPECT_NE(again, kInvalidFtHandle);
  FT_W32_CloseHandle(again);
}

}  // namespace
}  // namespace grendalux::usb
