// The serial contract (serial_contract.h) for Win32SerialPort, run under Wine: the port is the
// COM name in VELDRIX_CONTRACT_COM, which tools/windows-check maps (HKLM\Software\Wine\Ports) to
// the pseudo-terminal of a veldrix-sim it starts with --no-pace.
#include <cstdlib>
#include <string>

#include "platform/serial_contract.h"
#include "platform/win32_serial_port.h"

using namespace veldrix;

namespace {

struct ComLine {
  ComLine() {
    const char* com = std::getenv("VELDRIX_CONTRACT_COM");
    if (!com || !*com) {
      ADD_FAILURE() << "VELDRIX_CONTRACT_COM is not set: run this through tools/windows-check";
      return;
    }
    port.SetName(com);
    port.Open();
    contract::FillPattern(port);
    port.Close();
  }
  SerialPort& Port() { return port; }
  Win32SerialPort port;
};

}  // namespace

namespace veldrix::contract {
using WindowsLines = ::testing::Types<SimulatedLine, ComLine>;
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, SerialContract, WindowsLines);
}  // namespace veldrix::contract
