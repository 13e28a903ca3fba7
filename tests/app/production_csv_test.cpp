// The production log as a standard CSV reader sees it: Python's csv module reads the log of a
// real run (good devices, a verify difference, an operator name with a comma) and finds the
// header's columns in every row and no value with a blank at either end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/script_runner.h"
#include "platform/clock.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "sim/simulated_port.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

// Runs python3 on the program text with the log's path as its argument; its output.
std::string RunPython(const std::string& program, const std::string& path) {
  const std::string script = path + ".py";
  std::ofstream(script) << program;
  std::string out;
  FILE* pipe = popen(("python3 '" + script + "' '" + path + "' 2>&1").c_str(), "r");
  if (!pipe) return "cannot start python3";
  char buf[512];
  while (fgets(buf, sizeof buf, pipe)) out += buf;
  const int status = pclose(pipe);
  return status == 0 ? out : out + "(exit " + std::to_string(status) + ")";
}

const char* kCheck = R"(import csv, sys
with open(sys.argv[1], newline='') as f:
    rows = list(csv.reader(f))
header = rows[0]
for n, row in enumerate(rows[1:], 2):
    if len(row) != len(header):
        print('line', n, 'has', len(row), 'fields, the header', len(header))
    for name, value in zip(header, row):
        if value != value.strip():
            print('line', n, name, repr(value))
    record = dict(zip(header, row))
    if set(record['pad']) != {'.'}:
        print('line', n, 'pad', repr(record['pad']))
print('rows', len(rows) - 1)
print('operator', rows[1][header.index('operator')])
print('results', ' '.join(r[header.index('result')].replace(' ', '_') for r in rows[1:]))
)";

TEST(ProductionCsv, PythonReadsEveryRowWithCleanFields) {
  TempDir dir;
  std::filesystem::copy_file(std::string(VELDRIX_DATA) + "/demo/Monit.bin", dir.File("Monit.bin"));
  std::vector<uint8_t> image(256);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 5 + 1);
  std::ofstream(dir.File("chip.bin"), std::ios::binary)
      << std::string(image.begin(), image.end());
  std::ofstream(dir.File("initip.INI"), std::ios::binary)
      << "[production]\r\nOperator=Ann Smith, shift 2\r\n";
  const std::string script =
      "flash 24C02\nload-flash chip.bin\nserial flash 0x30 2 bin 7 1\nproduction-log runs.csv\n"
      "production 2\nnext-device\n";
  auto run = [&](const std::string& setup) {
    ProgrammerUnit unit(ParseSetup(setup));
    SimulatedPort port(unit);
    VirtualClock clock;
    AppEnv env;
    env.port = &port;
    env.clock = &clock;
    env.workDir = dir.Path();
    std::ostringstream out;
    const int status = RunScriptMode(script, env, out);
    if (status != (setup == "eeprom=24C02" ? 0 : 1)) ADD_FAILURE() << out.str();
    return status;
  };
  EXPECT_EQ(run("eeprom=24C02"), 0);
  // A 24C01 in the socket: the read-back differs.
  EXPECT_EQ(run("eeprom=24C01"), 1);
  EXPECT_EQ(RunPython(kCheck, dir.File("runs.csv")),
            "rows 3\noperator Ann Smith, shift 2\nresults ok ok verify_failed\n");
}

}  // namespace
