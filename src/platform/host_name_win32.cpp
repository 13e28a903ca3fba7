/*
 * Reads the name through GetComputerNameA, which replaces the buffer size in size with the name's
 * length.
 */
#include "platform/host_name.h"

#include <windows.h>

namespace veldrix {

std::string HostName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (!::GetComputerNameA(name, &size)) return "";
  return std::string(name, size);
}

}  // namespace veldrix
