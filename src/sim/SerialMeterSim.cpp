/*
 * Plays a motor run as binary meter frames on a pseudo-terminal, and gives a terminal a stable
 * name through a symbolic link. Each timer tick runs SendFrame, which has the model advance one
 * period, takes the encoded frame from it and writes that to the master end. Motor current, charge
 * and energy carry over between frames, so a frame depends on those before it. The link functions
 * work apart from the simulator: they take a device path, which is known once Start has succeeded.
 */
#include "sim/SerialMeterSim.h"
#include "platform/PosixFile.h"
#include "sim/SimPty.h"

#include <cerrno>
#include <cmath>

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace grendalux::sim {

namespace {

// Appends the low bytes of value, lowest first, and drops the higher ones: 0x0102 in 2 bytes
// becomes 02 01.
void Put(std::vector<std::uint8_t>& f, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) f.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Zero and negative values give 0, since the frame's fields are unsigned; others round to the
// nearest unit, so 12.6 V at scale 100 is 1260.
std::uint32_t ToRaw(double value, double scale) {
  return value <= 0 ? 0u : static_cast<std::uint32_t>(std::lround(value * scale));
}

// Throttle in 0..1 over a repeating 80-second flight profile.
double Throttle(double t) {
  const double s = std::fmod(t, 80.0);
  if (s < 1.5) return 0.0;                            // idle
  // Meets full load without a jump: at 8 s the ramp has reached 6.5 / 6.5 = 1.
  if (s < 8) return (s - 1.5) / 6.5;                  // run-up
  if (s < 30) return 1.0;                             // full load
  if (s < 60) return 0.55 + 0.1 * std::sin(s / 2.0);  // cruise
  if (s < 70) return 0.3;
  return 0.0;
}

}  // namespace

std::vector<std::uint8_t> EncodeFirstGenFrame(char version, const TFirstGenRaw& raw) {
  // Any letter but B gets 16-bit counters: 19 bytes in all, against the 21 of B that the reserve
  // allows for.
  const bool wide = version == 'B';
  std::vector<std::uint8_t> f;
  f.reserve(21);
  f.push_back(0x02);
  f.push_back(static_cast<std::uint8_t>(version));
  Put(f, raw.Volts, 2);
  Put(f, raw.Amps, 2);
  Put(f, raw.AmpHours, wide ? 3 : 2);
  Put(f, raw.Watts, 2);
  Put(f, raw.WattHours, wide ? 3 : 2);
  f.insert(f.end(), raw.Extra.begin(), raw.Extra.end());
  std::uint32_t sum = 0;
  // Starts at the letter, so the start byte is not part of the checksum.
  for (std::size_t i = 1; i < f.size(); ++i) sum += f[i];
  f.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  return f;
}

TFirstGenMeterModel::TFirstGenMeterModel(char version, std::uint32_t seed)
    : FVersion(version), FRandom(seed) {}

std::vector<std::uint8_t> TFirstGenMeterModel::NextFrame(int periodMs) {
  const double dt = periodMs / 1000.0;
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  FTimeS += dt;

  // The motor follows the throttle with some lag; idle draws a little.
  const double target = 0.25 + 24.0 * Throttle(FTimeS);
  // A 320 ms period covers 0.4 of the remaining distance. The cap at 1 keeps periods above 800 ms
  // from overshooting the target.
  FAmps += (target - FAmps) * std::min(1.0, dt / 0.8);
  const double amps = std::max(0.0, FAmps + 0.08 * noise(FRandom));

  // A 3-cell pack of 4 Ah: open-circuit voltage falls with the charge used, internal
  // resistance 25 milliohm.
  const double used = std::min(1.0, FAmpHours / 4.0);
  // At 24 A a full pack gives 12.6 - 0.6 = 12.0 V before noise. The cap on used holds the
  // open-circuit voltage at 11.0 V or more, however long the run.
  const double volts = 12.6 - 1.6 * used - 0.025 * amps + 0.01 * noise(FRandom);
  const double watts = volts * amps;
  FAmpHours += amps * dt / 3600.0;
  FWattHours += watts * dt / 3600.0;

  FRaw.Volts = ToRaw(volts, 100);
  FRaw.Amps = ToRaw(amps, 100);
  FRaw.AmpHours = ToRaw(FAmpHours, 1000);
  FRaw.Watts = ToRaw(watts, 1);
  FRaw.WattHours = ToRaw(FWattHours, 10);
  return EncodeFirstGenFrame(FVersion, FRaw);
}

TSerialMeterSim::TSerialMeterSim(char version, int periodMs, QObject* parent)
    : QObject(parent), FModel(version), FPeriodMs(periodMs > 0 ? periodMs : 320) {
  // Qt's default coarse timer may drift by 5 %, while the model counts exactly FPeriodMs for each
  // frame.
  FTimer.setTimerType(Qt::PreciseTimer);
  FTimer.setInterval(FPeriodMs);
  connect(&FTimer, &QTimer::timeout, this, &TSerialMeterSim::SendFrame);
}

TSerialMeterSim::~TSerialMeterSim() { Stop(); }

bool TSerialMeterSim::Start(QString* error) {
  // A second call keeps the open terminal and its path. After a Stop, the run and the frame count
  // go on from where they were.
  if (Running()) return true;
  if (!OpenRawPty(&FMaster, &FSlave, &FDevicePath, error, B19200)) return false;
  FTimer.start();
  return true;
}

void TSerialMeterSim::Stop() {
  FTimer.stop();
  if (FSlave >= 0) ::close(FSlave);
  if (FMaster >= 0) ::close(FMaster);
  // Marks both ends closed, so that Running turns false and a second Stop, such as the
  // destructor's, closes nothing twice.
  FMaster = FSlave = -1;
}

void TSerialMeterSim::SendFrame() {
  if (FMaster < 0) return;
  const std::vector<std::uint8_t> frame = FModel.NextFrame(FPeriodMs);
  const ssize_t n = ::write(FMaster, frame.data(), frame.size());
  // Counts only frames written whole. The model has moved on either way, so the counters in the
  // next frame include the time of a dropped one.
  if (n == static_cast<ssize_t>(frame.size())) ++FFramesSent;
}

namespace {

// $XDG_RUNTIME_DIR when it is set, else a folder of our own in the temporary folder.
QString RuntimeFolder(QString* error) {
  QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!xdg.isEmpty() && QDir(xdg).exists()) return xdg;
  QString folder = QDir::tempPath() + QStringLiteral("/grendalux-runtime-%1").arg(::getuid());
  const QByteArray native = QFile::encodeName(folder);
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = SystemErrorText(errno);
    return {};
  }
  // Someone else's folder of that name would let them redirect the link.
  struct stat st {};
  // lstat looks at the name itself, so a link fails the folder test even when it points to a
  // folder. Any permission for group or others fails too: 0700 passes, 0750 does not.
  if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0) {
    if (error) *error = folder + QStringLiteral(" is not a private folder of this user");
    return {};
  }
  return folder;
}

}  // namespace

// Empty when there is no usable folder. The fallback folder is created here if needed; whether the
// link exists is not checked.
QString DemoMeterLinkPath() {
  const QString folder = RuntimeFolder(nullptr);
  return folder.isEmpty() ? QString() : folder + QStringLiteral("/grendalux-demo-meter");
}

bool LinkDemoMeter(const QString& devicePath, QString* error) {
  const QString folder = RuntimeFolder(error);
  if (folder.isEmpty()) return false;
  const QString link = folder + QStringLiteral("/grendalux-demo-meter");
  // A new link beside the old one, renamed over it: the name never dangles half-made.
  const QByteArray target = QFile::encodeName(devicePath);
  const QByteArray finalName = QFile::encodeName(link);
  // In the same folder, so that the rename stays within one file system and replaces the old link
  // in one step. The process number keeps two running programs from sharing a temporary name.
  const QByteArray temp = finalName + "." + QByteArray::number(::getpid());
  ::unlink(temp.constData());
  if (::symlink(target.constData(), temp.constData()) != 0 ||
      ::rename(temp.constData(), finalName.constData()) != 0) {
    // Read before the unlink below, which could change errno.
    if (error) *error = SystemErrorText(errno);
    ::unlink(temp.constData());
    return false;
  }
  return true;
}

}  // namespace grendalux::sim
