// The painted console: the knob law and its gestures, the VU meter's scale
// and ballistics, the plate's seeds and the Kestra panels' rules, the panels
// driven through the toolkit's event queue against a real engine.

#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "../mix_window/console_fixture.h"
#include "davud/model/console.h"
#include "davud/ui/console/controls.h"
#include "davud/ui/console/hardware.h"
#include "davud/ui/mix_window/kestra.h"
#include "davud/ui/console/vu_meter.h"
#include "davud/ui/surface/desk.h"

namespace console_look_test {

namespace console = davud_ui::console;
using davud_kit::ui::Role;
using davud_model::console::Channel;

// ---- the knob law ----

TEST(KnobLaw, PositionsFollowTheParametersTravel) {
  struct Case {
    const char* param;
    float value;
    float position;
  };
  // Ratio travels logarithmically: halfway is the geometric mean, not 10.75.
  const Case cases[] = {{"ratio", 5.4772256F, 0.5F}, {"ratio", 1.5F, 0.0F},   {"ratio", 20.0F, 1.0F},
                        {"low", 0.0F, 0.5F},         {"low", -15.0F, 0.0F},   {"ceiling", -6.0F, 0.5F},
                        {"attack", 0.1F, 0.0F},      {"squeeze", 0.35F, 0.35F}};
  for (const auto& c : cases) {
    const auto* row = Channel::info(c.param);
    ASSERT_NE(row, nullptr) << c.param;
    EXPECT_NEAR(row->travel_of(c.value), c.position, 1e-5F) << c.param << " " << c.value;
  }
}

TEST(KnobLaw, DragsCover140PointsAndAQuarterWithShift) {
  struct Case {
    float from, dy;
    bool fine;
    float to;
  };
  const Case cases[] = {{0.0F, -140.0F, false, 1.0F}, {0.0F, -140.0F, true, 0.25F}, {0.5F, 70.0F, false, 0.0F},
                        {0.9F, -70.0F, false, 1.0F},  {0.2F, 280.0F, false, 0.0F},  {0.5F, -14.0F, false, 0.6F}};
  for (const auto& c : cases) {
    EXPECT_NEAR(console::dragged_position(c.from, c.dy, c.fine), c.to, 1e-6F) << c.from << " " << c.dy;
  }
}

TEST(KnobLaw, CellsTicksAndArt) {
  EXPECT_EQ(console::knob_cell(0.0F), 0);
  EXPECT_EQ(console::knob_cell(0.5F), 25);
  EXPECT_EQ(console::knob_cell(1.0F), 50);
  EXPECT_EQ(console::knob_cell(2.0F), 50);
  EXPECT_EQ(console::knob_cell(-1.0F), 0);
  EXPECT_EQ(console::knob_ticks(11.0F, false).size(), 5U);
  EXPECT_EQ(console::knob_ticks(12.0F, false).size(), 11U);
  // The scale spans 240 degrees from lower left through the top.
  const auto ticks = console::knob_ticks(12.0F, true);
  EXPECT_NEAR(ticks.back().angle - ticks.front().angle, 4.0F * 3.14159265F / 3.0F, 1e-5F);
  EXPECT_NEAR(ticks[5].angle, 3.0F * 3.14159265F / 2.0F, 1e-5F);  // straight up
  const auto is_long = [](const console::KnobTick& t) { return t.outer - t.inner > 2.0F; };
  EXPECT_EQ(std::count_if(ticks.begin(), ticks.end(), is_long), 3);
  const auto plain = console::knob_ticks(12.0F, false);
  EXPECT_EQ(std::count_if(plain.begin(), plain.end(), is_long), 2);

  struct Bipolar {
    const char* param;
    bool bipolar;
  };
  for (const auto& c : {Bipolar{"low", true}, Bipolar{"mid", true}, Bipolar{"high", true}, Bipolar{"output", true},
                        Bipolar{"ceiling", false}, Bipolar{"ratio", false}}) {
    EXPECT_EQ(console::bipolar(*Channel::info(c.param)), c.bipolar) << c.param;
  }
  EXPECT_EQ(console::knob_art_of("low"), console::KnobArt::Low);
  EXPECT_EQ(console::knob_art_of("high"), console::KnobArt::High);
  EXPECT_EQ(console::knob_art_of("squeeze"), console::KnobArt::Plain);
}

TEST(KnobLaw, PictureCellsAndPlacement) {
  // The middle of the travel is cell 25: column 1, row 3 of the 8 x 7 sheet.
  const auto placed = console::knob_placement(console::KnobArt::Low, 100.0F, 50.0F, 9.5F, 0.5F);
  EXPECT_NEAR(placed.uv[0], 0.125F, 1e-6F);
  EXPECT_NEAR(placed.uv[1], 3.0F / 7.0F, 1e-6F);
  EXPECT_NEAR(placed.rect.width(), 20.0F, 1e-4F);
  EXPECT_NEAR(placed.rect.height(), 20.0F * 1.1803279F, 1e-4F);
  // The knob centre lies where the sheet draws it.
  EXPECT_NEAR(placed.rect.left + 0.498F * placed.rect.width(), 100.0F, 1e-4F);
  EXPECT_NEAR(placed.rect.top + 0.429F * placed.rect.height(), 50.0F, 1e-4F);
  const auto plain = console::knob_placement(console::KnobArt::Plain, 0.0F, 0.0F, 15.0F, 1.0F);
  EXPECT_NEAR(plain.rect.width(), 31.25F, 1e-4F);
  EXPECT_NEAR(plain.uv[0], 2.0F * 0.125F, 1e-6F);  // cell 50: column 2, row 6
  EXPECT_NEAR(plain.uv[1], 6.0F / 7.0F, 1e-6F);
}

// ---- the VU meter ----

TEST(VuMeter, ScaleLaw) {
  struct Case {
    float level;
    float position;
  };
  const Case cases[] = {
      {0.1258925F, 0.70794576F},  // -18 dBFS: 0 VU
      {0.1778F, 1.0F},            // -15 dBFS: the right end
      {1.0F, 1.06F},              // loud: overshoot stops at 1.06
      {0.0F, 0.0000708F},         // silence reads -80 VU
      {0.0125893F, 0.070794576F}, // -38 dBFS: -20 VU
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(console::vu_position(console::vu_db(c.level)), c.position, 2e-4F) << c.level;
  }
  EXPECT_FLOAT_EQ(console::vu_db(0.000001F), -80.0F);
  EXPECT_FLOAT_EQ(console::vu_position(std::nanf("")), 0.0F);
}

TEST(VuMeter, NeedleLagsWithA75MsTimeConstant) {
  const float target = console::vu_position(0.0F);
  // 63 % of a step in 75 ms, in one frame or in many.
  EXPECT_NEAR(console::vu_needle(0.0F, target, 0.075F), target * (1.0F - std::exp(-1.0F)), 1e-5F);
  float q = 0.0F;
  for (int i = 0; i < 5; ++i) q = console::vu_needle(q, target, 0.015F);
  EXPECT_NEAR(q, target * 0.6321F, 1e-3F);
  // A long frame counts as 0.1 s; falling follows the same lag.
  EXPECT_FLOAT_EQ(console::vu_needle(0.0F, target, 0.5F), console::vu_needle(0.0F, target, 0.1F));
  EXPECT_NEAR(console::vu_needle(target, 0.0F, 0.075F), target * std::exp(-1.0F), 1e-5F);
  // Close enough snaps, so an idle meter stops asking for frames.
  EXPECT_FLOAT_EQ(console::vu_needle(target - 0.0004F, target, 0.001F), target);
  EXPECT_FLOAT_EQ(console::vu_needle(0.3F, target, 0.0F), 0.3F);
}

TEST(VuMeter, MarkTextsByFaceWidth) {
  struct Case {
    float width;
    std::string texts;
  };
  const Case cases[] = {{140.0F, "20,10,7,5,3,2,1,0,1,2,3,"}, {100.0F, "20,10,5,3,0,3,"}, {80.0F, ""}};
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& mark : console::kVuMarks) {
      if (console::vu_mark_text_shown(mark, c.width)) shown += std::string(mark.text) + ",";
    }
    EXPECT_EQ(shown, c.texts) << c.width;
  }
}

TEST(VuMeter, FaceGeometry) {
  const auto f = console::vu_face({0.0F, 0.0F, 120.0F, 86.0F});
  // Margin clamp(0.06 h, 2.5, 5): 5 on an 86-point meter.
  EXPECT_FLOAT_EQ(f.face.left, 5.0F);
  EXPECT_FLOAT_EQ(f.face.bottom, 81.0F);
  // The scale circle's top lies 0.3 H below the face's top, its ends at +-0.4 W.
  EXPECT_NEAR(f.pivot_y - f.rho, f.face.top + 0.3F * f.face.height(), 1e-3F);
  EXPECT_NEAR(f.rho * std::sin(f.theta), 0.4F * f.face.width(), 1e-3F);
  EXPECT_NEAR(f.angle(0.0F), -f.theta, 1e-6F);
  EXPECT_NEAR(f.angle(1.0F), f.theta, 1e-6F);
}

// ---- painted pieces and the Kestra rules ----

TEST(Plate, SeedsPickPartsOfThePicture) {
  EXPECT_EQ(console::plate_origin(7), console::plate_origin(7));
  EXPECT_NE(console::plate_origin(7), console::plate_origin(8));
  for (std::uint64_t seed : {0ULL, 1ULL, 0xC0ULL, ~0ULL}) {
    const auto [u, v] = console::plate_origin(seed);
    EXPECT_GE(u, 0.0F);
    EXPECT_LT(u, 1.0F);
    EXPECT_GE(v, 0.0F);
    EXPECT_LT(v, 1.0F);
  }
}

TEST(Kestra, KnobRadiusLampsAndReductionLevel) {
  struct Radius {
    float inner, radius;
  };
  for (const auto& c : {Radius{40.0F, 5.5F}, Radius{61.5F, 5.5F}, Radius{75.0F, 7.75F}, Radius{88.5F, 10.0F},
                        Radius{119.4F, 10.0F}}) {
    EXPECT_NEAR(console::narrow_knob_radius(c.inner), c.radius, 1e-5F) << c.inner;
  }
  struct Lamps {
    float db;
    bool on;
    int lit;
  };
  for (const auto& c : {Lamps{0.0F, true, 0}, Lamps{0.3F, true, 1}, Lamps{2.5F, true, 3}, Lamps{8.0F, true, 6},
                        Lamps{12.0F, false, 0}}) {
    EXPECT_EQ(console::limiter_lamps_lit(c.db, c.on), c.lit) << c.db;
  }
  // The reduction meter rests on 0 VU and drops one dB per dB of reduction.
  EXPECT_NEAR(console::vu_db(console::reduction_level(0.0F, true)), 0.0F, 1e-4F);
  EXPECT_NEAR(console::vu_db(console::reduction_level(3.0F, true)), -3.0F, 1e-4F);
  EXPECT_NEAR(console::vu_db(console::reduction_level(3.0F, false)), 0.0F, 1e-4F);
}

TEST(Kestra, CompressorWindowListToggles) {
  std::vector<davud_model::TrackId> list;
  console::toggle_compressor_window(list, davud_model::TrackId{4});
  console::toggle_compressor_window(list, davud_model::TrackId{9});
  EXPECT_EQ(list, (std::vector<davud_model::TrackId>{davud_model::TrackId{4}, davud_model::TrackId{9}}));
  console::toggle_compressor_window(list, davud_model::TrackId{4});
  EXPECT_EQ(list, (std::vector<davud_model::TrackId>{davud_model::TrackId{9}}));
}

// ---- in the console, through the event queue ----

using Console = console_fixture::Console;

TEST_F(Console, ChannelKnobDragIsOneMergedStepAndDoubleClickRestoresTheDefault) {
  const auto vox = add("Vox", "audio", "mono");
  frame();
  const auto knob = find("Low", Role::Slider);
  ASSERT_TRUE(knob);
  const std::size_t before = steps();
  drag(centre(*knob), ImVec2(0.0F, -35.0F), 7);
  // At most 35 points up from the middle: up to a quarter of the 30 dB travel.
  EXPECT_GT(track(vox).mixer.channel.low_db, 3.0F);
  EXPECT_LE(track(vox).mixer.channel.low_db, 7.51F);
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(app_.engine.undo_history().back(), "Console Channel");

  // A drag past the end stops at the maximum; pushing further runs nothing.
  drag(centre(*knob), ImVec2(0.0F, -200.0F), 4);
  EXPECT_FLOAT_EQ(track(vox).mixer.channel.low_db, 15.0F);
  const std::size_t at_end = steps();
  drag(centre(*knob), ImVec2(0.0F, -40.0F), 4);
  EXPECT_EQ(steps(), at_end);

  // Double-click, once the presses of the drags are out of its time: the default.
  for (int i = 0; i < 40; ++i) frame();
  click(centre(*knob));
  EXPECT_FLOAT_EQ(track(vox).mixer.channel.low_db, 15.0F);
  click(centre(*knob));
  frame();
  EXPECT_FLOAT_EQ(track(vox).mixer.channel.low_db, 0.0F);
}

TEST_F(Console, WordKeysFlipTheirSwitchesAndCompKeyRightClickOpensItsWindow) {
  const auto vox = add("Vox", "audio", "mono");
  frame();
  const auto eq = find("Equalizer in", Role::Button);
  ASSERT_TRUE(eq);
  const std::size_t before = steps();
  click(centre(*eq));
  frame();
  EXPECT_TRUE(track(vox).mixer.channel.eq);
  EXPECT_EQ(steps(), before + 1);

  const std::string comp_tip = "Compressor in\nRight-click: the compressor's settings";
  const auto comp = find(comp_tip, Role::Button);
  ASSERT_TRUE(comp);
  click(centre(*comp));
  frame();
  EXPECT_TRUE(track(vox).mixer.channel.comp);
  move(comp->center_x(), comp->center_y());
  frame();
  frame([](ImGuiIO& io) { io.AddMouseButtonEvent(1, true); });
  frame([](ImGuiIO& io) { io.AddMouseButtonEvent(1, false); });
  frame();
  EXPECT_EQ(app_.desk->compressor_windows, (std::vector<davud_model::TrackId>{vox}));
  // The window's body: its close button, the GR meter's six knobs.
  frame();
  const auto close = find("Close the compressor of Vox", Role::Button);
  ASSERT_TRUE(close);
  EXPECT_TRUE(find("Ratio", Role::Slider));
  click(centre(*close));
  frame();
  EXPECT_TRUE(app_.desk->compressor_windows.empty());
}

TEST_F(Console, MasterOutputStageCharacterKeysAndLimiter) {
  ASSERT_TRUE(app_.engine.ensure_master());
  add("Vox", "audio", "mono");
  frame();
  const auto* master = [&]() -> const davud_model::track::Track* {
    for (const auto& t : app_.engine.session().tracks) {
      if (t.kind == davud_model::track::TrackKind::Master) return &t;
    }
    return nullptr;
  }();
  ASSERT_NE(master, nullptr);
  const auto master_id = master->id;
  const auto air = find("Air: the drive's harmonics in the highs", Role::Button);
  ASSERT_TRUE(air) << "the master shows its output stage";
  // Only the master has one.
  EXPECT_FALSE(find("Air: the drive's harmonics in the highs", Role::Button, 1));
  click(centre(*air));
  frame();
  EXPECT_EQ(track(master_id).mixer.channel.character, davud_model::console::Character::Air);
  // Clicking the lit key runs the command again with the same value.
  const std::size_t before = steps();
  click(centre(*air));
  frame();
  EXPECT_EQ(track(master_id).mixer.channel.character, davud_model::console::Character::Air);
  EXPECT_LE(steps(), before + 1);

  const auto limit = find("Limiter in: nothing leaves above the ceiling", Role::Button);
  ASSERT_TRUE(limit);
  click(centre(*limit));
  frame();
  EXPECT_TRUE(track(master_id).mixer.channel.limit);
}

}  // namespace console_look_test
