// The serial contract (serial_contract.h) for the in-process SimulatedPort and for
// PosixSerialPort talking to a veldrix-sim process over a real pseudo-terminal.
#include "platform/posix_serial_port.h"
#include "platform/serial_contract.h"
#include "support/sim_process.h"

using namespace veldrix;

namespace {

struct PtyLine {
  PtyLine() : sim(SimExe(), {"--no-pace"}) {
    port.SetName(sim.DevicePath());
    // Fill memory type 1 through the simulator itself, so that both lines hold the same bytes.
    port.Open();
    contract::FillPattern(port);
    port.Close();
  }
  SerialPort& Port() { return port; }
  SimProcess sim;
  PosixSerialPort port;
};

}  // namespace

namespace veldrix::contract {
using PosixLines = ::testing::Types<SimulatedLine, PtyLine>;
INSTANTIATE_TYPED_TEST_SUITE_P(Posix, SerialContract, PosixLines);
}  // namespace veldrix::contract
