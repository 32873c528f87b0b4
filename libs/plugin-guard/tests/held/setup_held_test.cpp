// The guard linked with its hold around the allocator, as the program links
// it: a plug-in's call that spends its time allocating is taken back only
// once it is out of the allocator, so the allocator stays free for every
// thread, the one taken back too.

#include "davud/plugin_guard/setup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <thread>

#include <malloc.h>

#include "davud/plugin_guard/foreign_call.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/library_loader.h"
#include "takeback_guardian.h"

namespace guard_held_test {

namespace fs = std::filesystem;
namespace setup = davud_plugin_guard::setup;

TEST(GuardHeld, ACallTakenBackWhileItAllocatesLeavesTheAllocatorFree) {
  ASSERT_TRUE(setup::allocator_held());
  davud_plugin_guard::library::open_untried_here();
  ASSERT_EQ(setup::missing(), "");
  const fs::path folder = fs::path(DAVUD_TEST_TMP) / "guard-held";
  fs::remove_all(folder);
  davud_plugin_guard::Guardian g;
  g.start(folder, {});
  g.watch_for_hangs(0.2);
  const auto name = g.process_name("clap:org.example.allocates");
  // Taken back on a thread of its own, which then allocates again and
  // trims every arena, and the test's thread after it: each would wait for
  // ever on an arena's lock left held.
  const bool answered = davud_testing::answers_in_time([&g, name] {
    const bool back = g.run_watched(name, davud_plugin_guard::Step::Process, [] {
      // Blocks of many sizes, one replaced at a time: most of the time it is
      // inside the C library's allocator, holding its arena's lock.
      (void)davud_plugin_guard::call_foreign([] {
        void* ring[64] = {};
        for (std::size_t i = 0;; ++i) {
          void*& slot = ring[i % std::size(ring)];
          std::free(slot);
          slot = std::malloc(16 + (i * 37) % 8192);
          asm volatile("" : : "r"(slot) : "memory");
        }
      });
    });
    EXPECT_FALSE(back);
    for (std::size_t i = 0; i < 1000; ++i) std::free(std::malloc(16 + (i * 37) % 8192));
    // Every arena's lock, the one the call was using too.
    (void)::malloc_trim(0);
  });
  EXPECT_TRUE(answered) << "the allocator was left locked by the call taken back";
  EXPECT_TRUE(g.is_blocked("clap:org.example.allocates"));
  std::free(std::malloc(1 << 16));
}

}  // namespace guard_held_test
