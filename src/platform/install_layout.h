#pragma once
// Where the program's data files live when it runs as an installed application.
//
// An installed veldrix finds its shared data directory (share/veldrix) at a fixed place relative
// to its own executable (bin/../share/veldrix for the usual prefixes), so an installation moved
// as a whole still finds it. A binary in the build tree has no such directory beside it, and keeps
// the current directory as its working directory.
//
// The working directory of an installed program is per user: $XDG_DATA_HOME/veldrix, by default
// ~/.local/share/veldrix. It is created on the first start and seeded with the shared files that
// are missing there; a file the user has (changed settings, a real monitor file) is never replaced.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_error.h"

namespace veldrix {

// The directory of the running executable (from /proc/self/exe), without a trailing '/'.
std::string ExecutableDirectory();

// The shared data directory of an installed program: exeDir + "/" + dataFromBin when that is an
// existing directory; std::nullopt for a program run from its build tree.
std::optional<std::string> InstalledDataDirectory(const std::string& exeDir,
                                                  const std::string& dataFromBin);

// $XDG_DATA_HOME/veldrix when XDG_DATA_HOME is set to an absolute path, otherwise
// $HOME/.local/share/veldrix (HOME unset: the home directory of the user's account).
// getenv is the environment lookup (std::getenv in the program; a table in tests).
std::string UserWorkDirectory(const std::function<const char*(const char*)>& getenv);

// Creates workDir (and its parents) when missing and copies every regular file of dataDir that
// workDir does not have yet; returns the names copied. Throws FileError naming the directory or
// file and the reason when the directory cannot be made or a copy cannot be written; a copy is
// written whole or not at all.
std::vector<std::string> SeedWorkDirectory(const std::string& dataDir, const std::string& workDir);

}  // namespace veldrix
