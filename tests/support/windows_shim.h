#pragma once
// The few POSIX C calls the portable tests use, for the Windows build of the tests (included
// into every test source there by CMake): mkdtemp, setenv and unsetenv.
#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <stdlib.h>

#include <cstring>
#include <string>

inline char* mkdtemp(char* pattern) {
  const size_t n = std::strlen(pattern);
  std::string original(pattern);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::memcpy(pattern, original.c_str(), n + 1);
    if (_mktemp_s(pattern, n + 1) != 0) return nullptr;
    if (_mkdir(pattern) == 0) return pattern;
  }
  return nullptr;
}

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name)) return 0;
  return _putenv_s(name, value);
}

inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif
