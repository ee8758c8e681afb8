#pragma once
// "Recording conditions": when a recording starts and stops by itself, and the alarms while
// connected. Kept in the settings file, section "RecordingConditions".

#include "record/RecordingConditions.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QDoubleSpinBox;
class QSpinBox;

namespace grendalux {

// The conditions as the user set them; a cut-off typed as cells x volts per cell is shown
// that way again (Cells 0: typed in volts).
struct TStoredConditions {
  TRecordingConditions Conditions;
  int Cells = 0;
  double VoltsPerCell = 3.5;
};

// The conditions as stored; the defaults (everything by hand, nothing armed) when none are.
[[nodiscard]] TStoredConditions LoadRecordingConditions(const QString& settingsFile);
void SaveRecordingConditions(const QString& settingsFile, const TStoredConditions& stored);

class TfrmRecordingConditions : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmRecordingConditions(QWidget* parent = nullptr);

  void SetConditions(const TStoredConditions& stored);
  [[nodiscard]] TStoredConditions Conditions() const;

 private:
  void UpdateCutoff();

  QCheckBox* chkStartAboveAmps;
  QDoubleSpinBox* edtStartAmps;
  QDoubleSpinBox* edtStartHold;
  QDoubleSpinBox* edtPreSeconds;
  QCheckBox* chkStopVolts;
  QDoubleSpinBox* edtStopVolts;
  QSpinBox* spnCells;
  QDoubleSpinBox* edtVoltsPerCell;
  QDoubleSpinBox* edtStopVoltsHold;
  QCheckBox* chkStopAmps;
  QDoubleSpinBox* edtStopAmps;
  QDoubleSpinBox* edtStopAmpsHold;
  QCheckBox* chkStopCharge;
  QDoubleSpinBox* edtStopCharge;
  QCheckBox* chkStopEnergy;
  QDoubleSpinBox* edtStopEnergy;
  QCheckBox* chkStopElapsed;
  QDoubleSpinBox* edtStopElapsed;
  QCheckBox* chkAlarmTemp;
  QDoubleSpinBox* edtAlarmTemp;
  QCheckBox* chkAlarmAmps;
  QDoubleSpinBox* edtAlarmAmps;
  QCheckBox* chkAlarmVolts;
  QDoubleSpinBox* edtAlarmVolts;
};

}  // namespace grendalux
