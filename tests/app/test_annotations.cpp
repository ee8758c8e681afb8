// Texts on the graphs and time markers in the window: the annotation dialog driven through
// its controls, placing with real pointer events on the graph, saving and reopening, and
// the digit keys while recording and not.

#include "app/AnnotationDialog.h"
#include "app/AppTestSupport.h"
#include "app/DataSetList.h"
#include "files/DataFile.h"
#include "model/DataSet.h"
#include "platform/Win1252.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <vector>

namespace grendalux {
namespace {

using namespace grendalux::test;

constexpr const char kPlacing[] = "ADDING TEXT; Click to place text";

struct TSlotText {
  int Slot;
  const char* Text;
  bool Used;
  int Mark;
};

class Annotations : public ::testing::Test {
 public:
  void SetUp() override { Start(); }
  void TearDown() override {
    for (int i = 0; w && i < DataSets(*w)->count(); ++i) {
      if (TDataSet* d = DataSets(*w)->DataSet(i)) d->Modified = false;
    }
    w.reset();
    EXPECT_TRUE(Steps.empty()) << Steps.size() << " dialog steps never ran";
  }

  void Start() {
    TMainWindowOptions o = home.Options();
    // Every modal dialog runs the next scripted step; the step drives its controls.
    o.ExecDialog = [this](QDialog& dialog) {
      dialog.setResult(QDialog::Rejected);
      dialog.show();
      if (Steps.empty()) {
        ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
      } else {
        const std::function<void(QDialog&)> step = std::move(Steps.front());
        Steps.pop_front();
        step(dialog);
      }
      dialog.hide();
      return dialog.result();
    };
    w = std::make_unique<TfrmMain>(o);
    w->resize(1000, 700);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  }
  void Restart() {
    for (int i = 0; i < DataSets(*w)->count(); ++i) {
      if (TDataSet* d = DataSets(*w)->DataSet(i)) d->Modified = false;
    }
    w->close();
    w.reset();
    Start();
  }

  // A 30 s data file at 3 V, with texts in group `group`, opened with the Open button.
  TDataSet* Open(const QString& name, int group = 0, const std::vector<TSlotText>& texts = {}) {
    TDataSet d;
    d.SetName(name);
    for (int k = 0; k <= 30; ++k) {
      TSample s{};
      s.Time = static_cast<std::uint32_t>(k * 1000);
      s.Volts = 3;
      s.Amps = 1;
      EXPECT_TRUE(d.AppendSample(s));
    }
    d.Rec.LastTime = 30000;
    d.Rec.Stats[chVoltage].Max = 3;
    for (const TSlotText& t : texts) {
      TAnnotationSlot& s = d.Rec.Annotations[group][t.Slot];
      ToAnsiField(QLatin1String(t.Text), s.Text, sizeof s.Text);
      s.Used = t.Used ? 1 : 0;
      s.Mark = t.Mark;
      s.X = static_cast<float>(t.Slot);
      s.Y = 1;
    }
    const QString path = home.Dir.filePath(name + QStringLiteral(".qmd"));
    TFileRoutines files(home.Messages);
    EXPECT_EQ(files.WriteDataFile(d, path), 0);
    home.FileDialogs.Answer = path;
    Action(*w, "btnOpen")->trigger();
    home.FileDialogs.Answer.reset();
    return DataSets(*w)->DataSet(DataSets(*w)->count() - 1);
  }

  // ---- The dialog's controls ----
  template <typename T>
  static T* In(QDialog& d, const char* name) {
    T* c = d.findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  static void Type(QDialog& d, const QString& text) {
    QLineEdit* edit = In<QLineEdit>(d, "edtNewAttn");
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  static void Press(QDialog& d, const char* button) { In<QPushButton>(d, button)->click(); }
  static QStringList Listed(QDialog& d) {
    QStringList texts;
    QListWidget* list = In<QListWidget>(d, "lbAnnotations");
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
  }
  static void ClickEntry(QDialog& d, int row) {
    QListWidget* list = In<QListWidget>(d, "lbAnnotations");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
  }
  // A double click on an entry. The second press goes to the list as the window system
  // marks it, so earlier clicks of a test cannot pair up with it.
  static void DoubleClickEntry(QDialog& d, int row) {
    QListWidget* list = In<QListWidget>(d, "lbAnnotations");
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QMouseEvent press(QEvent::MouseButtonDblClick, at, list->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
  }
  // Double-clicks an entry and types `text` into the box that opens, then OK.
  void Reword(QDialog& d, int row, const QString& text) {
    Steps.push_front([text](QDialog& box) {
      EXPECT_EQ(box.windowTitle(), QStringLiteral("Change Annotation Text"));
      QLineEdit* edit = In<QLineEdit>(box, "edtText");
      edit->clear();
      QTest::keyClicks(edit, text);
      Press(box, "btnOK");
    });
    DoubleClickEntry(d, row);
  }

  // Opens the dialog with the toolbar button; `step` drives it.
  void Annotate(std::function<void(QDialog&)> step) {
    Steps.push_back(std::move(step));
    Action(*w, "btnToolBarAnnotation")->trigger();
  }
  // Adds `text` and leaves it following the pointer.
  void Add(const QString& text, bool cross = true) {
    Annotate([text, cross](QDialog& d) {
      In<QCheckBox>(d, "cbCross")->setChecked(cross);
      Type(d, text);
      Press(d, "btnAdd");
    });
  }

  // ---- The graph under the pointer ----
  PESGraph* Shown() const { return Graph(*w, GraphTabs(*w)->currentIndex()); }
  QPoint PixelOf(double x, double y) const {
    PESGraph* g = Shown();
    g->replot(QCustomPlot::rpImmediateRefresh);
    return QPoint(static_cast<int>(std::lround(g->xAxis->coordToPixel(x))),
                  static_cast<int>(std::lround(g->yAxis->coordToPixel(y))));
  }
  void MoveTo(const QPoint& at) { QTest::mouseMove(Shown(), at); }
  void ClickAt(const QPoint& at) { QTest::mouseClick(Shown(), Qt::LeftButton, {}, at); }
  // Places the pending text at (x, y); the dialog that opens again runs `next`.
  void PlaceAt(
      double x, double y,
      std::function<void(QDialog&)> next = [](QDialog& d) { Press(d, "btnUpdate"); }) {
    const QPoint at = PixelOf(x, y);
    MoveTo(at);
    Steps.push_back(std::move(next));
    ClickAt(at);
    QApplication::processEvents();
  }

  TTestHome home;
  std::unique_ptr<TfrmMain> w;
  std::deque<std::function<void(QDialog&)>> Steps;
};

TEST_F(Annotations, TheDialogShowsThePageAndTheStoredTexts) {
  Open(QStringLiteral("run"), 1,
       {{4, "second", true, 0}, {1, "first", true, 14}, {2, "gone", false, 0}});
  GraphTabs(*w)->setCurrentIndex(1);
  Annotate([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Adding to \"Current\" graph"));
    EXPECT_EQ(In<QComboBox>(d, "cmbxSubsets")->currentText(), QStringLiteral("run"));
    EXPECT_EQ(Listed(d), QStringList({QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(In<QPushButton>(d, "btnAdd")->text(), QStringLiteral("Add ->"));
    EXPECT_EQ(In<QPushButton>(d, "btnRemove")->text(), QStringLiteral("<- Remove"));
    EXPECT_EQ(In<QPushButton>(d, "btnUpdate")->text(), QStringLiteral("Done"));
    EXPECT_EQ(In<QLineEdit>(d, "edtNewAttn")->maxLength(), 47);
    EXPECT_TRUE(In<QCheckBox>(d, "cbCross")->isChecked());
    EXPECT_EQ(In<QSlider>(d, "tbTextSize")->minimum(), 50);
    EXPECT_EQ(In<QSlider>(d, "tbTextSize")->maximum(), 100);
    EXPECT_EQ(In<QSlider>(d, "tbTextSize")->value(), 75);
    EXPECT_EQ(In<QListWidget>(d, "lbAnnotations")->toolTip(),
              QStringLiteral("Double click to change text"));
    Press(d, "btnUpdate");
  });
  EXPECT_NE(StatusText(*w, 0), QLatin1String(kPlacing));
}

// The dialog opens on the data set the user has selected; with none selected, the first.
TEST_F(Annotations, TheDialogOpensOnTheSelectedDataSet) {
  Open(QStringLiteral("first"), 0, {{1, "one", true, 0}});
  Open(QStringLiteral("second"), 0, {{2, "two", true, 0}});
  ClickDataSet(*w, 1);
  Annotate([](QDialog& d) {
    EXPECT_EQ(In<QComboBox>(d, "cmbxSubsets")->currentText(), QStringLiteral("second"));
    EXPECT_EQ(Listed(d), QStringList{QStringLiteral("two")});
    Press(d, "btnUpdate");
  });
  ClickDataSet(*w, 0);
  Annotate([](QDialog& d) {
    EXPECT_EQ(In<QComboBox>(d, "cmbxSubsets")->currentText(), QStringLiteral("first"));
    Press(d, "btnUpdate");
  });
}

TEST_F(Annotations, AddingRefusesWithAMessageAndKeepsTheDialogOpen) {
  std::vector<TSlotText> full;
  full.reserve(20);
  static const char* const kTexts[20] = {"t0",  "t1",  "t2",  "t3",  "t4",  "t5",  "t6",
                                         "t7",  "t8",  "t9",  "t10", "t11", "t12", "t13",
                                         "t14", "t15", "t16", "t17", "t18", "t19"};
  for (int k = 0; k < 20; ++k) full.push_back({k, kTexts[k], true, 0});
  struct TCase {
    const char* Name;
    bool WithFile;
    bool Full;
    QString Typed;
    const char* Message;
  };
  const TCase cases[] = {
      {"no data set", false, false, QStringLiteral("hello"),
       "Select a plot to add the annotation too first!"},
      {"nothing typed", true, false, QString(), "Annotation is blank!"},
      {"21st text", true, true, QStringLiteral("one more"),
       "Only 20 Annotations allowed per plot on each graph"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    home.Messages.Shown.clear();
    TDataSet* d = c.WithFile
                      ? Open(QStringLiteral("run"), 0, c.Full ? full : std::vector<TSlotText>{})
                      : nullptr;
    std::vector<TAnnotationSlot> before;
    if (d) before.assign(std::begin(d->Rec.Annotations[0]), std::end(d->Rec.Annotations[0]));
    Annotate([&](QDialog& dlg) {
      const QStringList listed = Listed(dlg);
      Type(dlg, c.Typed);
      Press(dlg, "btnAdd");
      EXPECT_TRUE(dlg.isVisible());
      EXPECT_EQ(Listed(dlg), listed);
      Press(dlg, "btnUpdate");
    });
    ASSERT_EQ(home.Messages.Shown.size(), 1u);
    EXPECT_EQ(home.Messages.Shown[0].Caption, QStringLiteral("Oops!"));
    EXPECT_EQ(home.Messages.Shown[0].Text, QLatin1String(c.Message));
    EXPECT_EQ(home.Messages.Shown[0].Icon, TMsgIcon::Error);
    EXPECT_NE(StatusText(*w, 0), QLatin1String(kPlacing));
    if (d) {
      for (std::size_t k = 0; k < before.size(); ++k) {
        const TAnnotationSlot& now = d->Rec.Annotations[0][k];
        EXPECT_STREQ(now.Text, before[k].Text);
        EXPECT_EQ(now.Used, before[k].Used);
        EXPECT_EQ(now.Mark, before[k].Mark);
        EXPECT_EQ(now.X, before[k].X);
      }
      EXPECT_FALSE(d->Modified);
    }
  }
}

TEST_F(Annotations, SpacesAreAText) {
  TDataSet* d = Open(QStringLiteral("run"));
  Add(QStringLiteral("   "));
  EXPECT_TRUE(home.Messages.Shown.empty());
  EXPECT_TRUE(d->Rec.Annotations[0][0].Used);
  EXPECT_STREQ(d->Rec.Annotations[0][0].Text, "   ");
  PlaceAt(10, 2);
}

// Placing: the text follows the pointer inside the plot only, and only a release inside
// the plot ends it; until then the page stays put.
TEST_F(Annotations, PlacingFollowsThePointerAndEndsOnlyInsideThePlot) {
  TDataSet* d = Open(QStringLiteral("run"), 0, {{0, "older", true, 0}});
  const QString linkText = StatusText(*w, 0);
  Add(QStringLiteral("peak"), false);
  EXPECT_EQ(StatusText(*w, 0), QLatin1String(kPlacing));
  TAnnotationSlot& slot = d->Rec.Annotations[0][1];
  EXPECT_TRUE(slot.Used);
  EXPECT_STREQ(slot.Text, "peak");
  EXPECT_EQ(slot.Mark, 0);
  PESGraph* g = Shown();
  EXPECT_EQ(g->GraphAnnotationText(1), QStringLiteral("peak"));
  EXPECT_FALSE(Action(*w, "btnToolBarAnnotation")->isEnabled());

  // The page cannot change while the text is on its way.
  GraphTabs(*w)->setCurrentIndex(1);
  EXPECT_EQ(GraphTabs(*w)->currentIndex(), 0);

  const QPoint inside = PixelOf(12, 2);
  MoveTo(inside);
  EXPECT_NEAR(g->GraphAnnotationX(1), 12, 0.2);
  EXPECT_NEAR(g->GraphAnnotationY(1), 2, 0.05);
  // On the axis labels, the border of the plot and outside it: nothing happens.
  const QRect plot = g->PlotRect();
  for (const QPoint& outside :
       {QPoint(plot.left() - 20, inside.y()), QPoint(plot.left(), inside.y()),
        QPoint(inside.x(), plot.bottom() + 15)}) {
    MoveTo(outside);
    ClickAt(outside);
    EXPECT_NEAR(g->GraphAnnotationX(1), 12, 0.2);
    EXPECT_EQ(StatusText(*w, 0), QLatin1String(kPlacing));
  }
  EXPECT_EQ(slot.X, 0.0f);

  // A release inside the plot places it, gives the link's panel back, and asks for more
  // with an empty text field.
  PlaceAt(20, 1.5, [](QDialog& dlg) {
    EXPECT_EQ(In<QLineEdit>(dlg, "edtNewAttn")->text(), QString());
    EXPECT_EQ(Listed(dlg), QStringList({QStringLiteral("older"), QStringLiteral("peak")}));
    Press(dlg, "btnUpdate");
  });
  EXPECT_EQ(StatusText(*w, 0), linkText);
  EXPECT_NEAR(slot.X, 20, 0.2);
  EXPECT_NEAR(slot.Y, 1.5, 0.05);
  EXPECT_EQ(g->GraphAnnotationX(1), slot.X);
  EXPECT_TRUE(Action(*w, "btnToolBarAnnotation")->isEnabled());
  GraphTabs(*w)->setCurrentIndex(1);
  EXPECT_EQ(GraphTabs(*w)->currentIndex(), 1);
  EXPECT_TRUE(d->Modified);  // a placed text is unsaved work
}

TEST_F(Annotations, TheNextTextsGetTheNextNumbers) {
  Open(QStringLiteral("run"));
  Add(QStringLiteral("one"));
  PlaceAt(5, 1, [](QDialog& d) {
    Type(d, QStringLiteral("two"));
    Press(d, "btnAdd");
  });
  PlaceAt(15, 2);
  PESGraph* g = Shown();
  EXPECT_EQ(g->GraphAnnotationText(0), QStringLiteral("one"));
  EXPECT_EQ(g->GraphAnnotationText(1), QStringLiteral("two"));
  EXPECT_EQ(g->GraphAnnotationType(1), kAnnotationMarkCross);
  EXPECT_NEAR(g->GraphAnnotationX(1), 15, 0.2);
  EXPECT_NEAR(g->GraphAnnotationX(0), 5, 0.2);
}

// Two entries with one text: Remove takes the first used slot; the cross, the mark shown
// and re-wording go by the first (or last) slot holding the text, freed or not.
TEST_F(Annotations, EqualTextsActOnTheFirstSlotHoldingThem) {
  TDataSet* d = Open(
      QStringLiteral("run"), 0,
      {{0, "same", false, 0}, {1, "same", true, 14}, {2, "same", true, 0}, {3, "other", true, 14}});
  TAnnotationSlot* s = d->Rec.Annotations[0];
  Annotate([&](QDialog& dlg) {
    EXPECT_EQ(Listed(dlg), QStringList({QStringLiteral("same"), QStringLiteral("same"),
                                        QStringLiteral("other")}));
    QCheckBox* cross = In<QCheckBox>(dlg, "cbCross");
    ClickEntry(dlg, 0);
    EXPECT_FALSE(cross->isChecked());  // slot 2, the last with the text, has no cross
    ClickEntry(dlg, 2);
    EXPECT_TRUE(cross->isChecked());

    ClickEntry(dlg, 1);
    cross->click();  // on: the freed slot 0 gets the cross
    EXPECT_EQ(s[0].Mark, kAnnotationMarkCross);
    EXPECT_EQ(s[1].Mark, kAnnotationMarkCross);
    EXPECT_EQ(s[2].Mark, 0);

    Reword(dlg, 1, QStringLiteral("renamed"));
    EXPECT_STREQ(s[0].Text, "renamed");
    EXPECT_STREQ(s[1].Text, "same");
    EXPECT_EQ(Listed(dlg), QStringList({QStringLiteral("same"), QStringLiteral("renamed"),
                                        QStringLiteral("other")}));

    ClickEntry(dlg, 0);
    Press(dlg, "btnRemove");
    EXPECT_FALSE(s[1].Used);
    EXPECT_TRUE(s[2].Used);
    EXPECT_EQ(Listed(dlg), QStringList({QStringLiteral("renamed"), QStringLiteral("other")}));
    Press(dlg, "btnUpdate");
  });
  // The rebuild shows what is left: slot 2, then slot 3.
  EXPECT_EQ(Shown()->GraphAnnotationText(0), QStringLiteral("same"));
  EXPECT_EQ(Shown()->GraphAnnotationText(1), QStringLiteral("other"));
  EXPECT_EQ(Shown()->GraphAnnotationText(2), QString());
}

TEST_F(Annotations, ABlankNewWordingOrCancelChangesNothing) {
  TDataSet* d = Open(QStringLiteral("run"), 0, {{0, "keep", true, 0}});
  Annotate([&](QDialog& dlg) {
    Reword(dlg, 0, QStringLiteral("   "));
    Steps.push_front([](QDialog& box) {
      QTest::keyClicks(In<QLineEdit>(box, "edtText"), QStringLiteral("x"));
      Press(box, "btnCancel");
    });
    DoubleClickEntry(dlg, 0);
    EXPECT_EQ(Listed(dlg), QStringList({QStringLiteral("keep")}));
    Press(dlg, "btnUpdate");
  });
  EXPECT_STREQ(d->Rec.Annotations[0][0].Text, "keep");
}

// Every change to the texts would be lost without saving, so each marks the data set
// modified; only looking does not.
TEST_F(Annotations, EveryChangeToTheTextsMarksTheDataSetModified) {
  struct TCase {
    const char* Name;
    std::function<void(Annotations&, QDialog&)> Action;
    bool Modified;
  };
  const TCase cases[] = {
      {"add and place",
       [](Annotations& t, QDialog& d) {
         Type(d, QStringLiteral("new"));
         Press(d, "btnAdd");
         (void)t;
       },
       true},
      {"re-word",
       [](Annotations& t, QDialog& d) {
         t.Reword(d, 0, QStringLiteral("other words"));
         Press(d, "btnUpdate");
       },
       true},
      {"cross",
       [](Annotations&, QDialog& d) {
         ClickEntry(d, 0);
         In<QCheckBox>(d, "cbCross")->click();
         Press(d, "btnUpdate");
       },
       true},
      {"look only",
       [](Annotations&, QDialog& d) {
         ClickEntry(d, 0);
         Press(d, "btnUpdate");
       },
       false},
      {"remove",
       [](Annotations&, QDialog& d) {
         ClickEntry(d, 0);
         Press(d, "btnRemove");
         Press(d, "btnUpdate");
       },
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    TDataSet* d = Open(QStringLiteral("run"), 0, {{0, "text", true, 0}});
    ASSERT_FALSE(d->Modified);
    Annotate([&](QDialog& dlg) { c.Action(*this, dlg); });
    if (StatusText(*w, 0) == QLatin1String(kPlacing)) PlaceAt(10, 1);
    EXPECT_EQ(d->Modified, c.Modified);
  }
}

// An opened file with a new text: Exit asks before the text is lost.
TEST_F(Annotations, ExitAsksAboutAnAddedText) {
  Open(QStringLiteral("run"));
  Add(QStringLiteral("worth keeping"));
  PlaceAt(12, 2);
  home.Messages.Answers = {TMsgResult::Cancel};
  Action(*w, "Exit1")->trigger();
  ASSERT_EQ(home.Messages.Shown.size(), 1u);
  EXPECT_EQ(home.Messages.Shown[0].Caption, QStringLiteral("Unsaved graph"));
  EXPECT_EQ(home.Messages.Shown[0].Text,
            QStringLiteral("Do you wish to save \"run\" before exiting?"));
  EXPECT_TRUE(w->isVisible());  // cancelled: the window and the text stay
  EXPECT_TRUE(DataSets(*w)->DataSet(0)->Rec.Annotations[0][0].Used);
}

// "Done" applies the text size and the hide box; "Cancel" applies neither and forgets the
// typed text.
TEST_F(Annotations, DoneAppliesTheLookAndCancelDoesNot) {
  struct TCase {
    const char* Button;
    bool Applied;
  };
  // Cancel first: what Done applies is stored and would come back with the restart.
  for (const TCase c : {TCase{"btnCancel", false}, TCase{"btnUpdate", true}}) {
    SCOPED_TRACE(c.Button);
    Restart();
    Open(QStringLiteral("run"));
    PESGraph* g = Shown();
    QString typed;
    Annotate([&](QDialog& d) {
      In<QSlider>(d, "tbTextSize")->setValue(90);
      In<QCheckBox>(d, "cbHideAttn")->click();
      Type(d, QStringLiteral("half-typed"));
      Press(d, c.Button);
    });
    EXPECT_EQ(g->GraphAnnotationTextSize(), c.Applied ? 90 : 75);
    EXPECT_EQ(g->ShowAnnotations(), !c.Applied);
    Annotate([&](QDialog& d) {
      typed = In<QLineEdit>(d, "edtNewAttn")->text();
      EXPECT_EQ(In<QSlider>(d, "tbTextSize")->value(), c.Applied ? 90 : 75);
      EXPECT_EQ(In<QCheckBox>(d, "cbHideAttn")->isChecked(), c.Applied);
      Press(d, "btnCancel");
    });
    EXPECT_EQ(typed, c.Applied ? QStringLiteral("half-typed") : QString());
  }
  // What "Done" set survives a restart in the graph's state file.
  Annotate([](QDialog& d) {
    In<QSlider>(d, "tbTextSize")->setValue(60);
    Press(d, "btnUpdate");
  });
  Restart();
  EXPECT_EQ(Graph(*w, 0)->GraphAnnotationTextSize(), 60);
}

TEST_F(Annotations, APlacedTextComesBackWhereItWasAfterSaveAndReopen) {
  Open(QStringLiteral("run"));
  ClickDataSet(*w, 0);
  Add(QStringLiteral("step up"));
  PlaceAt(17, 2.5);
  const TAnnotationSlot placed = DataSets(*w)->DataSet(0)->Rec.Annotations[0][0];

  const QString saved = home.Dir.filePath(QStringLiteral("annotated.qmd"));
  home.FileDialogs.Answer = saved;
  Action(*w, "SaveDataAs1")->trigger();  // a new file beside the one opened
  ASSERT_FALSE(DataSets(*w)->DataSet(0)->Modified);
  Restart();
  home.FileDialogs.Answer = saved;
  Action(*w, "btnOpen")->trigger();
  ASSERT_EQ(DataSets(*w)->count(), 1);
  const TAnnotationSlot& back = DataSets(*w)->DataSet(0)->Rec.Annotations[0][0];
  EXPECT_TRUE(back.Used);
  EXPECT_EQ(back.X, placed.X);
  EXPECT_EQ(back.Y, placed.Y);
  EXPECT_EQ(back.Mark, kAnnotationMarkCross);
  PESGraph* g = Graph(*w, 0);
  EXPECT_EQ(g->GraphAnnotationText(0), QStringLiteral("step up"));
  EXPECT_EQ(g->GraphAnnotationX(0), static_cast<double>(placed.X));
  EXPECT_EQ(g->GraphAnnotationY(0), static_cast<double>(placed.Y));
  EXPECT_EQ(g->GraphAnnotationType(0), kAnnotationMarkCross);
  EXPECT_NEAR(placed.X, 17, 0.2);
}

// Texts go only where the pointer can place them; stored RPM texts still show.
TEST_F(Annotations, TheCommandIsOffWhereNoTextCanBePlaced) {
  Open(QStringLiteral("rpm"), 5, {{3, "spin", true, 14}});
  for (int page = 0; page < kGraphPageCount; ++page) {
    SCOPED_TRACE(page);
    GraphTabs(*w)->setCurrentIndex(page);
    ASSERT_EQ(GraphTabs(*w)->currentIndex(), page);
    EXPECT_EQ(Action(*w, "btnToolBarAnnotation")->isEnabled(), page < kBasicGraphCount);
  }
  EXPECT_EQ(Graph(*w, 5)->GraphAnnotationText(0), QStringLiteral("spin"));
}

// ---- Time markers ----

TSample Reading(float volts) {
  TSample s{};
  s.Volts = volts;
  s.Amps = 1;
  return s;
}

class TimeMarkers : public Annotations {
 protected:
  void SetUp() override {
    Annotations::SetUp();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  }
  void StartRecording() {
    w->HandleSerialStatus(lsReceiving);
    Action(*w, "btnStartRecord")->trigger();
  }
  // A key typed on the main window, as the keyboard delivers it.
  void Key(char c) { QTest::keyClick(w->windowHandle(), c); }
  void ExpectMarker(int n, bool on, double x = 0, std::uint32_t color = 0) {
    for (int g = 0; g < kChannelGraphCount; ++g) {
      SCOPED_TRACE(g);
      const PESGraph* graph = Graph(*w, g);
      EXPECT_EQ(graph->VertLineType(n), on ? kVertLineShown : kVertLineNone);
      EXPECT_EQ(graph->VertLineText(n), on ? QStringLiteral("|h %1").arg(n) : QString());
      if (on) {
        EXPECT_FLOAT_EQ(static_cast<float>(graph->VertLineX(n)), static_cast<float>(x));
        EXPECT_EQ(graph->VertLineColor(n), color);
      }
    }
    EXPECT_EQ(Graph(*w, kCustomGraph)->VertLineType(n), kVertLineNone);
  }
};

TEST_F(TimeMarkers, DigitsMarkTheRecordingTimeInTheirColours) {
  StartRecording();
  for (int k = 0; k < 3; ++k) w->HandleReading(Reading(1));
  const float last = static_cast<float>(DataSets(*w)->DataSet(0)->Rec.LastTime) / 1000.0f;
  ASSERT_GT(last, 0.0f);
  const std::uint32_t colors[10] = {0x0000FF, 0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00,
                                    0x808000, 0x808000, 0x800000, 0x800000, 0x0000FF};
  for (int n = 0; n < 10; ++n) Key(static_cast<char>('0' + n));
  for (int n = 0; n < 10; ++n) {
    SCOPED_TRACE(n);
    ExpectMarker(n, true, last, colors[n]);
  }
  // Other keys do nothing; a digit again takes its marker away.
  Key('a');
  Key('3');
  ExpectMarker(3, false);
  ExpectMarker(4, true, last, 0x00FF00);
}

TEST_F(TimeMarkers, WithoutARecordingADigitOnlyRemoves) {
  Key('3');
  ExpectMarker(3, false);
  StartRecording();
  for (int k = 0; k < 2; ++k) w->HandleReading(Reading(1));
  Key('3');
  const float at = static_cast<float>(DataSets(*w)->DataSet(0)->Rec.LastTime) / 1000.0f;
  // More samples, past a capacity step: the rebuilt graphs get the marker back.
  for (int k = 0; k < 12; ++k) w->HandleReading(Reading(2));
  ASSERT_GT(Graph(*w, 0)->Points(), 5);
  ExpectMarker(3, true, at, 0x00FF00);
  Action(*w, "btnStopRecord")->trigger();
  Key('3');
  ExpectMarker(3, false);
  Key('3');
  ExpectMarker(3, false);
}

// Digits typed into a text field are its text: the range's From field keeps them and no
// marker moves; with the focus elsewhere they mark again.
TEST_F(TimeMarkers, DigitsTypedIntoAFieldStayText) {
  StartRecording();
  w->HandleReading(Reading(1));
  auto* from = w->findChild<QLineEdit*>(QStringLiteral("edtRangeFrom"));
  ASSERT_NE(from, nullptr);
  from->setFocus();
  ASSERT_TRUE(from->hasFocus());
  Key('5');
  Key('2');
  EXPECT_EQ(from->text(), "52");
  ExpectMarker(5, false);
  ExpectMarker(2, false);
  from->clearFocus();
  Key('5');
  const float last = static_cast<float>(DataSets(*w)->DataSet(0)->Rec.LastTime) / 1000.0f;
  ExpectMarker(5, true, last, 0x808000);
}

TEST_F(TimeMarkers, OnlyTheActiveMainWindowTakesTheDigits) {
  StartRecording();
  w->HandleReading(Reading(1));
  QWidget other;
  other.resize(200, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  QTest::keyClick(other.windowHandle(), '5');
  ExpectMarker(5, false);
}

}  // namespace
}  // namespace grendalux
