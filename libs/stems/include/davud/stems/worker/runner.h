#pragma once
// The program's side of one separation: hands the mix to a worker process
// through a job folder, follows its progress lines, honours a cancel flag,
// reads the stems back, ends the worker and removes the folder. Blocks the
// calling thread, which must not be the UI thread; progress is reported on
// that same thread.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "davud/stems/worker/job_files.h"

namespace davud_stems::worker {

struct Separated {
  std::vector<Stereo> stems;   // four, drums, bass, other, vocals
  std::vector<Stereo> pieces;  // four drum pieces when asked for, else none
};

using ProgressFn = std::function<void(float fraction, Stage stage)>;

struct Request {
  std::filesystem::path program;  // the worker executable
  std::filesystem::path runtime;  // the separation runtime library
  std::filesystem::path model;    // the separation model file
  bool pieces = false;            // split the drum stem too
};

// In a fresh job folder, removed afterwards whatever the outcome.
std::expected<Separated, std::string> run(const Request& request, const Stereo& mix,
                                          const std::atomic<bool>& cancel, const ProgressFn& progress);
// In the given folder, left in place.
std::expected<Separated, std::string> run_in(const std::filesystem::path& job, const Request& request,
                                             const Stereo& mix, const std::atomic<bool>& cancel,
                                             const ProgressFn& progress);

// The text for a worker that ended without reporting: its exit code (a
// death by signal n shows as -n) and the last non-blank line of its log.
std::string died(std::int32_t code, const std::filesystem::path& log);

}  // namespace davud_stems::worker
