// The visible graph printed, exported, copied and shown full screen, and a graph's look
// changed in its customization dialog.

#include "app/CustomGraphDialogs.h"
#include "app/FilesTestSupport.h"
#include "graph/GraphDialogs.h"
#include "platform/SettingsStore.h"
#include "plot/GraphState.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontComboBox>
#include <QImageReader>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>

#include <gtest/gtest.h>

namespace grendalux::test {
namespace {

// The low byte is red, so 0x0000FF is red here although Qt's #RRGGBB notation would read it as
// blue. Tests pass these values through ColorFromRef() before handing them to Qt and compare them
// as they are with the graph's getters.
constexpr std::uint32_t kRed = 0x0000FF;  // 0x00BBGGRR
constexpr std::uint32_t kGreen = 0x00AA00;
constexpr std::uint32_t kBlack = 0x000000;

// Each test starts with an exposed window. Most tests follow one pattern: put a callback in
// DialogAnswer, trigger a menu or tool bar action, let the callback work the dialog and return its
// result code, then check the window. File names asked for on the way come from Dialogs.Answers.
class GraphOutput : public FilesWindowTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because Show() already uses W.
    FilesWindowTest::SetUp();
    Show();
  }
  void Show() {
    W->resize(1000, 700);
    W->show();
    // An ASSERT macro leaves the function with a plain return, so the helpers that use one have to
    // be void.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(W.get()));
  }
  // Closing stores the graph states; the next window of the same home loads them.
  void Restart() {
    // The order matters: the states are written on close, so the window must be closed before
    // TearDown() and the new one made after it. Graph pointers fetched before this call belong to
    // the old window; fetch them again through Graph(*W, n).
    W->close();
    TearDown();
    FilesWindowTest::SetUp();
    Show();
  }
  void ShowPage(int page) {
    GraphTabs(*W)->setCurrentIndex(page);
    // An index out of range would leave the tab widget on its old page, so the switch is read
    // back.
    ASSERT_EQ(GraphTabs(*W)->currentIndex(), page);
  }
  // Two data files with annotations on the Voltage, Watts and RPM graphs.
  void OpenTwo() {
    // The colour given here is that of the data set's curves: 0xC08000 is found again as the
    // colour of curve 0 on the Current graph.
    Open(WriteFile(QStringLiteral("a.qmd"), Named("a", 0xC08000)));
    Open(WriteFile(QStringLiteral("b.qmd"), Named("b", 0x0080C0)));
    ASSERT_EQ(Count(), 2);
    // The marks are cleared so that a mark seen later can only come from what the test does next.
    for (int i = 0; i < Count(); ++i) Set(i)->Modified = false;
  }
  // The state block stored for a graph, as a new window would read it.
  [[nodiscard]] std::optional<TGraphState> StoredState(const char* file) const {
    // The name is appended as it is, so DataFolder() has to end in a separator. A block that
    // cannot be read gives an empty result, which the tests take as "nothing was stored".
    const std::optional<QByteArray> block = ReadGraphStateFile(DataFolder() + file);
    if (!block) return std::nullopt;
    return DecodeGraphState(*block);
  }
  // Answers the customization dialog: `answer` works it as a user would.
  void Customize(const char* menuItem, const std::function<void(TfrmGraphCustomize&)>& answer) {
    // The callback runs inside trigger(), with the dialog the action opens. Clicking OK or Cancel
    // in `answer` sets the dialog's result, and that is what goes back to the caller; if no button
    // is clicked, the result is still 0, which is Rejected.
    DialogAnswer = [&](QDialog& dialog) {
      auto* customize = qobject_cast<TfrmGraphCustomize*>(&dialog);
      EXPECT_NE(customize, nullptr);
      if (customize) answer(*customize);
      return dialog.result();
    };
    Action(*W, menuItem)->trigger();
    // The callback refers to `answer`, which is gone once this function returns, so it must not
    // stay installed.
    DialogAnswer = nullptr;
  }
  // Controls are found by object name. The default type makes a plain Control(dialog, "btnOK") a
  // push button; other kinds name their class.
  template <typename T = QPushButton>
  static T* Control(const QDialog& dialog, const char* name) {
    return Child<T>(dialog, QLatin1String(name));
  }
  static void PickColors(TfrmGraphCustomize& dialog, QColor color) {
    // Replaces the dialog's colour question with a fixed reply. It holds for every colour button
    // clicked afterwards, so a test that needs two colours calls this again between the clicks.
    dialog.PickColor = [color](const QColor&, const QString&) { return color; };
  }
};

// ---- Clipboard ----

TEST_F(GraphOutput, ClipboardBitmapIsTheGraphAtItsCurrentSize) {
  PESGraph* graph = Graph(*W, 0);
  graph->SetDeskColor(kGreen);  // tells the graph's picture from anything else
  QAction* copy = Action(*W, "btnCopyToClipboard");
  // Two window sizes, so that a picture of one fixed size, or one kept from the first copy, fails
  // the second round.
  for (const QSize window : {QSize(900, 650), QSize(1240, 900)}) {
    W->resize(window);
    // Lets the layout pass the new window size on to the graph before it is copied.
    QApplication::processEvents();
    copy->trigger();
    const QImage image = QApplication::clipboard()->image();
    SCOPED_TRACE(window.width());
    EXPECT_EQ(image.size(), graph->size());
    // Pixel (1, 1) lies in the margin outside the plot, where the desk colour shows.
    EXPECT_EQ(image.pixelColor(1, 1), ColorFromRef(kGreen));
    // The status bar says it worked.
    EXPECT_EQ(StatusText(*W, 1), QStringLiteral("Graph copied to the clipboard"));
  }
}

// ---- Export ----

struct TExportCase {
  TGraphPictureFormat format;
  // The name given to the save question. One without a dot checks that the export adds the
  // extension.
  const char* file;
  int width, height;   // asked for; 0 x 0: the graph's own
  // Null for SVG and PDF, which are checked by their text instead of through QImageReader.
  const char* reader;  // the format a reader finds in the file
};

// The page size a PDF file gives, in points; empty when it has none.
QSizeF PdfPageSize(const QByteArray& pdf) {
  // Takes width and height from the page box: "/MediaBox [0 0 400 300]" gives 400 x 300. Whole and
  // decimal numbers both match.
  static const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
  const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
  // The default QSizeF is -1 x -1, which equals no size a test asks for, so a missing box fails
  // the comparison.
  if (!m.hasMatch()) return {};
  return {m.captured(1).toDouble(), m.captured(2).toDouble()};
}

TEST_F(GraphOutput, ExportWritesEachFormatAtTheAskedSize) {
  const TExportCase cases[] = {
      {TGraphPictureFormat::gpfPng, "v.png", 640, 480, "png"},
      {TGraphPictureFormat::gpfJpeg, "v.jpg", 500, 300, "jpeg"},
      {TGraphPictureFormat::gpfBmp, "v.bmp", 0, 0, "bmp"},
      {TGraphPictureFormat::gpfSvg, "v.svg", 800, 600, nullptr},
      {TGraphPictureFormat::gpfPdf, "v", 400, 300, nullptr},  // the extension is added
  };
  OpenTwo();
  PESGraph* graph = Graph(*W, 0);
  for (const TExportCase& c : cases) {
    SCOPED_TRACE(c.file);
    DialogAnswer = [&](QDialog& dialog) {
      auto* box = Control<QComboBox>(dialog, "cmbxFormat");
      // The entry is found by the format stored as its data, so the test depends neither on the
      // order of the list nor on its wording.
      box->setCurrentIndex(box->findData(static_cast<int>(c.format)));
      Control<QSpinBox>(dialog, "edtWidth")->setValue(c.width);
      Control<QSpinBox>(dialog, "edtHeight")->setValue(c.height);
      return static_cast<int>(QDialog::Accepted);
    };
    // The answer has to be queued before the action is triggered, because the file name is asked
    // for during trigger(), once the format dialog has been accepted.
    Dialogs.Answers.push_back(Home.filePath(QLatin1String(c.file)));
    Action(*W, "Export1")->trigger();
    DialogAnswer = nullptr;
    ASSERT_FALSE(Dialogs.Saves.empty());
    EXPECT_TRUE(
        Dialogs.Saves.back().Filter.endsWith(QStringLiteral("*.") + GraphPictureSuffix(c.format)));

    // "v.png" is used as it stands, while "v" is looked for as "v.pdf".
    const QString path =
        Home.filePath(QLatin1String(c.file)) +
        (QString::fromLatin1(c.file).contains('.') ? QString() : QStringLiteral(".pdf"));
    // A width of 0 marks the case that leaves the size to the graph; the others want exactly what
    // was typed.
    const QSize want = c.width ? QSize(c.width, c.height) : graph->size();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    switch (c.format) {
      case TGraphPictureFormat::gpfSvg:
        EXPECT_TRUE(bytes.contains("<svg"));
        // For the 800 x 600 case the text looked for is viewBox="0 0 800 600".
        EXPECT_TRUE(bytes.contains(QStringLiteral("viewBox=\"0 0 %1 %2\"")
                                       .arg(want.width())
                                       .arg(want.height())
                                       .toLatin1()));
        break;
      case TGraphPictureFormat::gpfPdf:
        EXPECT_TRUE(bytes.startsWith("%PDF-"));
        // One pixel asked for becomes one point of the page, so 400 x 300 is compared directly
        // with the box read in points.
        EXPECT_EQ(PdfPageSize(bytes), QSizeF(want));
        break;
      default: {
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), QByteArray(c.reader));
        // A picture that cannot be decoded comes back as a null image of 0 x 0, so the size check
        // also catches a broken file.
        const QImage image = reader.read();
        EXPECT_EQ(image.size(), want);
        break;
      }
    }
  }
  // The graph on screen keeps its size.
  EXPECT_EQ(graph->size(), Child<QWidget>(*W, "tabGraph0")->size());
}

TEST_F(GraphOutput, ExportOffersJpegOnlyWhereTheGraphAllowsIt) {
  for (const bool allowed : {true, false}) {
    Graph(*W, 0)->Options().AllowJpegOutput = allowed;
    // Starts with the wrong answer, so the check below fails if the dialog never opens and the
    // callback never sets it.
    bool offered = !allowed;
    DialogAnswer = [&](QDialog& dialog) {
      auto* box = Control<QComboBox>(dialog, "cmbxFormat");
      const int row = box->findData(static_cast<int>(TGraphPictureFormat::gpfJpeg));
      // The JPEG entry stays in the list and is only disabled, so the flag is read from the item.
      // The cast relies on the combo box keeping QStandardItemModel, its default model.
      offered = qobject_cast<QStandardItemModel*>(box->model())->item(row)->isEnabled();
      return static_cast<int>(QDialog::Rejected);
    };
    Action(*W, "Export1")->trigger();
    EXPECT_EQ(offered, allowed);
  }
  EXPECT_TRUE(Dialogs.Saves.empty());  // cancelled: no file asked for
}

// ---- Printing ----

// The decompressed streams of a PDF file (page contents, fonts), in file order.
QByteArrayList PdfStreams(const QByteArray& pdf) {
  QByteArrayList streams;
  qsizetype at = 0;
  while ((at = pdf.indexOf("stream", at)) >= 0) {
    // The search for "stream" also hits the tail of "endstream". Such a hit is stepped over by its
    // 6 letters, so only opening keywords start a stream.
    if (at >= 3 && pdf.mid(at - 3, 3) == "end") {
      at += 6;
      continue;
    }
    qsizetype begin = at + 6;
    // The line end after the keyword, CR LF or LF alone, is not part of the data. Left in, it
    // would stand before the zlib header and the stream could not be unpacked.
    if (pdf.mid(begin, 2) == "\r\n")
      begin += 2;
    else if (pdf.at(begin) == '\n')
      begin += 1;
    const qsizetype end = pdf.indexOf("endstream", begin);
    // A stream without an end stops the search; those found so far are still returned.
    if (end < 0) break;
    const QByteArray data = pdf.mid(begin, end - begin);
    // The nearest "<<" before the keyword opens the dictionary that says whether the data is
    // compressed. Streams without /FlateDecode are kept as they are.
    const qsizetype dictionary = pdf.lastIndexOf("<<", at);
    if (dictionary >= 0 && pdf.mid(dictionary, at - dictionary).contains("/FlateDecode")) {
      // qUncompress wants the size first; it grows its buffer when the guess is short.
      QByteArray sized(4, '\0');
      // The size is four bytes with the highest first, so 00 01 00 00 announces 65536 bytes.
      sized[1] = 1;
      sized.append(data);
      streams.append(qUncompress(sized));
    } else {
      streams.append(data);
    }
    // Continues behind "endstream", which is 9 letters long.
    at = end + 9;
  }
  return streams;
}

// A file that cannot be opened gives an empty array, which then fails the caller's check for
// "%PDF-".
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(GraphOutput, PrintingTheCustomPagePrintsTheCustomGraphInLandscape) {
  OpenTwo();
  // A title of its own makes the document name tell which graph is being printed.
  Graph(*W, kCustomGraph)->SetMainTitle(QStringLiteral("Custom run"));
  ShowPage(kCustomGraph);
  const QString pdf = Home.filePath(QStringLiteral("printed.pdf"));
  QString docName;
  bool landscape = false;
  QPageLayout layout;
  int resolution = 0;
  DialogAnswer = [&](QDialog& dialog) {
    auto* preview = qobject_cast<QPrintPreviewDialog*>(&dialog);
    EXPECT_NE(preview, nullptr);
    if (!preview) return static_cast<int>(QDialog::Rejected);
    QPrinter* printer = preview->printer();
    // The settings are copied out while the dialog exists, as its printer is not to be used after
    // trigger() returns. They are read before the output is redirected, so they are the ones the
    // window chose.
    landscape = printer->pageLayout().orientation() == QPageLayout::Landscape;
    docName = printer->docName();
    layout = printer->pageLayout();
    resolution = printer->resolution();
    // Sends the preview's print command to a file, so no real printer takes part.
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    // The preview's own print command.
    preview->findChild<QPrintPreviewWidget*>()->print();
    return static_cast<int>(QDialog::Accepted);
  };
  Action(*W, "Print1")->trigger();
  DialogAnswer = nullptr;
  EXPECT_TRUE(landscape);
  EXPECT_EQ(docName, QStringLiteral("Custom run"));
  const QByteArray bytes = ReadAll(pdf);
  ASSERT_TRUE(bytes.startsWith("%PDF-"));

  // The same drawing as the custom graph printed on its own, and not the Voltage graph's.
  const auto printAlone = [&](int page, const QString& path) {
    // Coordinates in the page stream depend on layout and resolution, so both are copied from the
    // previewed printer; otherwise the same graph would give different streams. The file is read
    // while this printer still exists, so PrintGraph() must have finished the document when it
    // returns.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageLayout(layout);
    printer.setResolution(resolution);
    PrintGraph(*Graph(*W, page), printer);
    return PdfStreams(ReadAll(path));
  };
  const QByteArrayList printed = PdfStreams(bytes);
  // Two empty lists would compare equal, so an empty one must not reach the comparison. The
  // streams are compared rather than the whole files because a PDF also records such things as its
  // creation time and title.
  ASSERT_FALSE(printed.isEmpty());
  EXPECT_EQ(printed, printAlone(kCustomGraph, Home.filePath(QStringLiteral("custom.pdf"))));
  EXPECT_NE(printed, printAlone(0, Home.filePath(QStringLiteral("voltage.pdf"))));
}

// ---- Full screen ----

TEST_F(GraphOutput, FullScreenHoldsTheVisibleGraphUntilEscape) {
  ShowPage(1);
  PESGraph* graph = Graph(*W, 1);
  // The dialog takes the graph out of its page, so the parent is remembered to check that the
  // graph comes back to it.
  QWidget* page = graph->parentWidget();
  bool fullScreen = false, zoomed = false, holding = false, hinted = false;
  // -1 is neither Accepted nor Rejected, so it shows when the dialog was never run.
  int result = -1;
  DialogAnswer = [&](QDialog& dialog) {
    // exec() blocks until the dialog closes, so the checks are queued first and run in its event
    // loop. With the dialog as context, they are dropped if it goes away before they run.
    QTimer::singleShot(0, &dialog, [&] {
      // How to leave it shows for a few seconds.
      const auto* hint = dialog.findChild<QLabel*>(QStringLiteral("lblLeaveHint"));
      const auto* timer = dialog.findChild<QTimer*>(QStringLiteral("tmrLeaveHint"));
      hinted = hint && hint->isVisible() && hint->text().contains(QStringLiteral("Escape")) &&
               timer && timer->isActive() && timer->interval() >= 2000 && timer->interval() <= 6000;
      fullScreen = dialog.isVisible() && dialog.windowState().testFlag(Qt::WindowFullScreen) &&
                   dialog.geometry() == W->screen()->geometry();
      holding = graph->window() == &dialog && graph->isVisible();
      // Zooming works there as on the page; Escape then leaves instead of undoing it.
      graph->replot(QCustomPlot::rpImmediateRefresh);
      // The drag goes from a fifth of the plot to its centre. In a 1000 x 500 plot starting at (0,
      // 0) that is from (200, 100) to (499, 249), well inside the axes.
      const QRect r = graph->PlotRect();
      const QPoint from = r.topLeft() + QPoint(r.width() / 5, r.height() / 5);
      const QPoint to = r.center();
      QTest::mousePress(graph, Qt::LeftButton, {}, from);
      QTest::mouseMove(graph, to);
      QTest::mouseRelease(graph, Qt::LeftButton, {}, to);
      zoomed = graph->IsZoomed();
      QTest::keyClick(graph, Qt::Key_Escape);
    });
    result = dialog.exec();
    return result;
  };
  Action(*W, "btnToolBarFullScreen")->trigger();
  DialogAnswer = nullptr;
  EXPECT_TRUE(fullScreen);
  EXPECT_TRUE(hinted);
  EXPECT_TRUE(holding);
  EXPECT_TRUE(zoomed);
  EXPECT_EQ(result, QDialog::Rejected);
  // The zoom made in full screen is still there on the page, so Escape only closed the dialog.
  EXPECT_TRUE(graph->IsZoomed());
  EXPECT_EQ(graph->parentWidget(), page);
  EXPECT_TRUE(graph->isVisible());
  EXPECT_EQ(Graph(*W, 1), graph);
}

// ---- Customization ----

TEST_F(GraphOutput, GraphMenuOpensTheDialogOfItsGraph) {
  const std::pair<const char*, int> items[] = {
      {"Voltage1", 0}, {"Current1", 1}, {"Watts1", 2}, {"AmpHours1", 3}, {"WattHours1", 4}};
  for (const auto& [item, page] : items) {
    PESGraph* shown = nullptr;
    QString title;
    // No button is pressed, so the dialog ends as rejected and the graph keeps its look for the
    // next round.
    Customize(item, [&](TfrmGraphCustomize& dialog) {
      shown = dialog.Graph();
      title = Control<QLineEdit>(dialog, "edtMainTitle")->text();
    });
    EXPECT_EQ(shown, Graph(*W, page)) << item;
    EXPECT_EQ(title, Graph(*W, page)->MainTitle()) << item;
  }
  // And the custom graph's set-up dialog for the custom graph.
  PESGraph* shown = nullptr;
  // This callback is entered twice. The first call gets the set-up dialog and clicks Customize;
  // that opens the customization dialog, whose call comes in while the first is still running and
  // records the graph.
  DialogAnswer = [&](QDialog& dialog) {
    if (auto* customize = qobject_cast<TfrmGraphCustomize*>(&dialog)) {
      shown = customize->Graph();
      return static_cast<int>(QDialog::Rejected);
    }
    Control(dialog, "btnCustomize")->click();
    return static_cast<int>(QDialog::Rejected);
  };
  Action(*W, "CustomGraph1")->trigger();
  DialogAnswer = nullptr;
  EXPECT_EQ(shown, Graph(*W, kCustomGraph));
}

struct TCustomizeCase {
  const char* name;
  std::vector<const char*> buttons;  // pressed in this order
  // Whether the state file, the marks and the colours must have changed. Apply followed by Cancel
  // counts as applied, since Cancel takes back only what has not been applied yet.
  bool applied;
};

TEST_F(GraphOutput, AppliedCustomizationStoresMarksAndRecolours) {
  const TCustomizeCase cases[] = {
      {"OK", {"btnOK"}, true},
      {"Apply then Cancel", {"btnApply", "btnCancel"}, true},
      {"Cancel", {"btnCancel"}, false},
  };
  OpenTwo();
  for (const TCustomizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one window and one folder. Without this, the file stored by the earlier
    // cases would make the Cancel case look as if it had stored something.
    QFile::remove(DataFolder() + "g1.dat");
    for (int i = 0; i < Count(); ++i) Set(i)->Modified = false;
    Graph(*W, 0)->SetGraphForeColor(kBlack);
    Graph(*W, 0)->SetAllGraphAnnotationColors(kBlack);
    // The Watts graph has a foreground of its own; its annotations are not in it yet.
    Graph(*W, 2)->SetGraphForeColor(kGreen);
    Graph(*W, 2)->SetAllGraphAnnotationColors(kBlack);

    Customize("Voltage1", [&](TfrmGraphCustomize& dialog) {
      PickColors(dialog, ColorFromRef(kRed));
      Control(dialog, "btnForeColor")->click();
      for (const char* button : c.buttons) Control(dialog, button)->click();
    });

    const std::optional<TGraphState> stored = StoredState("g1.dat");
    // Both directions are checked: the file has to appear when the look is applied and must stay
    // away after a plain Cancel.
    EXPECT_EQ(stored.has_value(), c.applied);
    if (stored) {
      EXPECT_EQ(stored->ForeColor, kRed);
    }
    for (int i = 0; i < Count(); ++i) EXPECT_EQ(Set(i)->Modified, c.applied) << i;
    // Two data sets, one annotation each on these graphs: numbers 0 and 1.
    for (const int n : {0, 1}) {
      EXPECT_EQ(Graph(*W, 0)->GraphAnnotationColor(n), c.applied ? kRed : kBlack);
      // Applying on the Voltage graph recolours the Watts annotations too, but in the Watts
      // graph's own foreground: green, not the red picked in the dialog. The RPM annotations stay
      // black in every case.
      EXPECT_EQ(Graph(*W, 2)->GraphAnnotationColor(n), c.applied ? kGreen : kBlack);
      EXPECT_EQ(Graph(*W, 5)->GraphAnnotationColor(n), kBlack);
    }
    // Shows that annotation 0 really exists, so the colours above are not those of an empty slot.
    EXPECT_FALSE(Graph(*W, 0)->GraphAnnotationText(0).isEmpty());
    EXPECT_EQ(Graph(*W, 0)->GraphForeColor(), c.applied ? kRed : kBlack);
  }
}

TEST_F(GraphOutput, CustomizedLookSurvivesRestartAndNewData) {
  // The family is taken from the font box's own list, so that setCurrentFont() can select it on
  // whatever machine the test runs.
  const QString family = QFontComboBox().itemText(0);  // some installed family
  Customize("Voltage1", [&](TfrmGraphCustomize& dialog) {
    PickColors(dialog, ColorFromRef(0x203040));
    Control(dialog, "btnBackColor")->click();
    PickColors(dialog, ColorFromRef(kRed));
    Control(dialog, "btnGridColor")->click();
    Control<QFontComboBox>(dialog, "cmbxTitleFont")->setCurrentFont(QFont(family));
    Control<QFontComboBox>(dialog, "cmbxLabelFont")->setCurrentFont(QFont(family));
    Control<QSpinBox>(dialog, "edtLabelFontSize")->setValue(13);
    Control<QCheckBox>(dialog, "cbTitleBold")->setChecked(false);
    Control<QLineEdit>(dialog, "edtSubTitle")->setText(QStringLiteral("bench 4"));
    auto* legend = Control<QComboBox>(dialog, "cmbxLegend");
    legend->setCurrentIndex(legend->findData(sgLegendBottom));
    Control<QSpinBox>(dialog, "edtDecimals")->setValue(1);
    Control<QCheckBox>(dialog, "cbShowAnnotations")->setChecked(false);
    Control<QSlider>(dialog, "tbAnnotationTextSize")->setValue(90);
    Control(dialog, "btnOK")->click();
  });
  // The graph is fetched anew on every call, because the window is replaced by Restart() between
  // the set-up and the first use.
  const auto expectLook = [&](bool withTexts) {
    PESGraph* v = Graph(*W, 0);
    EXPECT_EQ(v->GraphBackColor(), 0x203040u);
    EXPECT_EQ(v->GridColor(), kRed);
    EXPECT_EQ(v->MainTitleFont(), family);
    EXPECT_FALSE(v->MainTitleBold());
    EXPECT_EQ(v->LabelFont(), family);
    EXPECT_EQ(v->LabelFontSize(), 13);
    EXPECT_EQ(v->LegendLocation(), sgLegendBottom);
    EXPECT_EQ(v->DataPrecision(), 1);
    EXPECT_FALSE(v->ShowAnnotations());
    EXPECT_EQ(v->GraphAnnotationTextSize(), 90);
    if (withTexts) {
      EXPECT_EQ(v->SubTitle(), QStringLiteral("bench 4"));
    }
    // The Current graph keeps its white background, so the look went to one graph only.
    EXPECT_EQ(Graph(*W, 1)->GraphBackColor(), 0xFFFFFFu);  // only the Voltage graph
  };
  Restart();
  {
    SCOPED_TRACE("after a restart");
    expectLook(true);
  }
  // Opening data rebuilds the graphs; the look stays, the texts are the graph's own again.
  Open(WriteFile(QStringLiteral("a.qmd"), Named("a", 0xC08000)));
  {
    SCOPED_TRACE("after opening a file");
    expectLook(false);
    EXPECT_EQ(Graph(*W, 0)->MainTitle(), QStringLiteral("Volts"));
  }
}

TEST_F(GraphOutput, CurveColourAndStyleFromTheDialogAreSavedWithTheDataSet) {
  OpenTwo();
  // Save takes the selected data set; selecting restyles the curves, so it comes first.
  DataSets(*W)->setCurrentRow(1);
  // Lets events queued by the selection run before the dialog sets a new look, which they could
  // otherwise overwrite.
  QApplication::processEvents();
  Customize("Current1", [&](TfrmGraphCustomize& dialog) {
    PickColors(dialog, ColorFromRef(kGreen));
    // The number in the control's name is that of the curve, counted from 0, so this is the curve
    // of the second file.
    Control(dialog, "btnCurveColor1")->click();
    auto* style = Control<QComboBox>(dialog, "cmbxCurveStyle1");
    style->setCurrentIndex(style->findData(2));
    Control(dialog, "btnOK")->click();
  });
  EXPECT_EQ(Graph(*W, 1)->SubsetColor(1), kGreen);
  EXPECT_EQ(Graph(*W, 1)->SubsetLineType(1), 2);
  EXPECT_EQ(Graph(*W, 1)->SubsetColor(0), 0xC08000u);
  // Saving the second data set takes its curves' look from the graphs.
  const QString saved = Home.filePath(QStringLiteral("b2.qmd"));
  Dialogs.Answers.push_back(saved);
  Action(*W, "SaveDataAs1")->trigger();
  EXPECT_FALSE(Set(1)->Modified);
  // The colour and style set for curve 1 on the Current graph must have arrived in the record of
  // the second data set.
  EXPECT_EQ(Set(1)->Rec.LineColors[1], kGreen);
  EXPECT_EQ(Set(1)->Rec.LineStyles[1], 2);
}

TEST_F(GraphOutput, CustomGraphTraceLookFromItsSetUpSurvivesRestart) {
  {  // The custom page shows Voltage and Thrust.
    // The keys are flushed and the store closed at the end of this block, before Restart() makes
    // the window that reads them.
    TRegistryStore store(Home.filePath("Grendalux.conf"));
    store.WriteString(QStringLiteral("Custom0"), QStringLiteral("1"));
    store.WriteString(QStringLiteral("Custom8"), QStringLiteral("1"));
    store.Flush();
  }
  Restart();
  ASSERT_EQ(Graph(*W, kCustomGraph)->Subsets(), 2);
  DialogAnswer = [&](QDialog& dialog) {
    // As the set-up dialog opens the customization dialog, this callback runs nested. The inner
    // call confirms with OK, the outer one rejects the set-up dialog, and the trace's look has to
    // be kept all the same.
    if (auto* customize = qobject_cast<TfrmGraphCustomize*>(&dialog)) {
      PickColors(*customize, ColorFromRef(kGreen));
      Control(dialog, "btnCurveColor1")->click();
      auto* style = Control<QComboBox>(dialog, "cmbxCurveStyle1");
      style->setCurrentIndex(style->findData(6));
      Control(dialog, "btnOK")->click();
    } else {
      Control(dialog, "btnCustomize")->click();
      return static_cast<int>(QDialog::Rejected);
    }
    return dialog.result();
  };
  Action(*W, "CustomGraph1")->trigger();
  DialogAnswer = nullptr;
  Restart();
  PESGraph* custom = Graph(*W, kCustomGraph);
  ASSERT_EQ(custom->Subsets(), 2);
  EXPECT_EQ(custom->SubsetColor(1), kGreen);
  EXPECT_EQ(custom->SubsetLineType(1), 6);
  // The first trace was not touched, so green on it would mean that the look was applied to the
  // wrong trace or to both.
  EXPECT_NE(custom->SubsetColor(0), kGreen);
}

}  // namespace
}  // namespace grendalux::test
