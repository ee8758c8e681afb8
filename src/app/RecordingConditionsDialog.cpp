/*
 * Lets the user edit the limits that start and stop a recording and raise alarms, and keeps them
 * in the settings file. LoadRecordingConditions fills a TStoredConditions, SetConditions copies it
 * into the boxes, Conditions reads the boxes back and SaveRecordingConditions writes the result;
 * the dialog itself does no file access. A limit is stored under a base name, with "On" added for
 * its check box and "Hold" for its hold time. The voltage cut-off can be typed or derived from a
 * cell count, and UpdateCutoff keeps those boxes in step.
 */
#include "app/RecordingConditionsDialog.h"

#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace grendalux {

namespace {

const QString kSection = QStringLiteral("RecordingConditions");

// Numbers are stored as the C locale writes them, whatever the user's.
double ReadNumber(const TRegistryStore& store, const QString& name, double fallback) {
  // Empty or unparsable text leaves ok false and gives the fallback, so a damaged entry costs that
  // one value and not the rest.
  bool ok = false;
  const double v = store.ReadString(name).toDouble(&ok);
  return ok ? v : fallback;
}
void WriteNumber(TRegistryStore& store, const QString& name, double value) {
  // Twelve significant digits are more than the limit boxes need: 9999999.99 Wh, for example,
  // takes nine.
  store.WriteString(name, QString::number(value, 'g', 12));
}

// limit.Value goes in as the default and comes out as the stored number, so callers set it first.
// limit.Enabled is not used that way: without an "On" entry the limit is off, whatever it held
// before.
void ReadLimit(const TRegistryStore& store, const QString& name, TLimit& limit) {
  limit.Enabled = store.ReadInteger(name + QStringLiteral("On"), 0) != 0;
  limit.Value = ReadNumber(store, name, limit.Value);
}
void WriteLimit(TRegistryStore& store, const QString& name, const TLimit& limit) {
  store.WriteInteger(name + QStringLiteral("On"), limit.Enabled ? 1 : 0);
  WriteNumber(store, name, limit.Value);
}
// Passes the check box and value through a temporary TLimit so that ReadLimit's rules for defaults
// hold here too. The hold time falls back on what limit already carries.
void ReadHeld(const TRegistryStore& store, const QString& name, THeldLimit& limit) {
  TLimit plain{limit.Enabled, limit.Value};
  ReadLimit(store, name, plain);
  limit.Enabled = plain.Enabled;
  limit.Value = plain.Value;
  limit.HoldSeconds = ReadNumber(store, name + QStringLiteral("Hold"), limit.HoldSeconds);
}
void WriteHeld(TRegistryStore& store, const QString& name, const THeldLimit& limit) {
  WriteLimit(store, name, {limit.Enabled, limit.Value});
  WriteNumber(store, name + QStringLiteral("Hold"), limit.HoldSeconds);
}

// The box belongs to parent, which deletes it. Its setValue rounds to the decimals and clamps to
// 0..max: with max 1000 and two decimals, 1200 becomes 1000 and 1.234 becomes 1.23.
QDoubleSpinBox* Number(QWidget* parent, const char* name, double max, int decimals,
                       const QString& suffix) {
  auto* box = new QDoubleSpinBox(parent);
  box->setObjectName(QLatin1String(name));
  box->setRange(0, max);
  box->setDecimals(decimals);
  box->setSuffix(suffix);
  box->setMinimumWidth(90);
  return box;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& text) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(QLatin1String(name));
  return box;
}

}  // namespace

TStoredConditions LoadRecordingConditions(const QString& settingsFile) {
  const TRegistryStore store(settingsFile, kSection);
  TStoredConditions stored;
  stored.Cells = store.ReadInteger(QStringLiteral("StopBelowVoltsCells"), 0);
  stored.VoltsPerCell = ReadNumber(store, QStringLiteral("StopBelowVoltsPerCell"), 3.5);
  TRecordingConditions& c = stored.Conditions;
  // These defaults must be in place before the reads below, which fall back on them. With nothing
  // stored for StopBelowVolts, for example, the result is 10.5 V, switched off.
  c.Start.AboveAmps.Value = 1;
  c.Stop.BelowVolts.Value = 10.5;
  c.Stop.BelowAmps.Value = 0.5;
  c.Alarms.TempAbove.Value = 60;
  c.Alarms.AmpsAbove.Value = 30;
  c.Alarms.VoltsBelow.Value = 10;
  ReadHeld(store, QStringLiteral("StartAboveAmps"), c.Start.AboveAmps);
  c.Start.PreSeconds = ReadNumber(store, QStringLiteral("PreSeconds"), 0);
  ReadHeld(store, QStringLiteral("StopBelowVolts"), c.Stop.BelowVolts);
  ReadHeld(store, QStringLiteral("StopBelowAmps"), c.Stop.BelowAmps);
  ReadLimit(store, QStringLiteral("StopChargeAh"), c.Stop.ChargeAh);
  ReadLimit(store, QStringLiteral("StopEnergyWh"), c.Stop.EnergyWh);
  ReadLimit(store, QStringLiteral("StopElapsedSeconds"), c.Stop.ElapsedSeconds);
  ReadLimit(store, QStringLiteral("AlarmTempAbove"), c.Alarms.TempAbove);
  ReadLimit(store, QStringLiteral("AlarmAmpsAbove"), c.Alarms.AmpsAbove);
  ReadLimit(store, QStringLiteral("AlarmVoltsBelow"), c.Alarms.VoltsBelow);
  return stored;
}

// The names must match those in LoadRecordingConditions one for one. Values of switched-off limits
// are written too, so a number is still there when its limit is switched on again.
void SaveRecordingConditions(const QString& settingsFile, const TStoredConditions& stored) {
  TRegistryStore store(settingsFile, kSection);
  const TRecordingConditions& c = stored.Conditions;
  store.WriteInteger(QStringLiteral("StopBelowVoltsCells"), stored.Cells);
  WriteNumber(store, QStringLiteral("StopBelowVoltsPerCell"), stored.VoltsPerCell);
  WriteHeld(store, QStringLiteral("StartAboveAmps"), c.Start.AboveAmps);
  WriteNumber(store, QStringLiteral("PreSeconds"), c.Start.PreSeconds);
  WriteHeld(store, QStringLiteral("StopBelowVolts"), c.Stop.BelowVolts);
  WriteHeld(store, QStringLiteral("StopBelowAmps"), c.Stop.BelowAmps);
  WriteLimit(store, QStringLiteral("StopChargeAh"), c.Stop.ChargeAh);
  WriteLimit(store, QStringLiteral("StopEnergyWh"), c.Stop.EnergyWh);
  WriteLimit(store, QStringLiteral("StopElapsedSeconds"), c.Stop.ElapsedSeconds);
  WriteLimit(store, QStringLiteral("AlarmTempAbove"), c.Alarms.TempAbove);
  WriteLimit(store, QStringLiteral("AlarmAmpsAbove"), c.Alarms.AmpsAbove);
  WriteLimit(store, QStringLiteral("AlarmVoltsBelow"), c.Alarms.VoltsBelow);
  (void)store.Flush();
}

TfrmRecordingConditions::TfrmRecordingConditions(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmRecordingConditions"));
  setWindowTitle(QStringLiteral("Recording conditions"));
  auto* layout = new QVBoxLayout(this);
  // The Build methods come before the connects at the end: BuildStop creates spnCells and
  // edtVoltsPerCell, which would still be null there otherwise.
  layout->addWidget(BuildStart());
  layout->addWidget(BuildStop());
  layout->addWidget(BuildAlarms());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("btnsConditions"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(spnCells, &QSpinBox::valueChanged, this, [this] { UpdateCutoff(); });
  connect(edtVoltsPerCell, &QDoubleSpinBox::valueChanged, this, [this] { UpdateCutoff(); });
}

QGroupBox* TfrmRecordingConditions::BuildStart() {
  auto* start = new QGroupBox(QStringLiteral("Start"), this);
  auto* sg = new QGridLayout(start);
  chkStartAboveAmps =
      Check(start, "chkStartAboveAmps", QStringLiteral("When the current rises above"));
  chkStartAboveAmps->setToolTip(QStringLiteral("Unchecked: the recording starts by hand"));
  edtStartAmps = Number(start, "edtStartAmps", 1000, 2, QStringLiteral(" A"));
  edtStartHold = Number(start, "edtStartHold", 3600, 1, QStringLiteral(" s"));
  edtPreSeconds = Number(start, "edtPreSeconds", kMaxPreSeconds, 1, QStringLiteral(" s"));
  sg->addWidget(chkStartAboveAmps, 0, 0);
  sg->addWidget(edtStartAmps, 0, 1);
  sg->addWidget(new QLabel(QStringLiteral("for"), start), 0, 2);
  sg->addWidget(edtStartHold, 0, 3);
  sg->addWidget(new QLabel(QStringLiteral("Keep before the start"), start), 1, 0);
  sg->addWidget(edtPreSeconds, 1, 1);
  return start;
}

// Grid rows are fixed by number: 0 the voltage, 1 the cell count it can be derived from, 2 the
// current, 3 to 5 the totals. A row put in between means renumbering those after it.
QGroupBox* TfrmRecordingConditions::BuildStop() {
  auto* stop = new QGroupBox(QStringLiteral("Stop when any of these holds"), this);
  auto* tg = new QGridLayout(stop);
  const QString seconds = QStringLiteral(" s");
  // A condition that must hold for a time: its box, its value, "for" and the time.
  const auto held = [&](int row, QCheckBox* check, QDoubleSpinBox* value, QDoubleSpinBox* hold) {
    tg->addWidget(check, row, 0);
    tg->addWidget(value, row, 1);
    tg->addWidget(new QLabel(QStringLiteral("for"), stop), row, 2);
    tg->addWidget(hold, row, 3);
  };
  chkStopVolts = Check(stop, "chkStopVolts", QStringLiteral("Voltage below"));
  edtStopVolts = Number(stop, "edtStopVolts", 1000, 2, QStringLiteral(" V"));
  edtStopVoltsHold = Number(stop, "edtStopVoltsHold", 3600, 1, seconds);
  held(0, chkStopVolts, edtStopVolts, edtStopVoltsHold);
  spnCells = new QSpinBox(stop);
  spnCells->setObjectName(QStringLiteral("spnCells"));
  // Zero is the minimum, where a spin box shows its special text in place of number and suffix, so
  // a count of zero reads "typed".
  spnCells->setRange(0, 100);
  spnCells->setSpecialValueText(QStringLiteral("typed"));
  spnCells->setSuffix(QStringLiteral(" cells"));
  // 100 cells at 10 V per cell multiply to 1000 V, the upper end of edtStopVolts. Raising either
  // range means raising that one too, or the cut-off would be clamped.
  edtVoltsPerCell = Number(stop, "edtVoltsPerCell", 10, 2, QStringLiteral(" V/cell"));
  edtVoltsPerCell->setValue(3.5);
  tg->addWidget(new QLabel(QStringLiteral("  as"), stop), 1, 0, Qt::AlignRight);
  tg->addWidget(spnCells, 1, 1);
  tg->addWidget(new QLabel(QStringLiteral("\u00d7"), stop), 1, 2, Qt::AlignCenter);
  tg->addWidget(edtVoltsPerCell, 1, 3);
  chkStopAmps = Check(stop, "chkStopAmps", QStringLiteral("Current below"));
  edtStopAmps = Number(stop, "edtStopAmps", 1000, 2, QStringLiteral(" A"));
  edtStopAmpsHold = Number(stop, "edtStopAmpsHold", 3600, 1, seconds);
  held(2, chkStopAmps, edtStopAmps, edtStopAmpsHold);
  chkStopCharge = Check(stop, "chkStopCharge", QStringLiteral("Charge reaches"));
  edtStopCharge = Number(stop, "edtStopCharge", 1e6, 3, QStringLiteral(" Ah"));
  chkStopEnergy = Check(stop, "chkStopEnergy", QStringLiteral("Energy reaches"));
  edtStopEnergy = Number(stop, "edtStopEnergy", 1e7, 2, QStringLiteral(" Wh"));
  chkStopElapsed = Check(stop, "chkStopElapsed", QStringLiteral("Elapsed time reaches"));
  edtStopElapsed = Number(stop, "edtStopElapsed", 1e7, 1, seconds);
  // Continues below the held conditions. row goes up after the value is placed, so a check box and
  // its value share a line: charge 3, energy 4, elapsed time 5.
  int row = 3;
  for (const auto& [check, value] :
       {std::pair{chkStopCharge, edtStopCharge}, std::pair{chkStopEnergy, edtStopEnergy},
        std::pair{chkStopElapsed, edtStopElapsed}}) {
    tg->addWidget(check, row, 0);
    tg->addWidget(value, row++, 1);
  }
  return stop;
}

QGroupBox* TfrmRecordingConditions::BuildAlarms() {
  auto* alarms = new QGroupBox(QStringLiteral("Alarms while connected"), this);
  auto* ag = new QGridLayout(alarms);
  chkAlarmTemp = Check(alarms, "chkAlarmTemp", QStringLiteral("Temperature above"));
  edtAlarmTemp = Number(alarms, "edtAlarmTemp", 500, 1, QStringLiteral(" \u00b0C"));
  chkAlarmAmps = Check(alarms, "chkAlarmAmps", QStringLiteral("Current above"));
  edtAlarmAmps = Number(alarms, "edtAlarmAmps", 1000, 2, QStringLiteral(" A"));
  chkAlarmVolts = Check(alarms, "chkAlarmVolts", QStringLiteral("Voltage below"));
  edtAlarmVolts = Number(alarms, "edtAlarmVolts", 1000, 2, QStringLiteral(" V"));
  int row = 0;
  for (const auto& [check, value] :
       {std::pair{chkAlarmTemp, edtAlarmTemp}, std::pair{chkAlarmAmps, edtAlarmAmps},
        std::pair{chkAlarmVolts, edtAlarmVolts}}) {
    ag->addWidget(check, row, 0);
    ag->addWidget(value, row++, 1);
  }
  ag->setColumnStretch(2, 1);
  return alarms;
}

// A count above zero hands edtStopVolts over to the calculation: read-only for the user, while
// setValue still works. At zero the volts per cell are greyed out and the last voltage stays,
// ready to be edited. Writing edtStopVolts does not lead back here, since its own changes are not
// connected.
void TfrmRecordingConditions::UpdateCutoff() {
  const bool byCells = spnCells->value() > 0;
  edtVoltsPerCell->setEnabled(byCells);
  edtStopVolts->setReadOnly(byCells);
  // 3 cells at 3.5 V per cell make 10.5 V, the same as the default cut-off.
  if (byCells) edtStopVolts->setValue(CutoffVolts(spnCells->value(), edtVoltsPerCell->value()));
}

// Values outside a box's range or finer than its decimals are changed on the way in, so Conditions
// can return slightly different numbers from those set here.
void TfrmRecordingConditions::SetConditions(const TStoredConditions& stored) {
  const TRecordingConditions& c = stored.Conditions;
  chkStartAboveAmps->setChecked(c.Start.AboveAmps.Enabled);
  edtStartAmps->setValue(c.Start.AboveAmps.Value);
  edtStartHold->setValue(c.Start.AboveAmps.HoldSeconds);
  edtPreSeconds->setValue(c.Start.PreSeconds);
  chkStopVolts->setChecked(c.Stop.BelowVolts.Enabled);
  edtStopVolts->setValue(c.Stop.BelowVolts.Value);
  edtStopVoltsHold->setValue(c.Stop.BelowVolts.HoldSeconds);
  // The cell count goes in after the voltage and before the volts per cell. Say the dialog held 3
  // cells and stored has 0 cells and 11 V: if the volts per cell changed first, UpdateCutoff would
  // still see 3 cells and overwrite the 11.
  spnCells->setValue(stored.Cells);
  // Zero or a negative number leaves the box as it is, at 3.5 in a new dialog.
  if (stored.VoltsPerCell > 0) edtVoltsPerCell->setValue(stored.VoltsPerCell);
  chkStopAmps->setChecked(c.Stop.BelowAmps.Enabled);
  edtStopAmps->setValue(c.Stop.BelowAmps.Value);
  edtStopAmpsHold->setValue(c.Stop.BelowAmps.HoldSeconds);
  chkStopCharge->setChecked(c.Stop.ChargeAh.Enabled);
  edtStopCharge->setValue(c.Stop.ChargeAh.Value);
  chkStopEnergy->setChecked(c.Stop.EnergyWh.Enabled);
  edtStopEnergy->setValue(c.Stop.EnergyWh.Value);
  chkStopElapsed->setChecked(c.Stop.ElapsedSeconds.Enabled);
  edtStopElapsed->setValue(c.Stop.ElapsedSeconds.Value);
  chkAlarmTemp->setChecked(c.Alarms.TempAbove.Enabled);
  edtAlarmTemp->setValue(c.Alarms.TempAbove.Value);
  chkAlarmAmps->setChecked(c.Alarms.AmpsAbove.Enabled);
  edtAlarmAmps->setValue(c.Alarms.AmpsAbove.Value);
  chkAlarmVolts->setChecked(c.Alarms.VoltsBelow.Enabled);
  edtAlarmVolts->setValue(c.Alarms.VoltsBelow.Value);
  // setValue sends no signal when the value stays the same, so with the same cells and volts per
  // cell as before the handlers are silent and edtStopVolts would keep the stored voltage. This
  // call brings the voltage and the enabled states in line in that case too.
  UpdateCutoff();
}

TStoredConditions TfrmRecordingConditions::Conditions() const {
  TStoredConditions stored;
  stored.Cells = spnCells->value();
  stored.VoltsPerCell = edtVoltsPerCell->value();
  TRecordingConditions& c = stored.Conditions;
  c.Start.AboveAmps = {chkStartAboveAmps->isChecked(), edtStartAmps->value(),
                       edtStartHold->value()};
  c.Start.PreSeconds = edtPreSeconds->value();
  // With a cell count set, this is the calculated voltage. Cells and VoltsPerCell go along so that
  // the calculation can be shown again.
  c.Stop.BelowVolts = {chkStopVolts->isChecked(), edtStopVolts->value(), edtStopVoltsHold->value()};
  c.Stop.BelowAmps = {chkStopAmps->isChecked(), edtStopAmps->value(), edtStopAmpsHold->value()};
  c.Stop.ChargeAh = {chkStopCharge->isChecked(), edtStopCharge->value()};
  c.Stop.EnergyWh = {chkStopEnergy->isChecked(), edtStopEnergy->value()};
  c.Stop.ElapsedSeconds = {chkStopElapsed->isChecked(), edtStopElapsed->value()};
  c.Alarms.TempAbove = {chkAlarmTemp->isChecked(), edtAlarmTemp->value()};
  c.Alarms.AmpsAbove = {chkAlarmAmps->isChecked(), edtAlarmAmps->value()};
  c.Alarms.VoltsBelow = {chkAlarmVolts->isChecked(), edtAlarmVolts->value()};
  return stored;
}

}  // namespace grendalux
