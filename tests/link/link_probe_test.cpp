// The link check's figures: the summary of measured round trips, the estimates of a 32 KB block
// and the line with its advice on a slow latency timer.
#include "link/link_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace veldrix;

namespace {

TEST(LinkSummary, MinMedianMaxAndTheTurnAround) {
  // 2.6 ms of wire time plus 1 ms of turn-around per exchange: median 4.604 ms.
  const LinkSummary s = SummarizeProbes({9000, 4604, 4500, 4700, 4604});
  EXPECT_EQ(s.probes, 5);
  EXPECT_EQ(s.minUs, 4500);
  EXPECT_EQ(s.medianUs, 4604);
  EXPECT_EQ(s.maxUs, 9000);
  EXPECT_EQ(s.turnAroundUs, (4604 - 5 * 520) / 2);
  // Write: 32768 x (2 byte times + one turn-around); read: 32768 byte times, plus one byte time
  // and one turn-around per 16 bytes.
  EXPECT_NEAR(s.writeSeconds, 32768 * (2 * 520 + 1002) / 1e6, 1e-9);
  EXPECT_NEAR(s.readSeconds, (32768 * 520 + 2048 * (520 + 1002)) / 1e6, 1e-9);
  EXPECT_EQ(SummarizeProbes({1000, 3000}).medianUs, 2000);
  // A line faster than the wire (a unit with no pacing) has no turn-around to add.
  EXPECT_EQ(SummarizeProbes({100}).turnAroundUs, 0);
}

struct LatencyCase {
  const char* name;
  LineLatency latency;
  const char* settings;  // the middle of the line
  bool hint;
};
void PrintTo(const LatencyCase& c, std::ostream* os) { *os << c.name; }

class LinkLine : public ::testing::TestWithParam<LatencyCase> {};

TEST_P(LinkLine, ShowsTheSettingsAndAdviceOnlyWhenItHelps) {
  const LatencyCase& c = GetParam();
  const LinkSummary s = SummarizeProbes({4604, 4500, 17000});
  const std::string expected =
      std::string(
          "link: COM1 (/dev/ttyUSB0) 3 probes, round trip min 4.50 ms, median 4.60 ms, "
          "max 17.00 ms; ") +
      c.settings + "; 32 KB read about 20 s, write about 67 s" +
      (c.hint ? "; lower it: echo 1 > /sys/x/latency_timer" : "");
  EXPECT_EQ(FormatLinkLine("COM1 (/dev/ttyUSB0)", s, c.latency, "lower it: echo 1 > %1", 3),
            expected);
}

// Fewer answers than probes asked: the line says so and gives the figures of those answered;
// the words follow the texts given.
TEST(LinkLinePartial, NamesTheAnsweredShareAndTheirFigures) {
  const LinkSummary s = SummarizeProbes({4604, 4500, 17000});
  EXPECT_EQ(FormatLinkLine("COM1", s, {}, "", 50),
            "link: COM1 3 of 50 answered, then no answer; round trip min 4.50 ms, median 4.60 "
            "ms, max 17.00 ms; low latency n/a; latency timer n/a; 32 KB read about 20 s, write "
            "about 67 s");
  const PortTexts german = [](const char* key) -> std::string {
    const std::string k = key;
    if (k == "doctorLinkPartial") return "%1 von %2 beantwortet, dann keine Antwort";
    if (k == "doctorLinkFigures") return "Umlauf min %1 ms, Median %2, max %3 (%4, %5, %6, %7)";
    return EnglishPortText(key);
  };
  EXPECT_EQ(FormatLinkLine("COM1", s, {}, "", 4, german),
            "link: COM1 3 von 4 beantwortet, dann keine Antwort; Umlauf min 4.50 ms, Median "
            "4.60, max 17.00 (n/a, n/a, 20, 67)");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LinkLine,
    ::testing::Values(LatencyCase{"Pty", {}, "low latency n/a; latency timer n/a", false},
                      LatencyCase{"LowLatencyTaken",
                                  {true, 16, "/sys/x/latency_timer"},
                                  "low latency on; latency timer 16 ms",
                                  false},
                      LatencyCase{"LowLatencyRefused",
                                  {false, 16, "/sys/x/latency_timer"},
                                  "low latency off; latency timer 16 ms",
                                  true},
                      LatencyCase{"NoLowLatencyAtAll",
                                  {std::nullopt, 16, "/sys/x/latency_timer"},
                                  "low latency n/a; latency timer 16 ms",
                                  true},
                      LatencyCase{"TimerAlreadyLow",
                                  {false, 1, "/sys/x/latency_timer"},
                                  "low latency off; latency timer 1 ms",
                                  false},
                      LatencyCase{"OnBoardUart",
                                  {true, std::nullopt, ""},
                                  "low latency on; latency timer n/a",
                                  false}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
