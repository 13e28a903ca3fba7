#pragma once
// The text of a script read into commands, with no window involved: each line checked before
// anything runs, and the reason for the first bad line ("script: line N: REASON"). The commands
// and their arguments are listed in Umain/script_mode.h, which runs them on the main window.
#include <string>
#include <vector>

#include "production/serial_number.h"

namespace veldrix {

enum class ScriptVerb {
  Com,
  Processor,
  Flash,
  ReadDevice,
  WriteDevice,
  ReadBuffer,
  WriteBuffer,
  LoadProgram,
  LoadData,
  LoadFlash,
  SaveProgram,
  SaveData,
  SaveFlash,
  SaveAll,
  SaveProgramAs,
  SaveDataAs,
  SaveFlashAs,
  Import,
  Export,
  Reload,
  Language,
  Check,
  Protect,
  Osc,
  Answer,
  ShowConfig,
  Page,
  CompareProgram,
  CompareData,
  CompareFlash,
  TestLink,
  Serial,
  ProductionLog,
  Production,
  NextDevice,
  Show,            // show image|read-back: what the grid of the page shown shows
  SaveReadBackAs,  // save-read-back-as FILE: the device's read-back of the page shown
  VerifyAfterWrite,  // verify-after-write on|off: the File menu's check item
  ProductionVerify,  // production-verify on|off: "Verify each device" of the runs after it
  ProductionDb,      // production-db CONNINFO: the runs after it keep their log in PostgreSQL
  ProductionSeries,  // production-series NAME: the series their numbers are counted under
  SerialList,        // serial-list FILE: the runs after it take their numbers from the list
  ProductionJob,     // production-job FILE: opens a saved job and runs it
  EditProgram,  // edit-program ADDRESS HEX...: cells from ADDRESS on take the values
  EditData,
  EditFlash,
  FillProgram,  // fill-program START END VALUE: cells START..END take the value
  FillData,
  FillFlash,
  Undo,  // undo, redo: one step of the undo history of the page shown
  Redo,
};

struct ScriptCommand {
  int line = 0;  // 1-based line of the script
  ScriptVerb verb = ScriptVerb::ShowConfig;
  std::string text;      // FILE, ITEM, the COM name ("COM3"), the recent item ("fd2") or the
                         // rest of the line (production-db, production-series)
  int number = 0;        // N of language, check, protect, osc, page
  bool flag = false;     // check, verify-after-write, production-verify: on; answer: yes;
                         // show: read-back
  SerialSetting serial;  // serial
  // edit-*: the address, and the values in text; fill-*: start, end and value.
  uint32_t address = 0;
  uint32_t end = 0;
  uint32_t value = 0;

  bool operator==(const ScriptCommand&) const = default;
};

struct ScriptParse {
  std::vector<ScriptCommand> commands;
  // "script: line N: REASON" for the first bad line; empty when the whole script is sound.
  std::string error;
  bool Ok() const { return error.empty(); }
};

// The items of CB_proc and CB_FLASH a script may name.
const std::vector<std::string>& ScriptProcessorItems();
const std::vector<std::string>& ScriptFlashItems();

ScriptParse ParseScript(const std::string& text);

// The command words a script may use ("com", "processor", ...), in the order of the command
// list in Umain/script_mode.h.
std::vector<std::string> ScriptCommandWords();

// The text of a script: the file at source, or standard input for "-". False (with a reason in
// error) when it cannot be read.
bool ReadScriptSource(const std::string& source, std::string& text, std::string& error);

}  // namespace veldrix
