// The help manual data/VeldrixHlp.html in the program's help window: each topic opens at its
// place.
#include <QApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

#include "platform/qt/qt_help_viewer.h"

using namespace veldrix;

namespace {

const std::string kManual = std::string(VELDRIX_DATA) + "/VeldrixHlp.html";

// The text of the line at the top of the browser's visible area.
std::string TopLine(QTextBrowser* browser) {
  QApplication::processEvents();
  return browser->cursorForPosition(QPoint(4, 4)).block().text().toStdString();
}

TEST(HelpViewer, OpensTheManualAtTheContentsAndTheTwoContexts) {
  QtHelpViewer viewer;
  viewer.Window()->resize(600, 400);
  viewer.ShowTopic(kManual, "Cont");
  EXPECT_EQ(viewer.CurrentAnchor(), "Cont");
  EXPECT_EQ(TopLine(viewer.Browser()), "Veldrix help: contents");
  const int atContents = viewer.Browser()->verticalScrollBar()->value();

  viewer.ShowContext(kManual, 1);
  EXPECT_EQ(viewer.CurrentAnchor(), "context1");
  EXPECT_EQ(TopLine(viewer.Browser()), "The main window");
  const int atWindow = viewer.Browser()->verticalScrollBar()->value();

  viewer.ShowContext(kManual, 7);
  EXPECT_EQ(viewer.CurrentAnchor(), "context7");
  EXPECT_EQ(TopLine(viewer.Browser()), "The tool bar");
  const int atToolBar = viewer.Browser()->verticalScrollBar()->value();

  EXPECT_LT(atContents, atWindow);
  EXPECT_LT(atWindow, atToolBar);
}

}  // namespace
