#include "support/core_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "app/script_runner.h"

namespace veldrix {

namespace fs = std::filesystem;

namespace {

std::string MakeTempDir() {
  std::string pattern = (fs::temp_directory_path() / "veldrix-core-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
  return pattern;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char* ChangeName(GridChange change) {
  switch (change) {
    case GridChange::Load:
      return "load";
    case GridChange::Clear:
      return "clear";
    case GridChange::Limit:
      return "limit";
    case GridChange::Marks:
      return "marks";
    case GridChange::Visible:
      return "visible";
  }
  return "?";
}

}  // namespace

void RecordingView::StatusChanged(int panel, const std::string& text) {
  events.push_back("status " + std::to_string(panel) + ": " + text);
  if (onStatusChanged) onStatusChanged(panel, text);
}

void RecordingView::PartChanged(ViewPart part) {
  events.push_back("part " + std::to_string(static_cast<int>(part)));
}

void RecordingView::GridChanged(int page, GridChange change) {
  events.push_back("grid " + std::to_string(page) + ": " + ChangeName(change));
}

void RecordingView::ErrorReported(const std::string& text) {
  events.push_back("error: " + text);
  if (onErrorReported) onErrorReported(text);
}

void RecordingView::VerifyFailed(const ImageDiff& diff) {
  events.push_back("verify failed");
  if (onVerifyFailed) onVerifyFailed(diff);
}

void RecordingView::Pause(int ms, Clock& clock) {
  events.push_back("pause " + std::to_string(ms));
  clock.SleepUs(static_cast<int64_t>(ms) * 1000);
  if (onEvents) onEvents();
}

CoreFixture::CoreFixture() : workDir_(MakeTempDir()) {}

CoreFixture::~CoreFixture() {
  core_.reset();
  std::error_code ignored;
  fs::remove_all(workDir_, ignored);
}

void CoreFixture::PrepareWorkDir(const CoreOptions& options) {
  if (options.withMonitor) {
    std::string source = options.monitorSource;
    const fs::path demo = fs::path(VELDRIX_SUPPORT_DATA) / "demo/Monit.bin";
    if (source.empty() && fs::exists(demo)) source = demo.string();
    if (!source.empty()) {
      fs::copy_file(source, PathOf("Monit.bin"), fs::copy_options::overwrite_existing);
    } else {
      std::string bytes(1024, '\0');
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i & 0xFF);
      WriteFile("Monit.bin", bytes);
    }
  }
  for (const auto& [name, bytes] : options.files) WriteFile(name, bytes);
  for (const std::string& path : options.copyFiles) {
    fs::copy_file(path, PathOf(fs::path(path).filename().string()),
                  fs::copy_options::overwrite_existing);
  }
}

AppEnv CoreFixture::EnvOn(SerialPort& port, veldrix::Clock* clock, const CoreOptions& options) {
  view_.onStatusChanged = options.onStatusChanged;
  view_.onErrorReported = options.onErrorReported;
  AppEnv env;
  env.port = &port;
  env.dialogs = &dialogs_;
  env.clock = clock;
  env.workDir = workDir_;
  env.describePort = options.describePort;
  return env;
}

AppCore& CoreFixture::CreateCore(const CoreOptions& options) {
  PrepareWorkDir(options);
  for (const char* name : {"COM1", "COM2", "COM3", "COM4"}) port_.AddEmptyPort(name);
  for (const std::string& name : options.extraEmptyPorts) port_.AddEmptyPort(name);
  for (const std::string& name : options.programmerOn) {
    auto unit = std::make_unique<ProgrammerUnit>(options.setup);
    port_.Attach(name, *unit);
    units_[name] = std::move(unit);
  }
  core_ = std::make_unique<AppCore>(EnvOn(port_, &clock_, options), view_);
  core_->Start();
  return *core_;
}

AppCore& CoreFixture::CreateCoreOn(SerialPort& port, veldrix::Clock* clock,
                                   const CoreOptions& options) {
  PrepareWorkDir(options);
  core_ = std::make_unique<AppCore>(EnvOn(port, clock, options), view_);
  core_->Start();
  return *core_;
}

std::string CoreFixture::RunScriptOn(SerialPort& port, const std::string& script, int* status) {
  WriteFile("Monit.bin", std::string(1024, '\xff'));
  AppEnv env;
  env.port = &port;
  env.workDir = workDir_;
  std::ostringstream out;
  *status = veldrix::RunScriptMode(script, env, out);
  return out.str();
}

ProgrammerUnit& CoreFixture::Unit(const std::string& name) {
  auto it = units_.find(name);
  if (it == units_.end()) throw std::logic_error("no programmer unit on " + name);
  return *it->second;
}

void CoreFixture::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + PathOf(name));
}

std::string CoreFixture::ReadFile(const std::string& name) const { return ReadBytes(PathOf(name)); }

bool CoreFixture::FileExists(const std::string& name) const { return fs::exists(PathOf(name)); }

int CoreFixture::OpenCount(const std::string& name) const {
  const std::string action = "open " + name;
  return static_cast<int>(std::count(port_.Actions().begin(), port_.Actions().end(), action));
}

void CoreFixture::SelectProcessor(int index) {
  Core().RunCommand([&] { Core().ChooseProcessor(index); });
}

void CoreFixture::SelectFlash(int index) {
  Core().RunCommand([&] { Core().ChooseEeprom(index); });
}

void CoreFixture::ClickItem(const std::string& item) {
  Core().RunCommand([&] { Core().RunMenuItem(item); });
}

void CoreFixture::Click(const std::function<void()>& command) { Core().RunCommand(command); }

}  // namespace veldrix
