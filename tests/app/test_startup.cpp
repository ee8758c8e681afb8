// The program's start: the window is shown before the parts its first paint does not need,
// and nothing is lost or skipped by waiting for them.

#include "AppTestSupport.h"

#include "app/DataSetList.h"
#include "files/DataFile.h"
#include "graph/PESGraph.h"
#include "model/DataSet.h"
#include "support/EventWaits.h"

#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace grendalux::test {
namespace {

constexpr std::uint32_t kStoredGrid = 0x00123456;

class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stored look for a graph that is not on the first page, and a data file.
    auto first = home.Window();
    Graph(*first, "pesCurrent")->SetGridColor(kStoredGrid);
    first->close();
    first.reset();

    TDataSet d;
    d.SetName(QStringLiteral("run"));
    for (int k = 0; k < 5; ++k) {
      TSample s{};
      s.Time = static_cast<std::uint32_t>(k * 1000);
      s.Volts = 12;
      ASSERT_TRUE(d.AppendSample(s));
    }
    d.Rec.LastTime = 4000;
    file = home.Dir.filePath(QStringLiteral("run.qmd"));
    TFileRoutines files(home.Messages);
    ASSERT_EQ(files.WriteDataFile(d, file), 0);
  }

  std::unique_ptr<TfrmMain> Deferred() {
    TMainWindowOptions o = home.Options({file});
    o.DeferStartUp = true;
    return std::make_unique<TfrmMain>(o);
  }
  static PESGraph* Graph(TfrmMain& w, const char* name) {
    return w.findChild<PESGraph*>(QLatin1String(name));
  }
  static bool Complete(TfrmMain& w) {
    return w.findChild<QDialog*>(QStringLiteral("frmAbout")) != nullptr &&
           Graph(w, "pesCurrent")->GridColor() == kStoredGrid && DataSets(w)->count() == 1 &&
           Graph(w, "pesVoltage")->isVisible();
  }

  TTestHome home;
  QString file;
};

TEST_F(StartUp, TheRestFollowsTheFirstPaint) {
  auto w = Deferred();
  // Built, but what the first paint does not need is still to come.
  EXPECT_EQ(w->findChild<QDialog*>(QStringLiteral("frmAbout")), nullptr);
  EXPECT_NE(Graph(*w, "pesCurrent")->GridColor(), kStoredGrid);
  EXPECT_EQ(DataSets(*w)->count(), 0);

  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Complete(*w); }, 5000));
  EXPECT_EQ(DataSets(*w)->Text(0), QStringLiteral("run"));
}

TEST_F(StartUp, InputBeforeItMeetsACompleteWindow) {
  auto w = Deferred();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(w.get(), &key);
  EXPECT_TRUE(w->findChild<QDialog*>(QStringLiteral("frmAbout")) != nullptr);
  EXPECT_EQ(Graph(*w, "pesCurrent")->GridColor(), kStoredGrid);
  EXPECT_EQ(DataSets(*w)->count(), 1);
}

TEST_F(StartUp, ClosingBeforeItKeepsTheStoredLooks) {
  Deferred()->close();
  // The stored look was loaded before closing stored the looks again.
  auto again = home.Window();
  EXPECT_EQ(Graph(*again, "pesCurrent")->GridColor(), kStoredGrid);
}

TEST_F(StartUp, TheFirstPagesStoredLookIsDrawnOnceTheWindowIsUp) {
  {
    auto w = home.Window();
    Graph(*w, "pesVoltage")->SetGridColor(kStoredGrid);
    w->close();
  }
  auto w = Deferred();
  PESGraph* voltage = Graph(*w, "pesVoltage");
  EXPECT_EQ(voltage->GridColor(), kStoredGrid);  // loaded before the window is shown
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Complete(*w); }, 5000));
  // The picture once the graph has drawn what start-up asked of it.
  std::vector<const QTimer*> redraws = grendalux::testing::TimersOf(*voltage);
  redraws.push_back(Child<QTimer>(*w, "tmrRedrawGraph"));
  ASSERT_TRUE(grendalux::testing::WaitForDeferredWork(redraws));
  const QColor grid = voltage->xAxis->grid()->pen().color();
  const QImage shown = voltage->grab().toImage();
  int gridPixels = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) gridPixels += shown.pixelColor(x, y) == grid ? 1 : 0;
  EXPECT_GT(gridPixels, 100) << "the stored grid colour is not in the picture";
}

}  // namespace
}  // namespace grendalux::test
