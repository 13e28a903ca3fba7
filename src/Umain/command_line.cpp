/*
 * Turns the argument list into either a filled CommandLine or one error message, stopping at the
 * first bad argument. ParseCommandLine walks the list by index: Matches recognises an option in
 * both spellings, TakeValue fetches its value and moves the index over a separate one, and
 * ParseWorkDir or ParsePort stores it. The options collect in a local that is copied to the result
 * only after the whole list passed, so a failed parse returns no partial options.
 */
#include "Umain/command_line.h"

#include <stdexcept>

#include "platform/com_names.h"

namespace {

// Takes the value of an option given as "--name VALUE" or "--name=VALUE". i points at the
// option and is moved past its value.
std::optional<std::string> TakeValue(const std::vector<std::string>& args, size_t& i,
                                     const std::string& name, std::string& error) {
  const std::string& arg = args[i];
  // Only the "=" right after the name splits: "--port=COM1=/dev/ttyS0" gives "COM1=/dev/ttyS0".
  // "--workdir=" gives an empty value, which ParseWorkDir then refuses.
  if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) {
    return arg.substr(name.size() + 1);
  }
  if (i + 1 >= args.size()) {
    error = name + " needs a value";
    return std::nullopt;
  }
  return args[++i];
}

// The "=" is part of the comparison, so "--ports" does not pass for "--port".
bool Matches(const std::string& arg, const std::string& name) {
  return arg == name || arg.compare(0, name.size() + 1, name + "=") == 0;
}

bool ParseWorkDir(const std::string& value, CommandLine& options, std::string& error) {
  if (value.empty()) {
    error = "--workdir needs a directory";
    return false;
  }
  options.workDir = value;
  return true;
}

bool ParsePort(const std::string& value, CommandLine& options, std::string& error) {
  try {
    options.ports.push_back(ComNameMap::ParsePortOption(value));
    return true;
  } catch (const std::invalid_argument& e) {
    error = e.what();
    return false;
  }
}

}  // namespace

CommandLineResult ParseCommandLine(const std::vector<std::string>& args) {
  CommandLineResult result;
  CommandLine options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string error;
    bool ok = true;
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (Matches(arg, "--workdir")) {
      const auto value = TakeValue(args, i, "--workdir", error);
      // Without a value the right side is skipped, and the error set by TakeValue stands.
      ok = value && ParseWorkDir(*value, options, error);
    } else if (Matches(arg, "--port")) {
      const auto value = TakeValue(args, i, "--port", error);
      ok = value && ParsePort(*value, options, error);
    } else {
      error = "unknown option '" + arg + "'";
      ok = false;
    }
    if (!ok) {
      result.error = error;
      return result;
    }
  }
  result.options = options;
  return result;
}

std::string CommandLineUsage() {
  return "usage: veldrix [--workdir DIR] [--port COMn=DEVICE]...\n"
         "  --workdir DIR        directory of the data files (default: the current directory)\n"
         "  --port COMn=DEVICE   the serial device that stands for COMn (repeatable)\n";
}
