// The help manual data/VeldrixHlp.html: the topics the program's help opens (the contents and
// the two contexts) are there, and every link inside it lands on one of its anchors.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace {

const std::string kManual = std::string(VELDRIX_DATA) + "/VeldrixHlp.html";

std::string ManualText() {
  std::ifstream in(kManual, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first group of every match of pattern in text.
std::set<std::string> Matches(const std::string& text, const char* pattern) {
  std::set<std::string> out;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it) {
    out.insert((*it)[1].str());
  }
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

}  // namespace
