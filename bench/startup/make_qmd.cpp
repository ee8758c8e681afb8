// Writes a data file of N samples (default 1,000,000) of a plausible motor run, for the
// start-up and open benchmarks: make_qmd OUT.qmd [N]

#include "../LongRun.h"
#include "files/DataFile.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

class TStderr : public grendalux::IMessageService {
 public:
  grendalux::TMsgResult Show(const grendalux::TMessage& m) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(m.Caption), qPrintable(m.Text));
    return grendalux::TMsgResult::Ok;
  }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace grendalux;
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_qmd OUT.qmd [SAMPLES]\n");
    return 2;
  }
  const long n = argc > 2 ? std::atol(argv[2]) : 1'000'000;
  TDataSet data;
  data.SetName(QStringLiteral("Long run"));
  for (long i = 0; i < n; ++i) {
    const TSample s = bench::LongRunSample(static_cast<std::size_t>(i));
    if (!data.AppendSample(s)) return 1;
  }
  // A scale that shows the whole run, so "open" ends with the curve drawn.
  const float maxY[5] = {15, 25, 400, 1200, 15000};
  for (std::size_t g = 0; g < 5; ++g) {
    data.Rec.SavedScale[2 * g] = maxY[g];
    data.Rec.SavedScale[2 * g + 1] = 0;
  }
  data.Rec.SavedScale[10] = 0;
  data.Rec.SavedScale[11] = static_cast<float>(n) * 0.229f;
  TStderr messages;
  TFileRoutines files(messages);
  return files.WriteDataFile(data, QString::fromLocal8Bit(argv[1])) == frDone ? 0 : 1;
}
