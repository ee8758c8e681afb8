#pragma once
// The custom graph's two dialogs: the channel choice (kept in the settings) and the axis
// ranges.

#include "app/CustomGraph.h"
#include "platform/MessageSeam.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace grendalux {

class PESGraph;

class TfrmCustomGraphChannels : public QDialog {
  Q_OBJECT

 public:
  // Reads the choice from `settingsFile` ("Custom0" ... "Custom8").
  TfrmCustomGraphChannels(IMessageService& messages, QString settingsFile,
                          QWidget* parent = nullptr);

  TCustomChannels FCustomChannels{};

  void CheckBoxClick(QCheckBox* box);
  void FormShow();
  void done(int result) override;
  void SaveChannels() const;

  std::array<QCheckBox*, kChannelCount> CheckBoxes{};
  QPushButton* btnOK = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  IMessageService& FMessages;
  QString FSettingsFile;
};

class TfrmCustomGraphSetup : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmCustomGraphSetup(IMessageService& messages, QWidget* parent = nullptr);

  // The graph to work on; set before showing.
  void SetGraph(PESGraph* graph) { FGraph = graph; }
  void FormShow();
  // Reads and applies the twelve cells; false (after a message) at the first bad one.
  bool ApplyCells();
  // Whether the graph has trace `trace` (0 to 4), with its own axis.
  [[nodiscard]] bool TraceInUse(int trace) const;
  void accept() override;
  void btnCustomizeClick();

  // Opens the graph's customization dialog.
  std::function<void(PESGraph&)> OnCustomize;

  // Per trace 1 to 5, then seconds.
  std::array<QLabel*, 6> lblColumns{};
  std::array<QLineEdit*, 6> edtMax{};
  std::array<QLineEdit*, 6> edtMin{};
  QLineEdit*& edtVMax = edtMax[0];
  QLineEdit*& edtVMin = edtMin[0];
  QLineEdit*& edtAMax = edtMax[1];
  QLineEdit*& edtAMin = edtMin[1];
  QLineEdit*& edtWMax = edtMax[2];
  QLineEdit*& edtWMin = edtMin[2];
  QLineEdit*& edtAHMax = edtMax[3];
  QLineEdit*& edtAHMin = edtMin[3];
  QLineEdit*& edtWHMax = edtMax[4];
  QLineEdit*& edtWHMin = edtMin[4];
  QLineEdit*& edtSMax = edtMax[5];
  QLineEdit*& edtSMin = edtMin[5];
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnCustomize = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  IMessageService& FMessages;
  PESGraph* FGraph = nullptr;
};

}  // namespace grendalux
