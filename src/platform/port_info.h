#pragma once
// What the system knows about a serial device, read without opening it: the stable
// /dev/serial/by-id name, the USB identity and the kernel driver from sysfs, the latency timer of
// a USB adapter, who holds the device open (from /proc/*/fd), and whether this user may open it.
// It also says why an open failed, in words a user can act on.
//
// Every path is looked up below a root ("" for the running system); tests pass a directory tree
// of their own holding dev/, sys/ and proc/.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/com_names.h"
#include "platform/serial_port.h"

namespace veldrix {

struct PortHolder {
  int pid = 0;
  std::string name;  // the process's command name (/proc/PID/comm)
  bool operator==(const PortHolder&) const = default;
};

struct DeviceFacts {
  std::string device;  // the path asked about
  bool exists = false;
  std::string byId;  // root + "/dev/serial/by-id/..." leading to the device, or empty
  std::string vendorId, productId, manufacturer, product, serial;  // USB; empty when unknown
  std::string driver;  // kernel driver of the port (ftdi_sio, cdc_acm, serial8250, ...)
  std::optional<int> latencyTimerMs;  // USB adapters that expose latency_timer
  std::string latencyTimerFile;       // the sysfs file of it
};

DeviceFacts DescribeDevice(const std::string& device, const std::string& root = "");

// Which process holds which device open, from one walk of /proc/*/fd (a listing of many names
// walks it once). Processes whose descriptors this user may not see are counted, not missed
// silently.
class HolderIndex {
 public:
  explicit HolderIndex(const std::string& root = "");
  // The processes other than this one holding the device open, by pid.
  std::vector<PortHolder> Of(const std::string& device) const;
  // Processes whose descriptors could not be read.
  int Hidden() const { return hidden_; }

 private:
  std::map<std::string, std::vector<PortHolder>> byDevice_;  // key: the descriptor's target
  int hidden_ = 0;
};

// What an open of the device would meet: refused as busy (another program marked it exclusive
// or holds its lock), opened, or not to be told (not a terminal, another error).
enum class OpenVerdict { Busy, Opens, Unknown };
// Opens the device read-only without blocking to find out; nothing is sent or set.
OpenVerdict TryOpen(const std::string& device);
// "ModemManager (pid 812), minicom (pid 900)".
std::string HolderList(const std::vector<PortHolder>& holders);
// True when the user's account is in the group but this session was started before that
// (the group is missing from the process's groups): logging in again gives it.
bool InGroupButNotInSession(unsigned gid);

// Processes other than this one that hold the device open. Processes whose descriptors this
// user may not see are missed.
std::vector<PortHolder> FindHolders(const std::string& device, const std::string& root = "");
// Running programs known to grab USB serial adapters (ModemManager, brltty).
std::vector<PortHolder> RunningGrabbers(const std::string& root = "");

// ---- texts ----------------------------------------------------------------------------------
// The texts below are looked up by key so that the window can take them from the language file;
// %1, %2, ... are replaced by the arguments in order.
struct PortTextRow {
  const char* key;
  const char* english;
};
const std::vector<PortTextRow>& PortTextRows();
// key -> text; the English default for keys it does not know.
using PortTexts = std::function<std::string(const char* key)>;
std::string EnglishPortText(const char* key);
std::string FillIn(std::string pattern, const std::vector<std::string>& args);
// The key of the advice about a program known to grab USB serial adapters (ModemManager,
// brltty), by its command name; nullptr for any other program.
const char* GrabberHintKey(const std::string& comm);

// Why a port could not be opened, with the facts the advice needs.
enum class PortFault { Unmapped, Missing, NotTerminal, Busy, Permission, System };
struct PortProblem {
  PortFault fault = PortFault::System;
  std::string name;                 // the COM name (or the path when the name is a path)
  std::string device;               // empty: no device is mapped to the name
  std::string system;               // the system's message
  std::vector<PortHolder> holders;  // Busy: who holds it
  bool holdersSeen = false;         // holders found through their descriptors, not guessed
  std::string user;                 // Permission: this user's login name
  std::string owner, group, mode;   // Permission: the device's owner, group and "crw-rw----"
  bool groupMayUse = false;         // the group may read and write the device
  bool groupNeedsLogin = false;     // the user is in that group, this session is not yet
};

// Examines a failed open of device for name: err is the errno of the open on POSIX systems, and
// the system error code (GetLastError) on Windows.
PortProblem DiagnoseOpenFailure(const std::string& name, const std::string& device, int err,
                                const std::string& root = "");
// "COM1 (/dev/ttyUSB0)", "COM3 (none)", or the path alone when the name is the path.
std::string PortLabel(const std::string& name, const std::string& device);
// "COM1 (/dev/ttyUSB0): permission denied; add yourself to ..."
std::string PortProblemText(const PortProblem& problem, const PortTexts& texts = EnglishPortText);

// A port that could not be opened; what() is the English text of the problem.
class PortOpenError : public SerialError {
 public:
  explicit PortOpenError(PortProblem problem)
      : SerialError(PortProblemText(problem)), problem_(std::move(problem)) {}
  const PortProblem& Problem() const { return problem_; }

 private:
  PortProblem problem_;
};

// ---- listings -------------------------------------------------------------------------------
// "ok", "no such device", "permission denied (group dialout)", "permission denied (owner root,
// group root, mode crw-------)", "busy (pid 812 ModemManager)". Nothing is opened.
// A holder that took no lock and set no exclusive mark does not make the port busy: the open
// succeeds, and the state says who else has it open ("ok; also open in minicom (pid 900)").
std::string AccessState(const std::string& device, const std::string& root = "");
std::string AccessState(const std::string& device, const std::string& root,
                        const HolderIndex& index);
// Where a Choice COM item leads: "/dev/ttyUSB0 — FT232R USB UART, serial A9XYZ"; empty device:
// the text of "no device".
std::string DeviceSummary(const std::string& device, const std::string& root = "",
                          const PortTexts& texts = EnglishPortText);
// One line per COM name: COM1 to COM4, then the names of overrides beyond them.
// "COM1: /dev/ttyUSB0; by-id /dev/serial/by-id/...; usb 0403:6001; FTDI; FT232R USB UART;
//  serial A9XYZ; driver ftdi_sio; ok"   or   "COM3: none".
std::vector<std::string> ListPortLines(const ComNameMap& names);

}  // namespace veldrix
