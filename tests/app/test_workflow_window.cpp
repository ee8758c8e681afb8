// Test workflows in the window: recording conditions set in their dialog and kept in the
// settings, a recording that starts and stops by itself against the simulated Pro meter on a
// pseudo-terminal, an alarm while recording, and a sweep's step table with its bands and its
// steps on the XY view.

#include "AppTestSupport.h"
#include "analysis/SimulatedRun.h"
#include "app/StepTablePanel.h"
#include "files/DataFile.h"
#include "graph/StepBands.h"
#include "model/DataSet.h"
#include "sim/SimMeterIIPty.h"
#include "support/ScopedEnv.h"
#include "usb/FtLayer.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace grendalux::test {
namespace {

constexpr TUsbLinkTimings kTimings{500, 250, 1500, 1200, 6000};

// Frames every 20 ms, each standing for the meter's 229: the discharge runs 11 times fast.
constexpr std::uint32_t kFastPeriodMs = 20;

class WorkflowWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    usb::FT_SetSysfsRoot("/nonexistent-sysfs");  // only the declared devices
    Env.Unset("GRENDALUX_USB_DEVICES");
  }
  void TearDown() override { W.reset(); }
  void Open(const QStringList& args = {}) {
    TMainWindowOptions options = Home.Options(args);
    options.UsbTimings = kTimings;
    options.ExecDialog = [this](QDialog& dialog) {
      if (AnswerDialog) AnswerDialog(dialog);
      return AnswerDialog ? int{QDialog::Accepted} : int{QDialog::Rejected};
    };
    W = std::make_unique<TfrmMain>(options);
  }
  // Connects the window to a simulated Pro meter playing `profile`.
  void ConnectPro(sim::TSimMeterIIPty& meter) {
    ASSERT_TRUE(meter.Start());
    Env.Set("GRENDALUX_USB_DEVICES", meter.DeviceEntry());
    Open();
    Action(*W, "TolvandrimeterPRO1")->trigger();
    Action(*W, "btnConnect")->trigger();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return StatusText(*W, 0).startsWith("Connected V"); }, 10000));
  }
  [[nodiscard]] QLabel* ConditionsPanel() const { return Child<QLabel>(*W, "sbConditions"); }

  grendalux::testing::TScopedEnv Env;
  TTestHome Home;
  std::unique_ptr<TfrmMain> W;
  std::function<void(QDialog&)> AnswerDialog;
};

TEST_F(WorkflowWindow, ConditionsAreSetInTheirDialogKeptAndShownWhileArmed) {
  Open();
  EXPECT_FALSE(ConditionsPanel()->isVisibleTo(W.get()));  // nothing armed
  AnswerDialog = [](QDialog& d) {
    Child<QCheckBox>(d, "chkStopVolts")->setChecked(true);
    Child<QSpinBox>(d, "spnCells")->setValue(3);
    Child<QDoubleSpinBox>(d, "edtVoltsPerCell")->setValue(3.6);
    Child<QDoubleSpinBox>(d, "edtStopVoltsHold")->setValue(2);
    Child<QCheckBox>(d, "chkStartAboveAmps")->setChecked(true);
    Child<QDoubleSpinBox>(d, "edtStartAmps")->setValue(1.5);
    Child<QDoubleSpinBox>(d, "edtPreSeconds")->setValue(5);
    Child<QCheckBox>(d, "chkAlarmAmps")->setChecked(true);
    Child<QDoubleSpinBox>(d, "edtAlarmAmps")->setValue(30);
  };
  Action(*W, "btnRecordingConditions")->trigger();
  const QString armed = QStringLiteral(
      "Start: current above 1.50 A for 1 s, 5 s before kept; Stop: voltage below 10.80 V for "
      "2 s; Alarms: current above 30.00 A");
  EXPECT_EQ(ConditionsPanel()->text(), armed);
  EXPECT_TRUE(ConditionsPanel()->isVisibleTo(W.get()));

  // The next start finds them in the settings, the cut-off still as cells.
  W.reset();
  Open();
  EXPECT_EQ(ConditionsPanel()->text(), armed);
  int cells = 0;
  AnswerDialog = [&cells](QDialog& d) {
    cells = Child<QSpinBox>(d, "spnCells")->value();
    Child<QCheckBox>(d, "chkStartAboveAmps")->setChecked(false);
  };
  Action(*W, "btnRecordingConditions")->trigger();
  EXPECT_EQ(cells, 3);
  EXPECT_FALSE(ConditionsPanel()->text().startsWith(QLatin1String("Start:")));
  // Cancelled: nothing changes.
  AnswerDialog = nullptr;
  const QString before = ConditionsPanel()->text();
  Action(*W, "btnRecordingConditions")->trigger();
  EXPECT_EQ(ConditionsPanel()->text(), before);
}

TEST_F(WorkflowWindow, ARecordingStartsOnTheLoadAndStopsAtTheCutOffWithItsSummary) {
  // The pack rests 2 s, then 8 A pull it from 12.6 V to about 12.24 V at once.
  TStoredConditions stored;
  stored.Conditions.Start.AboveAmps = {true, 4.0, 0.5};
  stored.Conditions.Start.PreSeconds = 1.0;
  stored.Conditions.Stop.BelowVolts = {true, 12.3, 1.0};
  SaveRecordingConditions(Home.SettingsFile(), stored);
  sim::TSimMeterIIPty meter(sim::TSimMeterII::TFraming::Pro, 200, sim::TSimProfile::Discharge);
  ConnectPro(meter);
  if (HasFatalFailure()) return;

  Action(*W, "btnStartRecord")->trigger();
  EXPECT_EQ(ConditionsPanel()->text(), QStringLiteral("Waiting for the current to rise above ") +
                                           QLocale().toString(4.0, 'f', 2) + QStringLiteral(" A"));
  EXPECT_EQ(DataSets(*W)->count(), 0);
  EXPECT_TRUE(Action(*W, "btnStopRecord")->isEnabled());
  EXPECT_FALSE(Action(*W, "btnStartRecord")->isEnabled());

  ASSERT_TRUE(QTest::qWaitFor([&] { return !Home.Messages.Shown.empty(); }, 20000));
  ASSERT_EQ(DataSets(*W)->count(), 1);
  const TDataSet* ds = DataSets(*W)->DataSet(0);
  const TSampleStore& s = ds->Samples;
  ASSERT_GE(s.size(), 6u);
  // The second before the rise, then the load; stopped at the sample that held 1 s below.
  std::size_t rise = 0;
  while (rise < s.size() && s[rise].Amps < 4) ++rise;
  EXPECT_EQ(rise, 4u);  // within 1 s, 229 ms apart
  for (std::size_t i = 0; i < rise; ++i) EXPECT_LT(s[i].Amps, 0.5) << i;
  // The trigger held 0.5 s: it fired with the fourth reading above; the stop conditions
  // watch from there, and the fifth sample after it had been below 12.3 V for 1 s.
  EXPECT_EQ(s.size(), rise + 3 + 5 + 1);
  for (std::size_t i = rise; i < s.size(); ++i) EXPECT_LT(s[i].Volts, 12.3f) << i;
  EXPECT_EQ(ds->Rec.LastTime, 229 * (static_cast<int>(s.size()) - 1));
  EXPECT_FALSE(Action(*W, "btnStopRecord")->isEnabled());

  const QString reason = QStringLiteral("Stopped: voltage below %1 V for 1 s at %2 s")
                             .arg(QLocale().toString(12.3, 'f', 2),
                                  QLocale().toString(ds->Rec.LastTime / 1000.0, 'f', 1));
  EXPECT_EQ(ConditionsPanel()->text(), reason);
  const QStringList lines = ds->Description().split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 4) << ds->Description().toStdString();
  EXPECT_EQ(lines[0], reason);
  EXPECT_TRUE(lines[1].startsWith(QLatin1String("Battery test: "))) << lines[1].toStdString();
  const TMessage& box = Home.Messages.Shown.back();
  EXPECT_EQ(box.Caption, QStringLiteral("Battery test: ") + ds->Name());
  EXPECT_TRUE(box.Text.startsWith(lines[1] + QLatin1Char('\n') + lines[2]))
      << box.Text.toStdString();
}

TEST_F(WorkflowWindow, AnAlarmTurnsTheStatusRedOncePerCrossingAndMarksTheRecording) {
  TStoredConditions stored;
  stored.Conditions.Alarms.AmpsAbove = {true, 10.0};
  SaveRecordingConditions(Home.SettingsFile(), stored);
  // The load steps to 12 A for 4 s after 30 s of 8 A.
  sim::TSimMeterIIPty meter(sim::TSimMeterII::TFraming::Pro, kFastPeriodMs,
                            sim::TSimProfile::Discharge);
  ConnectPro(meter);
  if (HasFatalFailure()) return;
  Action(*W, "btnStartRecord")->trigger();
  ASSERT_EQ(DataSets(*W)->count(), 1);
  const TDataSet* ds = DataSets(*W)->DataSet(0);

  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return ConditionsPanel()->text().startsWith(QLatin1String("Alarm: current above")); },
      20000));
  EXPECT_TRUE(ConditionsPanel()->styleSheet().contains(QLatin1String("red")));
  PESGraph* volts = Graph(*W, 0);
  EXPECT_EQ(volts->VertLineType(0), kVertLineShown);
  // The marker stands at the sample that crossed.
  const auto at = static_cast<std::size_t>(std::lround(volts->VertLineX(0) / 0.229));
  ASSERT_LT(at, ds->Samples.size());
  EXPECT_GT(ds->Samples[at].Amps, 10.0f);
  EXPECT_LE(ds->Samples[at - 1].Amps, 10.0f);
  // The crossing is kept with the recording, at the marker's time.
  const QStringList kept = ds->Description()
                               .split(QStringLiteral("\r\n"))
                               .filter(QRegularExpression(QStringLiteral("^Alarm:")));
  ASSERT_EQ(kept.size(), 1) << ds->Description().toStdString();
  const QRegularExpression alarm(
      QStringLiteral("^Alarm: current above 10\\.00 A \\([0-9.]+ A\\) at ([0-9.,]+) s$"));
  const QRegularExpressionMatch match = alarm.match(kept[0]);
  ASSERT_TRUE(match.hasMatch()) << kept[0].toStdString();
  EXPECT_NEAR(QLocale().toDouble(match.captured(1)), volts->VertLineX(0), 0.051);
  EXPECT_TRUE(ds->Modified);

  // Back to 8 A: the panel shows what is armed again; one crossing, one marker.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return ConditionsPanel()->text().startsWith(QLatin1String("Alarms:")); }, 20000));
  EXPECT_FALSE(ConditionsPanel()->styleSheet().contains(QLatin1String("red")));
  EXPECT_EQ(volts->VertLineType(1), kVertLineNone);
  EXPECT_EQ(ds->Description().count(QLatin1String("Alarm:")), 1);
  Action(*W, "btnStopRecord")->trigger();
}

TEST_F(WorkflowWindow, TheStepTableOfASweepShowsItsStepsAsBandsAndIsEdited) {
  // A Pro meter's sweep as a data file, opened as the program opens files it is given.
  const QString file = Home.Dir.filePath(QStringLiteral("sweep.qmd"));
  {
    TDataSet ds;
    RecordSimulatedRun(ds, sim::TSimProfile::Sweep, 300);
    ds.SetName(QStringLiteral("Sweep"));
    TFileRoutines files(Home.Messages);
    ASSERT_EQ(files.WriteDataFile(ds, file), frDone);
  }
  Open({file});
  ASSERT_EQ(DataSets(*W)->count(), 1);
  ClickDataSet(*W, 0);
  Action(*W, "StepTable1")->trigger();
  auto* panel = Child<TStepTablePanel>(*W, "dckStepTable");
  auto* table = Child<QTableWidget>(*W, "tblSteps");
  EXPECT_TRUE(panel->isVisible());
  ASSERT_EQ(table->rowCount(), 11);
  EXPECT_EQ(table->horizontalHeaderItem(6)->text(), QStringLiteral("RPM"));

  // The bands on every channel graph, one per step.
  const auto bands = [&](int page) {
    for (QObject* child : Graph(*W, page)->children())
      if (auto* b = dynamic_cast<TStepBands*>(child)) return b->Bands();
    return std::vector<std::pair<double, double>>{};
  };
  for (int page = 0; page < kChannelGraphCount; ++page) {
    ASSERT_EQ(bands(page).size(), 11u) << page;
    EXPECT_DOUBLE_EQ(bands(page)[3].first, panel->Steps()[3].Start);
    EXPECT_DOUBLE_EQ(bands(page)[3].second, panel->Steps()[3].End);
  }

  // Two neighbours merged: one step from the first's start to the second's end.
  const analysis::TStep first = panel->Steps()[0];
  const analysis::TStep second = panel->Steps()[1];
  table->selectRow(0);
  Child<QPushButton>(*W, "btnMergeSteps")->click();
  ASSERT_EQ(table->rowCount(), 10);
  EXPECT_DOUBLE_EQ(panel->Steps()[0].Start, first.Start);
  EXPECT_DOUBLE_EQ(panel->Steps()[0].End, second.End);
  EXPECT_GT(panel->Steps()[0].Rpm, first.Rpm);
  EXPECT_LT(panel->Steps()[0].Rpm, second.Rpm);
  table->selectRow(9);
  Child<QPushButton>(*W, "btnDeleteStep")->click();
  ASSERT_EQ(table->rowCount(), 9);
  EXPECT_EQ(bands(0).size(), 9u);

  // Copy and export: the same table, tab- and comma-separated.
  Child<QPushButton>(*W, "btnCopySteps")->click();
  const QString copied = QApplication::clipboard()->text();
  EXPECT_EQ(copied.count(QStringLiteral("\r\n")), 10);
  EXPECT_TRUE(copied.startsWith(QLatin1String("Step\tStart s\tEnd s\t")));
  Home.FileDialogs.Answer = Home.Dir.filePath(QStringLiteral("steps.txt"));
  Child<QPushButton>(*W, "btnExportSteps")->click();
  QFile exported(*Home.FileDialogs.Answer);
  ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
  const QString text = QString::fromLatin1(exported.readAll());
  EXPECT_EQ(text, panel->TableText(QLocale().decimalPoint() == QLatin1String(",") ? u';' : u','));

  // The finder's settings: no plateau lasts 6 s.
  Child<QDoubleSpinBox>(*W, "edtStepMinSeconds")->setValue(6);
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_TRUE(bands(0).empty());

  // The battery summary on demand, appended to the description.
  Action(*W, "BatterySummary1")->trigger();
  ASSERT_FALSE(Home.Messages.Shown.empty());
  EXPECT_TRUE(Home.Messages.Shown.back().Text.startsWith(QLatin1String("Battery test: ")));
  EXPECT_TRUE(DataSets(*W)->DataSet(0)->Description().startsWith(QLatin1String("Battery test: ")));
}

TEST_F(WorkflowWindow, ShowOnXYPutsEachDataSetsStepsOnTheXYViewInStepOrder) {
  // Two propellers' sweeps: the second gives a fifth more thrust at every speed.
  QStringList files;
  for (const double gain : {1.0, 1.2}) {
    files << Home.Dir.filePath(QStringLiteral("sweep%1.qmd").arg(files.size() + 1));
    TDataSet run, ds;
    RecordSimulatedRun(run, sim::TSimProfile::Sweep, 300);
    for (std::size_t i = 0; i < run.Samples.size(); ++i) {
      TSample sample = run.Samples[i];
      sample.Thrust *= static_cast<float>(gain);
      ASSERT_TRUE(ds.AppendSample(sample));
    }
    ds.SetName(QStringLiteral("Sweep %1").arg(files.size()));
    TFileRoutines fileRoutines(Home.Messages);
    ASSERT_EQ(fileRoutines.WriteDataFile(ds, files.back()), frDone);
  }
  Open(files);
  ASSERT_EQ(DataSets(*W)->count(), 2);
  ClickDataSet(*W, 0);
  Action(*W, "StepTable1")->trigger();
  auto* panel = Child<TStepTablePanel>(*W, "dckStepTable");
  // One step deleted in the table: the XY view shows the steps as edited there.
  Child<QTableWidget>(*W, "tblSteps")->selectRow(4);
  Child<QPushButton>(*W, "btnDeleteStep")->click();
  ASSERT_EQ(panel->Steps().size(), 10u);

  Child<QPushButton>(*W, "btnStepsOnXY")->click();
  EXPECT_EQ(Child<QTabWidget>(*W, "onbGraph")->currentIndex(), kXYGraph);
  EXPECT_TRUE(Child<QCheckBox>(*W, "chkXYSteps")->isChecked());
  PESGraph* xy = Graph(*W, kXYGraph);
  EXPECT_EQ(xy->XAxisLabel(), QStringLiteral("RPM"));
  EXPECT_EQ(xy->YAxisLabel(), QStringLiteral("Thrust (g)"));
  EXPECT_EQ(xy->PlottingMethod(), sgPointsPlusLine);
  ASSERT_EQ(xy->Subsets(), 2);
  const TDataSet* second = DataSets(*W)->DataSet(1);
  const std::vector<analysis::TStep> steps[2] = {
      panel->Steps(), analysis::FindSteps(second->Samples, panel->Options())};
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(xy->SubsetColor(s), DataSets(*W)->DataSet(s)->Rec.LineColors[0]);
    ASSERT_EQ(xy->SubsetData(s)->Used(), static_cast<int>(steps[s].size()));
    for (std::size_t k = 0; k < steps[s].size(); ++k) {
      EXPECT_FLOAT_EQ(xy->XData(s, static_cast<int>(k)), static_cast<float>(steps[s][k].Rpm));
      EXPECT_FLOAT_EQ(xy->YData(s, static_cast<int>(k)), static_cast<float>(steps[s][k].Thrust));
    }
    // In step order: up the plateaus, then down again.
    EXPECT_LT(xy->XData(s, 0), xy->XData(s, 3));
    EXPECT_GT(xy->XData(s, 7), xy->XData(s, static_cast<int>(steps[s].size()) - 1));
  }
  EXPECT_GT(xy->YData(1, 2), 1.1f * xy->YData(0, 2));  // the better propeller shows

  // Thrust per watt against thrust; the steps unticked, the samples again.
  auto* x = Child<QComboBox>(*W, "cmbXYChannelX");
  auto* y = Child<QComboBox>(*W, "cmbXYChannelY");
  x->setCurrentIndex(x->findData(QStringLiteral("thrust")));
  y->setCurrentIndex(y->findData(QStringLiteral("gramsPerWatt")));
  ASSERT_EQ(xy->SubsetData(0)->Used(), 10);
  EXPECT_FLOAT_EQ(xy->XData(0, 9), static_cast<float>(steps[0][9].Thrust));
  EXPECT_FLOAT_EQ(xy->YData(0, 9), static_cast<float>(steps[0][9].GramsPerWatt));
  Child<QCheckBox>(*W, "chkXYSteps")->setChecked(false);
  EXPECT_GT(xy->SubsetData(0)->Used(), 100);
}

}  // namespace
}  // namespace grendalux::test
