/*
 * Three dialogs around a graph: one asks for a picture format and size, one edits the graph's
 * look, one shows the graph on the whole screen. The export dialog only holds choices for its
 * caller to read. The customize dialog copies the graph's settings into its controls in SetGraph
 * and writes them back in Apply, so nothing changes on the graph in between. The full-screen
 * dialog takes the graph itself into its layout with Hold, and the caller has to take it back with
 * Release.
 */
#include "graph/GraphDialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace grendalux {
namespace {

// Upper limit of the export width and height boxes, in pixels.
constexpr int kMaxPictureSide = 20000;

// One export format: the value kept as the list item's data, the text shown in the list, and the
// filter that FileFilter returns, a description and a pattern separated by a bar.
struct TFormatEntry {
  TGraphPictureFormat Format;
  const char* Text;
  const char* Filter;
};
// The order here is the order of the list, and the first entry is what a new dialog has selected.
// Everything else finds a format by its value, so entries can be moved or added.
constexpr TFormatEntry kFormats[] = {
    {TGraphPictureFormat::gpfPng, "PNG picture", "PNG picture (*.png)|*.png"},
    {TGraphPictureFormat::gpfJpeg, "JPEG picture", "JPEG picture (*.jpg)|*.jpg"},
    {TGraphPictureFormat::gpfBmp, "Bitmap", "Bitmap (*.bmp)|*.bmp"},
    {TGraphPictureFormat::gpfSvg, "SVG drawing", "SVG drawing (*.svg)|*.svg"},
    {TGraphPictureFormat::gpfPdf, "PDF document", "PDF document (*.pdf)|*.pdf"},
};

QSpinBox* SizeBox(const char* name, QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(QLatin1String(name));
  box->setRange(0, kMaxPictureSide);
  box->setSuffix(QStringLiteral(" px"));
  // Qt shows this text in place of the number at the minimum, so 0 reads "as shown" instead of "0
  // px".
  box->setSpecialValueText(QStringLiteral("as shown"));
  return box;
}

QLineEdit* TextEdit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  return edit;
}

// Each value is stored as the item's data and read back with currentData, so the order and wording
// of the items can change without touching the code that reads the choice.
QComboBox* Choices(const char* name, const std::vector<std::pair<const char*, int>>& items,
                   QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QLatin1String(name));
  for (const auto& [text, value] : items) box->addItem(QLatin1String(text), value);
  return box;
}

// A value the box does not list leaves the selection as it was, since findData then returns -1.
void SelectData(QComboBox* box, int value) {
  const int i = box->findData(value);
  if (i >= 0) box->setCurrentIndex(i);
}

// The single list of line styles: the curve table's boxes and LineTypeCodes both draw on it, so a
// style added here appears in both.
const std::vector<std::pair<const char*, int>>& LineTypeNames() {
  static const std::vector<std::pair<const char*, int>> names = {
      {"Thin solid", kLineNormal},
      {"Dashed", 1},
      {"Dotted", 2},
      {"Dash dot", 3},
      {"Dash dot dot", 4},
      {"Medium solid", kLineRecording},
      {"Thick solid", 6},
      {"Extra thick solid", kLineSelected}};
  return names;
}

}  // namespace

// ---- Export ----

TfrmGraphExport::TfrmGraphExport(QWidget* parent) : QDialog(parent) {
  // The object names set in these dialogs let style sheets and findChild reach the controls, so
  // renaming one affects whatever looks it up.
  setObjectName(QStringLiteral("frmGraphExport"));
  setWindowTitle(QStringLiteral("Export Graph"));
  cmbxFormat = new QComboBox(this);
  cmbxFormat->setObjectName(QStringLiteral("cmbxFormat"));
  for (const TFormatEntry& f : kFormats) {
    cmbxFormat->addItem(QLatin1String(f.Text), static_cast<int>(f.Format));
  }
  edtWidth = SizeBox("edtWidth", this);
  edtHeight = SizeBox("edtHeight", this);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Format:"), cmbxFormat);
  form->addRow(QStringLiteral("&Width:"), edtWidth);
  form->addRow(QStringLiteral("&Height:"), edtHeight);
  auto* hint = new QLabel(QStringLiteral("0 x 0 exports the graph at the size it is shown."), this);
  hint->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(hint);
  layout->addWidget(buttons);
}

// Greys out the JPEG entry instead of removing it, so the rows keep their places. This relies on
// the standard item model that a QComboBox has by default; with another model the entry would stay
// enabled.
void TfrmGraphExport::SetJpegAllowed(bool allowed) {
  const int row = cmbxFormat->findData(static_cast<int>(TGraphPictureFormat::gpfJpeg));
  if (auto* model = qobject_cast<QStandardItemModel*>(cmbxFormat->model())) {
    if (QStandardItem* item = model->item(row)) item->setEnabled(allowed);
  }
  // Disabling an item does not deselect it, so a JPEG choice already made is moved to PNG.
  // Allowing JPEG again later does not bring that choice back.
  if (!allowed && Format() == TGraphPictureFormat::gpfJpeg) SetFormat(TGraphPictureFormat::gpfPng);
}

// The cast is sound because the constructor fills the box only with values of this enumeration.
TGraphPictureFormat TfrmGraphExport::Format() const {
  return static_cast<TGraphPictureFormat>(cmbxFormat->currentData().toInt());
}

void TfrmGraphExport::SetFormat(TGraphPictureFormat format) {
  SelectData(cmbxFormat, static_cast<int>(format));
}

// For width and height alike, 0 stands for the size at which the graph is shown.
int TfrmGraphExport::PictureWidth() const { return edtWidth->value(); }
int TfrmGraphExport::PictureHeight() const { return edtHeight->value(); }

// Follows the format selected at the moment of the call, so ask for it after the choice has been
// made.
QString TfrmGraphExport::FileFilter() const {
  for (const TFormatEntry& f : kFormats) {
    if (f.Format == Format()) return QLatin1String(f.Filter);
  }
  return QString();
}

// ---- Customize ----

const std::vector<int>& TfrmGraphCustomize::LineTypeCodes() {
  // Built from LineTypeNames on the first call and then kept, so the codes have the same order as
  // the names shown.
  static const std::vector<int> codes = [] {
    std::vector<int> c;
    for (const auto& [name, code] : LineTypeNames()) c.push_back(code);
    return c;
  }();
  return codes;
}

TfrmGraphCustomize::TfrmGraphCustomize(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmGraphCustomize"));
  setWindowTitle(QStringLiteral("Customize Graph"));
  // Kept as a replaceable function: the colour buttons look it up at each click, so another picker
  // set after construction is used at once. A cancelled colour dialog returns an invalid colour,
  // which becomes an empty result and changes nothing.
  PickColor = [this](const QColor& current, const QString& title) -> std::optional<QColor> {
    const QColor c = QColorDialog::getColor(current, this, title);
    if (!c.isValid()) return std::nullopt;
    return c;
  };

  auto* tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("pgcCustomize"));

  // The order of these calls is the order of the tabs. All four pages must exist before SetGraph,
  // which fills controls on each of them.
  BuildTextPage(tabs);
  BuildStylePage(tabs);
  BuildCurvePage(tabs);
  BuildNotePage(tabs);

  FButtons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel, this);
  FButtons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
  FButtons->button(QDialogButtonBox::Apply)->setObjectName(QStringLiteral("btnApply"));
  FButtons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
  // Apply writes to the graph and leaves the dialog open. Cancel only closes the dialog, so what
  // was applied earlier stays on the graph.
  connect(FButtons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
          [this] { Apply(); });
  connect(FButtons, &QDialogButtonBox::accepted, this, [this] {
    Apply();
    accept();
  });
  connect(FButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  layout->addWidget(FButtons);
  resize(460, 380);
}

// Only creates the controls; their values come from SetGraph, which can be called again for
// another graph.
void TfrmGraphCustomize::BuildTextPage(QTabWidget* tabs) {
  // Titles and fonts.
  auto* textPage = new QWidget(tabs);
  auto* textForm = new QFormLayout(textPage);
  edtMainTitle = TextEdit("edtMainTitle", textPage);
  edtSubTitle = TextEdit("edtSubTitle", textPage);
  edtXAxisLabel = TextEdit("edtXAxisLabel", textPage);
  edtYAxisLabel = TextEdit("edtYAxisLabel", textPage);
  cmbxTitleFont = new QFontComboBox(textPage);
  cmbxTitleFont->setObjectName(QStringLiteral("cmbxTitleFont"));
  cbTitleBold = new QCheckBox(QStringLiteral("&Bold"), textPage);
  cbTitleBold->setObjectName(QStringLiteral("cbTitleBold"));
  cmbxLabelFont = new QFontComboBox(textPage);
  cmbxLabelFont->setObjectName(QStringLiteral("cmbxLabelFont"));
  edtLabelFontSize = new QSpinBox(textPage);
  edtLabelFontSize->setObjectName(QStringLiteral("edtLabelFontSize"));
  edtLabelFontSize->setRange(0, 72);
  // A size of 0 is shown as "Default", as it is the lowest value of the range.
  edtLabelFontSize->setSpecialValueText(QStringLiteral("Default"));
  edtLabelFontSize->setSuffix(QStringLiteral(" pt"));
  auto* titleFont = new QHBoxLayout;
  titleFont->addWidget(cmbxTitleFont, 1);
  titleFont->addWidget(cbTitleBold);
  auto* labelFont = new QHBoxLayout;
  labelFont->addWidget(cmbxLabelFont, 1);
  labelFont->addWidget(edtLabelFontSize);
  textForm->addRow(QStringLiteral("Main &title:"), edtMainTitle);
  textForm->addRow(QStringLiteral("&Subtitle:"), edtSubTitle);
  textForm->addRow(QStringLiteral("&X axis label:"), edtXAxisLabel);
  textForm->addRow(QStringLiteral("&Y axis label:"), edtYAxisLabel);
  // The two font rows hold a layout, not a single widget, and QFormLayout sets a buddy only for a
  // widget. The labels are therefore made by hand, so that their Alt shortcuts reach the font
  // boxes.
  auto* titleFontLabel = new QLabel(QStringLiteral("Title &font:"), textPage);
  titleFontLabel->setBuddy(cmbxTitleFont);
  auto* labelFontLabel = new QLabel(QStringLiteral("&Label font:"), textPage);
  labelFontLabel->setBuddy(cmbxLabelFont);
  textForm->addRow(titleFontLabel, titleFont);
  textForm->addRow(labelFontLabel, labelFont);
  tabs->addTab(textPage, QStringLiteral("Titles and Fonts"));
}

// The five colour buttons are tied to members that keep the chosen colour. The other settings live
// only in their controls until Apply reads them.
void TfrmGraphCustomize::BuildStylePage(QTabWidget* tabs) {
  // Colours, grid, plotting, decimals, legend.
  auto* stylePage = new QWidget(tabs);
  auto* styleForm = new QFormLayout(stylePage);
  // ColorButton creates the button as a child of the dialog, and adding it to the form moves it
  // onto this page.
  styleForm->addRow(QStringLiteral("&Background:"),
                    ColorButton("btnBackColor", FBackColor, QStringLiteral("Background")));
  styleForm->addRow(QStringLiteral("&Desk:"),
                    ColorButton("btnDeskColor", FDeskColor, QStringLiteral("Desk")));
  styleForm->addRow(QStringLiteral("&Foreground:"),
                    ColorButton("btnForeColor", FForeColor, QStringLiteral("Foreground")));
  styleForm->addRow(QStringLiteral("&Text:"),
                    ColorButton("btnTextColor", FTextColor, QStringLiteral("Text")));
  styleForm->addRow(QStringLiteral("&Grid:"),
                    ColorButton("btnGridColor", FGridColor, QStringLiteral("Grid")));
  cmbxGridLines = Choices("cmbxGridLines",
                          {{"None", sgNoGrid},
                           {"Y axis", sgYAxisGrid},
                           {"X axis", sgXAxisGrid},
                           {"Both axes", sgGridBoth}},
                          stylePage);
  cmbxPlottingMethod = Choices(
      "cmbxPlottingMethod",
      {{"Line", sgLine}, {"Points", sgPoint}, {"Points and line", sgPointsPlusLine}}, stylePage);
  edtDecimals = new QSpinBox(stylePage);
  edtDecimals->setObjectName(QStringLiteral("edtDecimals"));
  // Apply can therefore write only 0 to 9 decimals.
  edtDecimals->setRange(0, 9);
  cmbxLegend = Choices(
      "cmbxLegend", {{"Top", sgLegendTop}, {"Bottom", sgLegendBottom}, {"Hidden", sgLegendHidden}},
      stylePage);
  styleForm->addRow(QStringLiteral("Grid &lines:"), cmbxGridLines);
  styleForm->addRow(QStringLiteral("&Plotting method:"), cmbxPlottingMethod);
  styleForm->addRow(QStringLiteral("D&ecimals:"), edtDecimals);
  styleForm->addRow(QStringLiteral("Le&gend:"), cmbxLegend);
  tabs->addTab(stylePage, QStringLiteral("Style"));
}

void TfrmGraphCustomize::BuildCurvePage(QTabWidget* tabs) {
  // Curves.
  auto* curvePage = new QWidget(tabs);
  auto* curveLayout = new QVBoxLayout(curvePage);
  // Starts without rows; FillCurves adds one for each curve of the graph.
  tblCurves = new QTableWidget(0, 3, curvePage);
  tblCurves->setObjectName(QStringLiteral("tblCurves"));
  tblCurves->setHorizontalHeaderLabels(
      {QStringLiteral("Curve"), QStringLiteral("Colour"), QStringLiteral("Line style")});
  tblCurves->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  // The style names are longer than their heading: the column takes their width.
  tblCurves->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  tblCurves->verticalHeader()->setVisible(false);
  // Stops typing into the cells. The colour buttons and style boxes are widgets placed on the
  // cells, so they still work.
  tblCurves->setEditTriggers(QAbstractItemView::NoEditTriggers);
  curveLayout->addWidget(tblCurves);
  tabs->addTab(curvePage, QStringLiteral("Curves"));
}

void TfrmGraphCustomize::BuildNotePage(QTabWidget* tabs) {
  // Annotations.
  auto* notePage = new QWidget(tabs);
  auto* noteForm = new QFormLayout(notePage);
  cbShowAnnotations = new QCheckBox(QStringLiteral("&Show annotations"), notePage);
  cbShowAnnotations->setObjectName(QStringLiteral("cbShowAnnotations"));
  tbAnnotationTextSize = new QSlider(Qt::Horizontal, notePage);
  tbAnnotationTextSize->setObjectName(QStringLiteral("tbAnnotationTextSize"));
  // The slider limits the value to 50 to 100, so Apply cannot write a text size outside that
  // range.
  tbAnnotationTextSize->setRange(50, 100);
  tbAnnotationTextSize->setTickPosition(QSlider::TicksBelow);
  tbAnnotationTextSize->setTickInterval(10);
  noteForm->addRow(cbShowAnnotations);
  noteForm->addRow(QStringLiteral("Text si&ze:"), tbAnnotationTextSize);
  tabs->addTab(notePage, QStringLiteral("Annotations"));
}

// Makes the button for one colour and stores it in `choice`. The click handler keeps a reference
// to `choice`, so this must be a member that lives as long as the button; a local variable would
// be gone by the first click.
QPushButton* TfrmGraphCustomize::ColorButton(const char* name, TColorChoice& choice,
                                             const QString& title) {
  choice.Button = new QPushButton(this);
  choice.Button->setObjectName(QLatin1String(name));
  choice.Button->setMinimumWidth(90);
  connect(choice.Button, &QPushButton::clicked, this, [this, &choice, title] {
    const std::optional<QColor> c = PickColor(ColorFromRef(choice.Color), title);
    if (!c) return;
    choice.Color = RefFromColor(*c);
    // Only the grid colour needs this note, as Apply writes the other four in any case. Comparing
    // addresses tells which member the button belongs to.
    if (&choice == &FGridColor) FGridColorChosen = true;
    ShowColor(choice);
  });
  return choice.Button;
}

// Shows the colour as the button's background with its name as text, black on light colours and
// white on dark ones. White has lightness 255 and gets black text; pure blue lies at about half
// and gets white.
void TfrmGraphCustomize::ShowColor(const TColorChoice& choice) {
  const QColor c = ColorFromRef(choice.Color);
  choice.Button->setText(c.name());
  choice.Button->setStyleSheet(
      QStringLiteral("background-color: %1; color: %2")
          .arg(c.name(), c.lightness() > 128 ? QStringLiteral("black") : QStringLiteral("white")));
}

// Loads the graph's present settings into the controls and discards edits not yet applied. With a
// null graph the controls keep their contents, but Apply then does nothing. The graph is only
// pointed to, so it must outlive its use here.
void TfrmGraphCustomize::SetGraph(PESGraph* graph) {
  FGraph = graph;
  if (!graph) return;
  edtMainTitle->setText(graph->MainTitle());
  edtSubTitle->setText(graph->SubTitle());
  edtXAxisLabel->setText(graph->XAxisLabel());
  // Several Y axes take their labels from the channels they show.
  const bool oneAxis = graph->AxisCount() == 1;
  edtYAxisLabel->setEnabled(oneAxis);
  edtYAxisLabel->setText(oneAxis ? graph->YAxisLabel() : QString());
  // When the graph names no title font, the box shows the family of the graph widget's own font.
  cmbxTitleFont->setCurrentFont(
      QFont(graph->MainTitleFont().isEmpty() ? graph->font().family() : graph->MainTitleFont()));
  cbTitleBold->setChecked(graph->MainTitleBold());
  cmbxLabelFont->setCurrentFont(
      QFont(graph->LabelFont().isEmpty() ? graph->font().family() : graph->LabelFont()));
  edtLabelFontSize->setValue(graph->LabelFontSize());
  FBackColor.Color = graph->GraphBackColor();
  FDeskColor.Color = graph->DeskColor();
  FForeColor.Color = graph->GraphForeColor();
  FTextColor.Color = graph->TextColor();
  FGridColor.Color = graph->ShownGridColor();
  // Must be cleared with every new graph. Otherwise a choice made for the previous one would make
  // Apply fix this graph's grid colour too.
  FGridColorChosen = false;
  for (const TColorChoice* c : {&FBackColor, &FDeskColor, &FForeColor, &FTextColor, &FGridColor}) {
    ShowColor(*c);
  }
  SelectData(cmbxGridLines, graph->GridLineControl());
  SelectData(cmbxPlottingMethod, graph->PlottingMethod());
  edtDecimals->setValue(graph->DataPrecision());
  SelectData(cmbxLegend, graph->LegendLocation());
  cbShowAnnotations->setChecked(graph->ShowAnnotations());
  tbAnnotationTextSize->setValue(graph->GraphAnnotationTextSize());
  FillCurves();
}

// Rebuilds the curve table from the graph, a row per curve. FGraph must be set, which SetGraph has
// checked before calling. Widgets from an earlier filling are replaced by the new ones.
void TfrmGraphCustomize::FillCurves() {
  const int n = FGraph->Subsets();
  tblCurves->setRowCount(n);
  // Sized before the loop, since the rows and their click handlers index into it.
  FCurveColors.assign(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    const QString label = FGraph->SubsetLabel(i);
    // Curves without a label are numbered from 1, so the first is "Curve 1". The table takes
    // ownership of the item.
    tblCurves->setItem(
        i, 0,
        new QTableWidgetItem(label.isEmpty() ? QStringLiteral("Curve %1").arg(i + 1) : label));
    FCurveColors[static_cast<std::size_t>(i)] = FGraph->SubsetColor(i);
    auto* color = new QPushButton(tblCurves);
    color->setObjectName(QStringLiteral("btnCurveColor%1").arg(i));
    // Holds the button's pointer by value, because the click handler keeps a copy after this loop
    // has ended. The button's own deletion ends that connection, so the pointer is valid whenever
    // the handler runs.
    const auto show = [color](std::uint32_t ref) {
      const QColor c = ColorFromRef(ref);
      color->setText(c.name());
      color->setStyleSheet(QStringLiteral("background-color: %1; color: %2")
                               .arg(c.name(), c.lightness() > 128 ? QStringLiteral("black")
                                                                  : QStringLiteral("white")));
    };
    show(FCurveColors[static_cast<std::size_t>(i)]);
    connect(color, &QPushButton::clicked, this, [this, i, show, label] {
      // Looked up by index at each click: a stored reference would dangle once another call of
      // FillCurves reallocates the colours.
      std::uint32_t& ref = FCurveColors[static_cast<std::size_t>(i)];
      const std::optional<QColor> c = PickColor(ColorFromRef(ref), label);
      if (!c) return;
      ref = RefFromColor(*c);
      show(ref);
    });
    tblCurves->setCellWidget(i, 1, color);
    auto* style = new QComboBox(tblCurves);
    style->setObjectName(QStringLiteral("cmbxCurveStyle%1").arg(i));
    for (const auto& [name, code] : LineTypeNames()) style->addItem(QLatin1String(name), code);
    // A code the list does not name stays as it is unless another is chosen.
    if (style->findData(FGraph->SubsetLineType(i)) < 0) {
      // Adding the unknown code as an item lets the selection below find it, and Apply then writes
      // the same code back. Without it the box would stay on its first style, and Apply would
      // change the curve.
      style->addItem(QStringLiteral("Style %1").arg(FGraph->SubsetLineType(i)),
                     FGraph->SubsetLineType(i));
    }
    SelectData(style, FGraph->SubsetLineType(i));
    tblCurves->setCellWidget(i, 2, style);
  }
}

// Writes every setting to the graph, changed or not, apart from the grid colour, the legend place
// and the Y label of a graph with several axes. Does nothing without a graph. The graph is redrawn
// once at the end, not after each setting.
void TfrmGraphCustomize::Apply() {
  PESGraph* g = FGraph;
  if (!g) return;
  g->SetMainTitle(edtMainTitle->text());
  g->SetSubTitle(edtSubTitle->text());
  g->SetXAxisLabel(edtXAxisLabel->text());
  if (g->AxisCount() == 1) {
    // The label belongs to the graph's working axis, so axis 0 is made current for this call and
    // the earlier one put back for code that relies on it.
    const int working = g->WorkingAxis();
    g->SetWorkingAxis(0);
    g->SetYAxisLabel(edtYAxisLabel->text());
    g->SetWorkingAxis(working);
  }
  g->SetMainTitleFont(cmbxTitleFont->currentFont().family());
  g->SetMainTitleBold(cbTitleBold->isChecked());
  g->SetLabelFont(cmbxLabelFont->currentFont().family());
  g->SetLabelFontSize(edtLabelFontSize->value());
  g->SetGraphBackColor(FBackColor.Color);
  g->SetDeskColor(FDeskColor.Color);
  g->SetGraphForeColor(FForeColor.Color);
  g->SetTextColor(FTextColor.Color);
  // Until a grid colour is chosen it keeps following the other two.
  if (FGridColorChosen) g->SetGridColor(FGridColor.Color);
  g->SetGridLineControl(static_cast<TGridLineControl>(cmbxGridLines->currentData().toInt()));
  g->SetPlottingMethod(static_cast<TPlottingMethod>(cmbxPlottingMethod->currentData().toInt()));
  g->SetDataPrecision(edtDecimals->value());
  const auto legend = static_cast<TLegendLocation>(cmbxLegend->currentData().toInt());
  if (legend != g->LegendLocation()) g->SetLegendLocation(legend);
  // The graph may have gained or lost curves since the table was filled. With 8 curves now and 6
  // rows, the first 6 are written and the other two keep their look.
  const int n = std::min(g->Subsets(), tblCurves->rowCount());
  for (int i = 0; i < n; ++i) {
    g->SetSubsetColor(i, FCurveColors[static_cast<std::size_t>(i)]);
    if (auto* style = qobject_cast<QComboBox*>(tblCurves->cellWidget(i, 2))) {
      g->SetSubsetLineType(i, style->currentData().toInt());
    }
  }
  g->SetShowAnnotations(cbShowAnnotations->isChecked());
  g->SetGraphAnnotationTextSize(tbAnnotationTextSize->value());
  g->Redraw();
  // Emitted on the graph's behalf, and last, so that whoever listens finds all the new settings in
  // place.
  emit g->CustomizeDlg();
}

// ---- Full screen ----

TfrmGraphFullScreen::TfrmGraphFullScreen(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmGraphFullScreen"));
  FLayout = new QVBoxLayout(this);
  // Without margins the graph reaches the edges of the screen.
  FLayout->setContentsMargins(0, 0, 0, 0);
}

// Takes the graph out of its present parent and shows it here. The dialog holds one graph at a
// time: a second call is ignored until Release, and so is a null graph. The caller has to remember
// where the graph came from, as that is not stored here.
void TfrmGraphFullScreen::Hold(PESGraph* graph) {
  if (FGraph || !graph) return;
  FGraph = graph;
  setWindowTitle(graph->MainTitle());
  graph->setParent(this);
  FLayout->addWidget(graph);
  // The key press goes to the graph when it has the focus, so Escape must be caught there.
  graph->installEventFilter(this);
  // Changing its parent hides a widget, so it has to be shown again.
  graph->show();
  // The whole screen the main window is on, also where no window manager takes the hint.
  QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (screen) setGeometry(screen->geometry());
  setWindowState(windowState() | Qt::WindowFullScreen);
  // Nothing on the screen says how to leave it: a hint for the first few seconds.
  if (!FLeaveHint) {
    // Made on the first call and reused afterwards. It is a child of the dialog but not in the
    // layout, so it floats over the graph without taking space from it.
    FLeaveHint = new QLabel(QStringLiteral("Press Escape to leave full screen"), this);
    FLeaveHint->setObjectName(QStringLiteral("lblLeaveHint"));
    FLeaveHint->setStyleSheet(
        QStringLiteral("background-color: rgba(0, 0, 0, 170); color: white; padding: 10px 18px; "
                       "border-radius: 6px;"));
    FLeaveHintTimer = new QTimer(this);
    FLeaveHintTimer->setObjectName(QStringLiteral("tmrLeaveHint"));
    FLeaveHintTimer->setSingleShot(true);
    FLeaveHintTimer->setInterval(kLeaveHintMs);
    connect(FLeaveHintTimer, &QTimer::timeout, FLeaveHint, &QWidget::hide);
  }
  // The label needs its final size before it can be centred: 300 pixels wide in a window of 1920,
  // it starts at x = 810.
  FLeaveHint->adjustSize();
  FLeaveHint->move((width() - FLeaveHint->width()) / 2, 24);
  FLeaveHint->show();
  // On a later call the graph joins the dialog after the label and would cover it.
  FLeaveHint->raise();
  // Starting a timer that still runs begins its full interval again.
  FLeaveHintTimer->start();
}

// The window can reach its full size only after Hold has placed the hint, so it is centred again
// here. Before the first Hold there is no hint to move.
void TfrmGraphFullScreen::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (FLeaveHint) FLeaveHint->move((width() - FLeaveHint->width()) / 2, 24);
}

// Hands the graph back without a parent, and so hidden: the caller must give it a parent, or own
// it, and show it. Call this before the dialog is destroyed, because a graph still held is its
// child and would be deleted with it. Returns null when none is held, so a second call does no
// harm.
PESGraph* TfrmGraphFullScreen::Release() {
  PESGraph* graph = FGraph;
  if (!graph) return nullptr;
  // Undoes Hold, so that Escape reaches the graph again once it is back in its usual place.
  graph->removeEventFilter(this);
  FLayout->removeWidget(graph);
  graph->setParent(nullptr);
  FGraph = nullptr;
  if (FLeaveHint) FLeaveHint->hide();
  return graph;
}

bool TfrmGraphFullScreen::eventFilter(QObject* watched, QEvent* event) {
  // Escape leaves the view before the graph sees it (where it would undo a zoom).
  if (watched == FGraph && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    // Closes the view but does not release the graph; that stays with the caller. Returning true
    // then keeps the key press from the graph.
    reject();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace grendalux
