#pragma once
// The graph control's own dialogs: picture export, customization of its look, and the
// full-screen view.

#include "graph/GraphPictures.h"
#include "graph/PESGraph.h"

#include <QColor>
#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimer;
class QVBoxLayout;

namespace grendalux {

// Chooses the format and the size of an exported picture.
class TfrmGraphExport : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmGraphExport(QWidget* parent = nullptr);

  // JPEG is offered only when the graph allows it; a JPEG choice falls back to PNG.
  void SetJpegAllowed(bool allowed);
  [[nodiscard]] TGraphPictureFormat Format() const;
  void SetFormat(TGraphPictureFormat format);
  // 0 x 0: the control's own size.
  [[nodiscard]] int PictureWidth() const;
  [[nodiscard]] int PictureHeight() const;
  // The save dialog's filter for the chosen format.
  [[nodiscard]] QString FileFilter() const;

 private:
  QComboBox* cmbxFormat = nullptr;
  QSpinBox* edtWidth = nullptr;
  QSpinBox* edtHeight = nullptr;
};

// Edits the look of one graph: titles, fonts, colours, grid, plotting method, decimals,
// legend, every curve's colour and line style, annotation visibility and text size.
// OK and Apply write the choices into the graph, redraw it and raise its CustomizeDlg.
class TfrmGraphCustomize : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmGraphCustomize(QWidget* parent = nullptr);

  // Fills the controls from the graph.
  void SetGraph(PESGraph* graph);
  [[nodiscard]] PESGraph* Graph() const { return FGraph; }
  // Asks for a colour; null answer: unchanged. The colour dialog unless replaced.
  std::function<std::optional<QColor>(const QColor& current, const QString& title)> PickColor;
  // Line-style codes offered for the curves, in the order of the lists.
  static const std::vector<int>& LineTypeCodes();

  void Apply();

 private:
  struct TColorChoice {
    QPushButton* Button = nullptr;
    std::uint32_t Color = 0;
  };
  void BuildTextPage(QTabWidget* tabs);
  void BuildStylePage(QTabWidget* tabs);
  void BuildCurvePage(QTabWidget* tabs);
  void BuildNotePage(QTabWidget* tabs);
  QPushButton* ColorButton(const char* name, TColorChoice& choice, const QString& title);
  void ShowColor(const TColorChoice& choice);
  void FillCurves();

  PESGraph* FGraph = nullptr;
  QLineEdit* edtMainTitle = nullptr;
  QLineEdit* edtSubTitle = nullptr;
  QLineEdit* edtXAxisLabel = nullptr;
  QLineEdit* edtYAxisLabel = nullptr;
  QFontComboBox* cmbxTitleFont = nullptr;
  QCheckBox* cbTitleBold = nullptr;
  QFontComboBox* cmbxLabelFont = nullptr;
  QSpinBox* edtLabelFontSize = nullptr;
  TColorChoice FBackColor, FDeskColor, FForeColor, FTextColor, FGridColor;
  bool FGridColorChosen = false;
  QComboBox* cmbxGridLines = nullptr;
  QComboBox* cmbxPlottingMethod = nullptr;
  QSpinBox* edtDecimals = nullptr;
  QComboBox* cmbxLegend = nullptr;
  QTableWidget* tblCurves = nullptr;
  std::vector<std::uint32_t> FCurveColors;
  QCheckBox* cbShowAnnotations = nullptr;
  QSlider* tbAnnotationTextSize = nullptr;
  QDialogButtonBox* FButtons = nullptr;
};

// One graph alone on the whole screen; Escape closes it. The graph itself moves here, so
// everything it does in the main window (cursors, zoom, clicks) it does here too.
class TfrmGraphFullScreen : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmGraphFullScreen(QWidget* parent = nullptr);

  void Hold(PESGraph* graph);
  // Gives the graph up, without a parent; null when none is held.
  PESGraph* Release();
  [[nodiscard]] PESGraph* Held() const { return FGraph; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static constexpr int kLeaveHintMs = 4000;
  QVBoxLayout* FLayout = nullptr;
  PESGraph* FGraph = nullptr;
  QLabel* FLeaveHint = nullptr;  // "Press Escape ...", shown for a few seconds
  QTimer* FLeaveHintTimer = nullptr;
};

}  // namespace grendalux
