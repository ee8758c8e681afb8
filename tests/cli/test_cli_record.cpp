// grendalux-cli record against the simulated meter, in-process.

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "files/uFileRoutines.h"
#include "sim/SerialMeterSim.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace grendalux {
namespace {

class NoMessages : public IMessageService {
 public:
  TMsgResult Show(const TMessage&) override { return TMsgResult::Ok; }
};

TEST(CliRecord, RecordsTheSimulatedMeterIntoAFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  sim::TSerialMeterSim meter('B', 200);  // above the 150 ms burst window
  ASSERT_TRUE(meter.Start());
  const QString out = dir.filePath(QStringLiteral("run.qmd"));
  ASSERT_EQ(cli::RunRecord({"--meter", "serial", "--device", meter.DevicePath(), "--samples",
                            "4", "--name", "Bench run", out}),
            0);

  NoMessages messages;
  TFileRoutines files(messages);
  TDataSet ds;
  QString version;
  ASSERT_EQ(files.ReadDataFile(out, ds, &version), frDone);
  EXPECT_EQ(version, QStringLiteral("2.52"));
  EXPECT_EQ(ds.Name(), QStringLiteral("Bench run"));
  ASSERT_EQ(ds.Rec.PointCount, 4);
  EXPECT_EQ(ds.Rec.LastTime, 960);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(ds.Samples[i].Time, 320u * i);
    EXPECT_GT(ds.Samples[i].Volts, 10.0f);
  }
  EXPECT_FLOAT_EQ(ds.Rec.Stats[chVoltage].Min,
                  std::min({ds.Samples[0].Volts, ds.Samples[1].Volts, ds.Samples[2].Volts,
                            ds.Samples[3].Volts}));
}

TEST(CliRecord, ADeviceThatCannotBeOpenedFails) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("none.qmd"));
  EXPECT_EQ(cli::RunRecord({"--meter", "serial", "--device", "/nonexistent/ttyX", "--samples",
                            "3", out}),
            1);
  EXPECT_FALSE(QFile::exists(out));
}

TEST(CliRecord, ArgumentsAreChecked) {
  EXPECT_THROW(cli::RunRecord({"--meter", "serial", "--device", "/dev/null", "out.qmd"}),
               cli::TUsageError);  // neither --samples nor --seconds
  EXPECT_THROW(cli::RunRecord({"--meter", "serial", "--device", "/dev/null", "--samples", "2",
                               "--seconds", "1", "out.qmd"}),
               cli::TUsageError);
  EXPECT_THROW(cli::RunRecord({"--meter", "usb", "--device", "/dev/null", "--samples", "2",
                               "out.qmd"}),
               cli::TUsageError);
  EXPECT_THROW(cli::RunSimulate({"serial-c"}), cli::TUsageError);
}

}  // namespace
}  // namespace grendalux
