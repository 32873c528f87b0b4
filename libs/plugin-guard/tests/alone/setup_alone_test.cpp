// The guard linked alone, as a test, a benchmark or a tool links it: no heap
// entries of the guard's in front of the C library's and no trial program.
// Such a process froze before: a call taken back inside malloc left the
// allocator locked, and a library whose constructor never came back held
// the loader. Now a Guardian there refuses to watch, loudly, until the
// process has said how it holds up each part.

#include "davud/plugin_guard/setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/library_loader.h"

namespace guard_alone_test {

namespace fs = std::filesystem;
namespace setup = davud_plugin_guard::setup;
namespace library = davud_plugin_guard::library;

// Starts a Guardian watching for hangs in a folder of the test's own.
void watch(const char* name) {
  const fs::path folder = fs::path(DAVUD_TEST_TMP) / "guard-alone" / name;
  fs::remove_all(folder);
  davud_plugin_guard::Guardian g;
  g.start(folder, {});
  g.watch_for_hangs(1.0);
}

TEST(GuardAlone, AWatchEndsTheProcessNamingWhatItMustAdd) {
  ASSERT_FALSE(setup::allocator_held()) << "this binary links no heap entries of the guard's";
  EXPECT_DEATH(watch("neither"), "davud_plugin_guard_heap_hold.*set_trial_program");
}

// Each part set up or said leaves only the other missing; with both, the
// watch runs. Each row in a process of its own, since what is said holds
// for the process.
TEST(GuardAlone, EachPartSaidLeavesOnlyTheOtherMissing) {
  EXPECT_DEATH(
      {
        setup::go_without_allocator_hold();
        if (setup::missing().find("davud_plugin_guard_heap_hold") != std::string::npos) std::_Exit(3);
        watch("hold-said");
      },
      "set_trial_program");
  EXPECT_DEATH(
      {
        library::open_untried_here();
        if (setup::missing().find("set_trial_program") != std::string::npos) std::_Exit(3);
        watch("trials-said");
      },
      "davud_plugin_guard_heap_hold");
  EXPECT_EXIT(
      {
        setup::go_without_allocator_hold();
        library::set_trial_program("/nonexistent/trial-program");
        if (!setup::missing().empty()) std::_Exit(3);
        watch("both");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace guard_alone_test
