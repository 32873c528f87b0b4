// The Zenk6 and Coriel looks: titles, step selectors, the needle meters'
// scale and ballistics against their time constants and spring, the LED
// thresholds, the brushed panel and the cap colours; then the master's
// sections driven through the toolkit's event queue against a real engine.

#include <gtest/gtest.h>

#include <imgui.h>

#include <climits>
#include <cmath>
#include <string>

#include "../mix_window/console_fixture.h"
#include "davud/model/console.h"
#include "davud/ui/console/coriel.h"
#include "davud/ui/console/zenk6.h"

namespace console_looks_test {

namespace zenk6 = davud_ui::zenk6;
namespace coriel = davud_ui::coriel;
using davud_kit::ui::Role;
using davud_ui::widgets::Rgba;
using zenk6::MeterMode;
using zenk6::Needle;

// Compares all four channels exactly, alpha included, with no tolerance: a colour rule that rounds
// one channel differently by a single unit fails its test.
bool same(Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
// Spells a colour out as numbers for the failure messages, since the comparisons go through same()
// and would otherwise report only true or false.
std::string show(Rgba c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
         std::to_string(c.a) + ")";
}

// ---- Zenk6: titles and steps ----

TEST(Zenk6Panel, TitlesAreSpacedWithoutATrailingSpace) {
  // The title's own spaces count as characters: "G R" gets a joining space on either side of its
  // own, three in all. A space at the end of the title is dropped, and an empty title stays empty.
  struct Case {
    const char* title;
    const char* shown;
  };
  for (const auto& c : {Case{"EQUALIZER", "E Q U A L I Z E R"}, Case{"A", "A"}, Case{"", ""},
                        Case{"G R", "G   R"}, Case{"OUT ", "O U T"}}) {
    EXPECT_EQ(zenk6::spaced_title(c.title), c.shown) << c.title;
  }
}

// A selector has last + 1 steps, numbered from 0. Forward from the last gives 0, backward from 0
// gives the last.
TEST(Zenk6Panel, StepSelectorsWrapBothWays) {
  struct Case {
    int step, last;
    bool forward;
    int next;
  };
  // Steps beyond the last are folded back into range as well: 9 of 0..5 goes forward to (9 + 1)
  // mod 6 = 4. INT_MAX leaves 1 when divided by 6, so its next step is 2; adding 1 before reducing
  // would overflow the int.
  const Case cases[] = {
      {0, 1, true, 1},  {1, 1, true, 0},  {0, 1, false, 1}, {1, 1, false, 0},  // HF flips either way
      {0, 3, false, 3}, {3, 3, true, 0},  {1, 3, true, 2},                     // LF: 35 Hz back to 220 Hz
      {5, 5, true, 0},  {0, 5, false, 5}, {9, 5, true, 4},                     // MID, and an odd stored step
      {INT_MAX, 5, true, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zenk6::next_step(c.step, c.last, c.forward), c.next) << c.step << " of " << c.last;
  }
  struct Shown {
    float value;
    int step;
    int sheen;
  };
  // Stored values are floats, so they are rounded to the nearest step: 1.6 gives 2 and 0.4 gives
  // 0. NaN gives 0, and values too large for an int stop at its limits, because converting them
  // directly is undefined in C++. sheen_of differs only in raising negative steps to 0; it sets no
  // upper limit of its own.
  for (const auto& c : {Shown{1.6F, 2, 2}, Shown{0.4F, 0, 0}, Shown{-2.0F, -2, 0}, Shown{std::nanf(""), 0, 0},
                        Shown{1e12F, INT_MAX, INT_MAX}, Shown{-1e12F, INT_MIN, 0}}) {
    EXPECT_EQ(zenk6::step_of(c.value), c.step) << c.value;
    EXPECT_EQ(zenk6::sheen_of(c.value), c.sheen) << c.value;
  }
}

// ---- Zenk6: the needle meters ----

TEST(Zenk6Meter, ScaleLawAndItsBands) {
  struct Case {
    MeterMode mode;
    float db;
    float position;
  };
  // Neither scale is linear in dB. Output runs from -30 to 25, yet 0 dB lies at 0.455 where a
  // straight line would give 30 / 55 = 0.545. Reduction runs backwards from 1 at 0 dB to 0 at 30
  // dB, and its first 8 dB take up almost half the face (1 - 0.535). Readings outside either range
  // stay at the nearer end.
  const Case cases[] = {
      {MeterMode::Output, -30.0F, 0.0F},       {MeterMode::Output, -80.0F, 0.0F},
      {MeterMode::Output, 25.0F, 1.0F},        {MeterMode::Output, 18.0F, 0.8378034F},
      {MeterMode::Output, 22.0F, 0.9296786F},  {MeterMode::Output, 0.0F, 0.454764F},
      {MeterMode::Reduction, 0.0F, 1.0F},      {MeterMode::Reduction, 30.0F, 0.0F},
      {MeterMode::Reduction, 40.0F, 0.0F},     {MeterMode::Reduction, 8.0F, 0.5354185F},
      {MeterMode::Reduction, 4.0F, 0.68921185F},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(zenk6::scale_position(c.mode, c.db), c.position, 1e-4F) << c.db;
  }
  struct Reading {
    float left, right, db;
  };
  // Full scale reads 22 dB and the louder channel decides: 0.05 and 0.1 give 20 log10(0.1) + 22 =
  // 2. Silence, NaN and very small levels read the floor of -60; 0.000001 would otherwise come to
  // -98.
  for (const auto& c : {Reading{1.0F, 0.0F, 22.0F}, Reading{0.05F, 0.1F, 2.0F}, Reading{0.0F, 0.0F, -60.0F},
                        Reading{0.000001F, 0.0F, -60.0F}, Reading{std::nanf(""), 0.0F, -60.0F}}) {
    EXPECT_NEAR(zenk6::output_reading(c.left, c.right), c.db, 1e-4F) << c.left << " " << c.right;
  }
}

// A primed needle resting with its level held at `db`.
Needle resting(MeterMode mode, float db) {
  // Level and position have to agree, or the spring would start pulling at once. Setting primed
  // keeps needle_step from treating the next call as a first frame. Velocity and clip hold stay at
  // their defaults, so a test that needs them sets them afterwards.
  Needle n;
  n.level = db;
  n.position = zenk6::scale_position(mode, db);
  n.primed = true;
  return n;
}

TEST(Zenk6Meter, LevelFollowsItsAttackAndReleaseTimeConstants) {
  struct Case {
    MeterMode mode;
    float from, to, tau;
  };
  // Attack is the direction of the rising reading in both modes. For the reduction meter that
  // means more reduction, although its needle then moves to the left.
  const Case cases[] = {
      {MeterMode::Output, -40.0F, -10.0F, 0.05F},   // attack
      {MeterMode::Output, 10.0F, -30.0F, 0.3F},     // release
      {MeterMode::Reduction, 0.0F, 12.0F, 0.008F},  // attack
      {MeterMode::Reduction, 12.0F, 2.0F, 0.12F},   // release
  };
  for (const auto& c : cases) {
    // 63 % of the step after one time constant, taken in frames of at most 0.05 s.
    Needle n = resting(c.mode, c.from);
    // Frames come out at about 0.01 s or shorter, well below the 0.05 s at which needle_step cuts
    // a frame. The reduction attack of 0.008 s fits in a single frame, so that case also demands a
    // true exponential: a linear dt / tau step would cover the whole distance instead of 63 %.
    const int frames = static_cast<int>(std::ceil(c.tau / 0.01F));
    const float dt = c.tau / static_cast<float>(frames);
    for (int i = 0; i < frames; ++i) n = zenk6::needle_step(n, c.mode, c.to, false, dt);
    // From -40 to -10 the level should stand at -40 + 30 * 0.632 = -21.0 after one time constant.
    // The tolerance is a thousandth of the step, so large and small steps are judged alike.
    EXPECT_NEAR(n.level, c.from + (c.to - c.from) * (1.0F - std::exp(-1.0F)), 1e-3F * std::abs(c.to - c.from))
        << c.from << " to " << c.to;
  }
}

TEST(Zenk6Meter, SpringSettlesAsItsStiffnessAndDampingGive) {
  struct Case {
    MeterMode mode;
    float stiffness, damping;
  };
  // The constants give natural frequencies of sqrt(stiffness) / 2 pi, about 2.6 Hz for output and
  // 4.5 Hz for reduction, with damping ratios of about 0.74 and 0.82.
  for (const auto& c : {Case{MeterMode::Output, 266.87408F, 24.177696F}, Case{MeterMode::Reduction, 799.438F, 46.369907F}}) {
    // Level held still (the reading equals it), needle let go a quarter of the scale away.
    const float db = c.mode == MeterMode::Output ? 0.0F : 10.0F;
    // The needle starts from mid-scale in both modes, so the swing stays clear of the end stops,
    // which the formula below knows nothing about.
    Needle n = resting(c.mode, db);
    const float target = n.position;
    n.position = target - 0.25F;
    const double w0 = std::sqrt(static_cast<double>(c.stiffness));
    const double zeta = c.damping / (2.0 * w0);
    // The closed form holds only below critical damping: at a ratio of 1 or more the root below is
    // zero or not real, and wd is a divisor further down.
    ASSERT_LT(zeta, 1.0);
    const double wd = w0 * std::sqrt(1.0 - zeta * zeta);
    float peak = 0.0F;
    double t = 0.0;
    for (int i = 0; i < 120; ++i) {  // two seconds at 60 frames a second
      n = zenk6::needle_step(n, c.mode, db, false, 1.0F / 60.0F);
      t += 1.0 / 60.0;
      // The damped oscillator's offset from the target.
      const double offset = -0.25 * std::exp(-zeta * w0 * t) * (std::cos(wd * t) + zeta * w0 / wd * std::sin(wd * t));
      EXPECT_NEAR(n.position - target, offset, 0.012) << "frame " << i;
      // Released from the left, the needle's largest positive offset is its first overshoot: about
      // 0.0079 of the scale for output and 0.0028 for reduction.
      peak = std::max(peak, n.position - target);
    }
    // The overshoot the damping ratio gives, and the needle at rest: no more frames asked for.
    EXPECT_NEAR(peak, 0.25 * std::exp(-M_PI * zeta / std::sqrt(1.0 - zeta * zeta)), 0.004);
    EXPECT_FALSE(zenk6::needle_moving(n, c.mode));
  }
}

TEST(Zenk6Meter, FramesEndsClipHoldAndFirstFrame) {
  // A first frame with a loud reading starts at the left end.
  Needle first = zenk6::needle_step(Needle{}, MeterMode::Output, 25.0F, false, 1.0F / 60.0F);
  // One step is enough to prime the needle. It must not jump to the reading: at 25 dB the target
  // is 1.0, yet after a sixtieth of a second it is still near the left end and asks for more
  // frames.
  EXPECT_TRUE(first.primed);
  EXPECT_LT(first.position, 0.1F);
  EXPECT_TRUE(zenk6::needle_moving(first, MeterMode::Output));
  // The reduction needle rests at the right end.
  EXPECT_FLOAT_EQ(zenk6::needle_step(Needle{}, MeterMode::Reduction, 0.0F, false, 0.0F).position, 1.0F);
  // A long frame counts as 0.05 s; a frame of 0 moves nothing.
  const Needle loud = resting(MeterMode::Output, -20.0F);
  // Both steps start from the same resting needle, so equal results show that the cut to 0.05 s
  // applies to the level's smoothing and to the spring alike.
  const Needle a = zenk6::needle_step(loud, MeterMode::Output, 20.0F, false, 0.2F);
  const Needle b = zenk6::needle_step(loud, MeterMode::Output, 20.0F, false, 0.05F);
  EXPECT_FLOAT_EQ(a.level, b.level);
  EXPECT_FLOAT_EQ(a.position, b.position);
  const Needle still = zenk6::needle_step(loud, MeterMode::Output, 20.0F, false, 0.0F);
  EXPECT_FLOAT_EQ(still.position, loud.position);
  EXPECT_FALSE(zenk6::needle_moving(zenk6::needle_step(resting(MeterMode::Output, -40.0F), MeterMode::Output, -40.0F,
                                                       false, 0.0F),
                                    MeterMode::Output));
  // Driven past an end the needle stops 0.03 beyond it.
  Needle flung = resting(MeterMode::Output, 25.0F);
  // At 60 scale lengths a second the needle would cover three whole scales in 0.05 s, far more
  // than the spring can hold back, so only the stop decides where it ends. The level already rests
  // at that end of the scale.
  flung.velocity = 60.0F;
  EXPECT_FLOAT_EQ(zenk6::needle_step(flung, MeterMode::Output, 25.0F, false, 0.05F).position, 1.03F);
  flung = resting(MeterMode::Reduction, 30.0F);
  flung.velocity = -60.0F;
  EXPECT_FLOAT_EQ(zenk6::needle_step(flung, MeterMode::Reduction, 30.0F, false, 0.05F).position, -0.03F);
  // Readings beyond the scale: 40 dB of reduction reads 30, -80 dBu reads -60.
  Needle gr = resting(MeterMode::Reduction, 0.0F);
  Needle out = resting(MeterMode::Output, 0.0F);
  // Ten seconds in frames of the longest length that counts, over 30 times the slowest time
  // constant of 0.3 s, so what remains is the clamp on the reading and not unfinished smoothing.
  // The output level goes down to -60 although its needle already reaches the left end at -30.
  for (int i = 0; i < 200; ++i) {
    gr = zenk6::needle_step(gr, MeterMode::Reduction, 40.0F, false, 0.05F);
    out = zenk6::needle_step(out, MeterMode::Output, -80.0F, false, 0.05F);
  }
  EXPECT_NEAR(gr.level, 30.0F, 1e-3F);
  EXPECT_NEAR(out.level, -60.0F, 1e-3F);
  EXPECT_NEAR(out.position, 0.0F, 1e-3F);

  // A clip holds for one second after the last one, then the meter rests.
  Needle held = resting(MeterMode::Output, -40.0F);
  // The clipping frame sets the full second without taking its own 0.05 s off. The 19 frames after
  // it leave about 0.05 s, and the needle, though at rest, still counts as moving because of the
  // hold.
  held = zenk6::needle_step(held, MeterMode::Output, -40.0F, true, 0.05F);
  EXPECT_FLOAT_EQ(held.hold, 1.0F);
  for (int i = 0; i < 19; ++i) held = zenk6::needle_step(held, MeterMode::Output, -40.0F, false, 0.05F);
  EXPECT_GT(held.hold, 0.0F);
  EXPECT_TRUE(zenk6::needle_moving(held, MeterMode::Output));
  held = zenk6::needle_step(held, MeterMode::Output, -40.0F, false, 0.05F);
  // Twenty subtractions of 0.05 may leave a rounding remainder, hence the tolerance here and one
  // further step before the meter is expected to rest.
  EXPECT_NEAR(held.hold, 0.0F, 1e-5F);
  held = zenk6::needle_step(held, MeterMode::Output, -40.0F, false, 0.05F);
  EXPECT_FALSE(zenk6::needle_moving(held, MeterMode::Output));
  // The reduction meter keeps no hold.
  EXPECT_FLOAT_EQ(zenk6::needle_step(resting(MeterMode::Reduction, 0.0F), MeterMode::Reduction, 0.0F, true, 0.05F).hold,
                  0.0F);
}

// ---- Coriel ----

TEST(CorielPanel, BrushedLinesDependOnTheLeftEdgeOnly) {
  // Equal arguments must give equal lines, so that the pattern stays still from one frame to the
  // next. Only the first argument, the left edge, changes for the moved strip.
  const auto a = coriel::brush_lines(100.0F, 0.0F, 600.0F);
  const auto b = coriel::brush_lines(100.0F, 0.0F, 600.0F);
  const auto moved = coriel::brush_lines(101.0F, 0.0F, 600.0F);
  ASSERT_EQ(a.size(), b.size());
  bool differs = a.size() != moved.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_FLOAT_EQ(a[i].y, b[i].y);
    EXPECT_TRUE(same(a[i].colour, b[i].colour));
    // The two patterns may differ in length, so the index is checked before moved is read; a
    // difference in length already counts as a difference.
    if (i < moved.size() && (a[i].y != moved[i].y || !same(a[i].colour, moved[i].colour))) differs = true;
  }
  EXPECT_TRUE(differs) << "moving the strip moves the pattern";
  ASSERT_FALSE(a.empty());
  EXPECT_FLOAT_EQ(a.front().y, 1.0F);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_LT(a[i].y, 600.0F);
    const auto& c = a[i].colour;
    // A dark line (black, alpha 4..12) or a light one (n, n, n, n), n below 9.
    const bool dark = c.r == 0 && c.g == 0 && c.b == 0 && c.a >= 4 && c.a <= 12;
    // The first line lies 1 below the top, and each later one 3 to 6 below the line before it.
    const bool light = c.r == c.g && c.g == c.b && c.b == c.a && c.a < 9;
    EXPECT_TRUE(dark || light) << show(c);
    if (i > 0) {
      const float step = a[i].y - a[i - 1].y;
      EXPECT_TRUE(step >= 3.0F && step <= 6.0F) << step;
    }
  }
}

TEST(CorielPanel, LedThresholdsAndColours) {
  struct Reduction {
    float db;
    int lit;
  };
  // Thresholds are inclusive: 14.0 dB lights the ninth LED while 13.9 leaves eight. NaN lights
  // none, and large reductions stop at all eleven.
  for (const auto& c : {Reduction{0.5F, 0}, Reduction{1.0F, 1}, Reduction{8.0F, 6}, Reduction{13.9F, 8},
                        Reduction{14.0F, 9}, Reduction{30.0F, 11}, Reduction{std::nanf(""), 0}}) {
    EXPECT_EQ(coriel::reduction_leds_lit(c.db), c.lit) << c.db;
  }
  struct Level {
    float level;
    int lit;
  };
  // The pairs straddle thresholds in dB: 0.125 is -18.06 dB and lights three, 0.126 is -17.99 and
  // lights four. Likewise the first LED comes on at -36 dB, between 0.0158 and 0.01585.
  for (const auto& c : {Level{1.0F, 11}, Level{0.0F, 0}, Level{0.000001F, 0}, Level{0.126F, 4}, Level{0.125F, 3},
                        Level{0.7079458F, 8}, Level{0.0158F, 0}, Level{0.01585F, 1}}) {
    EXPECT_EQ(coriel::level_leds_lit(c.level), c.lit) << c.level;
  }
  struct Colour {
    int led;
    Rgba reduction, level;
  };
  // LEDs count from 0, so index 10 is the eleventh. The reduction row turns from amber to red at
  // 8; the level row goes from green to amber at 7 and to red only at 10.
  for (const auto& c : {Colour{0, coriel::kAmber, coriel::kGreen}, Colour{6, coriel::kAmber, coriel::kGreen},
                        Colour{7, coriel::kAmber, coriel::kAmber}, Colour{8, coriel::kRed, coriel::kAmber},
                        Colour{9, coriel::kRed, coriel::kAmber}, Colour{10, coriel::kRed, coriel::kRed}}) {
    EXPECT_TRUE(same(coriel::reduction_led(c.led), c.reduction)) << c.led;
    EXPECT_TRUE(same(coriel::level_led(c.led), c.level)) << c.led;
  }
}

TEST(CorielPanel, CapsPointersNamesAndToggleRows) {
  // The expected colour is every channel times 0.62, rounded, alpha included: 204 gives 126, 88
  // gives 55, and 255 gives 158.
  EXPECT_TRUE(same(coriel::dimmed({204, 88, 80, 255}), {126, 55, 50, 158}));
  struct Pointer {
    Rgba cap;
    bool dark;
  };
  // The limit is a brightness strictly above 160, and one unit of blue over a grey of 160 already
  // passes it, so the brightness can't be rounded to a whole number first. A single strong channel
  // isn't enough: the red cap has 204 and still keeps a light pointer.
  for (const auto& c : {Pointer{{246, 246, 242, 255}, true}, Pointer{{204, 88, 80, 255}, false},
                        Pointer{{160, 160, 161, 255}, true}, Pointer{{160, 160, 160, 255}, false},
                        Pointer{{176, 178, 182, 255}, true}}) {
    EXPECT_EQ(coriel::dark_pointer(c.cap), c.dark) << show(c.cap);
  }
  struct Name {
    Rgba cap, name;
  };
  // The expected names lie a third of the way from the cap to white, with fractions dropped: 100 +
  // 155 / 3 = 151.67 gives 151. Alpha stays 255.
  for (const auto& c : {Name{{134, 100, 74, 255}, {174, 151, 134, 255}}, Name{{34, 34, 36, 255}, {107, 107, 109, 255}},
                        Name{{204, 88, 80, 255}, {221, 143, 138, 255}}}) {
    EXPECT_TRUE(same(coriel::band_name(c.cap), c.name)) << show(c.cap) << " gave " << show(coriel::band_name(c.cap));
  }
  const auto lefts = coriel::toggle_lefts(10.0F, 118.0F);  // buttons 30 wide
  // Three buttons share the width less a margin of 8 on each side and two gaps of 6: (118 - 16 -
  // 12) / 3 = 30. They start at 10 + 8 = 18 and then every 36, and the last line checks that the
  // right margin ends at 10 + 118.
  EXPECT_FLOAT_EQ(lefts[0], 18.0F);
  EXPECT_FLOAT_EQ(lefts[1], 54.0F);
  EXPECT_FLOAT_EQ(lefts[2], 90.0F);
  EXPECT_FLOAT_EQ(lefts[2] + 30.0F + 8.0F, 128.0F);
}

// ---- on a master, through the event queue ----

class Looks : public console_fixture::Console {
 protected:
  // Picks the look through the "desk" parameter: the tests pass 1 for Zenk6 and 2 for Coriel. It
  // uses EXPECT because ASSERT can't return from a function with a result, so after a failure the
  // test carries on with whatever id it has. Setting the parameter is itself a command, so callers
  // count steps only after this, and draw frames before looking for controls.
  davud_model::TrackId master_with(float desk) {
    EXPECT_TRUE(app_.engine.ensure_master());
    davud_model::TrackId id{};
    for (const auto& t : app_.engine.session().tracks) {
      if (t.kind == davud_model::track::TrackKind::Master) id = t.id;
    }
    const auto set = app_.run("mix.channel", {{"tracks", {id.value}}, {"param", "desk"}, {"value", desk}});
    EXPECT_TRUE(set.has_value());
    return id;
  }
  // If the channel has no value under that name the result is -999, which equals none of the
  // values the tests expect.
  float param(davud_model::TrackId id, std::string_view name) {
    return track(id).mixer.channel.get(name).value_or(-999.0F);
  }
  // The pointer gets a frame of its own before the press, and press and release go into separate
  // frames, so the control sees the hover, the press and the release in turn. Callers draw another
  // frame before they read the result.
  void right_click(ImVec2 at) {
    move(at.x, at.y);
    frame();
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(1, true); });
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(1, false); });
  }
};

TEST_F(Looks, Zenk6SheenLampCyclesInSeparateStepsAndAmountStillDragsWhileOff) {
  const auto master = master_with(1.0F);
  frame();
  frame();
  const std::size_t before = steps();
  // The lamp's name carries its state, so it is looked up afresh before each click. The values run
  // 1, 2, 0, and quick clicks on the same parameter must stay three undo steps rather than merge
  // as a drag does.
  const char* names[] = {"Sheen: OFF", "Sheen: LOW", "Sheen: HIGH", "Sheen: OFF"};
  for (int i = 0; i < 3; ++i) {
    const auto lamp = find(names[i], Role::Button);
    ASSERT_TRUE(lamp) << names[i];
    click(centre(*lamp));
    frame();
    EXPECT_FLOAT_EQ(param(master, "sheen"), static_cast<float>((i + 1) % 3));
  }
  EXPECT_TRUE(find(names[3], Role::Button));
  EXPECT_EQ(steps(), before + 3);

  // AMOUNT is dimmed with the sheen off, yet a drag is one merged step and a double-click restores 5.
  const auto amount = find("Sheen Amount", Role::Slider);
  ASSERT_TRUE(amount);
  drag(centre(*amount), ImVec2(0.0F, -28.0F), 6);
  EXPECT_GT(param(master, "amount"), 5.5F);
  EXPECT_EQ(steps(), before + 4);
  EXPECT_EQ(app_.engine.undo_history().back(), "Console Channel");
  // Lets the drag's press grow too old to pair with the next click, so that the two clicks below
  // form the double-click themselves.
  for (int i = 0; i < 40; ++i) frame();
  click(centre(*amount));
  click(centre(*amount));
  frame();
  EXPECT_FLOAT_EQ(param(master, "amount"), 5.0F);
}

TEST_F(Looks, Zenk6KeysAndStepSelectors) {
  const auto master = master_with(1.0F);
  frame();
  frame();
  const auto eq = find("Equalizer in, ahead of the Dynamics", Role::Button);
  ASSERT_TRUE(eq);
  click(centre(*eq));
  frame();
  EXPECT_FLOAT_EQ(param(master, "eq_in"), 1.0F);
  click(centre(*eq));
  frame();
  EXPECT_FLOAT_EQ(param(master, "eq_in"), 0.0F);

  // HF flips between its two steps; LF steps back from its first to its last.
  const auto hf = find("HF Frequency: 8 kHz", Role::Button);
  ASSERT_TRUE(hf);
  click(centre(*hf));
  frame();
  EXPECT_FLOAT_EQ(param(master, "hf_freq"), 1.0F);
  EXPECT_TRUE(find("HF Frequency: 16 kHz", Role::Button));
  // The name changes with each step but the selector stays in place, so the rectangle found here
  // serves both clicks. 60 Hz is step 1: the first right-click goes to 0, the second wraps to 3.
  const auto lf = find("LF Frequency: 60 Hz", Role::Button);
  ASSERT_TRUE(lf);
  right_click(centre(*lf));
  frame();
  EXPECT_FLOAT_EQ(param(master, "lf_freq"), 0.0F);
  right_click(centre(*lf));
  frame();
  EXPECT_FLOAT_EQ(param(master, "lf_freq"), 3.0F);
  EXPECT_TRUE(find("LF Frequency: 220 Hz", Role::Button));

  // The dynamics keys, LINK on by default.
  const auto link = find("Link: every channel is reduced alike", Role::Button);
  ASSERT_TRUE(link);
  click(centre(*link));
  frame();
  EXPECT_FLOAT_EQ(param(master, "link"), 0.0F);
  // A press released outside the key sends nothing.
  const std::size_t before = steps();
  const auto fast = find("Fast: a peak detector on top of the averaging one", Role::Button);
  ASSERT_TRUE(fast);
  // The press lands on the key, but the pointer is 40 points below its bottom edge at the release.
  // The key acts on release, and only with the pointer still over it, so neither the step count
  // nor the value may change.
  move(fast->center_x(), fast->center_y());
  frame();
  button(true);
  move(fast->center_x(), fast->bottom + 40.0F);
  frame();
  button(false);
  frame();
  EXPECT_EQ(steps(), before);
  EXPECT_FLOAT_EQ(param(master, "fast"), 0.0F);
  // Every section title opens the sections menu.
  EXPECT_TRUE(find("EQUALIZER section", Role::Button));
  EXPECT_TRUE(find("DYNAMICS section", Role::Button));
  EXPECT_TRUE(find("OUTPUT section", Role::Button));
}

TEST_F(Looks, CorielTogglesAndKnobs) {
  const auto master = master_with(2.0F);
  frame();
  frame();
  // The section titles tell the looks apart: this one spells EQUALISER with an S and has a FILTERS
  // section.
  for (const char* title : {"EQUALISER section", "DYNAMICS section", "FILTERS section", "OUTPUT section"}) {
    EXPECT_TRUE(find(title, Role::Button)) << title;
  }
  const auto comp = find("Compressor in", Role::Button);
  ASSERT_TRUE(comp);
  const std::size_t before = steps();
  click(centre(*comp));
  frame();
  EXPECT_FLOAT_EQ(param(master, "cl_comp"), 1.0F);
  EXPECT_EQ(steps(), before + 1);
  const auto bell = find("LF as a bell instead of a shelf", Role::Button);
  ASSERT_TRUE(bell);
  click(centre(*bell));
  frame();
  EXPECT_FLOAT_EQ(param(master, "cl_lf_bell"), 1.0F);

  // With the EQ out the frequency knob still drags, as one step, and a double-click gives 8000 Hz back.
  const auto hf = find("Coriel HF Frequency", Role::Slider);
  ASSERT_TRUE(hf);
  const std::size_t at = steps();
  // Dragging down lowers the value. The five moves of the drag must end up as one undo step.
  drag(centre(*hf), ImVec2(0.0F, 30.0F), 5);
  EXPECT_LT(param(master, "cl_hf_freq"), 8000.0F);
  EXPECT_EQ(steps(), at + 1);
  for (int i = 0; i < 40; ++i) frame();
  click(centre(*hf));
  click(centre(*hf));
  frame();
  EXPECT_FLOAT_EQ(param(master, "cl_hf_freq"), 8000.0F);
  // The filters' and output's knobs are there.
  EXPECT_TRUE(find("Coriel High Pass", Role::Slider));
  EXPECT_TRUE(find("Coriel Low Pass", Role::Slider));
  EXPECT_TRUE(find("Coriel Output", Role::Slider));
}

}  // namespace console_looks_test
