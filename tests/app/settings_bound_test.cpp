// A setting whose write would make its INI file larger than what is read back at the next start
// is refused with an error box in the user's language, and the file stays as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_io.h"
#include "support/core_fixture.h"

using namespace veldrix;

namespace {

class SettingsBound : public CoreFixture {};

TEST_F(SettingsBound, ARecentFileThatWouldPassTheReadBoundIsRefusedInEachLanguage) {
  CoreOptions o;
  o.copyFiles = {std::string(VELDRIX_DATA) + "/inilang.INI"};
  AppCore& core = CreateCore(o);
  std::string full = "[init]\r\nCOM=COM1\r\n;";
  full += std::string(kMaxReadBytes - 100 - full.size(), 'x') + "\r\n";
  WriteFile("initip.INI", full);
  const std::string path = PathOf("initip.INI");
  const std::string name = "/images/" + std::string(200, 'n') + ".hex";
  struct Row {
    int language;
    std::string error;
  };
  const Row rows[] = {
      {0, "Cannot write file " + path +
              ": the settings would grow past 16 MiB (16777216 bytes), more than is read back at "
              "the next start, so nothing was written"},
      {1, "Не удаётся записать файл " + path +
              ": настройки выросли бы больше 16 МиБ (16777216 байт), больше, чем читается при "
              "следующем запуске, поэтому ничего не записано"},
      {2, "Datei " + path +
              " kann nicht geschrieben werden: die Einstellungen würden größer als 16 MiB "
              "(16777216 Bytes), mehr als beim nächsten Start gelesen wird, daher wurde nichts "
              "geschrieben"},
  };
  for (const Row& row : rows) {
    core.ApplyLanguage(row.language);
    Dialogs().ClearLog();
    Click([&] { core.AddRecentFile(name, 0); });
    EXPECT_EQ(Dialogs().Errors(), std::vector<std::string>{row.error}) << row.language;
    EXPECT_EQ(ReadFile("initip.INI"), full) << row.language;
  }
}

}  // namespace
