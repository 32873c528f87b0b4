// The Loudness window's figures, differences, bars and targets, and the two
// requests it sends the audio side.

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "davud/ui/assistant/loudness_ui.h"
#include "../panels/panel_frames.h"

namespace loudness_ui_test {

namespace lu = davud_ui::loudness_ui;
using davud_ui::widgets::Rgba;

// Expected answers of lu::against: green while the reading lies within 1 LU of the target on
// either side, amber above that band, dim grey below it.
constexpr Rgba kGreen{68, 216, 152, 255};
constexpr Rgba kAmber{240, 168, 60, 255};
constexpr Rgba kDimDark{138, 144, 158, 255};

TEST(LoudnessFigures, FiguresDifferencesAndBars) {
  struct FigureCase {
    float value;
    std::string text;
  };
  // The dash limit is checked on the value and not on its rounded text: -98.96 still prints as
  // "-99.0", while -99.0 itself gives dashes. NaN and infinity give dashes too.
  const std::vector<FigureCase> figures = {
      {-14.04F, "-14.0"}, {-99.0F, "--.-"}, {-98.96F, "-99.0"}, {-144.0F, "--.-"},
      {std::numeric_limits<float>::quiet_NaN(), "--.-"}, {std::numeric_limits<float>::infinity(), "--.-"},
      {0.0F, "0.0"},      {-50.0F, "-50.0"}};
  for (const auto& c : figures) EXPECT_EQ(lu::figure(c.value), c.text) << c.value;

  struct AgainstCase {
    float value, target;
    std::string text;
    Rgba colour;
  };
  // The band's edges belong to it: -13.0 against -14.0 is +1.0 LU and still green, -12.5 is +1.5
  // LU and amber. A zero difference carries a plus sign.
  const std::vector<AgainstCase> against = {
      {-14.4F, -14.0F, "-0.4 LU", kGreen},  {-12.5F, -14.0F, "+1.5 LU", kAmber}, {-16.0F, -14.0F, "-2.0 LU", kDimDark},
      {-13.0F, -14.0F, "+1.0 LU", kGreen},  {-15.0F, -14.0F, "-1.0 LU", kGreen}, {-23.0F, -23.0F, "+0.0 LU", kGreen}};
  for (const auto& c : against) {
    const auto [text, colour] = lu::against(c.value, c.target);
    EXPECT_EQ(text, c.text) << c.value;
    EXPECT_EQ(colour, c.colour) << c.value;
  }

  struct FillCase {
    float value, fill;
  };
  // The bar runs from -42 to 0: -21 is 21 of 42 steps up, so 0.5. Readings outside stop at 0 or 1,
  // and NaN must give an empty bar instead of reaching the drawing.
  const std::vector<FillCase> fills = {{-50.0F, 0.0F}, {-42.0F, 0.0F}, {-21.0F, 0.5F}, {0.0F, 1.0F}, {6.0F, 1.0F},
                                       {std::numeric_limits<float>::quiet_NaN(), 0.0F}};
  for (const auto& c : fills) EXPECT_FLOAT_EQ(lu::bar_fill(c.value), c.fill) << c.value;
}

TEST(LoudnessTargets, ButtonRowOfEachTarget) {
  ASSERT_EQ(lu::targets().size(), 7U);
  struct Case {
    std::optional<float> target;
    std::string label;
  };
  // Targets match exactly. Floats near 14 lie about 0.00000095 apart, so -14.000001F is a
  // different number from -14.0F and falls back to the "No Target" row, as the unlisted -20 does.
  const std::vector<Case> cases = {{std::nullopt, "No Target"},         {-14.0F, "Streaming   -14 LUFS"},
                                   {-16.0F, "Podcast   -16 LUFS"},      {-9.0F, "CD / Loud   -9 LUFS"},
                                   {-8.0F, "Club   -8 LUFS"},           {-23.0F, "Broadcast   -23 LUFS"},
                                   {-27.0F, "Film   -27 LUFS"},         {-20.0F, "No Target"},
                                   {-14.000001F, "No Target"}};
  for (const auto& c : cases) {
    EXPECT_EQ(lu::targets()[lu::target_row(c.target)].label, c.label) << (c.target ? *c.target : 0.0F);
  }
}

// An audio side whose meter reads what the test says and counts requests.
struct Meter final : davud_ui::AudioSide {
  // Index 1 is the short-term reading, 3 the range and 4 the true peak. 5.25 has an exact binary
  // form, so its text "5.2" shows a tie rounding to the even digit.
  std::array<float, 5> figures{-14.4F, -21.0F, -14.4F, 5.25F, -0.9F};
  int start_overs = 0;
  // Keeps the settings in the order they arrive, so a test can check their number as well as their
  // values.
  std::vector<bool> restarts;
  void stop() override {}
  void publish(const davud_engine::Engine&) override {}
  std::array<float, 5> loudness() const override { return figures; }
  // Puts in the readings of an emptied meter: -144 is below the dash limit and is shown as "--.-",
  // while the range becomes a plain 0.0.
  void loudness_start_over() override {
    ++start_overs;
    figures = {-144.0F, -144.0F, -144.0F, 0.0F, -144.0F};
  }
  void set_loudness_restarts_on_play(bool on) override { restarts.push_back(on); }
};

class LoudnessWindow : public panel_frames::PanelFrames {
 protected:
  // The raw pointer is taken before the move because app_.player owns the meter from then on.
  // meter_ is valid only as long as that player stays in place, so a test that resets the player
  // must not use it.
  LoudnessWindow()
      : PanelFrames([](davud_ui::SoundApp& app) { lu::window(app.core, *app.gui_context); }, ImVec2(700, 700)) {
    auto meter = std::make_unique<Meter>();
    meter_ = meter.get();
    app_.player = std::move(meter);
  }
  // Finds a node by its whole label, which includes the figure. A changed reading is therefore a
  // different label, and nullptr means that this exact text is not on screen.
  const davud_kit::ui::AccessNode* node(std::string_view label) {
    for (const auto& n : app_.gui_context->access().nodes()) {
      if (n.label == label) return &n;
    }
    return nullptr;
  }
  Meter* meter_ = nullptr;
};

// The setting sent is the opposite of loudness_keeps: keeping the reading sends false, not keeping
// it sends true. Comparing the whole list also proves that two frames with two different settings
// send two requests, even with the window closed.
TEST_F(LoudnessWindow, ClosedWindowStillSendsTheRestartSetting) {
  app_.state.show_loudness = false;
  app_.state.loudness_keeps = true;
  frame();
  app_.state.loudness_keeps = false;
  frame();
  EXPECT_EQ(meter_->restarts, (std::vector<bool>{false, true}));
  EXPECT_EQ(node("Integrated loudness: -14.4 LUFS"), nullptr);
}

TEST_F(LoudnessWindow, ReadingsAndStartOver) {
  app_.state.show_loudness = true;
  frames(2);
  EXPECT_NE(node("Integrated loudness: -14.4 LUFS"), nullptr);
  EXPECT_NE(node("Momentary loudness: -14.4 LUFS"), nullptr);
  EXPECT_NE(node("Short-term loudness: -21.0 LUFS"), nullptr);
  EXPECT_NE(node("Loudness range 5.2 LU, true peak -0.9 dBTP"), nullptr);
  // The button is searched by part of its label, so other text around "Start Over" does not
  // matter, unlike the exact match in node().
  const auto* start_over = [&]() -> const davud_kit::ui::AccessNode* {
    for (const auto& n : app_.gui_context->access().nodes()) {
      if (n.label.find("Start Over") != std::string::npos) return &n;
    }
    return nullptr;
  }();
  ASSERT_NE(start_over, nullptr);
  click(ImVec2(start_over->rect.center_x(), start_over->rect.center_y()));
  EXPECT_EQ(meter_->start_overs, 1);
  // The click has already changed the meter's figures. One more frame draws them, and the labels
  // looked for next come from that frame.
  frame();
  EXPECT_NE(node("Integrated loudness: --.- LUFS"), nullptr);
  EXPECT_NE(node("Loudness range 0.0 LU, true peak --.- dBTP"), nullptr);
}

TEST_F(LoudnessWindow, NoAudioDeviceShowsDashes) {
  // Without a player there is nothing to ask for readings; the window must still draw, with the
  // same texts as an emptied meter.
  app_.player.reset();
  app_.state.show_loudness = true;
  frames(2);
  EXPECT_NE(node("Integrated loudness: --.- LUFS"), nullptr);
  EXPECT_NE(node("Momentary loudness: --.- LUFS"), nullptr);
  EXPECT_NE(node("Loudness range 0.0 LU, true peak --.- dBTP"), nullptr);
}

}  // namespace loudness_ui_test
