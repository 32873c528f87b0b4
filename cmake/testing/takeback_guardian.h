#pragma once
// Support for the hosts' take-back tests: a guardian of the test's own that
// takes a watched call back quickly, and a check that a call comes back at
// all (a lock left held by a taken-back call would make it wait for ever).

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/library_loader.h"
#include "scratch.h"

namespace davud_testing {

// A guardian of its own that takes a call back after 0.2 s, with the process
// name it gives the plug-in `id`.
struct TakebackGuardian {
  // The binary links the guard's hold around the allocator; it loads only
  // its own test plug-ins, untried.
  explicit TakebackGuardian(const char* id) {
    davud_plugin_guard::library::open_untried_here();
    const std::filesystem::path folder =
        std::filesystem::path(davud_testing::scratch_dir()) / "takeback-guardian";
    std::filesystem::remove_all(folder);
    guardian.start(folder, {});
    guardian.watch_for_hangs(0.2);
    name = guardian.process_name(id);
  }
  davud_plugin_guard::Guardian guardian;
  davud_plugin_guard::ProcessName name = 0;
};

// Whether `call` came back within a generous limit on a thread of its own;
// one that never does (a lock left held) is left behind.
template <class Call>
bool answers_in_time(Call call) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread([done, call] {
    call();
    done->store(true);
  }).detach();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done->load() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done->load();
}

}  // namespace davud_testing
