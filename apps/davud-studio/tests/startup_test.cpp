/*
 * Checks how a saved window size becomes the opening one, running a table of saved and expected
 * pairs through initial_window_size.
 */
#include "davud/studio/startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

namespace davud_studio::startup {
namespace startup_test_detail {

namespace fs = std::filesystem;

TEST(Startup, InitialWindowSize) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // One side under 960 x 600 or not finite drops both: 959 x 1000 gives 1600 x 1000. A finite side
  // over 16384 is clamped alone, so 20000 x 700 keeps its 700, while infinity falls back.
  const std::pair<std::array<float, 2>, std::array<float, 2>> cases[] = {
      {{1280, 720}, {1280, 720}},   {{959, 1000}, {1600, 1000}},  {{1600, 599}, {1600, 1000}},
      {{960, 600}, {960, 600}},     {{nan, 700}, {1600, 1000}},   {{inf, 700}, {1600, 1000}},
      {{20000, 700}, {16384, 700}}, {{1000, 1e9f}, {1000, 16384}},
  };
  for (const auto& [saved, expected] : cases) {
    davud_ui::UiState state;
    state.window_size = saved;
    EXPECT_EQ(initial_window_size(state), expected) << saved[0] << " x " << saved[1];
  }
}

}  // namespace startup_test_detail
}  // namespace davud_studio::startup
