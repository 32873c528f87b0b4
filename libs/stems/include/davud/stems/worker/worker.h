#pragma once
// The worker side of stem separation: the entry of the program's own
// executable started with "--stems-worker" (job folder, runtime library,
// model, "1" for drum pieces), which reads "mix.raw", separates it, writes
// the stems, reports "D" or "E" and then waits to be ended; and the
// self-test that runs a generated mix through a real worker process.

#include <expected>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "davud/stems/worker/job_files.h"
#include "davud/stems/worker/runner.h"

namespace davud_stems::worker {

// The worker's standard output: whole lines, flushed at once, never
// interleaved. A line that cannot be written means the program is gone, and
// the worker ends itself.
class Voice {
 public:
  explicit Voice(int fd = 1) : fd_(fd) {}
  void say(std::string_view line);

 private:
  std::mutex mutex_;
  int fd_;
};

// Runs the worker with the arguments after "--stems-worker"; never returns.
[[noreturn]] void worker(std::span<const std::string> args);

// Steps 1 to 9 of the worker: everything it says up to and including "D" or
// "E", without waiting afterwards.
void work(std::span<const std::string> args, Voice& voice);

// Says "H" every 250 ms until the program ends the process.
[[noreturn]] void wait_to_be_ended(Voice& voice);
// Kills the worker's own process; exits with code 3 should it survive.
[[noreturn]] void end_now();

// The generated stereo test mix of the self-test: 458,640 frames.
Stereo test_mix();

// The self-test's verdict on a run: its report, or what is wrong.
std::expected<std::string, std::string> judge(const Stereo& mix, const Separated& result, float seconds);

// Separates the test mix through a worker process and checks that the stems
// add up to it: "stems self-test: ok (...)", or the error text.
std::expected<std::string, std::string> selftest(const std::filesystem::path& program,
                                                 const std::filesystem::path& runtime,
                                                 const std::filesystem::path& model);

}  // namespace davud_stems::worker
