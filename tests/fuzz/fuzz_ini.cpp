// Arbitrary bytes as the contents of an INI file: reads and writes must not crash, a written
// value must read back, a write must not disturb another value, and sections are only ever added
// at the end.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/profile_file.h"

using namespace veldrix;

namespace {

void Check(bool condition) {
  if (!condition) abort();
}

// The scratch file: in the directory that the test run provides (and removes), else in a
// directory of its own that is removed when the fuzzer exits normally.
const std::string& IniPath() {
  static const std::string path = [] {
    if (const char* given = std::getenv("VELDRIX_FUZZ_SCRATCH"); given != nullptr && *given != 0) {
      return std::string(given) + "/fuzz.INI";
    }
    static std::string dir;
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/veldrix-fuzz-ini-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    Check(::mkdtemp(name.data()) != nullptr);
    dir = name.data();
    std::atexit([] {
      ::unlink((dir + "/fuzz.INI").c_str());
      ::rmdir(dir.c_str());
    });
    return dir + "/fuzz.INI";
  }();
  return path;
}

void PutFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  Check(f != nullptr);
  Check(std::fwrite(data, 1, size, f) == size);
  Check(std::fclose(f) == 0);
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A key name taken from the text when a line of it looks like "name=...", so that writes also
// hit existing keys.
std::string KeyFrom(const std::string& text) {
  size_t eq = text.find('=');
  if (eq == std::string::npos) return "FuzzKey";
  size_t begin = text.rfind('\n', eq);
  begin = begin == std::string::npos ? 0 : begin + 1;
  while (begin < eq && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  size_t end = eq;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  std::string key = text.substr(begin, end - begin);
  if (key.empty()) return "FuzzKey";
  for (char c : key) {
    if (!IsNameChar(c)) return "FuzzKey";
  }
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = IniPath();
  PutFile(path, data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);

  ProfileFile ini(path);
  const std::vector<std::string> before = ini.Sections();
  const std::string section = before.empty() ? std::string("Fuzz") : before.front();
  const std::string key = KeyFrom(text);
  ini.ReadString(section, key, "");
  ini.ReadInteger(section, key, 7);

  ini.WriteString(section, key, "first value");
  Check(ini.ReadString(section, key, "#") == "first value");

  ini.WriteString("fuzz added section", "OtherKey", "second");
  Check(ini.ReadString("fuzz added section", "OtherKey", "#") == "second");
  Check(ini.ReadString(section, key, "#") == "first value");

  ini.WriteInteger(section, "NumberKey", -5);
  Check(ini.ReadInteger(section, "NumberKey", 0) == -5);
  Check(ini.ReadString(section, key, "#") == "first value");

  const std::vector<std::string> after = ini.Sections();
  Check(after.size() >= before.size());
  for (size_t i = 0; i < before.size(); ++i) Check(after[i] == before[i]);
  ::unlink(path.c_str());
  return 0;
}
