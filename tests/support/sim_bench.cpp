/*
 * Gives a test its own temporary work folder and a simulated port with programmer units attached
 * by name. PrepareWorkDir fills the folder and AttachUnits populates the port; they are separate
 * steps, so a test using another port can take the folder alone. The file helpers resolve names
 * through PathOf, and the folder is deleted with the bench.
 */
#include "support/sim_bench.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "app/script_runner.h"
#include "support/monitor_bytes.h"

namespace fs = std::filesystem;

namespace veldrix {

namespace {

// mkdtemp replaces the X's in place, so pattern holds the real folder name on return.
std::string MakeTempDir() {
  std::string pattern = (fs::temp_directory_path() / "veldrix-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
  return pattern;
}

// A file that cannot be opened reads as "", the same as an empty one; FileExists tells them apart.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

SimulatedBench::SimulatedBench() : workDir_(MakeTempDir()) {}

SimulatedBench::~SimulatedBench() {
  std::error_code ignored;
  fs::remove_all(workDir_, ignored);
}

// Later steps overwrite earlier ones: the monitor first, then files, then copyFiles. An entry
// named Monit.bin in options.files therefore replaces the monitor chosen here.
void SimulatedBench::PrepareWorkDir(const BenchOptions& options) {
  if (options.withMonitor) {
    std::string source = options.monitorSource;
    const fs::path demo = fs::path(VELDRIX_SUPPORT_DATA) / "demo/Monit.bin";
    // The demo monitor serves only when the options name no source; without either, a generated
    // one is written.
    if (source.empty() && fs::exists(demo)) source = demo.string();
    if (!source.empty()) {
      fs::copy_file(source, PathOf("Monit.bin"), fs::copy_options::overwrite_existing);
    } else {
      // A counting pattern that wraps every 256 bytes: offset 255 holds 0xFF and offset 256 holds
      // 0x00 again.
      std::string bytes(1024, '\0');
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i & 0xFF);
      WriteFile("Monit.bin", AcceptedMonitor(bytes));
    }
  }
  for (const auto& [name, bytes] : options.files) WriteFile(name, bytes);
  for (const std::string& path : options.copyFiles) {
    fs::copy_file(path, PathOf(fs::path(path).filename().string()),
                  fs::copy_options::overwrite_existing);
  }
}

void SimulatedBench::AttachUnits(const BenchOptions& options) {
  for (const char* name : {"COM1", "COM2", "COM3", "COM4"}) port_.AddEmptyPort(name);
  for (const std::string& name : options.extraEmptyPorts) port_.AddEmptyPort(name);
  for (const std::string& name : options.programmerOn) {
    auto unit = std::make_unique<ProgrammerUnit>(options.setup);
    port_.Attach(name, *unit);
    // The port was given a reference to the unit. Moving the unique_ptr into the map leaves the
    // unit at the same address and keeps it alive.
    units_[name] = std::move(unit);
  }
}

std::string SimulatedBench::RunScriptOn(SerialPort& port, const std::string& script, int* status) {
  // Replaces whatever Monit.bin PrepareWorkDir or the test put there before.
  WriteFile("Monit.bin", ErasedMonitor());
  AppEnv env;
  env.port = &port;
  env.workDir = workDir_;
  std::ostringstream out;
  *status = RunScriptMode(script, env, out);
  return out.str();
}

ProgrammerUnit& SimulatedBench::Unit(const std::string& name) {
  auto it = units_.find(name);
  if (it == units_.end()) throw std::logic_error("no programmer unit on " + name);
  return *it->second;
}

void SimulatedBench::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out << bytes;
  // One check covers both steps, since writing to a stream that failed to open leaves it failed.
  if (!out) throw std::runtime_error("cannot write " + PathOf(name));
}

std::string SimulatedBench::ReadFile(const std::string& name) const {
  return ReadBytes(PathOf(name));
}

bool SimulatedBench::FileExists(const std::string& name) const { return fs::exists(PathOf(name)); }

// Compares whole action strings, so "open COM1" does not count an "open COM10".
int SimulatedBench::OpenCount(const std::string& name) const {
  const std::string action = "open " + name;
  return static_cast<int>(std::count(port_.Actions().begin(), port_.Actions().end(), action));
}

}  // namespace veldrix
