// The send controls' arithmetic: slot areas and digits, the Alt-drag law,
// the options menu's steps and bar, where the send window goes after a
// move, the bus filter, the fitted titles and the rename button's track.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/ui/mix_window/sends.h"

namespace send_logic_test {

namespace sends = davud_ui::mix_window::sends;
using davud_ui::WindowKey;
using davud_ui::widgets::Rect;

// Somewhere above 29 and up to 30 points of width the slot gains its digit. In a used slot the
// number then ends 13 points in and the value starts right there, so the areas meet without a gap;
// at 29 the number area is gone and the value starts at the left edge. An empty slot has no value,
// and its number area spans the whole width at either size.
TEST(SendSlotAreas, NumberAndValueByWidthAndUse) {
  struct Case {
    float width;
    bool used;
    bool digit;
    std::optional<float> number_right;  // relative to the left edge
    std::optional<float> value_left;
  } cases[] = {
      {94.0F, true, true, 13.0F, 13.0F},
      {30.0F, true, true, 13.0F, 13.0F},
      {29.0F, true, false, std::nullopt, 0.0F},
      {94.0F, false, true, 94.0F, std::nullopt},
      {29.0F, false, false, 29.0F, std::nullopt},
  };
  for (const auto& c : cases) {
    // The slot starts at x 100 rather than 0, so areas computed from the width alone, without the
    // left edge, would fail.
    const Rect r{100.0F, 10.0F, 100.0F + c.width, 25.0F};
    const auto areas = sends::slot_areas(r, c.used);
    SCOPED_TRACE(testing::Message() << c.width << (c.used ? " used" : " empty"));
    EXPECT_EQ(areas.digit, c.digit);
    // The presence is asserted first because the expected optional is dereferenced below; a
    // mismatch has to stop the test before that.
    ASSERT_EQ(areas.number.has_value(), c.number_right.has_value());
    if (areas.number) {
      EXPECT_FLOAT_EQ(areas.number->right, 100.0F + *c.number_right);
    }
    ASSERT_EQ(areas.value.has_value(), c.value_left.has_value());
    if (areas.value) {
      EXPECT_FLOAT_EQ(areas.value->left, 100.0F + *c.value_left);
      EXPECT_FLOAT_EQ(areas.value->right, r.right);
    }
  }
}

// Slots count from 0 and their labels from 1. The tenth slot gets 0, which keeps every label here
// a single character.
TEST(SendSlotAreas, DigitsRunOneToNineThenZero) {
  EXPECT_EQ(sends::slot_digit(0), '1');
  EXPECT_EQ(sends::slot_digit(4), '5');
  EXPECT_EQ(sends::slot_digit(8), '9');
  EXPECT_EQ(sends::slot_digit(9), '0');
}

// Upward travel is a negative dy, so the sign flips: -10 points at 0.144 dB each raise the level
// by 1.44 dB. The result is held between -144 and 12 dB, and a start level that is not a number
// counts as the bottom.
TEST(SendDragLaw, PointsOfTravelAndEnds) {
  struct Case {
    float from;
    float dy;
    bool fine;
    float expected;
  } cases[] = {
      {0.0F, -10.0F, false, 1.44F},     // 0.144 dB a point above -24 dB
      {0.0F, -10.0F, true, 0.192F},     // 0.0192 with Shift
      {0.0F, 10.0F, false, -1.44F},     // down lowers
      {0.0F, 1000.0F, false, -144.0F},  // past the bottom
      {0.0F, -1000.0F, false, 12.0F},   // past the top
      {std::numeric_limits<float>::quiet_NaN(), 0.0F, false, -144.0F},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(sends::drag_level(c.from, c.dy, c.fine), c.expected, 1e-3F) << c.from << " by " << c.dy;
  }
}

// The shown level is raised to -60 before a step is added; otherwise a press at -144 would only
// reach -143. So -144 plus 1 gives -59, and minus infinity plus 3 gives -57. The result is held
// too: -58 minus 3 would be -61 and stops at -60, 11 plus 3 stops at 12. Off and Zero ignore the
// shown level, and Off goes below the floor to -144.
TEST(SendOptionsLaw, StepsWorkFromTheShownLevelFlooredAtMinus60) {
  using sends::Step;
  struct Case {
    float shown;
    Step step;
    float expected;
  } cases[] = {
      {-144.0F, Step::Plus1, -59.0F}, {-58.0F, Step::Minus3, -60.0F}, {11.0F, Step::Plus3, 12.0F},
      {-6.0F, Step::Minus1, -7.0F},   {-6.0F, Step::Off, -144.0F},    {-6.0F, Step::Zero, 0.0F},
      {-std::numeric_limits<float>::infinity(), Step::Plus3, -57.0F},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(sends::stepped_level(c.shown, c.step), c.expected) << c.shown;
}

// The position alone sets the level. From a quarter upwards the tested points lie 12 dB apart, at
// -24, -12, 0 and 12, while the lowest quarter covers all the rest down to -144. Fractions outside
// 0 to 1 are held at the ends.
TEST(SendOptionsLaw, TheBarIsAbsoluteOnTheFaderLaw) {
  struct Case {
    float fraction;
    float expected;
  } cases[] = {{0.5F, -12.0F}, {0.25F, -24.0F}, {0.0F, -144.0F}, {1.0F, 12.0F}, {-0.3F, -144.0F}, {1.7F, 12.0F},
               {0.75F, 0.0F}};
  for (const auto& c : cases) EXPECT_NEAR(sends::bar_level(c.fraction), c.expected, 1e-4F) << c.fraction;
  // NaN compares false with every number, so range checks alone can let it through; it has to come
  // out as the bottom.
  EXPECT_FLOAT_EQ(sends::bar_level(std::numeric_limits<float>::quiet_NaN()), -144.0F);
}

// A move swaps two sends, so a window showing either of them must follow its send. With send 2
// shown, moving 2 to 4 gives 4, and moving 4 to 2 gives 4 as well, because the shown send was
// pushed there. A window on a third send, or no window, stays as it is.
TEST(SendWindowTarget, FollowsTheSendsAMoveExchanges) {
  const WindowKey two{5, 2};
  const WindowKey four{5, 4};
  struct Case {
    std::optional<WindowKey> shown;
    WindowKey from;
    WindowKey to;
    std::optional<WindowKey> expected;
  } cases[] = {
      {two, two, four, four},                      // the dragged send is shown
      {two, four, two, four},                      // the destination is shown
      {WindowKey{5, 7}, two, four, WindowKey{5, 7}},  // another send
      {std::nullopt, two, four, std::nullopt},
      {two, two, WindowKey{6, 0}, WindowKey{6, 0}},  // onto another track
  };
  for (const auto& c : cases) EXPECT_EQ(sends::window_after_move(c.shown, c.from, c.to), c.expected);
}

// While the console shares the main window, a send opened with it shows only under Mix, and one
// opened elsewhere only under Edit. With mix_separate on, the two combinations that would be
// hidden are visible as well.
TEST(SendWindowTarget, ShownUnderTheWindowItWasOpenedWith) {
  using davud_ui::state::MainWindow;
  struct Case {
    MainWindow window;
    bool opened_with_console;
    bool separate;
    bool visible;
  } cases[] = {
      {MainWindow::Mix, true, false, true},   {MainWindow::Edit, true, false, false},
      {MainWindow::Edit, false, false, true}, {MainWindow::Mix, false, false, false},
      {MainWindow::Edit, true, true, true},   {MainWindow::Mix, false, true, true},
  };
  for (const auto& c : cases) {
    davud_ui::UiState state;
    state.window = c.window;
    state.open_send_in_console = c.opened_with_console;
    state.mix_separate = c.separate;
    EXPECT_EQ(sends::send_window_visible(state), c.visible);
  }
}

// The result holds indices into the given list, in the list's order, so a caller can reach the bus
// itself and tell Vox from vox. A match may start anywhere in the name, and an empty search keeps
// every bus.
TEST(SendTargetMenu, SearchKeepsSessionOrderAndCase) {
  std::vector<davud_model::mixer::Bus> buses;
  for (const char* name : {"Drums", "Vox", "Room Drums", "vox"}) {
    davud_model::mixer::Bus bus;
    bus.name = name;
    buses.push_back(bus);
  }
  EXPECT_EQ(sends::matching_buses(buses, "drum"), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(sends::matching_buses(buses, "vox"), (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(sends::matching_buses(buses, ""), (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_TRUE(sends::matching_buses(buses, "keys").empty());
  // The slot is passed counting from 0 and written counting from 1.
  EXPECT_EQ(sends::choose_header(2), "Send 3 \xC2\xB7 Choose destination");
}

// The first text stays whole and only the second is cut. The frame "Bus (...)" costs 9 points
// here, so a limit of 13 leaves four letters and a limit of 11 leaves two. The uncut title takes
// 14 points, so it still fits a limit of exactly 14.
TEST(SendTitles, FittedByShorteningTheSecondText) {
  // One point per byte keeps the arithmetic visible.
  const auto width = [](std::string_view text) { return static_cast<float>(text.size()); };
  struct Case {
    const char* second;
    float limit;
    const char* expected;
  } cases[] = {
      {"Lead Vox", 100.0F, "Bus (Lead Vox)"},
      {"Lead Vox", 14.0F, "Bus (Lead Vox)"},
      {"Lead Vox", 13.0F, "Bus (Lead...)"},   // the space before the cut goes
      {"Lead Vox", 11.0F, "Bus (Le...)"},
      {"Lead Vox", 3.0F, "Bus (...)"},        // nothing fits: taken anyway
  };
  for (const auto& c : cases) EXPECT_EQ(sends::fitted_title("Bus", c.second, c.limit, width), c.expected) << c.limit;
  EXPECT_EQ(sends::window_title("Vox", 0), "Vox \xC2\xB7 Send 1");
  // Unlike the slot's digit, the title writes the tenth send as 10.
  EXPECT_EQ(sends::window_title("Vox", 9), "Vox \xC2\xB7 Send 10");
}

// The rename target of a bus is the aux track that takes the bus as its input. The session is
// built through engine commands, with one bus that gets such a track and one that does not; routes
// that are not a bus have no target.
TEST(SendRenameButton, OnlyForABusServedByAnAuxTrack) {
  davud_engine::Engine engine;
  ASSERT_TRUE(engine.execute("mix.new_bus", {{"name", "Verb"}}).has_value());
  ASSERT_TRUE(engine.execute("mix.new_bus", {{"name", "Bare"}}).has_value());
  ASSERT_TRUE(engine.execute("track.new", {{"name", "Verb Return"}, {"kind", "aux"}, {"format", "stereo"}}).has_value());
  const auto& session = engine.session();
  // The ids are kept as copies, so the commands that follow cannot change them.
  const auto verb = session.busses.at(0).id;
  const auto bare = session.busses.at(1).id;
  davud_model::TrackId aux;
  for (const auto& track : session.tracks) {
    if (track.name == "Verb Return") aux = track.id;
  }
  // This input is the link that sets Verb apart from Bare. The session is fetched again below so
  // that the checks read the state after it.
  ASSERT_TRUE(engine.execute("track.input", {{"track", aux.value}, {"input", "Verb"}}).has_value());
  using Route = davud_model::mixer::Route;
  EXPECT_EQ(sends::rename_target(engine.session(), Route{Route::Bus{verb}}), aux);
  EXPECT_EQ(sends::rename_target(engine.session(), Route{Route::Bus{bare}}), std::nullopt);
  EXPECT_EQ(sends::rename_target(engine.session(), Route{Route::Main{}}), std::nullopt);
  EXPECT_EQ(sends::rename_target(engine.session(), Route{Route::Hardware{"Out 1-2"}}), std::nullopt);
}

}  // namespace send_logic_test
