/*
 * Finds the shared data directory relative to an executable's folder and fills a working directory
 * from such a directory. Seeding lists the source first and then copies file by file, so an error
 * midway leaves the earlier copies in place, and a later call goes on with the files still
 * missing.
 */
#include "platform/install_layout.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/file_io.h"

namespace veldrix {

namespace fs = std::filesystem;

std::optional<std::string> InstalledDataDirectory(const std::string& exeDir,
                                                  const std::string& dataFromBin) {
  if (exeDir.empty() || dataFromBin.empty()) return std::nullopt;
  std::error_code ec;
  const fs::path dir = (fs::path(exeDir) / dataFromBin).lexically_normal();
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  std::string text = dir.string();
  // With exeDir /opt/bin and dataFromBin ../share/veldrix/ the normal form is /opt/share/veldrix/,
  // and the loop drops its last slash; the size check keeps a bare "/" whole.
  while (text.size() > 1 &&
         (text.back() == '/' || text.back() == static_cast<char>(fs::path::preferred_separator)))
    text.pop_back();
  return text;
}

std::vector<std::string> SeedWorkDirectory(const std::string& dataDir, const std::string& workDir) {
  std::error_code ec;
  fs::create_directories(workDir, ec);
  if (ec || !fs::is_directory(workDir)) {
    throw FileError("Cannot create directory " + workDir + ": " +
                    (ec ? ec.message() : std::string("a file of that name is in the way")));
  }
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dataDir, ec)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  if (ec) throw FileError("Cannot read directory " + dataDir + ": " + ec.message());
  // Directory iteration has no specified order; sorting makes the copies and the returned list
  // follow the names.
  std::sort(names.begin(), names.end());

  std::vector<std::string> copied;
  for (const std::string& name : names) {
    const fs::path target = fs::path(workDir) / name;
    // symlink_status: a link the user put there counts as their file, also when it dangles.
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    WriteFileAtomically(target.string(), ReadWholeFile((fs::path(dataDir) / name).string()));
    copied.push_back(name);
  }
  return copied;
}

}  // namespace veldrix
