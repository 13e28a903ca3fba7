// The help manual data/VeldrixHlp.html in the program's help window.
#include <QApplication>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QWidget>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/qt/qt_help_viewer.h"

using namespace veldrix;

namespace {

const std::string kManual = std::string(VELDRIX_DATA) + "/VeldrixHlp.html";

std::string ManualText() {
  std::ifstream in(kManual, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> Matches(const std::string& text, const char* pattern) {
  std::set<std::string> out;
  QRegularExpression re(QString::fromLatin1(pattern));
  auto it = re.globalMatch(QString::fromStdString(text));
  while (it.hasNext()) out.insert(it.next().captured(1).toStdString());
  return out;
}

TEST(HelpManual, HasTheTopicAnchorsAndEveryLinkLandsOnOne) {
  const std::string text = ManualText();
  ASSERT_FALSE(text.empty()) << kManual;
  const std::set<std::string> anchors = Matches(text, R"re(<a name="([^"]+)")re");
  for (const char* anchor : {"Cont", "context1", "context7"}) {
    EXPECT_EQ(anchors.count(anchor), 1u) << anchor;
  }
  const std::set<std::string> links = Matches(text, R"re(<a href="#([^"]+)")re");
  EXPECT_GE(links.size(), 12u);
  for (const std::string& link : links) EXPECT_EQ(anchors.count(link), 1u) << link;
  EXPECT_EQ(text.find("<script"), std::string::npos);
}

// The text of the line at the top of the browser's visible area.
std::string TopLine(QTextBrowser* browser) {
  QApplication::processEvents();
  return browser->cursorForPosition(QPoint(4, 4)).block().text().toStdString();
}

TEST(HelpManual, ViewerOpensTheManualAtTheContentsAndTheTwoContexts) {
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
