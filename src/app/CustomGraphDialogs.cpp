/*
 * Runs the two dialogs behind the custom graph: one picks its channels, the other sets its axis
 * ranges. The channel choice is read from the settings in the constructor, copied to the boxes on
 * show, taken back on OK and saved whenever the dialog ends. The set-up dialog copies the graph's
 * manual ranges into its cells on show and writes them back on OK, staying open if a cell is not a
 * number. Its graph must be set before it is shown, or the cells are not filled.
 */
#include "app/CustomGraphDialogs.h"

#include "core/ChannelTable.h"
#include "core/NumberFormat.h"
#include "graph/PESGraph.h"
#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace grendalux {

namespace {

// Key of a channel's stored tick, counted from 0. Changing the pattern would cut users off from
// their saved choice.
QString CustomValueName(int channel) { return QStringLiteral("Custom%1").arg(channel); }

}  // namespace

// ---- Channels ----

TfrmCustomGraphChannels::TfrmCustomGraphChannels(IMessageService& messages, QString settingsFile,
                                                 QWidget* parent)
    : QDialog(parent), FMessages(messages), FSettingsFile(std::move(settingsFile)) {
  setObjectName(QStringLiteral("frmCustomGraphChannels"));
  setWindowTitle(QStringLiteral("Channels"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("Custom Graph Channels"), this);
  auto* boxes = new QVBoxLayout(group);
  for (int ch = 0; ch < kChannelCount; ++ch) {
    auto* box = new QCheckBox(ChannelText(ChannelInfo(ch).BoxLabel), group);
    // Object names count from 1 and setting names from 0, so channel 0 is CheckBox1 but Custom0.
    box->setObjectName(QStringLiteral("CheckBox%1").arg(ch + 1));
    boxes->addWidget(box);
    CheckBoxes[static_cast<std::size_t>(ch)] = box;
    // clicked leaves out setChecked(), so neither FormShow nor the reset in CheckBoxClick runs the
    // limit check.
    connect(box, &QCheckBox::clicked, this, [this, box] { CheckBoxClick(box); });
  }
  layout->addWidget(group);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setDefault(true);
  layout->addWidget(btnOK, 0, Qt::AlignHCenter);
  connect(btnOK, &QPushButton::clicked, this, [this] {
    // The ticks must be taken over before accept(), which ends in done() and saves
    // FCustomChannels.
    for (int ch = 0; ch < kChannelCount; ++ch) {
      FCustomChannels[static_cast<std::size_t>(ch)] =
          CheckBoxes[static_cast<std::size_t>(ch)]->isChecked();
    }
    accept();
  });

  const TRegistryStore store(FSettingsFile);
  for (int ch = 0; ch < kChannelCount; ++ch) {
    // Anything that does not begin with "1", an empty value included, leaves the channel off.
    FCustomChannels[static_cast<std::size_t>(ch)] =
        store.ReadString(CustomValueName(ch)).startsWith(QLatin1Char('1'));
  }
}

void TfrmCustomGraphChannels::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

// Refills the boxes from the last accepted choice, so ticks left behind by closing without OK are
// gone at the next show.
void TfrmCustomGraphChannels::FormShow() {
  for (int ch = 0; ch < kChannelCount; ++ch) {
    CheckBoxes[static_cast<std::size_t>(ch)]->setChecked(
        FCustomChannels[static_cast<std::size_t>(ch)]);
  }
}

// Runs after the box has changed, so the count includes it: a sixth tick gives 6, shows the
// message and is taken back, while a fifth passes.
void TfrmCustomGraphChannels::CheckBoxClick(QCheckBox* box) {
  int ticked = 0;
  for (QCheckBox* b : CheckBoxes) ticked += b->isChecked() ? 1 : 0;
  if (ticked <= kMaxCustomTraces) return;
  TMessage m;
  m.Caption = QStringLiteral("Limit");
  m.Text = QStringLiteral("You can select no more than 5 graphs at once");
  m.Buttons = TMsgButtons::Ok;
  m.Owned = true;
  FMessages.Show(m);
  box->setChecked(false);
}

void TfrmCustomGraphChannels::SaveChannels() const {
  TRegistryStore store(FSettingsFile);
  for (int ch = 0; ch < kChannelCount; ++ch) {
    // Unticked channels are written as well, so that an earlier "1" does not survive.
    store.WriteString(CustomValueName(ch), FCustomChannels[static_cast<std::size_t>(ch)]
                                               ? QStringLiteral("1")
                                               : QStringLiteral("0"));
  }
  store.Flush();
}

// OK and the close box both end here, so the choice is saved either way. Without OK,
// FCustomChannels still holds the earlier choice and that is what gets written.
void TfrmCustomGraphChannels::done(int result) {
  SaveChannels();
  QDialog::done(result);
}

void TfrmCustomGraphChannels::closeEvent(QCloseEvent* event) {
  // The close box: QDialog turns it into reject(), which passes through done().
  QDialog::closeEvent(event);
}

// ---- Set-up ----

TfrmCustomGraphSetup::TfrmCustomGraphSetup(IMessageService& messages, QWidget* parent)
    : QDialog(parent), FMessages(messages) {
  setObjectName(QStringLiteral("frmCustomGraphSetup"));
  setWindowTitle(QStringLiteral("Custom Graph Setup"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("Axis Scaling"), this);
  auto* grid = new QGridLayout(group);
  // Columns 0 to 4 belong to the trace of the same index and column 5 to the X axis. In the grid
  // they sit one further right, after the "Max" and "Min" labels.
  static const char* const kColumns[6] = {"Trace 1", "Trace 2", "Trace 3",
                                          "Trace 4", "Trace 5", "Seconds"};
  static const char* const kNames[6] = {"V", "A", "W", "AH", "WH", "S"};
  grid->addWidget(new QLabel(QStringLiteral("Max"), group), 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("Min"), group), 2, 0);
  for (int c = 0; c < 6; ++c) {
    auto* heading = new QLabel(QLatin1String(kColumns[c]), group);
    heading->setObjectName(QStringLiteral("lblColumn%1").arg(c + 1));
    grid->addWidget(heading, 0, c + 1, Qt::AlignHCenter);
    lblColumns[static_cast<std::size_t>(c)] = heading;
    auto* max = new QLineEdit(group);
    max->setObjectName(QStringLiteral("edt%1Max").arg(QLatin1String(kNames[c])));
    max->setFixedWidth(70);
    auto* min = new QLineEdit(group);
    min->setObjectName(QStringLiteral("edt%1Min").arg(QLatin1String(kNames[c])));
    min->setFixedWidth(70);
    grid->addWidget(max, 1, c + 1);
    grid->addWidget(min, 2, c + 1);
    edtMax[static_cast<std::size_t>(c)] = max;
    edtMin[static_cast<std::size_t>(c)] = min;
  }
  layout->addWidget(group);
  auto* buttons = new QHBoxLayout;
  btnCustomize = new QPushButton(QStringLiteral("Customize Graph..."), this);
  btnCustomize->setObjectName(QStringLiteral("btnCustomize"));
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addWidget(btnCustomize);
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  // accept() is virtual, so this reaches the override below and its check of the cells.
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnCustomize, &QPushButton::clicked, this, [this] { btnCustomizeClick(); });
}

void TfrmCustomGraphSetup::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TfrmCustomGraphSetup::FormShow() {
  if (!FGraph) return;
  for (int t = 0; t < kMaxCustomTraces; ++t) {
    // Each column headed by the channel its trace shows; a trace the graph does not have
    // has no column (its axis would only lend it another trace's values).
    const auto column = static_cast<std::size_t>(t);
    // Asked anew at each show, because the number of traces follows the channel choice.
    const bool used = TraceInUse(t);
    const QString channel = used ? FGraph->SubsetLabel(t) : QString();
    lblColumns[column]->setText(channel.isEmpty() ? QStringLiteral("Trace %1").arg(t + 1)
                                                  : channel);
    for (QWidget* cell :
         {static_cast<QWidget*>(lblColumns[column]), static_cast<QWidget*>(edtMin[column]),
          static_cast<QWidget*>(edtMax[column])}) {
      cell->setVisible(used);
    }
    if (!used) {
      // A hidden cell must not carry a value over from an earlier graph.
      edtMin[column]->clear();
      edtMax[column]->clear();
      continue;
    }
    // The manual Y range is that of the working axis, so the axis is switched before it is read.
    FGraph->SetWorkingAxis(t);
    edtMin[static_cast<std::size_t>(t)]->setText(FormatFixed(FGraph->ManualMinY(), 2));
    edtMax[static_cast<std::size_t>(t)]->setText(FormatFixed(FGraph->ManualMaxY(), 2));
  }
  edtSMin->setText(FormatFixed(FGraph->ManualMinX(), 2));
  edtSMax->setText(FormatFixed(FGraph->ManualMaxX(), 2));
  // Columns may have appeared or gone, so the window is fitted to those left.
  adjustSize();
}

// Reads the cells in turn and writes each value to the graph as soon as it is read. The first cell
// that is not a number ends the pass with false; values read before it are already in the graph.
bool TfrmCustomGraphSetup::ApplyCells() {
  // A message names the column by its place, not by the channel drawn there, as it always did.
  static const char* const kTraceNames[kMaxCustomTraces] = {"Voltage", "Amps", "Watts", "Amp-Hour",
                                                            "Watt-Hour"};
  const QLocale locale = QLocale::system();
  // Reads by the system's number format, so "12,5" is 12.5 where the comma is the decimal sign.
  // Spaces around the number are ignored, and an empty cell counts as invalid. On failure the cell
  // gets the focus with its text selected, ready to be retyped.
  auto read = [&](QLineEdit* cell, const QString& what, double& value) {
    bool ok = false;
    value = locale.toDouble(cell->text().trimmed(), &ok);
    if (ok) return true;
    TMessage m;
    m.Caption = QStringLiteral("Oops!");
    m.Text = QStringLiteral("Invalid value in ") + what;
    m.Icon = TMsgIcon::Error;
    m.Owned = true;
    FMessages.Show(m);
    cell->setFocus();
    cell->selectAll();
    return false;
  };
  double v = 0;
  for (int t = 0; t < kMaxCustomTraces; ++t) {
    const QString name = QLatin1String(kTraceNames[t]);
    // A trace the graph does not have is checked but has no axis to take the value.
    const bool present = FGraph && TraceInUse(t);
    if (FGraph && !present) continue;  // no column shown, nothing to read
    // Selected before either limit is written, or the values would go to the axis used last.
    if (present) FGraph->SetWorkingAxis(t);
    if (!read(edtMin[static_cast<std::size_t>(t)], name + QStringLiteral(" Min"), v)) return false;
    if (present) FGraph->SetManualMinY(v);
    if (!read(edtMax[static_cast<std::size_t>(t)], name + QStringLiteral(" Max"), v)) return false;
    if (present) FGraph->SetManualMaxY(v);
  }
  if (!read(edtSMax, QStringLiteral("Seconds Max"), v)) return false;
  if (FGraph) FGraph->SetManualMaxX(v);
  if (!read(edtSMin, QStringLiteral("Seconds Min"), v)) return false;
  if (FGraph) FGraph->SetManualMinX(v);
  return true;
}

// A trace needs both an axis and a subset: with three of each, 0 to 2 are in use and 3 and 4 are
// not. False without a graph, so callers may ask at any time.
bool TfrmCustomGraphSetup::TraceInUse(int trace) const {
  return FGraph && trace < FGraph->AxisCount() && trace < FGraph->Subsets();
}

// Closes the dialog only when every cell that applies was read; otherwise it stays open at the
// faulty one.
void TfrmCustomGraphSetup::accept() {
  if (ApplyCells()) QDialog::accept();
}

// Hands the graph to the OnCustomize hook if both are set, then brings this dialog back to the
// front, as the hook may have opened another window over it.
void TfrmCustomGraphSetup::btnCustomizeClick() {
  if (FGraph && OnCustomize) OnCustomize(*FGraph);
  raise();
  activateWindow();
}

}  // namespace grendalux
