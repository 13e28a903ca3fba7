// The command-line options of the simulated unit, the wire trace and script mode.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/command_line.h"

using namespace veldrix;

namespace {

// Argument lists, without the program's name, go through ParseCommandLine, which gives back either
// options or an error text. Tables pair each list with the fields or the exact message expected.
// The remaining tests check the usage text, the version line and NoDisplayMessage, which reads its
// variables through a function passed in, so the process's own environment plays no part.
struct ModeCase {
  std::vector<std::string> args;
  bool simulate;
  std::string setup;
  std::string trace;
  std::string script;
  // The default lets table rows leave out the last value.
  bool keepGoing = false;
};

TEST(CommandLineModes, AcceptedForms) {
  // A value starts after the first '=', so "--simulate=chip=PIC16F84" gives the setup
  // "chip=PIC16F84". A bare --simulate does not take the next argument as its setup, while
  // --script and --trace accept both forms.
  const std::vector<ModeCase> cases = {
      {{}, false, "", "", ""},
      {{"--simulate"}, true, "", "", ""},
      {{"--simulate=chip=PIC16F84,eeprom=24C02,card=yes"},
       true,
       "chip=PIC16F84,eeprom=24C02,card=yes",
       "",
       ""},
      {{"--simulate", "--script", "-"}, true, "", "", "-"},
      {{"--script=run.txt", "--trace", "wire.txt"}, false, "", "wire.txt", "run.txt"},
      {{"--keep-going", "--script", "run.txt"}, false, "", "", "run.txt", true},
      {{"--trace=/tmp/w t.txt", "--workdir", "d", "--simulate=universal,confirm=3:55"},
       true,
       "universal,confirm=3:55",
       "/tmp/w t.txt",
       ""},
  };
  for (const ModeCase& c : cases) {
    const CommandLineResult r = ParseCommandLine(c.args);
    // Must be an ASSERT: the lines below dereference the options, which are empty after an error.
    ASSERT_TRUE(r.options.has_value()) << r.error;
    EXPECT_EQ(r.options->simulate, c.simulate);
    EXPECT_EQ(r.options->simulateSetup, c.setup);
    EXPECT_EQ(r.options->traceFile, c.trace);
    EXPECT_EQ(r.options->scriptSource, c.script);
    EXPECT_EQ(r.options->keepGoing, c.keepGoing);
  }
}

TEST(CommandLineModes, ListPortsIsAFlagBesideThePortMap) {
  const CommandLineResult r =
      ParseCommandLine({"--port", "COM2=/dev/serial/by-id/usb-x", "--list-ports"});
  ASSERT_TRUE(r.options.has_value()) << r.error;
  EXPECT_TRUE(r.options->listPorts);
  EXPECT_EQ(r.options->ports, (std::vector<std::pair<std::string, std::string>>{
                                  {"COM2", "/dev/serial/by-id/usb-x"}}));
  EXPECT_FALSE(ParseCommandLine({}).options->listPorts);
  // The flag takes no value, and the message names the whole argument, not just the part before
  // '='.
  EXPECT_EQ(ParseCommandLine({"--list-ports=yes"}).error, "unknown option '--list-ports=yes'");
}

TEST(CommandLineModes, RejectedFormsSayWhatIsWrong) {
  // A missing value and an empty one have different messages: "--trace" needs a value, "--trace="
  // needs a file name. Repeats are caught even when the two forms are mixed, and a setup is
  // checked while parsing, before any unit is made from it.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--simulate=chip=PIC99"}, "--simulate: unknown chip 'PIC99' in 'chip=PIC99'"},
      {{"--simulate", "--port", "COM1=/dev/ttyUSB0"}, "--port and --simulate exclude each other"},
      {{"--trace"}, "--trace needs a value"},
      {{"--trace="}, "--trace needs a file name"},
      {{"--script"}, "--script needs a value"},
      {{"--script="}, "--script needs a file name or -"},
      {{"--script", "a", "--script", "b"}, "--script is given twice"},
      {{"--trace", "a", "--trace=b"}, "--trace is given twice"},
      {{"--simulate", "--simulate=card=no"}, "--simulate is given twice"},
      {{"--keep-going"}, "--keep-going needs --script"},
      {{"--keep-going=yes", "--script", "a"}, "unknown option '--keep-going=yes'"},
  };
  for (const auto& [args, error] : cases) {
    const CommandLineResult r = ParseCommandLine(args);
    // Printing args[0] requires that no row has an empty list.
    EXPECT_FALSE(r.options.has_value()) << args[0];
    EXPECT_EQ(r.error, error);
  }
}

TEST(CommandLineModes, UsageNamesEveryOption) {
  const std::string usage = CommandLineUsage();
  // The entries include the value forms, so usage that names --trace without FILE fails.
  for (const char* option :
       {"--workdir", "--port", "--simulate[=SETUP]", "--trace FILE", "--script FILE|-",
        "--keep-going", "--list-ports", "--version", "--help"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace

namespace {

TEST(CommandLineModes, VersionIsAnOptionOfItsOwn) {
  const CommandLineResult r = ParseCommandLine({"--version"});
  ASSERT_TRUE(r.options.has_value()) << r.error;
  EXPECT_TRUE(r.options->version);
  EXPECT_FALSE(r.options->help);
  EXPECT_FALSE(ParseCommandLine({"--version=1"}).options.has_value());
  // One line: the program's name and its three-part version.
  EXPECT_TRUE(std::regex_match(VersionLine(), std::regex("veldrix [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << VersionLine();
}

TEST(CommandLineModes, TheWindowNeedsADisplayUnlessThePlatformDrawsElsewhere) {
  using Env = std::map<std::string, std::string>;
  // True means a message is expected. An empty variable counts as unset. A platform list needs a
  // display only if all its entries do: "wayland;xcb" does, "xcb;linuxfb" does not. Suffixes such
  // as "-egl" or ":size=800x600" do not change the kind of platform.
  const std::vector<std::pair<Env, bool>> cases = {
      {{}, true},
      {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, true},
      {{{"DISPLAY", ":0"}}, false},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, false},
      {{{"QT_QPA_PLATFORM", "xcb"}}, true},
      {{{"QT_QPA_PLATFORM", "wayland;xcb"}}, true},
      {{{"QT_QPA_PLATFORM", "wayland-egl"}}, true},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, false},
      {{{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, false},
      {{{"QT_QPA_PLATFORM", "xcb;linuxfb"}}, false},
  };
  for (const auto& [env, missing] : cases) {
    // The init capture is needed because C++17 lambdas cannot capture a structured binding by
    // name. Like getenv, the function returns null for an absent name, and the pointer stays valid
    // as long as the table does.
    auto lookup = [&env = env](const char* name) -> const char* {
      auto it = env.find(name);
      return it == env.end() ? nullptr : it->second.c_str();
    };
    const auto message = NoDisplayMessage(lookup);
    EXPECT_EQ(message.has_value(), missing) << ::testing::PrintToString(env);
    // The check above does not stop the test, so the text is read only if there is one.
    if (message) {
      EXPECT_EQ(*message,
                "veldrix: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY "
                "is set); --script FILE runs the commands without a display");
    }
  }
}

}  // namespace
