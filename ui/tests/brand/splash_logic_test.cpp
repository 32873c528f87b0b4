// The splashes' timing: when the start-up splash gives the window back,
// what its card says, when the brand splash goes, and its frozen moment.

#include <gtest/gtest.h>

#include "davud/ui/brand/splash_logic.h"

namespace splash_logic_test {

namespace brand = davud_ui::brand;
using Kind = brand::ScanState::Kind;

// Every case plays its steps into one Launch, which carries the state from frame to frame. The
// first call sets the start, so with a first step at 10.0 the three seconds are over at 13.0.
TEST(SplashLogicTest, StartUpSplashRestoresTheWindow) {
  struct Step {
    double now;
    bool pressed;
    brand::ScanState scan;
    // Expected outcome of the step; the card is expected to be the opposite, shown until the frame
    // that restores.
    bool restore;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const brand::ScanState idle{};
  // The numbers are bundles done, bundles in total and new plug-ins found; StatusLines shows the
  // same order in its texts.
  const brand::ScanState scanning{Kind::Scanning, "Synth.vst3", 3, 10, 0};
  const brand::ScanState found3{Kind::Finished, std::nullopt, 10, 10, 3};
  const brand::ScanState found0{Kind::Finished, std::nullopt, 10, 10, 0};
  // The hold counts from the first frame that sees the finished scan: 12.0 + 1.4 = 13.4, so 13.39
  // still shows the card although three seconds are over. Found at 11.0, the hold would be over at
  // 12.4, yet the card stays until 13.0: the later of the two moments decides. With nothing found
  // there is no hold, and a press cuts through all of it.
  const Case cases[] = {
      {"no scan: at 3 seconds", {{10.0, false, idle, false}, {12.9, false, idle, false}, {13.0, false, idle, true}}},
      {"a key at once", {{10.0, false, idle, false}, {10.5, true, idle, true}}},
      {"still scanning after 3 s", {{10.0, false, scanning, false}, {14.0, false, scanning, false}, {14.1, true, scanning, true}}},
      {"found 3 at 2 s: held 1.4 s",
       {{10.0, false, scanning, false}, {12.0, false, found3, false}, {13.0, false, found3, false},
        {13.39, false, found3, false}, {13.4, false, found3, true}}},
      {"found 3 early: not held past 3 s",
       {{10.0, false, scanning, false}, {11.0, false, found3, false}, {12.5, false, found3, false}, {13.0, false, found3, true}}},
      {"found 0", {{10.0, false, scanning, false}, {11.0, false, found0, false}, {13.0, false, found0, true}}},
      {"a key during the hold", {{10.0, false, scanning, false}, {12.0, false, found3, false}, {12.1, true, found3, true}}},
  };
  for (const auto& c : cases) {
    brand::Launch launch;
    for (const auto& s : c.steps) {
      const auto frame = brand::launch_frame(launch, s.now, s.pressed, s.scan, 640.0F, 400.0F);
      EXPECT_EQ(frame.restore, s.restore) << c.name << " at " << s.now;
      EXPECT_EQ(frame.card, !s.restore) << c.name << " at " << s.now;
      // The card stays away in the frames after a restore, so pairing it with restore holds only
      // up to this step.
      if (s.restore) break;
    }
  }
  // After restoring: covered until the window is larger than 768 x 480 or a second has passed.
  brand::Launch launch;
  (void)brand::launch_frame(launch, 0.0, true, idle, 640.0F, 400.0F);
  // Half a second after the press and still 640 x 400, neither way out is met.
  auto covered = brand::launch_frame(launch, 0.5, false, idle, 640.0F, 400.0F);
  EXPECT_FALSE(covered.end);
  EXPECT_FALSE(covered.card);
  // Only 0.6 s have passed, so it is the size that ends it.
  EXPECT_TRUE(brand::launch_frame(launch, 0.6, false, idle, 1920.0F, 1000.0F).end);
  brand::Launch slow;
  (void)brand::launch_frame(slow, 0.0, true, idle, 640.0F, 400.0F);
  // The window has not grown here, so it is the time that ends it.
  EXPECT_TRUE(brand::launch_frame(slow, 1.01, false, idle, 640.0F, 400.0F).end);
}

// Frozen by DAVUD_SPLASH_AT, the start-up card stays at that moment whatever
// the clock and the scan do, until a key or button press gives the window back.
TEST(SplashLogicTest, AFrozenStartUpSplashWaitsForAPress) {
  struct Case {
    const char* name;
    brand::ScanState scan;
  };
  const Case cases[] = {
      {"no scan", {}},
      {"scanning", {Kind::Scanning, "Synth.vst3", 3, 10, 0}},
      {"found 3", {Kind::Finished, std::nullopt, 10, 10, 3}},
  };
  for (const auto& c : cases) {
    brand::Launch launch;
    // 13.0 is where an unfrozen splash without a scan would go, and 100.0 is far beyond any hold.
    for (const double now : {10.0, 13.0, 20.0, 100.0}) {
      // The window is already larger than 768 x 480, but size counts only after a restore, so end
      // must stay false.
      const auto frame = brand::launch_frame(launch, now, false, c.scan, 1600.0F, 1000.0F, 1.2);
      EXPECT_TRUE(frame.card) << c.name << " at " << now;
      EXPECT_FALSE(frame.restore || frame.end) << c.name << " at " << now;
      EXPECT_DOUBLE_EQ(frame.elapsed, 1.2) << c.name << " at " << now;
    }
    const auto pressed = brand::launch_frame(launch, 101.0, true, c.scan, 1600.0F, 1000.0F, 1.2);
    EXPECT_TRUE(pressed.restore) << c.name;
    EXPECT_TRUE(pressed.end) << c.name << ": a large window ends it in the same frame";
  }
}

TEST(SplashLogicTest, StatusLines) {
  struct Case {
    double t;
    std::optional<brand::ScanState> scan;
    std::string text;
    std::string detail;
    double progress;  // negative: not checked
  };
  // Any scan state, even a default one, replaces the timed lines: 1.2 s reads differently with and
  // without it. The detail counts the bundle in progress, so 9 done shows as 10/10. The scanning
  // rows agree with 0.6 + 0.35 x done / total: 0.6 + 0.35 x 0.9 = 0.915, and a total of 0 gives
  // plain 0.6.
  const Case cases[] = {
      {0.0, std::nullopt, "Starting the audio engine\u2026", "", 0.0},
      {0.7, std::nullopt, "Finding your audio interface\u2026", "", -1},
      {1.2, std::nullopt, "Loading effects and instruments\u2026", "", 0.8071},
      {2.99, std::nullopt, "Ready", "", 1.0},
      {1.2, brand::ScanState{}, "Scanning for new plug-ins\u2026", "", -1},
      {2.0, brand::ScanState{Kind::Finished, std::nullopt, 4, 4, 1}, "Found 1 new plug-in", "", -1},
      {2.0, brand::ScanState{Kind::Finished, std::nullopt, 4, 4, 3}, "Found 3 new plug-ins", "", -1},
      {2.0, brand::ScanState{Kind::Scanning, "Synth.vst3", 9, 10, 0}, "Scanning for new plug-ins\u2026",
       "VST3 \u00B7 Synth.vst3 \u00B7 10/10", 0.915},
      {2.0, brand::ScanState{Kind::Scanning, std::nullopt, 0, 0, 0}, "Scanning for new plug-ins\u2026", "", 0.6},
  };
  for (const auto& c : cases) {
    const auto s = brand::status(c.t, c.scan);
    EXPECT_EQ(s.text, c.text) << c.t;
    EXPECT_EQ(s.detail, c.detail) << c.t;
    if (c.progress >= 0) {
      EXPECT_NEAR(s.progress, c.progress, 1e-3) << c.t;
    }
  }
  EXPECT_EQ(brand::ease_out(-1.0), 0.0);
  EXPECT_EQ(brand::ease_out(2.0), 1.0);
  EXPECT_DOUBLE_EQ(brand::ease_out(0.5), 0.875);
}

TEST(SplashLogicTest, BrandSplash) {
  // A negative start means not yet shown; the first call writes its own time there, and later
  // calls measure from it.
  double start = -1.0;
  auto first = brand::brand_frame(start, 50.0, false, std::nullopt);
  EXPECT_EQ(start, 50.0);
  EXPECT_FALSE(first.remove);
  EXPECT_TRUE(first.repaint);
  EXPECT_FALSE(brand::brand_frame(start, 50.15, true, std::nullopt).remove);  // too early for a click
  EXPECT_TRUE(brand::brand_frame(start, 50.25, true, std::nullopt).remove);
  // A start that is already set is kept, so 13.0 is exactly three seconds.
  double timed = 10.0;
  EXPECT_FALSE(brand::brand_frame(timed, 12.99, false, std::nullopt).remove);
  EXPECT_TRUE(brand::brand_frame(timed, 13.0, false, std::nullopt).remove);

  // Numbers are clamped to 0 to 2.99, just short of the three seconds at which the splash goes.
  // Text after the number or a value that is not finite gives no moment at all, and nullptr stands
  // for an unset variable.
  const std::pair<const char*, std::optional<double>> values[] = {
      {"1.2", 1.2}, {"5", 2.99}, {"-3", 0.0}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"soon", std::nullopt},
      {"", std::nullopt}, {"1.2s", std::nullopt}, {nullptr, std::nullopt}};
  for (const auto& [text, value] : values) {
    const auto got = brand::frozen_at(text);
    ASSERT_EQ(got.has_value(), value.has_value()) << (text ? text : "unset");
    if (value) {
      EXPECT_NEAR(*got, *value, 1e-6) << text;
    }
  }
  double frozen = 10.0;
  // Unlike the start-up card, a frozen brand splash ignores a press too.
  const auto still = brand::brand_frame(frozen, 99.0, true, 1.2);
  EXPECT_FALSE(still.remove);
  EXPECT_FALSE(still.repaint);
  EXPECT_DOUBLE_EQ(still.elapsed, 1.2);

  // The card keeps 16:10 and leaves 48 free in each direction: 688 - 48 = 640, 368 - 48 = 320. It
  // stays between 256 x 160 and 640 x 400, so a 300 x 200 window gets the smallest card.
  const std::tuple<float, float, float, float> cards[] = {
      {300, 200, 256, 160}, {4000, 3000, 640, 400}, {688, 448, 640, 400}, {368, 1000, 320, 200}};
  for (const auto& [w, h, cw, ch] : cards) {
    const auto size = brand::card_size(w, h);
    EXPECT_FLOAT_EQ(size[0], cw) << w << "x" << h;
    EXPECT_FLOAT_EQ(size[1], ch) << w << "x" << h;
  }
}

}  // namespace splash_logic_test
