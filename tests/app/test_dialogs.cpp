// About box, help window, serial data monitor, and the on-screen seams.

#include "AppTestSupport.h"

#include "app/AboutBox.h"
#include "app/HelpWindow.h"
#include "app/QtMessageService.h"
#include "app/SerialMonitor.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace grendalux::test {
namespace {

// Checks the smaller windows around the main one and the services that put real Qt boxes on
// screen. The About, key and help tests build a whole window from a TTestHome and look its parts
// up by object name, while the monitor and the message service are built on their own. A modal box
// holds up the call that opens it, so a zero-delay timer is queued first: it fires inside the
// box's own loop, inspects the box and presses a button. The held call then returns, and its
// result can be compared.
TEST(About, ShowsTheVersionAndThreeLinks) {
  TTestHome home;
  auto w = home.Window();
  TfrmAbout* about = Child<TfrmAbout>(*w, "frmAbout");
  EXPECT_EQ(about->windowTitle(), QStringLiteral("About Grendalux"));
  EXPECT_EQ(about->Label1->text(), QStringLiteral("Obrinax  Version  "));
  EXPECT_EQ(about->Label1->font().pixelSize(), 16);
  // Shown modally by Help > About; answered here by pressing OK once it is up.
  QTimer::singleShot(0, about, [about] {
    EXPECT_EQ(about->Label1->text(), QStringLiteral("Grendalux Version 2.52"));
    about->btnOK->click();
  });
  Child<QAction>(*w, "About1")->trigger();
  EXPECT_EQ(about->result(), QDialog::Accepted);
  EXPECT_FALSE(about->isVisible());
  EXPECT_TRUE(about->lnkHelp->text().contains(QStringLiteral("mailto:")));
  EXPECT_TRUE(about->lnkHelp->text().contains(QStringLiteral("Need Help?")));
  EXPECT_TRUE(about->lnkUpdates->text().contains(QStringLiteral("Grendalux updates")));
  EXPECT_TRUE(about->lnkSite->text().contains(QStringLiteral("https://")));
  for (QLabel* l : {about->lnkHelp, about->lnkUpdates, about->lnkSite}) {
    EXPECT_TRUE(l->openExternalLinks());
  }
  EXPECT_FALSE(about->imgLogo->pixmap().isNull());
  // What the program is for, in one line.
  const auto* purpose = about->findChild<QLabel*>(QStringLiteral("lblPurpose"));
  ASSERT_NE(purpose, nullptr);
  EXPECT_TRUE(purpose->text().contains(QStringLiteral("Tolvandrimeter")));
}

// The usual keys where the menus have the item, shown there, each key on one action only.
TEST(Keys, TheMenusCarryTheUsualShortcuts) {
  // Declared before the window, so it is destroyed after it; the window's file requests are
  // recorded here.
  TTestHome home;
  auto w = home.Window();
  // Standard keys are given by their Qt names, so the expected combination is the platform's own;
  // the rest are fixed combinations.
  const std::pair<const char*, QKeySequence> keys[] = {
      {"OpenData1", QKeySequence::Open},
      {"SaveData1", QKeySequence::Save},
      {"SaveDataAs1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
      {"Print1", QKeySequence::Print},
      {"Exit1", QKeySequence::Quit},
      {"C1", QKeySequence::HelpContents},
      {"btnToolBarFullScreen", QKeySequence(Qt::Key_F11)},
      {"Openwithscale1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
      {"Export1", QKeySequence(Qt::CTRL | Qt::Key_E)}};
  for (const auto& [name, key] : keys) {
    EXPECT_EQ(Child<QAction>(*w, name)->shortcut(), key) << name;
  }
  // Maps the text of a key to the action that has it, so a second action with the same key is
  // found and reported.
  QMap<QString, QString> owner;
  for (QAction* a : w->findChildren<QAction*>()) {
    // Actions without a key would otherwise all collide under the empty text.
    if (a->shortcut().isEmpty()) continue;
    const QString key = a->shortcut().toString();
    EXPECT_FALSE(owner.contains(key)) << key.toStdString() << " on two actions";
    owner[key] = a->objectName();
  }
  // A key does what its item does: Ctrl+O brings the open dialog.
  w->show();
  w->activateWindow();
  // Shortcuts are matched in the active window, so a key sent before activation could be lost.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(home.FileDialogs.Requests.size(), 1u);
}

TEST(Help, ContentsShowsTheShippedGuide) {
  TTestHome home;
  auto w = home.Window();
  Child<QAction>(*w, "C1")->trigger();
  ASSERT_TRUE(Child<THelpWindow>(*w, "frmHelp")->isVisible());
  // The rendered text is searched, so markup inside a phrase cannot hide it.
  const QString text = Child<THelpWindow>(*w, "frmHelp")->Browser->toPlainText();
  for (const char* topic :
       {"Connecting a meter", "Quandrelo USB cable", "Tolvandrimeter PRO", "Recording",
        "Saving and opening data", "Exporting as text", "Comparing recordings",
        "Zooming and scrolling", "Range and statistics", "The XY view", "Crash recovery",
        "grendalux-cli recover", "belong to the Tolvandrimeter PRO", "not in the same order"}) {
    EXPECT_TRUE(text.contains(QLatin1String(topic))) << topic;
  }
  Child<THelpWindow>(*w, "frmHelp")->close();
}

// Every section of the guide is listed in its contents.
TEST(Help, ContentsListEverySection) {
  TTestHome home;
  auto w = home.Window();  // registers the window's resources
  QFile file(QStringLiteral(":/help/index.html"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(file.readAll());
  // A section is an h2 whose only attribute is an id of lower-case letters.
  const QRegularExpression section(QStringLiteral("<h2 id=\"([a-z]+)\">"));
  int sections = 0;
  for (const QRegularExpressionMatch& m : section.globalMatch(html)) {
    ++sections;
    // For example, a heading with the id "xy" needs href="#xy" somewhere in the page.
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"#%1\"").arg(m.captured(1))))
        << m.captured(1).toStdString();
  }
  // Without a lower bound the test would pass on a page where the pattern matches nothing.
  EXPECT_GE(sections, 15);
}

TEST(Monitor, LayoutAndClear) {
  TfrmDebug d;
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Serial Data Monitor"));
  EXPECT_EQ(d.Label1->text(),
            QStringLiteral("Data is in HEX radix. All values are 16bit except Ver and Checksum"));
  EXPECT_EQ(d.Label2->text(),
            QStringLiteral("Packet Fmt: [Ver][V][I][P][AH][WH][Checksum]  :  [Computed checksum]"));
  EXPECT_EQ(d.cbRun->text(), QStringLiteral("Run/Stop"));
  EXPECT_EQ(d.btnClear->text(), QStringLiteral("Clear"));
  d.memOutput->setPlainText(QStringLiteral("x"));
  d.btnClear->click();
  EXPECT_TRUE(d.memOutput->toPlainText().isEmpty());
}

// The input alternates labels and patterns, split by "|"; Qt wants "Label (patterns)" entries
// joined by ";;". "Text|*.txt;*.csv" becomes "Text (*.txt *.csv)", with blanks for the semicolons.
// A label that already ends in its pattern does not get it twice, and "*.*" becomes "*", which
// also matches names without a dot. Empty input stays empty.
TEST(FileDialogs, FiltersInQtForm) {
  struct Case {
    const char* In;
    const char* Out;
  } cases[] = {
      {"Grendalux data (*.qmd)|*.qmd", "Grendalux data (*.qmd)"},
      {"Data files|*.qmd|Text|*.txt;*.csv", "Data files (*.qmd);;Text (*.txt *.csv)"},
      {"All files (*.*)|*.*", "All files (*)"},
      {"Bitmap|*.bmp|All|*.*", "Bitmap (*.bmp);;All (*)"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ToQtFilter(QLatin1String(c.In)), QLatin1String(c.Out)) << c.In;
}

TEST(MessageBoxes, CaptionTextIconAndButtons) {
  // The first two fields go into the message, the next two are what the box must show, then come
  // the button to press and the result it must give.
  struct Case {
    TMsgIcon Icon{};
    TMsgButtons Buttons{};
    QMessageBox::Icon QtIcon{};
    QMessageBox::StandardButtons QtButtons;
    QMessageBox::StandardButton Press{};
    TMsgResult Result{};
  } cases[] = {
      {TMsgIcon::Question, TMsgButtons::YesNoCancel, QMessageBox::Question,
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No, TMsgResult::No},
      {TMsgIcon::Error, TMsgButtons::Ok, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok,
       TMsgResult::Ok},
      {TMsgIcon::Information, TMsgButtons::Ok, QMessageBox::Information, QMessageBox::Ok,
       QMessageBox::Ok, TMsgResult::Ok},
      {TMsgIcon::Warning, TMsgButtons::YesNo, QMessageBox::Warning,
       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, TMsgResult::Yes},
      {TMsgIcon::Question, TMsgButtons::YesNoCancel, QMessageBox::Question,
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel,
       TMsgResult::Cancel},
  };
  // Declared before the service that is given its address, so it outlives the service.
  QWidget owner;
  TQtMessageService service;
  service.SetOwner(&owner);
  for (const Case& c : cases) {
    bool checked = false;
    // The box runs its own loop; look at it and press a button from inside.
    QTimer::singleShot(0, [&] {
      // A box with a parent is still a window of its own, so it is listed here along with the
      // owner.
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (!box || !box->isVisible()) continue;
        EXPECT_EQ(box->windowTitle(), QStringLiteral("No port selected"));
        EXPECT_EQ(box->text(), QStringLiteral("Select a COM port from the \"Port\" menu first"));
        EXPECT_EQ(box->icon(), c.QtIcon);
        EXPECT_EQ(box->standardButtons(), c.QtButtons);
        EXPECT_EQ(box->parentWidget(), &owner);
        // Set only once a visible box was found, so that checks which never ran cannot pass
        // unnoticed.
        checked = true;
        // Last, because the press ends the box's loop and lets Show return.
        box->button(c.Press)->click();
      }
    });
    TMessage m;
    m.Caption = QStringLiteral("No port selected");
    m.Text = QStringLiteral("Select a COM port from the \"Port\" menu first");
    m.Icon = c.Icon;
    m.Buttons = c.Buttons;
    // Makes the service's owner the parent of the box, as checked above.
    m.Owned = true;
    EXPECT_EQ(service.Show(m), c.Result);
    EXPECT_TRUE(checked);
  }
}

// The recovery question: Discard, which cannot be undone, stands apart from Yes and No, and
// Enter takes the answer that keeps the recording.
TEST(MessageService, DiscardStandsApartFromYesAndNo) {
  QWidget owner;
  TQtMessageService service;
  service.SetOwner(&owner);
  // Enter and Return are separate key codes in Qt, the keypad's and the main one, so each has its
  // own case.
  enum class TPress { Discard, No, Enter, Return };
  const struct {
    TPress Press;
    TMsgResult Result;
  } cases[] = {
      {TPress::Discard, TMsgResult::Discard},
      {TPress::No, TMsgResult::No},
      {TPress::Enter, TMsgResult::Yes},
      {TPress::Return, TMsgResult::Yes},
  };
  for (const auto& c : cases) {
    // Names the failing case by its number: 0 for Discard up to 3 for Return.
    SCOPED_TRACE(static_cast<int>(c.Press));
    bool checked = false;
    QTimer::singleShot(0, [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (!box || !box->isVisible()) continue;
        checked = true;
        // Discard is not one of Qt's standard buttons here, so it is missing from this set and is
        // found by its object name instead.
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        auto* discard = box->findChild<QAbstractButton*>(QStringLiteral("btnDiscard"));
        EXPECT_NE(discard, nullptr);
        if (!discard) return;
        // The role, not the order of adding, decides where the box lays a button out.
        EXPECT_EQ(box->buttonRole(discard), QMessageBox::ResetRole);
        const int yes = box->button(QMessageBox::Yes)->geometry().center().x();
        const int no = box->button(QMessageBox::No)->geometry().center().x();
        const int x = discard->geometry().center().x();
        // Platforms differ in whether Yes or No comes first, so the test takes the span between
        // them either way. With centres at 200 and 290, a Discard at 40 passes and one at 245
        // fails.
        EXPECT_FALSE(x > std::min(yes, no) && x < std::max(yes, no));
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
        switch (c.Press) {
          case TPress::Discard:
            discard->click();
            break;
          case TPress::No:
            box->button(QMessageBox::No)->click();
            break;
          // Both keys must reach the default button, Yes. While no widget of the program has the
          // focus, focusWidget() is null and the key goes to the box itself.
          case TPress::Enter:
          case TPress::Return:
            // As a user does: to whatever has the focus, which a dialog passes on.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box,
                            c.Press == TPress::Enter ? Qt::Key_Enter : Qt::Key_Return);
            break;
        }
      }
    });
    TMessage m;
    m.Caption = QStringLiteral("Interrupted recording");
    m.Text = QStringLiteral("Recover it?");
    m.Icon = TMsgIcon::Question;
    m.Buttons = TMsgButtons::YesNoDiscard;
    m.Owned = true;
    EXPECT_EQ(service.Show(m), c.Result);
    EXPECT_TRUE(checked);
  }
}

// A notice comes back at once: its box stays up, not modal, while the program goes on, and
// goes away when closed.
TEST(MessageService, ANoticeDoesNotWaitForTheUser) {
  QWidget owner;
  TQtMessageService service;
  service.SetOwner(&owner);
  TMessage m;
  m.Caption = QStringLiteral("Warning");
  m.Text = QStringLiteral("The recording journal cannot be written.");
  m.Icon = TMsgIcon::Warning;
  m.Owned = true;
  service.Notice(m);  // returns without an event loop of its own
  // Looked up among the owner's children, so this also shows that the notice belongs to the owner.
  auto* box = owner.findChild<QMessageBox*>(QStringLiteral("msgNotice"));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_FALSE(box->isModal());
  // Covers the whole program: no other window may block input either.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(box->windowTitle(), m.Caption);
  EXPECT_EQ(box->text(), m.Text);
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  // Taken before the click: a QPointer turns null when its object is deleted, where the plain
  // pointer would be left dangling.
  const QPointer<QMessageBox> gone(box);
  box->button(QMessageBox::Ok)->click();
  // The box may be deleted only once events are handled, so the test runs them for up to five
  // seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 5000));
}

}  // namespace
}  // namespace grendalux::test
