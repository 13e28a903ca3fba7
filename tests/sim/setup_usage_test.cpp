// The options of the setup notation as the usage lists them: each one's example is taken by the
// parser, and the README and the veldrix-sim man page name exactly these options.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "sim/setup.h"

using namespace veldrix;

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "wp=yes" -> "wp", "universal" -> "universal".
std::string Key(const std::string& form) { return form.substr(0, form.find('=')); }

std::set<std::string> UsageKeys() {
  std::set<std::string> keys;
  for (const SetupOptionUsage& u : SetupOptionUsages()) keys.insert(Key(u.form));
  return keys;
}

TEST(SetupUsage, EveryExampleIsTakenByTheParserUnderItsOwnKey) {
  EXPECT_EQ(UsageKeys().size(), SetupOptionUsages().size()) << "an option is listed twice";
  for (const SetupOptionUsage& u : SetupOptionUsages()) {
    SCOPED_TRACE(u.form);
    EXPECT_EQ(Key(u.example), Key(u.form));
    EXPECT_NO_THROW(ParseSetup(u.example));
    // Every option but the default changes the socket or the unit.
    if (Key(u.form) != "universal") {
      EXPECT_NE(ParseSetup(u.example), UnitSetup{});
    }
  }
}

TEST(SetupUsage, TheReadmeNamesTheOptionsOfTheUsage) {
  const std::string readme = ReadText(std::string(VELDRIX_DATA) + "/../README.md");
  const size_t start = readme.find("### Simulated unit setups");
  ASSERT_NE(start, std::string::npos);
  const std::string section = readme.substr(start, readme.find("\n#", start + 1) - start);
  // Each option as `key=VALUE`; the default by its name.
  std::set<std::string> named;
  if (section.find("`universal`") != std::string::npos) named.insert("universal");
  const std::regex option("`([a-z]+)=[^`]*`");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), option);
       it != std::sregex_iterator(); ++it) {
    named.insert((*it)[1]);
  }
  EXPECT_EQ(named, UsageKeys());
}

TEST(SetupUsage, TheManPageOfTheSimulatorDescribesEveryOption) {
  const std::string page = ReadText(std::string(VELDRIX_DATA) + "/desktop/veldrix-sim.1.in");
  ASSERT_FALSE(page.empty());
  for (const std::string& key : UsageKeys()) {
    // An item of the SETUP OPTIONS list: ".TP" and then the option in bold.
    EXPECT_TRUE(std::regex_search(page, std::regex("\\.TP\n\\.B[IR]? " + key + "[= \n]")))
        << key << " is not described in veldrix-sim.1";
  }
}

}  // namespace
