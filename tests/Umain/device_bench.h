#pragma once
// Helpers of the device, selection and panel tests, on top of the window fixture: the window on
// one in-process programmer unit (COM1), device choices as the user makes them, and the decoded
// event log and pauses of one command.
#include <QComboBox>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Umain/tform1.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "support/device_data.h"
#include "support/qt_window_fixture.h"

using namespace veldrix;

// The four tool-bar commands, clicked as the window's buttons do.

inline void Click(TForm1& w, Command command) {
  switch (command) {
    case Command::ReadDevice:
      w.TloadClick();
      break;
    case Command::WriteDevice:
      w.TbPanClick();
      break;
    case Command::ReadBuffer:
      w.TBverClick();
      break;
    case Command::WriteBuffer:
      w.TBerazeClick();
      break;
  }
}

class DeviceFixture : public DeviceLogOf<QtWindowFixture> {
 protected:
  AppCore& BenchCore() override { return Window().Core(); }

  // The window with a unit of the given setup on COM1 (found by the start-up search).
  TForm1& Start(const std::string& setup = "universal") {
    WindowOptions options;
    options.setup = ParseSetup(setup);
    TForm1& w = CreateWindow(options);
    Reset();
    return w;
  }

  // The user picks an item of a device list (the list's user-change signal).
  static void Choose(QComboBox* box, int item) {
    box->setCurrentIndex(item);
    emit box->activated(item);
  }
  void ChooseProcessor(int item) { Choose(Window().CB_proc, item); }
  void ChooseFlash(int item) { Choose(Window().CB_FLASH, item); }
  void ChooseDevices(int proc, int flash) {
    if (proc != Window().CB_proc->currentIndex()) ChooseProcessor(proc);
    if (flash != Window().CB_FLASH->currentIndex()) ChooseFlash(flash);
  }
};
