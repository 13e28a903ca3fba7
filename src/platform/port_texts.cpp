// The texts of the port doctor, shared by every system's port layer.
#include <cstring>
#include <string>
#include <vector>

#include "platform/port_info.h"

namespace veldrix {

namespace {

// The programs that are known to open USB serial adapters on their own, and what to do.
struct Grabber {
  const char* comm;
  // Key of a row in kPortTexts, not the hint itself: PortProblemText passes it to its texts
  // function. EnglishPortText shows a key without a row as it stands.
  const char* hintKey;
};
constexpr Grabber kGrabbers[] = {{"ModemManager", "portHintModemManager"},
                                 {"brltty", "portHintBrltty"}};

}  // namespace

// The match is exact, case included; nullptr means there is no hint for this program.
const char* GrabberHintKey(const std::string& comm) {
  for (const Grabber& g : kGrabbers) {
    if (comm == g.comm) return g.hintKey;
  }
  return nullptr;
}

namespace {

// FillIn replaces %1 to %9 by position, so a row's numbers must agree with the argument order at
// its call: portOwner gets owner, group, mode and user as %1 to %4.
const std::vector<PortTextRow> kPortTexts = {
    {"portNone", "none"},
    {"portNoDevice", "no device"},
    {"portUnmapped",
     "no serial device is mapped to this name (COM1 to COM4 are the first four serial devices "
     "found: USB adapters, then on-board ports); map one with --port %1=/dev/serial/by-id/..."},
    {"portMissing", "no such device"},
    {"portNotTerminal", "not a serial device (not a terminal)"},
    {"portBusy", "busy: another program holds it open"},
    {"portBusyBy", "busy: in use by %1 (pid %2)"},
    {"portBusyMaybe", "busy: %1 (pid %2) is running and may hold it"},
    {"portGroup",
     "permission denied; add yourself to the %1 group: sudo usermod -aG %1 %2, then log in again"},
    {"portOwner",
     "permission denied; the device belongs to %1 (group %2) with mode %3, which gives %4 no "
     "access: ask the administrator for a udev rule that gives it to the dialout group"},
    {"portHintModemManager",
     "ModemManager probes USB serial adapters: stop it (sudo systemctl stop ModemManager) or keep "
     "it off the adapter with a udev rule setting ENV{ID_MM_DEVICE_IGNORE}=\"1\""},
    {"portHintBrltty",
     "brltty takes USB serial adapters for Braille displays: remove it (sudo apt remove brltty) "
     "when no Braille display is used"},
    {"portSystem", "%1"},
    {"portLowerTimer", "lower the adapter's latency timer to 1 ms: echo 1 | sudo tee %1"},
    {"doctorSilent",
     "no answer in %1 s: is the unit powered, cabled to this port, set to 19200 baud?"},
    {"doctorWrong", "answered %1 where AA was expected: another device, or a wrong baud rate"},
    {"doctorThenSilent",
     "answered, then no answer in %1 s: is the cable loose, or did the unit reset?"},
    {"doctorAlsoOpen", "also open in %1"},
    {"doctorNoDevice", "%1: no device"},
    {"doctorRelogin",
     "permission denied; you are in the %1 group, but this session started before you were "
     "added: log out and in again (or run: newgrp %1)"},
    {"doctorIgnoredName",
     "The port name \"%1\" stored in fIniStr.INI is not a COM name and was not opened"},
    {"doctorTraceFailed", "Cannot write the trace file %1; the operation goes on without it"},
    {"doctorLinkCount", "%1 probes"},
    {"doctorLinkFigures",
     "round trip min %1 ms, median %2 ms, max %3 ms; low latency %4; latency timer %5; 32 KB "
     "read about %6 s, write about %7 s"},
    {"doctorLinkPartial", "%1 of %2 answered, then no answer"},
};

// Changes the first letter only, and only A to Z, so that a system message reads on after "label:
// ": "Access denied" becomes "access denied", while later capitals stay.
std::string Lower(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

}  // namespace

const std::vector<PortTextRow>& PortTextRows() { return kPortTexts; }

// Compares the characters, not the pointers, so key must not be null. An unknown key comes back as
// its own text, which keeps a message from being blank.
std::string EnglishPortText(const char* key) {
  for (const PortTextRow& row : kPortTexts) {
    if (std::strcmp(row.key, key) == 0) return row.english;
  }
  return key;
}

// Goes over the pattern once and never rescans what it inserted, so a "%2" inside an argument
// stays as it is. "busy: in use by %1 (pid %2)" with {"brltty", "412"} gives "busy: in use by
// brltty (pid 412)".
std::string FillIn(std::string pattern, const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // One digit counts: "%10" is argument 1 followed by "0". A "%" at the end or before anything
    // but 1 to 9 is copied unchanged.
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
        pattern[i + 1] <= '9') {
      const size_t index = static_cast<size_t>(pattern[i + 1] - '1');
      // A placeholder without an argument disappears from the text.
      if (index < args.size()) out += args[index];
      ++i;
      continue;
    }
    out += pattern[i];
  }
  return out;
}

std::string HolderList(const std::vector<PortHolder>& holders) {
  std::string list;
  for (const PortHolder& h : holders) {
    list += (list.empty() ? "" : ", ") + h.name + " (pid " + std::to_string(h.pid) + ")";
  }
  return list;
}

// The word for a missing device is always the English one here: "COM5" without a device gives
// "COM5 (none)".
std::string PortLabel(const std::string& name, const std::string& device) {
  if (device.empty()) return name + " (" + EnglishPortText("portNone") + ")";
  if (device == name) return name;
  return name + " (" + device + ")";
}

std::string PortProblemText(const PortProblem& p, const PortTexts& texts) {
  // The empty device is handled before PortLabel is called, because PortLabel would put in the
  // English word instead of the one from texts.
  std::string label = p.device.empty() ? p.name + " (" + texts("portNone") + ")"
                                       : PortLabel(p.name, p.device);
  std::string reason;
  switch (p.fault) {
    case PortFault::Unmapped:
      reason = FillIn(texts("portUnmapped"), {p.name});
      break;
    case PortFault::Missing:
      reason = texts("portMissing");
      break;
    case PortFault::NotTerminal:
      reason = texts("portNotTerminal");
      break;
    case PortFault::Busy:
      // Must come before holders[0] is read below; this break leaves the whole switch.
      if (p.holders.empty()) {
        reason = texts("portBusy");
        break;
      }
      // "busy:" once, then each holder: "busy: in use by A (pid 1), B (pid 2)".
      reason = FillIn(texts(p.holdersSeen ? "portBusyBy" : "portBusyMaybe"),
                      {p.holders[0].name, std::to_string(p.holders[0].pid)});
      // Starts at 1 because the pattern already names the first holder.
      for (size_t i = 1; i < p.holders.size(); ++i) {
        reason += ", " + p.holders[i].name + " (pid " + std::to_string(p.holders[i].pid) + ")";
      }
      // Hints follow the complete list of holders, so they don't split it.
      for (const PortHolder& h : p.holders) {
        if (const char* hint = GrabberHintKey(h.name)) reason += "; " + texts(hint);
      }
      break;
    case PortFault::Permission:
      // Tested before groupMayUse: a user who is already in the group needs a new login, and the
      // usermod advice would not help.
      if (p.groupNeedsLogin) {
        reason = FillIn(texts("doctorRelogin"), {p.group});
      } else if (p.groupMayUse) {
        reason = FillIn(texts("portGroup"), {p.group, p.user});
      } else if (!p.owner.empty()) {
        reason = FillIn(texts("portOwner"), {p.owner, p.group, p.mode, p.user});
      } else {
        // Without a known owner only the system's own message is left to show.
        reason = Lower(p.system);
      }
      break;
    case PortFault::System:
      reason = FillIn(texts("portSystem"), {Lower(p.system)});
      break;
  }
  return label + ": " + reason;
}

std::string DeviceSummary(const std::string& device, const std::string& root,
                          const PortTexts& texts) {
  if (device.empty()) return texts("portNoDevice");
  const DeviceFacts f = DescribeDevice(device, root);
  if (!f.exists) return device + " \u2014 " + texts("portMissing");
  std::string what = f.product.empty() ? f.driver : f.product;
  // The std::string is needed: both sides of the + would otherwise be character pointers, which
  // cannot be added. With product "UART" and serial "A9" the result is "UART, serial A9"; without
  // product and driver it is "serial A9".
  if (!f.serial.empty()) what += (what.empty() ? "" : ", ") + std::string("serial ") + f.serial;
  return what.empty() ? device : device + " \u2014 " + what;
}

}  // namespace veldrix
