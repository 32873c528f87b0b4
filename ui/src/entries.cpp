/*
 * Matches the first command-line argument against the flags for a separation worker and two
 * self-tests. Each entry point returns a default EntryResult when its flag is absent; a self-test
 * that ran returns one marked handled, with status 0 for success and 1 for failure.
 */
#include "davud/ui/entries.h"

#include <cstdio>

#include "davud/stems/worker/worker.h"
#include "davud/ui/house/house.h"
#include "davud/ui/stems_files.h"

namespace davud_ui {

namespace {

bool first_is(std::span<const std::string> arguments, std::string_view flag) {
  return !arguments.empty() && arguments.front() == flag;
}

}  // namespace

// "--stems-worker" turns the process into the separation worker, which
// never returns; "--stems-selftest [runtime model]" separates a generated
// mix through a worker process and reports.
EntryResult stems_ui::process_entry(std::span<const std::string> arguments) {
  // first_is has shown the list is not empty, so dropping the flag with subspan(1) is valid.
  if (first_is(arguments, "--stems-worker")) davud_stems::worker::worker(arguments.subspan(1));
  if (!first_is(arguments, "--stems-selftest")) return {};
  EngineFiles files;
  // Three arguments are the flag and both paths. With any other count, such as the flag and one
  // path, engine_files() supplies the pair and the given path is ignored.
  if (arguments.size() == 3) {
    files = {arguments[1], arguments[2]};
  } else {
    files = engine_files();
  }
  auto failed = [](const std::string& text) {
    std::fprintf(stderr, "stems self-test: FAILED: %s\n", text.c_str());
    return EntryResult{.handled = true, .status = 1};
  };
  const auto program = worker_program();
  if (!program) return failed(program.error());
  const auto report = davud_stems::worker::selftest(*program, files.runtime, files.model);
  if (!report) return failed(report.error());
  std::printf("%s\n", report->c_str());
  std::fflush(stdout);
  return {.handled = true, .status = 0};
}

EntryResult house::process_entry(std::span<const std::string> arguments) {
  if (!first_is(arguments, "--house-selftest")) return {};
  const auto tested = selftest();
  if (tested) {
    std::printf("house self-test: ok (%zu)\n", *tested);
  } else {
    std::printf("house self-test: FAILED: %s\n", tested.error().c_str());
  }
  std::fflush(stdout);
  return {.handled = true, .status = tested ? 0 : 1};
}

}  // namespace davud_ui
