/*
 * Turns what came back during a probe into one line of text. Reads through the wrapper update its
 * tally, ClassifyProbe reduces the tally to one fault, and ProbeReason words that fault, so
 * classification belongs after the reads. NoDeviceLine stands apart and works from port names
 * alone.
 */
#include "app/port_doctor.h"

#include <algorithm>
#include <cstdio>

#include "link/protocol.h"

namespace veldrix {

// The tally covers just the bytes returned, so a result of zero or below leaves it unchanged.
int WatchedPort::Read(uint8_t* buffer, int n) {
  const int got = inner_.Read(buffer, n);
  for (int i = 0; i < got; ++i) {
    if (buffer[i] == ConfirmCommand) {
      ++answers_;
    } else if (!wrong_) {
      wrong_ = buffer[i];
    }
  }
  return got;
}

// On a failed probe a wrong byte outranks earlier answers: AA AA 15 gives Wrong, not ThenSilent.
ProbeFault ClassifyProbe(bool ok, int answeredBefore, const WatchedPort& watched) {
  if (ok) return ProbeFault::None;
  if (watched.Wrong()) return ProbeFault::Wrong;
  // Not ok without a wrong byte: the wait ran out.
  return answeredBefore + watched.Answers() > 0 ? ProbeFault::ThenSilent : ProbeFault::Silent;
}

std::string ProbeReason(const std::string& label, ProbeFault fault, uint8_t wrongByte, int waitMs,
                        const std::vector<PortHolder>& alsoOpen, const PortTexts& texts) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", waitMs / 1000.0);
  char byte[8];
  std::snprintf(byte, sizeof byte, "%02X", wrongByte);
  std::string reason;
  switch (fault) {
    case ProbeFault::None:
      return "";
    case ProbeFault::Silent:
      reason = FillIn(texts("doctorSilent"), {seconds});
      break;
    case ProbeFault::Wrong:
      reason = FillIn(texts("doctorWrong"), {byte});
      break;
    case ProbeFault::ThenSilent:
      reason = FillIn(texts("doctorThenSilent"), {seconds});
      break;
  }
  std::string text = label + ": " + reason;
  if (!alsoOpen.empty()) text += "; " + FillIn(texts("doctorAlsoOpen"), {HolderList(alsoOpen)});
  return text;
}

std::string NoDeviceLine(const std::vector<std::string>& names, const PortTexts& texts) {
  std::vector<int> numbers;
  for (const std::string& name : names) {
    // Other names are skipped before std::stoi, which throws when no number follows.
    if (ComNameMap::IsComName(name)) numbers.push_back(std::stoi(name.substr(3)));
  }
  std::sort(numbers.begin(), numbers.end());
  // std::unique drops only adjacent repeats, hence the sort first; a repeat left in would split a
  // run.
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  if (numbers.empty()) return "";
  // Runs of neighbours are written as a range: COM2-COM4.
  std::string list;
  // For 2, 3, 4, 7, j stops at index 2 and i resumes at 3, giving "COM2-COM4, COM7".
  for (size_t i = 0; i < numbers.size();) {
    size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    std::string part = "COM" + std::to_string(numbers[i]);
    if (j > i) part += "-COM" + std::to_string(numbers[j]);
    list += (list.empty() ? "" : ", ") + part;
    i = j + 1;
  }
  return FillIn(texts("doctorNoDevice"), {list});
}

}  // namespace veldrix
