#pragma once
// Helpers of the device, selection and panel tests, on top of the core fixture: the core on one
// in-process programmer unit (COM1), device choices as the user makes them, and the decoded event
// log and pauses of one command.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "support/core_fixture.h"
#include "support/device_data.h"

using namespace veldrix;

// A tool-bar command as its button runs it (through the core's error boundary); false when the
// boundary refused it (another command or an operation was running).
inline bool Click(AppCore& core, Command command) {
  return core.RunCommand([&] {
    switch (command) {
      case Command::ReadDevice:
        core.ReadDeviceCommand();
        break;
      case Command::WriteDevice:
        core.WriteDeviceCommand();
        break;
      case Command::ReadBuffer:
        core.ReadBufferCommand();
        break;
      case Command::WriteBuffer:
        core.WriteBufferCommand();
        break;
    }
  });
}

class DeviceFixture : public DeviceLogOf<CoreFixture> {
 protected:
  AppCore& BenchCore() override { return Core(); }

  // The core with a unit of the given setup on COM1 (found by the start-up search).
  AppCore& Start(const std::string& setup = "universal") {
    CoreOptions options;
    options.setup = ParseSetup(setup);
    AppCore& core = CreateCore(options);
    Reset();
    return core;
  }

  // A tool-bar command as its button runs it; CoreFixture::Click(command) would hide the free
  // function inside the tests.
  using CoreFixture::Click;
  bool Click(AppCore& core, Command command) { return ::Click(core, command); }

  // The user picks an item of a device list.
  void ChooseProcessor(int item) { SelectProcessor(item); }
  void ChooseFlash(int item) { SelectFlash(item); }
  void ChooseDevices(int proc, int flash) {
    if (proc != Core().ProcessorIndex()) ChooseProcessor(proc);
    if (flash != Core().EepromIndex()) ChooseFlash(flash);
  }
};
