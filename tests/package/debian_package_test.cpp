// The Debian package made by tools/package (its path in VELDRIX_DEB): the control fields, the
// files it installs, and the program unpacked from it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "install/installed_files.h"
#include "support/process_run.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

std::string Deb() {
  const char* deb = ::getenv("VELDRIX_DEB");
  return deb ? deb : "";
}

ProcessResult DpkgDeb(const std::vector<std::string>& args) {
  ProcessRun run;
  run.exe = "/usr/bin/dpkg-deb";
  run.args = args;
  return RunProcess(run);
}

class DebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Deb().empty()) << "set VELDRIX_DEB to the .deb that tools/package printed";
  }
};

TEST_F(DebianPackage, ControlFieldsDescribeTheApplication) {
  struct Field {
    std::string name;
    std::string pattern;  // the whole value
  };
  const std::vector<Field> fields = {
      {"Package", "veldrix"},
      {"Version", VELDRIX_VERSION},
      {"Section", "electronics"},
      {"Architecture", "[a-z0-9]+"},
      // From dpkg-shlibdeps: the Qt 6 widgets library and the C++ runtime, with versions.
      {"Depends", ".*\\blibqt6widgets6 \\(>= [0-9.]+\\).*"},
      {"Depends", ".*\\blibstdc\\+\\+6 \\(>= [0-9.]+\\).*"},
      {"Description",
       "device programmer for PIC and AVR chips, 24Cxx EEPROMs and smart cards\n"
       "(.|\n)*Veldrix drives a device-programmer unit(.|\n)*"},
  };
  for (const Field& f : fields) {
    const ProcessResult r = DpkgDeb({"-f", Deb(), f.name});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string value = r.out;
    if (!value.empty() && value.back() == '\n') value.pop_back();
    EXPECT_TRUE(std::regex_match(value, std::regex(f.pattern))) << f.name << ": " << value;
  }
}

TEST_F(DebianPackage, InstallsTheFilesOfTheApplicationUnderUsr) {
  TempDir root;
  const ProcessResult x = DpkgDeb({"-x", Deb(), root.Path()});
  ASSERT_EQ(x.status, 0) << x.err;
  EXPECT_EQ(FilesBelow(root.Path()), [] {
    std::vector<std::string> files;
    for (const std::string& f : ExpectedInstalledFiles()) files.push_back("usr/" + f);
    return files;
  }());

  // The unpacked program finds its shared data beside it and answers.
  ProcessRun run;
  run.exe = root.File("usr/bin/veldrix");
  run.args = {"--version"};
  const ProcessResult version = RunProcess(run);
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, std::string("veldrix ") + VELDRIX_VERSION + "\n");
}

// Debian's package checker finds nothing to object to: no error and no warning (its notes of
// the info level, such as the help manual outside /usr/share/doc, are left as they are).
TEST_F(DebianPackage, LintianFindsNoErrorOrWarning) {
  ProcessRun run;
  run.exe = "/usr/bin/lintian";
  ASSERT_TRUE(std::filesystem::exists(run.exe))
      << "lintian is missing: run tools/setup.sh's packages";
  run.args = {"--tag-display-limit", "0", Deb()};
  run.timeoutMs = 600000;
  const ProcessResult r = RunProcess(run);
  ASSERT_FALSE(r.timedOut);
  std::vector<std::string> objections;
  for (const std::string& line : SplitLines(r.out)) {
    if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) objections.push_back(line);
  }
  EXPECT_EQ(objections, std::vector<std::string>{}) << r.out << r.err;
  // lintian ends with 0 only when it could check the package and found no error.
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
