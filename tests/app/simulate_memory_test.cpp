// veldrix --simulate --trace on a long run: the simulated unit and the trace keep no history
// (the trace file has the lines), so a run of 100 writes of a 24C256 needs no more memory than a
// run of 5. The peak resident size of both children (ru_maxrss) is compared; no time is measured.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/veldrix_process.h"

using namespace veldrix;

namespace {

// Under the address sanitizer the peak size is the sanitizer's: freed memory waits in its
// quarantine (hundreds of MB) before it is used again, so the program's own bound cannot show.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

struct Child {
  pid_t pid = -1;
  std::string outPath;
};

// Starts veldrix in script mode on the simulated unit with a wire trace, in dir: the script
// writes a 32768-byte image into a 24C256 `writes` times.
Child Start(const TempDir& dir, int writes) {
  std::filesystem::copy_file(std::string(VELDRIX_DATA) + "/demo/Monit.bin", dir.File("Monit.bin"));
  {
    std::ofstream image(dir.File("image.bin"), std::ios::binary);
    for (int i = 0; i < 32768; ++i) image.put(static_cast<char>((i * 7 + i / 256) & 0xFF));
    std::ofstream script(dir.File("script.txt"));
    script << "flash 24C256\nload-flash image.bin\n";
    for (int i = 0; i < writes; ++i) script << "write-device\n";
  }
  Child child;
  child.outPath = dir.File("out.txt");
  const std::vector<std::string> args = {VeldrixExe(), "--workdir",
                                         dir.Path(),   "--simulate",
                                         "--trace",    dir.File("trace.txt"),
                                         "--script",   dir.File("script.txt")};
  child.pid = ::fork();
  if (child.pid == 0) {
    const int out = ::open(child.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

// Waits for the child; its peak resident size in KiB, or -1 when it did not end with status 0.
long PeakKiB(const Child& child) {
  int status = 0;
  rusage usage{};
  if (::wait4(child.pid, &status, 0, &usage) != child.pid) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

std::string Text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Count(const std::string& path, const std::string& line) {
  std::ifstream in(path);
  int n = 0;
  for (std::string l; std::getline(in, l);) n += l == line;
  return n;
}

TEST(SimulateMemory, AHundredEepromWritesNeedNoMoreMemoryThanFive) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer keeps freed memory in quarantine";
  ASSERT_TRUE(std::filesystem::exists(VeldrixExe())) << VeldrixExe();
  TempDir few, many;
  // Both run at once; each write waits on the unit's pauses, so the long one sets the pace.
  const Child fewChild = Start(few, 5);
  const Child manyChild = Start(many, 100);
  ASSERT_GT(fewChild.pid, 0);
  ASSERT_GT(manyChild.pid, 0);
  const long fewKiB = PeakKiB(fewChild);
  const long manyKiB = PeakKiB(manyChild);
  ASSERT_GT(fewKiB, 0) << "the run of 5 writes failed:\n" << Text(fewChild.outPath);
  ASSERT_GT(manyKiB, 0) << "the run of 100 writes failed:\n" << Text(manyChild.outPath);
  EXPECT_EQ(Count(fewChild.outPath, "status: Writing EXP FLASH: OK"), 5);
  EXPECT_EQ(Count(manyChild.outPath, "status: Writing EXP FLASH: OK"), 100);
  // The trace file is complete: each run wrote every data byte of its writes.
  EXPECT_GT(std::filesystem::file_size(many.File("trace.txt")),
            100u * 32768u * std::string("    0.000 ms  TX  00\n").size());
  // Keeping every byte would take some 13 MB more for the 95 extra writes (64 KB a write in the
  // unit's log and as much in the trace's); 3 MB is room for the allocator's own variation.
  EXPECT_LT(manyKiB - fewKiB, 3 * 1024)
      << "5 writes: " << fewKiB << " KiB, 100 writes: " << manyKiB << " KiB";
}

}  // namespace
