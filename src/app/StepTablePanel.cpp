/*
 * Finds the steady steps in a data set's samples and lets the user trim, merge, copy and export
 * them. A new data set or a changed setting runs the search again and replaces the step list;
 * deleting and merging edit that list directly. Each of these paths ends in FillTable, which
 * redraws the rows, updates the buttons and tells the listener. Table row r always stands for
 * entry r of the list, so a selected row can be used as an index.
 */
#include "app/StepTablePanel.h"

#include "files/ResultTexts.h"
#include "model/DataSet.h"
#include "platform/FileDialogSeam.h"
#include "platform/MessageSeam.h"
#include "platform/OutputFile.h"
#include "platform/Win1252.h"

#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace grendalux {

namespace {

QDoubleSpinBox* Number(QWidget* parent, const char* name, double max, int decimals,
                       const QString& suffix, double value) {
  auto* box = new QDoubleSpinBox(parent);
  box->setObjectName(QLatin1String(name));
  // Range and decimals come before the value, because the box clamps and rounds a value to the
  // limits in force when it is set. With the default upper limit of 99.99, a larger starting value
  // would be cut.
  box->setRange(0, max);
  box->setDecimals(decimals);
  box->setSuffix(suffix);
  box->setValue(value);
  return box;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(name));
  return b;
}

}  // namespace

TStepTablePanel::TStepTablePanel(IFileDialogService& fileDialogs, IMessageService& messages,
                                 QWidget* parent)
    : QDockWidget(QStringLiteral("Step table"), parent),
      FFileDialogs(fileDialogs),
      FMessages(messages) {
  setObjectName(QStringLiteral("dckStepTable"));
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(4, 2, 4, 2);
  auto* controls = new QHBoxLayout;
  lblDataSet = new QLabel(body);
  lblDataSet->setObjectName(QStringLiteral("lblStepDataSet"));
  // A default-constructed options object supplies the starting values, so they are not repeated
  // here. Tolerance is a fraction there and a percentage in the box: 0.05 would show as 5.0 %, and
  // Options divides by 100 again.
  const analysis::TStepOptions defaults;
  edtTolerance =
      Number(body, "edtStepTolerance", 100, 1, QStringLiteral(" %"), defaults.Tolerance * 100);
  edtTolerance->setToolTip(
      QStringLiteral("How far current and RPM may stray from a step's median"));
  edtMinSeconds =
      Number(body, "edtStepMinSeconds", 3600, 1, QStringLiteral(" s"), defaults.MinSeconds);
  edtMinSeconds->setToolTip(QStringLiteral("The shortest steady run that makes a step"));
  edtSettleSeconds =
      Number(body, "edtStepSettleSeconds", 3600, 1, QStringLiteral(" s"), defaults.SettleSeconds);
  edtSettleSeconds->setToolTip(QStringLiteral("Left out at the start of each step"));
  controls->addWidget(lblDataSet, 1);
  controls->addWidget(new QLabel(QStringLiteral("Tolerance"), body));
  controls->addWidget(edtTolerance);
  controls->addWidget(new QLabel(QStringLiteral("Min"), body));
  controls->addWidget(edtMinSeconds);
  controls->addWidget(new QLabel(QStringLiteral("Settle"), body));
  controls->addWidget(edtSettleSeconds);
  btnDeleteStep = Button(body, "btnDeleteStep", QStringLiteral("Delete"));
  btnMergeSteps = Button(body, "btnMergeSteps", QStringLiteral("Merge with next"));
  btnCopySteps = Button(body, "btnCopySteps", QStringLiteral("Copy"));
  btnExportSteps = Button(body, "btnExportSteps", QStringLiteral("Export..."));
  btnStepsOnXY = Button(body, "btnStepsOnXY", QStringLiteral("Show on XY"));
  btnStepsOnXY->setToolTip(
      QStringLiteral("Every data set's steps on the XY view, joined in step order"));
  // The commands in a row of their own: in one row with the settings the panel would be
  // wider than the graphs beside the displays at the window's smallest width.
  auto* commands = new QHBoxLayout;
  for (QPushButton* b : {btnDeleteStep, btnMergeSteps, btnCopySteps, btnExportSteps, btnStepsOnXY})
    commands->addWidget(b);
  commands->addStretch(1);
  layout->addLayout(controls);
  layout->addLayout(commands);
  tblSteps = new QTableWidget(body);
  tblSteps->setObjectName(QStringLiteral("tblSteps"));
  tblSteps->setColumnCount(static_cast<int>(StepTableHeader().size()));
  tblSteps->setHorizontalHeaderLabels(StepTableHeader());
  tblSteps->verticalHeader()->hide();
  tblSteps->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblSteps->setSelectionMode(QAbstractItemView::SingleSelection);
  tblSteps->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblSteps->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(tblSteps);
  setWidget(body);

  // Connected only after the boxes have their starting values and the table exists; otherwise
  // setting a value would start a search on a half-built panel.
  for (QDoubleSpinBox* box : {edtTolerance, edtMinSeconds, edtSettleSeconds})
    connect(box, &QDoubleSpinBox::valueChanged, this, [this] { FindSteps(); });
  connect(btnDeleteStep, &QPushButton::clicked, this, [this] { DeleteStep(SelectedRow()); });
  connect(btnMergeSteps, &QPushButton::clicked, this, [this] { MergeWithNext(SelectedRow()); });
  connect(btnCopySteps, &QPushButton::clicked, this, [this] { CopyClick(); });
  connect(btnExportSteps, &QPushButton::clicked, this, [this] { ExportClick(); });
  connect(btnStepsOnXY, &QPushButton::clicked, this, [this] {
    // The callback is optional, so it is tested before the call.
    if (OnShowOnXY) OnShowOnXY();
  });
  connect(tblSteps, &QTableWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  UpdateButtons();
}

void TStepTablePanel::ShowDataSet(const TDataSet* dataSet) {
  // The panel keeps only the pointer and reads the samples again on each search and merge. The
  // data set must therefore stay alive until another one, or null, is shown. Null empties the
  // label and the table.
  FDataSet = dataSet;
  lblDataSet->setText(dataSet ? dataSet->Name() : QString());
  FindSteps();
}

analysis::TStepOptions TStepTablePanel::Options() const {
  analysis::TStepOptions options;
  options.Tolerance = edtTolerance->value() / 100.0;
  options.MinSeconds = edtMinSeconds->value();
  options.SettleSeconds = edtSettleSeconds->value();
  return options;
}

void TStepTablePanel::FindSteps() {
  // The search starts from the samples each time, so steps deleted or merged by hand are discarded
  // when a setting changes.
  FSteps.clear();
  if (FDataSet) FSteps = analysis::FindSteps(FDataSet->Samples, Options());
  FillTable();
}

void TStepTablePanel::FillTable() {
  tblSteps->setRowCount(static_cast<int>(FSteps.size()));
  int row = 0;
  for (const analysis::TStep& step : FSteps) {
    const QStringList cells = StepTableRow(step, row + 1);
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // The table takes ownership of the new item and deletes the one it replaces.
      tblSteps->setItem(row, c, item);
    }
    ++row;
  }
  // Called explicitly because the number of steps can change without a change of selection, and
  // the buttons depend on both.
  UpdateButtons();
  if (OnStepsChanged) OnStepsChanged();
}

void TStepTablePanel::UpdateButtons() {
  const int row = SelectedRow();
  btnDeleteStep->setEnabled(row >= 0);
  // Merging needs a following step: with three steps, rows 0 and 1 allow it, but row 2 does not,
  // since 2 + 1 is not below 3.
  btnMergeSteps->setEnabled(row >= 0 && row + 1 < static_cast<int>(FSteps.size()));
  btnCopySteps->setEnabled(!FSteps.empty());
  btnExportSteps->setEnabled(!FSteps.empty());
  btnStepsOnXY->setEnabled(FDataSet != nullptr);
}

int TStepTablePanel::SelectedRow() const {
  const QList<QTableWidgetSelectionRange> ranges = tblSteps->selectedRanges();
  // Without a selection the result is -1, which DeleteStep and MergeWithNext reject. Selection is
  // limited to a single row, so the first range is enough.
  return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

void TStepTablePanel::DeleteStep(int row) {
  if (row < 0 || row >= static_cast<int>(FSteps.size())) return;
  FSteps.erase(FSteps.begin() + row);
  FillTable();
}

void TStepTablePanel::MergeWithNext(int row) {
  if (!FDataSet || row < 0 || row + 1 >= static_cast<int>(FSteps.size())) return;
  const auto at = static_cast<std::size_t>(row);
  // The merged step is worked out anew from the samples, from the start of the first step to the
  // end of the second, so samples in the gap between them are included. Steps covering samples 10
  // to 40 and 45 to 80 become one over 10 to 80. This must precede the erase, which removes the
  // entry supplying the end.
  FSteps[at] = analysis::StepOver(FDataSet->Samples, FSteps[at].First, FSteps[at + 1].Last);
  FSteps.erase(FSteps.begin() + row + 1);
  FillTable();
  // Selecting the merged row again lets the user press the button repeatedly to absorb one
  // following step after another.
  tblSteps->selectRow(row);
}

QString TStepTablePanel::TableText(QChar delimiter) const {
  return StepTableText(FSteps, delimiter);
}

void TStepTablePanel::CopyClick() {
  QApplication::clipboard()->setText(TableText(QLatin1Char('\t')));
}

void TStepTablePanel::ExportClick() {
  TFileDialogRequest request;
  request.Caption = QStringLiteral("Export step table");
  request.FileName = FDataSet ? FDataSet->Name() + QStringLiteral(" steps.txt") : QString();
  request.Filter = QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*");
  const std::optional<QString> path = FFileDialogs.GetSaveFileName(request);
  // Without a chosen path nothing is written and no message appears.
  if (!path) return;
  // A comma separates the cells unless it is the decimal separator.
  const QChar delimiter =
      QLocale().decimalPoint() == QLatin1String(",") ? QLatin1Char(';') : QLatin1Char(',');
  TOutputFile file;
  const QByteArray bytes = ToAnsi(TableText(delimiter));
  // The steps run in this order and stop at the first failure. The commit is checked too, because
  // a write that was accepted can still fail when the file is completed. Any failure leads to the
  // same message, with the reason taken from the file object.
  if (!file.Open(*path) || !file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size())) ||
      !file.Commit()) {
    TMessage box;
    box.Caption = QStringLiteral("Export step table");
    box.Text = QStringLiteral("The step table could not be written: %1.").arg(file.ErrorText());
    box.Icon = TMsgIcon::Error;
    box.Owned = true;
    FMessages.Show(box);
  }
}

}  // namespace grendalux
