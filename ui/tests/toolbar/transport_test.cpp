// The transport keys' rules: lamp timing, tooltips, loop rings, the long
// press that pulls the transport out, carrying and docking the loose strip.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "davud/ui/toolbar/acrylic_key.h"
#include "davud/ui/toolbar/dock.h"
#include "davud/ui/toolbar/transport_keys.h"

namespace transport_test {

namespace tb = davud_ui::toolbar;
using davud_ui::FloatPair;
using davud_ui::keymap::Keymap;
using Key = tb::KeyArt::Key;

TEST(AcrylicKeyLamp, ATapFlashesThenFadesAndThenAsksForNoFrames) {
  tb::LampTimes times;
  struct Step {
    double t;
    bool tap;
    bool pointer;
    float level;
    bool repaint;
  };
  // The steps share one LampTimes and must run in this order. The fade counts from the last frame
  // that was drawn lit, not from the moment the flash ran out: at 10.64 that is 0.02 s after
  // 10.62, so the level is 1 - 0.02 / 0.45, about 0.956.
  const std::vector<Step> steps = {
      {10.0, false, false, 0.0F, false},    // idle: dark, no frames
      {10.5, true, false, 1.0F, true},      // tapped from the keyboard
      {10.62, false, false, 1.0F, true},    // still flashing
      {10.64, false, false, 1.0F - 0.02F / 0.45F, true},  // the flash ended: fading from its last frame (10.62)
      {11.07, false, false, 0.0F, false},   // 0.45 s after the last lit frame
      {12.0, false, false, 0.0F, false},
  };
  for (const auto& s : steps) {
    const tb::Lamp lamp = tb::lamp_step(times, s.t, s.tap, s.pointer);
    EXPECT_NEAR(lamp.level, s.level, 1e-4F) << s.t;
    EXPECT_EQ(lamp.repaint, s.repaint) << s.t;
  }
}

TEST(AcrylicKeyLamp, HoldingThePointerKeepsItLitAndReleaseFadesIt) {
  tb::LampTimes times;
  EXPECT_FLOAT_EQ(tb::lamp_step(times, 1.0, false, true).level, 1.0F);
  EXPECT_FLOAT_EQ(tb::lamp_step(times, 5.0, false, true).level, 1.0F);
  // The last lit frame was at 5.0, so 0.225 s of the 0.45 s fade have passed and half the light is
  // left.
  const tb::Lamp after = tb::lamp_step(times, 5.225, false, false);
  EXPECT_NEAR(after.level, 0.5F, 1e-4F);
  EXPECT_TRUE(after.repaint);
  // 0.46 s after the last lit frame the fade is over; the level stops at 0 and does not go
  // negative.
  EXPECT_FLOAT_EQ(tb::lamp_step(times, 5.46, false, false).level, 0.0F);
}

TEST(TransportKeys, TheTableOfKeysAndTheirTooltips) {
  const auto& table = tb::transport_key_table();
  std::vector<std::string> clicks;
  std::vector<std::string> icons;
  // Collecting in table order makes the two comparisons below check the order as well as the
  // names; the indices 3 (Play) and 4 (Record) rely on it.
  for (const auto& key : table) {
    clicks.emplace_back(key.click);
    icons.emplace_back(tb::icon_of(key.key));
    EXPECT_EQ(key.flash, key.click);
  }
  EXPECT_EQ(clicks, (std::vector<std::string>{"transport.rtz", "transport.go_to_end", "transport.stop",
                                              "transport.play", "transport.record"}));
  EXPECT_EQ(icons, (std::vector<std::string>{"rtz", "end", "stop", "play", "record"}));
  EXPECT_EQ(table[3].secondary, "options.loop_playback");
  EXPECT_EQ(table[4].secondary, "options.loop_record");
  EXPECT_FLOAT_EQ(table[3].loop_ring, 13.68F);
  EXPECT_FLOAT_EQ(table[4].loop_ring, 15.84F);

  struct Case {
    Key key;
    Keymap flavour;
    std::string text;
  };
  // The shortcut in brackets follows the keymap, while the right-click hint belongs to the keys
  // with a secondary command, Play and Record here.
  const std::vector<Case> cases = {
      {Key::Record, Keymap::ProTools, "Record (F12 or Cmd+Space) \u00B7 right-click: Loop Rec"},
      {Key::Record, Keymap::Reaper, "Record (Cmd+R) \u00B7 right-click: Loop Rec"},
      {Key::Record, Keymap::Logic, "Record (Cmd+R) \u00B7 right-click: Loop Rec"},
      {Key::Play, Keymap::ProTools, "Play (Space) \u00B7 right-click: Loop Play"},
      {Key::ReturnToZero, Keymap::Logic, "Return to Zero (W)"},
      {Key::End, Keymap::Reaper, "Go to End (End)"},
      {Key::Stop, Keymap::Reaper, "Stop (Space)"},
  };
  for (const auto& c : cases) EXPECT_EQ(tb::transport_tooltip(c.key, c.flavour), c.text);
}

TEST(TransportKeys, TheLoopRingStartsAtTheTopRight) {
  // The offset (9.32, -10.01) has length 13.68, the radius passed in. Since y grows downwards, the
  // negative y puts the point above the centre.
  const auto [x, y] = tb::loop_ring_start(100.0F, 50.0F, 13.68F);
  EXPECT_NEAR(x - 100.0F, 9.32F, 0.01F);
  EXPECT_NEAR(y - 50.0F, -10.01F, 0.01F);
}

TEST(TransportDock, TheLongPressRule) {
  struct Case {
    double held;
    float moved;
    bool undock;
    std::optional<float> bar;
  };
  // The bar appears after 0.25 s and fills over the next 1.75 s: at 1.9 s it stands at 1.65 /
  // 1.75. At 2.0 s the strip undocks and the bar goes. Moving 6 or more cancels both, however long
  // the key is held, while 5.9 still counts as a press.
  const std::vector<Case> cases = {
      {0.1, 0.0F, false, std::nullopt},  {0.25, 0.0F, false, std::nullopt}, {0.26, 5.9F, false, 0.01F / 1.75F},
      {1.9, 0.0F, false, 1.65F / 1.75F}, {2.0, 0.0F, true, std::nullopt},   {2.0, 6.0F, false, std::nullopt},
      {3.0, 10.0F, false, std::nullopt}, {3.0, 2.0F, true, std::nullopt},
  };
  for (const auto& c : cases) {
    const tb::LongPress press = tb::long_press(c.held, c.moved);
    EXPECT_EQ(press.undock, c.undock) << c.held << " " << c.moved;
    // This has to stop the test on a mismatch, because the expected bar is dereferenced below
    // whenever the actual one is present.
    ASSERT_EQ(press.bar.has_value(), c.bar.has_value()) << c.held << " " << c.moved;
    if (press.bar) {
      EXPECT_NEAR(*press.bar, *c.bar, 1e-5F);
    }
  }
  // Released after 1.9 s: the bar stood at 94.3 % in its last frame.
  EXPECT_NEAR(*tb::long_press(1.9, 0).bar, 0.943F, 0.001F);
}

TEST(TransportDock, CarryKeepsTheStripInsideTheWindow) {
  const tb::Rect window{0, 0, 1600, 1000};
  const tb::Rect tiny{10, 20, 200, 50};
  struct Case {
    std::optional<FloatPair> from;
    tb::Rect content;
    float dx;
    float dy;
    std::optional<FloatPair> to;
  };
  // The limits show a strip of 276 by 64: from (5000, 5000) it is held at (1324, 936). The tiny
  // window is smaller than the strip, so the far limit lies before the near one and the window's
  // top left corner wins. A strip without a place gets none from being carried.
  const std::vector<Case> cases = {
      {std::nullopt, window, 10, 10, std::nullopt},
      {FloatPair{100, 100}, window, 10, -20, FloatPair{110, 80}},
      {FloatPair{5000, 5000}, window, 0, 0, FloatPair{1600 - 276, 1000 - 64}},
      {FloatPair{-50, -50}, window, 0, 0, FloatPair{0, 0}},
      {FloatPair{100, 100}, tiny, 0, 0, FloatPair{10, 20}},
      {FloatPair{-1, -1}, tiny, 50, 50, FloatPair{10, 20}},
  };
  for (const auto& c : cases) EXPECT_EQ(tb::carried(c.from, c.content, c.dx, c.dy), c.to);
  // Centred across, (1600 - 276) / 2 = 662; the strip's lower edge, 850 + 64 = 914, lies 86 above
  // the window's bottom.
  EXPECT_EQ(tb::default_place(window), (FloatPair{662, 850}));
}

TEST(TransportDock, DockingAndTheBayLights) {
  const float none = std::numeric_limits<float>::infinity();
  struct Case {
    float distance;
    float start;
    bool docks;
  };
  // Docking needs two things: a distance of at most 55 (56 is too far), and an approach of more
  // than 6 since the start. From 61.5 to 55 is 6.5 and docks; from 16 to 10 is exactly 6 and does
  // not. An infinite start meets the second condition at any finite distance.
  const std::vector<Case> cases = {
      {55, 100, true}, {55, 58, false}, {55, 61.5F, true}, {56, 100, false}, {10, 17, true},
      {10, 16, false}, {0, none, true}, {40, 40, false},
  };
  for (const auto& c : cases) EXPECT_EQ(tb::docks(c.distance, c.start), c.docks) << c.distance << " " << c.start;
  // The light's limit is exclusive, and at 90 wider than the docking distance, so the bay lights
  // up before a release would dock.
  EXPECT_TRUE(tb::bay_lit(89.0F));
  EXPECT_FALSE(tb::bay_lit(90.0F));
  // A slot marked 10 holds at 10 and at 11 and has lapsed by 12, which leaves one step between
  // noting it and using it.
  EXPECT_TRUE(tb::slot_current(tb::DockSlot{{}, 10}, 11));
  EXPECT_TRUE(tb::slot_current(tb::DockSlot{{}, 10}, 10));
  EXPECT_FALSE(tb::slot_current(tb::DockSlot{{}, 10}, 12));
  EXPECT_FALSE(tb::slot_current(std::nullopt, 1));
  EXPECT_NE(tb::dock_slot_id(), 0U);
}

}  // namespace transport_test
