/*
 * Turns the program's arguments into options or one error text, and tells before a window is
 * opened whether there is a display for it. The parser walks the arguments once, moving its index
 * past the values it takes; small helpers check each value and store it in a local set of options.
 * The first error ends the walk, and combinations of options are judged after it, so the options
 * reach the result only when everything passed. The display checks get the environment lookup and
 * the connection test as functions, and an empty optional from them means no objection.
 */
#include "app/command_line.h"

#include <stdexcept>

#include "platform/com_names.h"
#include "sim/setup.h"

namespace veldrix {

namespace {

// Takes the value of an option given as "--name VALUE" or "--name=VALUE". i points at the
// option and is moved past its value.
std::optional<std::string> TakeValue(const std::vector<std::string>& args, size_t& i,
                                     const std::string& name, std::string& error) {
  const std::string& arg = args[i];
  // Splits at the '=' right after the name, so "--port=COM1=/dev/ttyS0" gives "COM1=/dev/ttyS0".
  // "--trace=" gives an empty value, which is left to the helpers to refuse.
  if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) {
    return arg.substr(name.size() + 1);
  }
  if (i + 1 >= args.size()) {
    error = name + " needs a value";
    return std::nullopt;
  }
  // The next argument is taken as it is, even if it starts with '-'; that is how "--script -" gets
  // its "-". Moving i keeps the main loop from reading the value as an argument of its own.
  return args[++i];
}

// The '=' must follow the name directly, so "--portable" does not pass for "--port".
bool Matches(const std::string& arg, const std::string& name) {
  return arg == name || arg.compare(0, name.size() + 1, name + "=") == 0;
}

bool ParseWorkDir(const std::string& value, CommandLine& options, std::string& error) {
  if (value.empty()) {
    error = "--workdir needs a directory";
    return false;
  }
  // Unlike the options that go through ParseOnce, a second --workdir simply replaces the first.
  options.workDir = value;
  return true;
}

bool ParsePort(const std::string& value, CommandLine& options, std::string& error) {
  try {
    // Each --port adds to the list. A malformed value throws before anything is added, and the
    // exception's text becomes the error.
    options.ports.push_back(ComNameMap::ParsePortOption(value));
    return true;
  } catch (const std::invalid_argument& e) {
    error = e.what();
    return false;
  }
}

// "--simulate" alone is the universal socket; a setup comes only after '=', so that the next
// argument is never taken for one.
bool ParseSimulate(const std::string& arg, CommandLine& options, std::string& error) {
  if (options.simulate) {
    error = "--simulate is given twice";
    return false;
  }
  const std::string setup = arg == "--simulate" ? ""
                                                : arg.substr(std::string("--simulate=").size());
  try {
    // Parsed for its check alone, so that a bad setup is reported with the other argument errors;
    // what is kept is the text.
    ParseSetup(setup);
  } catch (const SetupError& e) {
    error = std::string("--simulate: ") + e.what();
    return false;
  }
  options.simulate = true;
  options.simulateSetup = setup;
  return true;
}

// An option with a file value that may be given once.
bool ParseOnce(const std::string& name, const std::string& value, const char* what,
               std::string& target, std::string& error) {
  // A non-empty target is the mark of an option already given, which is one reason why an empty
  // value is refused below.
  if (!target.empty()) {
    error = name + " is given twice";
    return false;
  }
  if (value.empty()) {
    error = name + " needs " + what;
    return false;
  }
  target = value;
  return true;
}

}  // namespace

CommandLineResult ParseCommandLine(const std::vector<std::string>& args) {
  CommandLineResult result;
  CommandLine options;
  // Set by "--": from then on even "-x.hex" is a file name.
  bool onlyFiles = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string error;
    bool ok = true;
    // An empty argument counts as a file. A lone "-" does not: it falls through to the unknown
    // option error unless an option took it as its value.
    if (onlyFiles || arg.empty() || arg[0] != '-') {
      options.files.push_back(arg);
    } else if (arg == "--") {
      onlyFiles = true;
    } else if (arg == "--help" || arg == "-h") {
      // Just noted, and the walk goes on: "--help --bogus" still ends in an error.
      options.help = true;
    } else if (arg == "--list-ports") {
      options.listPorts = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (Matches(arg, "--workdir")) {
      const auto value = TakeValue(args, i, "--workdir", error);
      // When TakeValue found no value, the && stops here and its error text is kept.
      ok = value && ParseWorkDir(*value, options, error);
    } else if (Matches(arg, "--port")) {
      const auto value = TakeValue(args, i, "--port", error);
      ok = value && ParsePort(*value, options, error);
    } else if (Matches(arg, "--simulate")) {
      ok = ParseSimulate(arg, options, error);
    } else if (Matches(arg, "--trace")) {
      const auto value = TakeValue(args, i, "--trace", error);
      ok = value && ParseOnce("--trace", *value, "a file name", options.traceFile, error);
    } else if (Matches(arg, "--script")) {
      const auto value = TakeValue(args, i, "--script", error);
      ok = value && ParseOnce("--script", *value, "a file name or -", options.scriptSource, error);
    } else if (arg == "--keep-going") {
      options.keepGoing = true;
    } else if (arg == "--production-export") {
      if (options.productionExport) {
        error = "--production-export is given twice";
        // Three arguments must follow: with the option at index 0, four arguments are enough (3 <
        // 4) and three are not.
        ok = false;
      } else if (i + 3 >= args.size()) {
        error = "--production-export needs a connection string, a series and a file name";
        ok = false;
      } else {
        CommandLine::Export e{args[i + 1], args[i + 2], args[i + 3]};
        // Leaves i on the last of the three values; the loop's own ++i then moves on to the next
        // argument.
        i += 3;
        if (e.conninfo.empty() || e.series.empty() || e.file.empty()) {
          error = "--production-export needs a connection string, a series and a file name";
          ok = false;
        }
        options.productionExport = e;
      }
    } else {
      error = "unknown option '" + arg + "'";
      ok = false;
    }
    if (!ok) {
      // The options stay out of the result, so what was parsed before the error is not handed on.
      result.error = error;
      return result;
    }
  }
  // Checked after the walk, so the order in which the options were given does not matter.
  if (options.simulate && !options.ports.empty()) {
    result.error = "--port and --simulate exclude each other";
    return result;
  }
  if (options.keepGoing && options.scriptSource.empty()) {
    result.error = "--keep-going needs --script";
    return result;
  }
  if (!options.files.empty() && !options.scriptSource.empty()) {
    result.error = "files to load are for the window; a script loads its files with its commands";
    return result;
  }
  result.options = options;
  return result;
}

// The literals join into one string, so each line brings its own line break. The text is separate
// from the parser: a new option has to be added in both.
std::string CommandLineUsage() {
  return "usage: veldrix [--workdir DIR] [--port COMn=DEVICE]... [--simulate[=SETUP]]\n"
         "               [--trace FILE] [--script FILE|-] [--keep-going] [--list-ports]\n"
         "               [--] [FILE]...\n"
         "       veldrix --production-export CONNINFO SERIES FILE.csv\n"
         "       veldrix --version | --help\n"
         "  --workdir DIR        directory of the data files (default: ~/.local/share/veldrix\n"
         "                       for an installed program, the current directory in the\n"
         "                       build tree)\n"
         "  --port COMn=DEVICE   the serial device that stands for COMn (repeatable)\n"
         "  --simulate[=SETUP]   every port reaches a built-in simulated programmer unit holding\n"
         "                       SETUP, e.g. chip=PIC16F84,eeprom=24C02,card=yes (default: a\n"
         "                       socket that answers for every processor, EEPROM and card)\n"
         "  --trace FILE         write every byte sent and received, with its time, and the\n"
         "                       decoded commands to FILE\n"
         "  --script FILE|-      run the commands of FILE (- for standard input) without showing\n"
         "                       the window, print what the window shows, then exit\n"
         "                       (status 0: fine, 1: an error was reported, 2: bad script,\n"
         "                       3: a verify or compare found differences); the run stops at\n"
         "                       the first error\n"
         "  --keep-going         with --script: run every line, also after an error\n"
         "  --list-ports         print the device each COM name leads to, what the system knows\n"
         "                       of it and whether it may be opened, then exit\n"
         "  --production-export CONNINFO SERIES FILE.csv\n"
         "                       write the production series kept in the PostgreSQL database\n"
         "                       CONNINFO (a libpq connection string) to FILE.csv as the CSV\n"
         "                       production log, then exit\n"
         "  --version            print the version and exit\n"
         "  --help, -h           print this text and exit\n"
         "  FILE...              image files (HEX or binary) to load into the window's images:\n"
         "                       the first into the page shown, each next one into the next\n"
         "                       page, once the last chosen processor and EEPROM are chosen\n"
         "                       again\n";
}

// Returns nothing when a window may be tried, otherwise the message to print. A variable that is
// set but empty counts as not set.
std::optional<std::string> NoDisplayMessage(const std::function<const char*(const char*)>& getenv) {
  auto set = [&](const char* name) {
    const char* value = getenv(name);
    return value && value[0] != '\0';
  };
  if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return std::nullopt;
  // QT_QPA_PLATFORM is a list of platforms separated by ';', tried in order.
  const char* platforms = getenv("QT_QPA_PLATFORM");
  std::string list = platforms ? platforms : "";
  // One pass per platform: "xcb;offscreen" passes over xcb, which needs a display, and accepts
  // offscreen. An empty list makes one pass with an empty name and ends in the message.
  for (size_t begin = 0; begin <= list.size();) {
    size_t end = list.find(';', begin);
    if (end == std::string::npos) end = list.size();
    std::string name = list.substr(begin, end - begin);
    name = name.substr(0, name.find(':'));  // "vnc:size=800x600"
    // The prefix test also covers names such as "wayland-egl". An empty name settles nothing, so
    // the search goes on.
    if (!name.empty() && name != "xcb" && name.compare(0, 7, "wayland") != 0) return std::nullopt;
    begin = end + 1;
  }
  return "veldrix: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
         "set); --script FILE runs the commands without a display";
}

std::optional<std::string> DeadDisplayMessage(
    const std::function<const char*(const char*)>& getenv,
    const std::function<bool(const std::string& display)>& reachable) {
  const char* display = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  // Nothing to test without DISPLAY, and a set WAYLAND_DISPLAY leaves another way to show the
  // window.
  if (!display || display[0] == '\0' || (wayland && wayland[0] != '\0')) return std::nullopt;
  // Only the X platform goes to DISPLAY: the first platform of QT_QPA_PLATFORM decides.
  const char* platforms = getenv("QT_QPA_PLATFORM");
  std::string first = platforms ? platforms : "";
  // Cuts "offscreen:size=800x600;xcb" down to "offscreen": first the rest of the list, then the
  // parameters. Without a separator the text stays whole.
  first = first.substr(0, first.find(';'));
  first = first.substr(0, first.find(':'));
  if (!first.empty() && first != "xcb") return std::nullopt;
  // The connection test comes last, so it runs just when the X display is what the window would
  // use.
  if (reachable(display)) return std::nullopt;
  return std::string("veldrix: no X server answers on the display DISPLAY=") + display +
         "; --script FILE runs the commands without a display";
}

std::string VersionLine() { return std::string("veldrix ") + VELDRIX_VERSION + "\n"; }

}  // namespace veldrix
