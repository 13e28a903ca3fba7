/*
 * Tests the help window against an HTML page that the fixture writes to a temporary folder. A
 * topic is opened by its anchor name and a context by its number, which leads to the anchor
 * context followed by that number. The tests follow the current anchor, the scroll position and
 * the text shown, so they notice a jump that changes only the recorded anchor. They also walk the
 * history with the window's own buttons and check that the viewer recovers after a file that
 * cannot be opened.
 */
#include "platform/qt/qt_help_viewer.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <fstream>

#include "support/qt_print.h"

using namespace veldrix;

namespace {

// A help file in HTML under its historical name, with the three anchors far apart.
class HelpViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString sub = QStringLiteral("veldrix-help-%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(dir_.mkpath(sub));
    dir_.cd(sub);
    file_ = dir_.absoluteFilePath(QStringLiteral("VeldrixHlp.hlp")).toStdString();
    std::ofstream out(file_);
    out << "<html><body><h1>Veldrix</h1>\n";
    // Eighty paragraphs between anchors push them far enough apart for each jump to need a
    // different scroll position.
    auto filler = [&out] {
      for (int i = 0; i < 80; ++i) out << "<p>Line " << i << " of the help text.</p>\n";
    };
    out << "<h2><a name=\"Cont\">Contents</a></h2>\n";
    filler();
    out << "<h2><a name=\"context1\">The main window</a></h2>\n";
    filler();
    out << "<h2><a name=\"context7\">The tool bar</a></h2>\n";
    filler();
    // The stream closes when SetUp returns, so the page is complete before a test opens it.
    out << "</body></html>\n";
  }
  void TearDown() override { dir_.removeRecursively(); }

  int ScrollPosition(QtHelpViewer& viewer) {
    // Layout and scrolling may still be waiting in the event queue, and the scroll bar would then
    // report an old value.
    QApplication::processEvents();
    return viewer.Browser()->verticalScrollBar()->value();
  }

  QDir dir_ = QDir::temp();
  std::string file_;
};

TEST_F(HelpViewerTest, OpensAtTheTopicAndTheContexts) {
  QtHelpViewer viewer;
  viewer.ShowTopic(file_, "Cont");
  EXPECT_TRUE(viewer.Window()->isVisible());
  EXPECT_EQ(viewer.Window()->windowTitle(), "Veldrix Help");
  EXPECT_EQ(viewer.CurrentAnchor(), "Cont");
  EXPECT_TRUE(viewer.Browser()->toPlainText().contains("The tool bar"));
  int atCont = ScrollPosition(viewer);

  viewer.ShowContext(file_, 1);
  EXPECT_EQ(viewer.CurrentAnchor(), "context1");
  int atContext1 = ScrollPosition(viewer);

  viewer.ShowContext(file_, 7);
  EXPECT_EQ(viewer.CurrentAnchor(), "context7");
  int atContext7 = ScrollPosition(viewer);

  EXPECT_LT(atCont, atContext1);
  EXPECT_LT(atContext1, atContext7);
}

TEST_F(HelpViewerTest, BackAndHomeButtonsWalkTheHistory) {
  QtHelpViewer viewer;
  auto* back = viewer.Window()->findChild<QToolButton*>("HelpBack");
  auto* forward = viewer.Window()->findChild<QToolButton*>("HelpForward");
  auto* home = viewer.Window()->findChild<QToolButton*>("HelpHome");
  // findChild gives null when no button has that object name, so the pointers are checked before
  // use.
  ASSERT_TRUE(back && forward && home);
  viewer.ShowTopic(file_, "Cont");
  viewer.ShowContext(file_, 7);
  ASSERT_TRUE(back->isEnabled());
  back->click();
  EXPECT_EQ(viewer.CurrentAnchor(), "Cont");
  ASSERT_TRUE(forward->isEnabled());
  forward->click();
  EXPECT_EQ(viewer.CurrentAnchor(), "context7");
  // Home is pressed while context7 is showing, so reaching Cont is a real move.
  home->click();
  EXPECT_EQ(viewer.CurrentAnchor(), "Cont");
}

TEST_F(HelpViewerTest, MissingFileIsSaidInTheWindow) {
  QtHelpViewer viewer;
  // A good page is shown first, so the error text has to replace it and the old anchor has to be
  // cleared.
  viewer.ShowTopic(file_, "Cont");
  std::string missing = dir_.absoluteFilePath("NoSuchHelp.hlp").toStdString();
  viewer.ShowContext(missing, 7);
  EXPECT_TRUE(viewer.Window()->isVisible());
  EXPECT_TRUE(viewer.Browser()->toPlainText().contains(QString::fromStdString(missing)));
  EXPECT_TRUE(viewer.Browser()->toPlainText().contains("cannot be opened"));
  EXPECT_EQ(viewer.CurrentAnchor(), "");
  // The failed file must leave nothing behind: the same page opens again.
  viewer.ShowTopic(file_, "Cont");
  EXPECT_EQ(viewer.CurrentAnchor(), "Cont");
  EXPECT_TRUE(viewer.Browser()->toPlainText().contains("The tool bar"));
  EXPECT_FALSE(viewer.Browser()->toPlainText().contains("cannot be opened"));
}

}  // namespace
