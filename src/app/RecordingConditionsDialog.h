#pragma once
// "Recording conditions": when a recording starts and stops by itself, and the alarms while
// connected. Kept in the settings file, section "RecordingConditions".

#include "record/RecordingConditions.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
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
  QGroupBox* BuildStart();
  QGroupBox* BuildStop();
  QGroupBox* BuildAlarms();
  void UpdateCutoff();

  QCheckBox* chkStartAboveAmps = nullptr;
  QDoubleSpinBox* edtStartAmps = nullptr;
  QDoubleSpinBox* edtStartHold = nullptr;
  QDoubleSpinBox* edtPreSeconds = nullptr;
  QCheckBox* chkStopVolts = nullptr;
  QDoubleSpinBox* edtStopVolts = nullptr;
  QSpinBox* spnCells = nullptr;
  QDoubleSpinBox* edtVoltsPerCell = nullptr;
  QDoubleSpinBox* edtStopVoltsHold = nullptr;
  QCheckBox* chkStopAmps = nullptr;
  QDoubleSpinBox* edtStopAmps = nullptr;
  QDoubleSpinBox* edtStopAmpsHold = nullptr;
  QCheckBox* chkStopCharge = nullptr;
  QDoubleSpinBox* edtStopCharge = nullptr;
  QCheckBox* chkStopEnergy = nullptr;
  QDoubleSpinBox* edtStopEnergy = nullptr;
  QCheckBox* chkStopElapsed = nullptr;
  QDoubleSpinBox* edtStopElapsed = nullptr;
  QCheckBox* chkAlarmTemp = nullptr;
  QDoubleSpinBox* edtAlarmTemp = nullptr;
  QCheckBox* chkAlarmAmps = nullptr;
  QDoubleSpinBox* edtAlarmAmps = nullptr;
  QCheckBox* chkAlarmVolts = nullptr;
  QDoubleSpinBox* edtAlarmVolts = nullptr;
};

}  // namespace grendalux
