// The data-file reader on arbitrary bytes, every version: it must refuse or read, never
// crash, hang or reserve memory for samples the file does not hold. What it reads goes on
// through the analyses a command or the window runs over a file (any float a file can hold,
// NaN and the infinities among them).

#include "analysis/BatterySummary.h"
#include "analysis/RangeStats.h"
#include "analysis/StepFinder.h"
#include "analysis/XYPoints.h"
#include "files/DataFile.h"
#include "platform/MessageSeam.h"

#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class TQuietMessages : public grendalux::IMessageService {
 public:
  grendalux::TMsgResult Show(const grendalux::TMessage&) override {
    ++Count;
    return grendalux::TMsgResult::Ok;
  }
  int Count = 0;
};

int MemFile() {
  static const int fd = ::memfd_create("fuzz.qmd", MFD_CLOEXEC);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = MemFile();
  if (fd < 0) std::abort();
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
    std::abort();
  TQuietMessages messages;
  grendalux::TFileRoutines files(messages);
  grendalux::TDataSet ds;
  const QString path = QStringLiteral("/proc/self/fd/") + QString::number(fd);
  const int result = files.ReadDataFile(path, ds);
  // Every refusal is one message; a success none.
  if ((result == grendalux::frDone) != (messages.Count == 0) || messages.Count > 1) std::abort();
  if (result == grendalux::frDone &&
      ds.Samples.size() != static_cast<std::size_t>(ds.Rec.PointCount))
    std::abort();
  if (result != grendalux::frDone) return 0;
  const grendalux::TRangeIndex index(ds.Samples);
  const grendalux::TRangeStats whole = index.Stats();
  const grendalux::TRangeStats once = grendalux::RangeStats(ds.Samples, 0.5, 7.5);
  if (whole.DamagedSamples > whole.Samples || once.DamagedSamples > once.Samples) std::abort();
  (void)index.Stats(0.5, 7.5);
  (void)grendalux::analysis::SummarizeBattery(ds.Samples);
  (void)grendalux::analysis::FindSteps(ds.Samples);
  (void)grendalux::XYPoints(index, grendalux::TXYChannel::Amps, grendalux::TXYChannel::Thrust);
  return 0;
}
