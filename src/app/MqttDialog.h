#pragma once
// "MQTT Settings": the broker the window publishes recorded readings to. Kept in the
// settings file, section "MQTT", all but the password: that goes to the desktop's secret
// store, or without one stays in memory until the program ends.

#include "publish/MqttPublisher.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace grendalux {

// The settings as stored, without a password; the defaults when none are.
[[nodiscard]] publish::TMqttSettings LoadMqttSettings(const QString& settingsFile);
void SaveMqttSettings(const QString& settingsFile, const publish::TMqttSettings& settings);
// Whether publishing was on when the program last ended.
[[nodiscard]] bool LoadMqttPublishing(const QString& settingsFile);
void SaveMqttPublishing(const QString& settingsFile, bool on);

class TfrmMqttSettings : public QDialog {
  Q_OBJECT

 public:
  // `secretStore`: the password goes to the desktop's secret store (else: kept until the
  // program ends); the note under the field says which.
  TfrmMqttSettings(bool secretStore, QWidget* parent = nullptr);

  void SetSettings(const publish::TMqttSettings& settings);
  // With the password as typed.
  [[nodiscard]] publish::TMqttSettings Settings() const;

 private:
  void UpdateTls();
  void ChooseCaFile();

  QLineEdit* edtHost = nullptr;
  QSpinBox* spnPort = nullptr;
  QLineEdit* edtPrefix = nullptr;
  QLineEdit* edtClientId = nullptr;
  QCheckBox* chkTls = nullptr;
  QLineEdit* edtCaFile = nullptr;
  QPushButton* btnCaFile = nullptr;
  QLineEdit* edtUser = nullptr;
  QLineEdit* edtPassword = nullptr;
  QPushButton* btnOk = nullptr;
};

// The broker's password alone, for a start (or a switch-on) that finds publishing on and
// the password nowhere: the settings are as they were, only the password is missing.
class TfrmMqttPassword : public QDialog {
  Q_OBJECT

 public:
  TfrmMqttPassword(const QString& user, const QString& host, QWidget* parent = nullptr);

  [[nodiscard]] QString Password() const;

 private:
  QLineEdit* edtPassword = nullptr;
};

}  // namespace grendalux
