#pragma once
// What an installation holds, below its prefix (/usr for the package): the same list for the
// installed build tree and for the Debian package.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::string> ExpectedInstalledFiles() {
  const std::string id = VELDRIX_APP_ID;
  std::vector<std::string> files = {
      "bin/veldrix",
      "bin/veldrix-sim",
      "share/applications/veldrix.desktop",
      "share/icons/hicolor/256x256/apps/" + id + ".png",
      "share/icons/hicolor/48x48/apps/" + id + ".png",
      "share/icons/hicolor/scalable/apps/" + id + ".svg",
      "share/doc/veldrix/changelog.gz",
      "share/doc/veldrix/copyright",
      "share/man/man1/veldrix-sim.1.gz",
      "share/man/man1/veldrix.1.gz",
      "share/metainfo/" + id + ".metainfo.xml",
      "share/veldrix/Monit.bin",
      "share/veldrix/VeldrixHlp.html",
      "share/veldrix/inilang.INI",
  };
  std::sort(files.begin(), files.end());
  return files;
}

// Every file below root (not the directories), relative to it, sorted.
inline std::vector<std::string> FilesBelow(const std::string& root) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    if (!it->is_directory()) files.push_back(std::filesystem::relative(it->path(), root).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}
