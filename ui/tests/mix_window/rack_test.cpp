/*
 * Checks the arithmetic that lays out the rack above the faders and shares its height between
 * strips. rack_plan picks the sections for a track kind, desk, width and set of views, and
 * place_rack turns that plan into tops, heights and an end. strip_rack then compares a strip's
 * measured height with the divider and answers with clipping, scroll or stretch. Measurements
 * travel through the kit's memory: rack_cut stores them and the next rack_now reads them, so the
 * memory tests depend on the order of those calls.
 */
#include "davud/ui/mix_window/rack.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include "davud/kit/ui/kit.h"
#include "davud/ui/mix_window/strip.h"

namespace rack_test {

namespace mw = davud_ui::mix_window;
using davud_model::track::TrackKind;
using mw::Desk;

const std::vector<std::string> kDefaultViews{"vu", "channel", "inserts_ae", "sends_ae", "eq_curve", "io", "color"};

// Starts at 100 and subtracts it again, so an end that ignored the start position would give a
// wrong height. Stretch is 0, which yields the natural height.
float rack_height(TrackKind kind, Desk desk, bool narrow, std::vector<std::string> views, bool all = false) {
  const auto plan = mw::rack_plan({kind, desk, narrow, std::move(views), all});
  return mw::place_rack(plan, 100.0F, 0.0F).end - 100.0F;
}

// The differences show what each choice costs: audio less midi is 495 - 361 = 134, the channel
// section. With the last flag set, the view list is ignored, so an empty list gives 805 rather
// than 0.
TEST(RackPlan, HeightsByKindConsoleAndViews) {
  struct Case {
    const char* name;
    TrackKind kind;
    Desk desk;
    bool narrow;
    std::vector<std::string> views;
    bool all;
    float want;
  } cases[] = {
      {"audio", TrackKind::Audio, Desk::Kestra, false, kDefaultViews, false, 495.0F},
      {"audio narrow", TrackKind::Audio, Desk::Kestra, true, kDefaultViews, false, 483.0F},
      {"aux keeps the channel", TrackKind::Aux, Desk::Kestra, false, kDefaultViews, false, 495.0F},
      {"midi has no channel", TrackKind::Midi, Desk::Kestra, false, kDefaultViews, false, 361.0F},
      {"vca has no channel", TrackKind::Vca, Desk::Kestra, false, kDefaultViews, false, 361.0F},
      {"master kestra", TrackKind::Master, Desk::Kestra, false, kDefaultViews, false, 463.0F},
      {"master kestra narrow", TrackKind::Master, Desk::Kestra, true, kDefaultViews, false, 497.0F},
      {"master zenk6", TrackKind::Master, Desk::Zenk6, false, kDefaultViews, false, 633.0F},
      {"master coriel", TrackKind::Master, Desk::Coriel, false, kDefaultViews, false, 595.0F},
      {"audio, every section", TrackKind::Audio, Desk::Kestra, false, {}, true, 805.0F},
      {"master, every section", TrackKind::Master, Desk::Kestra, false, {}, true, 668.0F},
      {"master routing alone", TrackKind::Master, Desk::Kestra, false, {"io"}, false, 56.0F},
      {"nothing shown", TrackKind::Audio, Desk::Kestra, false, {}, false, 0.0F},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(rack_height(c.kind, c.desk, c.narrow, c.views, c.all), c.want) << c.name;
}

TEST(RackPlan, MasterNeverShowsSendsAndSetsRoutingBesideModules) {
  const auto plan = mw::rack_plan({TrackKind::Master, Desk::Kestra, false, {}, true});
  for (const auto& item : plan) EXPECT_TRUE(item.key != "sends_ae" && item.key != "sends_fj") << item.key;
  const auto placed = mw::place_rack(plan, 0.0F, 0.0F);
  // plan.size() stands for "not found"; the two assertions below rule it out before either index
  // is used.
  std::size_t modules = plan.size(), io = plan.size();
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].key == "inserts_ae") modules = i;
    if (plan[i].key == "io") io = i;
  }
  ASSERT_LT(modules, plan.size());
  ASSERT_LT(io, plan.size());
  // Equal tops mean routing sits beside the modules instead of under them. Its height then follows
  // theirs, 206, rather than the 56 it takes alone.
  EXPECT_FLOAT_EQ(placed.tops[io], placed.tops[modules]);
  // Two module boxes and their gaps, less the last gap.
  EXPECT_FLOAT_EQ(placed.heights[io], 2 * 105.0F - 4.0F);
}

TEST(RackPlan, ModulesSixToTenWithRoutingStartAtOneTop) {
  const auto plan = mw::rack_plan({TrackKind::Master, Desk::Kestra, false, {"inserts_fj", "io"}, false});
  ASSERT_EQ(plan.size(), 2U);
  const auto placed = mw::place_rack(plan, 0.0F, 0.0F);
  EXPECT_FLOAT_EQ(placed.tops[0], placed.tops[1]);
  // The end is one module box with its gap; routing beside it adds nothing to the height.
  EXPECT_FLOAT_EQ(placed.end, 105.0F);
}

// A stretch is the extra share, not the factor: 0.5 scales 495 to 742.5.
TEST(RackPlan, StretchGrowsEveryExtent) {
  const auto plan = mw::rack_plan({TrackKind::Audio, Desk::Kestra, false, kDefaultViews, false});
  EXPECT_FLOAT_EQ(mw::place_rack(plan, 0.0F, 0.5F).end, 1.5F * 495.0F);
}

// The divider sits at the bottom less the fader height, held between 8 below the top and 330 above
// the bottom. For a bottom of 1000, 331 gives 669, while 10 would give 990 and is held at 670.
TEST(RackGeometry, DividerBoundsAndDrag) {
  struct Case {
    float faders_h;
    float want;
  } cases[] = {{500.0F, 500.0F}, {1200.0F, 8.0F}, {10.0F, 670.0F}, {330.0F, 670.0F}, {331.0F, 669.0F}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(mw::divider_at(0.0F, 1000.0F, c.faders_h), c.want) << c.faders_h;
  // A console too short for both margins keeps the rack's.
  EXPECT_FLOAT_EQ(mw::divider_at(0.0F, 300.0F, 100.0F), 8.0F);
  // A height of 300 is raised to 560 below the top at 10; 900 is enough and is used as it is.
  EXPECT_FLOAT_EQ(mw::strip_bottom(10.0F, 300.0F), 570.0F);
  EXPECT_FLOAT_EQ(mw::strip_bottom(10.0F, 900.0F), 910.0F);
  // A floor of 200 stops the divider at top + 248.
  EXPECT_FLOAT_EQ(mw::divider_dragged(400.0F, 0.0F, 900.0F, 200.0F), 248.0F);
  EXPECT_FLOAT_EQ(mw::divider_dragged(-50.0F, 0.0F, 900.0F, std::nullopt), 8.0F);
  EXPECT_FLOAT_EQ(mw::divider_dragged(800.0F, 0.0F, 900.0F, std::nullopt), 570.0F);
}

// A shorter strip stretches by the free space over its height less the 8 margin: (400 - 300) /
// 292. At 240 that would be 160 / 232, about 0.69, but 0.5 is the result. A taller strip scrolls
// no further than its overhang, so 70 becomes 50 for a height of 450. An unmeasured strip is
// clipped and left unstretched until its height is known.
TEST(RackGeometry, ClippingScrollAndStretchOfOneStrip) {
  mw::Rack rack;
  rack.active = true;
  rack.divider = 400.0F;
  rack.scroll = 70.0F;
  struct Case {
    const char* name;
    std::optional<float> natural;
    bool clipped;
    float scroll;
    float stretch;
  } cases[] = {
      {"unmeasured", std::nullopt, true, 0.0F, 0.0F},
      {"fits", 300.0F, false, 0.0F, 100.0F / 292.0F},
      {"sixty per cent", 240.0F, false, 0.0F, 0.5F},
      {"exact", 400.0F, false, 0.0F, 0.0F},
      {"taller", 450.0F, true, 50.0F, 0.0F},
      {"much taller", 600.0F, true, 70.0F, 0.0F},
  };
  for (const auto& c : cases) {
    const auto got = mw::strip_rack(rack, 0.0F, c.natural);
    EXPECT_EQ(got.clipped, c.clipped) << c.name;
    EXPECT_FLOAT_EQ(got.scroll, c.scroll) << c.name;
    EXPECT_NEAR(got.stretch, c.stretch, 1e-6F) << c.name;
  }
  // Without an active rack even a height of 900 against a divider at 400 is neither clipped nor
  // stretched.
  rack.active = false;
  const auto free = mw::strip_rack(rack, 0.0F, 900.0F);
  EXPECT_FALSE(free.clipped);
  EXPECT_EQ(free.stretch, 0.0F);
  // Undoes the stretch, leaving the 8 margin unscaled: 8 + 438 / 1.5 = 300. If this did not invert
  // strip_rack, the measured height would drift from frame to frame.
  EXPECT_FLOAT_EQ(mw::natural_height(0.0F, 8.0F + 292.0F * 1.5F, 0.5F), 300.0F);
}

class RackMemory : public ::testing::Test {
 protected:
  RackMemory() : imgui_(ImGui::CreateContext()), kit_(imgui_) {}
  ~RackMemory() override { ImGui::DestroyContext(imgui_); }
  // Must stay declared before kit_: members are initialised in declaration order, and kit_ is
  // built from this pointer.
  ImGuiContext* imgui_;
  davud_kit::ui::Context kit_;
};

TEST_F(RackMemory, OneFrameBehindAndScrollWithinTheReach) {
  mw::RackInput input{0.0F, 600.0F, 200.0F, 0.0F, 0.0F};
  auto rack = mw::rack_now(kit_, input);
  EXPECT_TRUE(rack.active);
  EXPECT_FALSE(rack.floor);
  // A strip 60 points taller than the divider's rack.
  const davud_model::TrackId track{7};
  const auto strip = mw::strip_rack(rack, 0.0F, std::nullopt);
  // Records a bottom 60 past the divider, which the next rack_now returns as the floor and uses as
  // the scroll limit.
  mw::rack_cut(kit_, track, rack, 0.0F, rack.divider + 60.0F, strip);
  kit_.memory().insert(mw::divider_lit_id(), true);
  // A negative wheel step scrolls further down; the 100 asked for is cut to the 60 recorded above.
  input.wheel_dy = -100.0F;
  rack = mw::rack_now(kit_, input);
  EXPECT_TRUE(rack.lit);
  ASSERT_TRUE(rack.floor);
  EXPECT_FLOAT_EQ(*rack.floor, rack.divider + 60.0F);
  EXPECT_FLOAT_EQ(rack.scroll, 60.0F);
  // Taken out: nothing left for the frame after.
  input.wheel_dy = 0.0F;
  rack = mw::rack_now(kit_, input);
  EXPECT_FALSE(rack.lit);
  EXPECT_FALSE(rack.floor);
  input.faders_h.reset();
  EXPECT_EQ(mw::rack_now(kit_, input).scroll, 0.0F);
}

// A change of 0.04 leaves the stored height alone and one of 0.2 replaces it. This keeps small
// rounding differences between frames from moving the layout.
TEST_F(RackMemory, StoredHeightKeepsItsValueWithinTheHysteresis) {
  mw::Rack rack;
  const davud_model::TrackId track{3};
  mw::rack_cut(kit_, track, rack, 0.0F, 300.0F, {});
  EXPECT_FLOAT_EQ(*rack.stretch_of(kit_, track), 300.0F);
  mw::rack_cut(kit_, track, rack, 0.0F, 300.04F, {});
  EXPECT_FLOAT_EQ(*rack.stretch_of(kit_, track), 300.0F);
  mw::rack_cut(kit_, track, rack, 0.0F, 300.2F, {});
  EXPECT_FLOAT_EQ(*rack.stretch_of(kit_, track), 300.2F);
}

// A master is three strips wide in both forms, 3 * 98 and 3 * 64. A title without a short form
// comes back unchanged.
TEST(StripFacts, WidthsAndShortCaptions) {
  EXPECT_EQ(mw::strip_width(TrackKind::Audio, false), 98.0F);
  EXPECT_EQ(mw::strip_width(TrackKind::Audio, true), 64.0F);
  EXPECT_EQ(mw::strip_width(TrackKind::Master, false), 294.0F);
  EXPECT_EQ(mw::strip_width(TrackKind::Master, true), 192.0F);
  const std::pair<const char*, const char*> forms[] = {
      {"SENDS", "SND"},      {"MODULES", "MOD"},         {"ROUTING", "I/O"},           {"SENDS 6-10", "SND 6+"},
      {"INSTRUMENT", "INST"}, {"MODULES 6-10", "MOD 6+"}, {"OUTPUT STAGE", "OUTPUT STAGE"}, {"INPUT", "INPUT"}};
  for (const auto& [title, want] : forms) EXPECT_EQ(mw::short_label(title), want) << title;
}

}  // namespace rack_test
