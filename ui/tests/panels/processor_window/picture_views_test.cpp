// The picture views' formulas: the dynamics and band views, the time views,
// the wave views and the single-purpose views, each by a table of cases that
// a user would see go wrong (a meter filled wrong, a read-out that lies, a
// curve through the wrong corner).

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "davud/dsp/registry.h"
#include "davud/ui/panels/processor_window/level_views.h"
#include "davud/ui/panels/processor_window/shape_views.h"
#include "davud/ui/panels/processor_window/time_views.h"
#include "davud/ui/panels/processor_window/wave_views.h"

namespace picture_views_test {

namespace plugins = davud_ui::panels::plugins;
using Rect = davud_ui::widgets::Rect;

// A lookup over a few values; anything else reads as the processor's default.
plugins::ParamLookup values(std::string_view plugin, std::map<std::string, float> set) {
  return [plugin, set = std::move(set)](std::string_view id) {
    if (const auto found = set.find(std::string(id)); found != set.end()) return found->second;
    if (const auto* info = davud_dsp::plugin_info(plugin); info != nullptr) {
      if (const auto* p = info->param(id)) return p->default_value;
    }
    return 0.0F;
  };
}

const Rect kRect{100.0F, 50.0F, 356.0F, 250.0F};

// A misspelt id reads as 0 and draws a flat picture without any error, so
// every id a view reads must be one of its processor's own parameters.
TEST(PictureViews, EveryParameterAViewReadsBelongsToItsProcessor) {
  const std::pair<const char*, std::vector<const char*>> reads[] = {
      {"compressor", {"threshold", "ratio", "knee", "limiter"}},
      {"expander_gate", {"threshold", "ratio", "range"}},
      {"maximizer", {"threshold", "ceiling"}},
      {"de_esser", {"freq", "range"}},
      {"room_reverb", {"pre_delay", "decay", "mix"}},
      {"plate_reverb", {"pre_delay", "decay", "mix"}},
      {"mod_delay", {"time", "feedback", "mix"}},
      {"auto_pan", {"rate", "width", "waveform"}},
      {"rectifier", {"mode"}},
      {"lofi", {"bits"}},
      {"saturator", {"drive", "bias"}},
      {"tape_machine", {"speed", "drive"}},
      {"pitch_shifter", {"semitones", "cents"}},
      {"signal_generator", {"waveform", "freq", "level"}},
      {"gain", {"gain"}},  // no polarity switch: "invert" reads as 0
      {"trim", {"gain", "invert"}},
      {"dc_offset_removal", {"cutoff"}},
      {"time_shift", {"delay_ms", "delay_samples"}},
      {"subtractive_synth", {"amp_attack", "amp_decay", "amp_sustain", "amp_release"}},
  };
  for (const auto& [plugin, ids] : reads) {
    const auto* info = davud_dsp::plugin_info(plugin);
    ASSERT_NE(info, nullptr) << plugin;
    for (const char* id : ids) EXPECT_NE(info->param(id), nullptr) << plugin << " " << id;
  }
  // The modulation effects read the larger of a rate pair and of a depth pair: at least one of each.
  for (const char* plugin : {"ring_mod", "flanger", "chorus", "phaser"}) {
    const auto* info = davud_dsp::plugin_info(plugin);
    ASSERT_NE(info, nullptr) << plugin;
    EXPECT_TRUE(info->param("rate") != nullptr || info->param("mod_rate") != nullptr) << plugin;
    EXPECT_NE(info->param("mix"), nullptr) << plugin;
  }
}

TEST(DynamicsView, MeterFillAndReadoutsFollowTheReduction) {
  struct Case {
    float gr;
    float fill;
    const char* readout;  // nullptr: none
  };
  const Case cases[] = {
      {12.0F, 0.5F, "-12.0"}, {0.03F, 0.0F, nullptr}, {30.0F, 1.0F, "-30.0"},
      {0.1F, 0.0F, "-0.1"},   {0.2F, 0.2F / 24.0F, "-0.2"}, {-3.0F, 0.0F, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(plugins::reduction_fill(c.gr), c.fill, 1e-6F) << c.gr;
    const auto text = plugins::reduction_readout(c.gr);
    if (c.readout == nullptr) {
      EXPECT_FALSE(text.has_value()) << c.gr;
    } else {
      EXPECT_EQ(text.value_or(""), c.readout);
    }
  }
  EXPECT_EQ(plugins::threshold_readout(-18.25F), "threshold -18.2 dB");
}

TEST(DynamicsView, SquareMapsLevelsAndTheCurveStaysInside) {
  const auto plot = plugins::dynamics_plot(kRect);
  EXPECT_FLOAT_EQ(plot.x0, 116.0F);
  EXPECT_FLOAT_EQ(plot.x1, 314.0F);
  EXPECT_FLOAT_EQ(plot.y0, 78.0F);
  EXPECT_FLOAT_EQ(plot.y1, 226.0F);
  // A threshold of -70 dB lies left of the square; outputs are held inside it.
  EXPECT_LT(plot.x_of(-70.0F), plot.x0);
  EXPECT_FLOAT_EQ(plot.y_of(-80.0F), plot.y1);
  EXPECT_FLOAT_EQ(plot.y_of(6.0F), plot.y0);
  for (const char* id : {"compressor", "expander_gate", "maximizer"}) {
    const auto points = plugins::transfer_points(id, values(id, {{"threshold", -70.0F}}), plot);
    ASSERT_EQ(points.size(), 121U) << id;
    EXPECT_FLOAT_EQ(points.front()[0], plot.x0) << id;  // the curve starts at -60 dB whatever the threshold
    EXPECT_FLOAT_EQ(points.back()[0], plot.x1) << id;
    for (const auto& [x, y] : points) {
      EXPECT_GE(y, plot.y0) << id;
      EXPECT_LE(y, plot.y1) << id;
    }
  }
  // Unity below a -20 dB threshold, then 4:1 above it with no knee.
  const auto comp = values("compressor", {{"threshold", -20.0F}, {"ratio", 4.0F}, {"knee", 0.0F}, {"limiter", 0.0F}});
  const auto points = plugins::transfer_points("compressor", comp, plot);
  EXPECT_NEAR(points[40][1], plot.y_of(-40.0F), 1e-3F);  // input -40 dB
  EXPECT_NEAR(points[120][1], plot.y_of(-15.0F), 1e-3F);  // input 0 dB
}

TEST(BandView, DipDepthFollowsTheRangeAndCentresAtLeastAt20Hz) {
  const Rect rect{0.0F, 0.0F, 424.0F, 128.0F};  // plot 400 x 100
  const float y_ref = 14.0F + 20.0F;
  struct Case {
    float freq;
    float range;
    float deepest;  // depth below the reference line
  };
  const Case cases[] = {{6000.0F, 0.0F, 0.0F}, {6000.0F, 40.0F, 75.0F}, {6000.0F, 20.0F, 37.5F}};
  for (const auto& c : cases) {
    const auto dip = plugins::band_dip(c.freq, c.range, rect);
    ASSERT_EQ(dip.size(), 200U);
    float deepest = 0.0F;
    for (const auto& p : dip) deepest = std::max(deepest, p[1] - y_ref);
    EXPECT_NEAR(deepest, c.deepest, 0.6F) << c.range;  // the samples miss the exact centre by a little
  }
  // Below 20 Hz the dip sits at the left edge: the first point is the deepest.
  const auto low = plugins::band_dip(5.0F, 40.0F, rect);
  EXPECT_NEAR(low.front()[0], 12.0F, 1e-3F);
  EXPECT_NEAR(low.front()[1], y_ref + 75.0F, 1e-3F);
  EXPECT_NEAR(low.back()[0], 412.0F, 1e-2F);
  EXPECT_EQ(plugins::band_readout(6500.0F, 12.4F), "6.5 kHz  \u00b7  up to -12 dB");
}

TEST(DecayView, AxisSpanGridAndTail) {
  struct Case {
    float pre;
    float decay;
    float total;
    float step;
    std::vector<float> grid;
  };
  const Case cases[] = {
      {20.0F, 2.0F, 2.32F, 0.25F, {0.25F, 0.5F, 0.75F, 1.0F, 1.25F, 1.5F, 1.75F, 2.0F, 2.25F}},
      {0.0F, 7.0F, 8.05F, 2.0F, {2.0F, 4.0F, 6.0F, 8.0F}},
      {0.0F, 0.0F, 0.6F, 0.25F, {0.25F, 0.5F}},  // never shorter than 0.6 s
      {0.0F, 4.0F, 4.6F, 1.0F, {1.0F, 2.0F, 3.0F, 4.0F}},
  };
  for (const auto& c : cases) {
    const auto axis = plugins::decay_axis(c.pre, c.decay);
    EXPECT_NEAR(axis.total, c.total, 1e-4F) << c.decay;
    EXPECT_FLOAT_EQ(axis.step, c.step) << c.decay;
    EXPECT_EQ(plugins::decay_grid(axis), c.grid) << c.decay;
  }
  const std::pair<float, const char*> labels[] = {{0.25F, "0.25 s"}, {1.0F, "1 s"}, {2.0F, "2 s"}, {1.5F, "1.5 s"}};
  for (const auto& [t, text] : labels) EXPECT_EQ(plugins::seconds_label(t), text);

  const Rect inner{0.0F, 0.0F, 232.0F, 100.0F};
  const auto axis = plugins::decay_axis(20.0F, 2.0F);
  const auto tail = plugins::decay_tail(axis, 2.0F, 50.0F, inner);
  ASSERT_EQ(tail.size(), 161U);
  EXPECT_NEAR(tail.front()[0], 2.0F, 1e-3F);          // x(0.02 s)
  EXPECT_NEAR(tail.front()[1], 100.0F - 55.0F, 1e-3F);  // (0.3 + 0.25) of the height
  EXPECT_NEAR(tail.back()[0], 232.0F, 1e-3F);
  // A decay of 0 s still falls within 0.05 s: nearly flat by the second point.
  const auto none = plugins::decay_tail(plugins::decay_axis(0.0F, 0.0F), 0.0F, 100.0F, inner);
  EXPECT_GT(none[14][1], 99.9F);
  EXPECT_EQ(plugins::decay_readout(20.4F, 2.04F), "pre 20 ms  \u00b7  decay 2.0 s");
}

TEST(EchoView, RepeatsAndTheirHeights) {
  const std::pair<float, int> repeats[] = {{50.0F, 6}, {1.0F, 1}, {-50.0F, 6}, {100.0F, 14}, {250.0F, 14},
                                           {0.0F, 1},  {3.0F, 2}, {90.0F, 14}, {30.0F, 4}};
  for (const auto& [fb, n] : repeats) EXPECT_EQ(plugins::echo_repeats(fb), n) << fb;

  const Rect rect{0.0F, 0.0F, 424.0F, 128.0F};  // xl 12, xr 412, yb 114, hb 100
  const auto bars = plugins::echo_bars(300.0F, 50.0F, 100.0F, rect);
  ASSERT_EQ(bars.size(), 6U);
  const float expected_heights[] = {90.0F, 45.0F, 22.5F, 11.25F, 5.625F, 2.8125F};
  for (std::size_t k = 0; k < bars.size(); ++k) {
    EXPECT_NEAR(114.0F - bars[k].top, expected_heights[k], 1e-3F) << k;
    EXPECT_NEAR(bars[k].x, 12.0F + static_cast<float>(k + 1) * 400.0F / 6.6F, 1e-3F) << k;
  }
  // Below 1 ms the repeats crowd towards the dry impulse; a low mix still shows them.
  const auto crowded = plugins::echo_bars(0.5F, 50.0F, 0.0F, rect);
  EXPECT_NEAR(crowded[0].x, 12.0F + 0.5F * 400.0F / 6.6F, 1e-3F);
  EXPECT_NEAR(114.0F - crowded[0].top, 0.9F * 100.0F * 0.15F, 1e-3F);
  EXPECT_EQ(plugins::echo_readout(375.4F, -35.0F), "375 ms  \u00b7  feedback -35%");
}

TEST(OffsetView, ShiftScaleLabelsAndReadout) {
  EXPECT_DOUBLE_EQ(plugins::shift_ms(10.0, 0.0, 48000.0), 10.0);
  EXPECT_DOUBLE_EQ(plugins::shift_ms(1.0, 480.0, 48000.0), 11.0);
  EXPECT_DOUBLE_EQ(plugins::shift_ms(0.0, 3.0, 0.0), 3000.0);  // a rate of 0 counts as 1 Hz
  const std::pair<double, float> scales[] = {{10.0, 20.0F}, {0.5, 1.0F}, {0.0, 1.0F},     {0.9, 2.0F},
                                             {800.0, 1000.0F}, {900.0, 2000.0F}, {5000.0, 2000.0F}};
  for (const auto& [ms, full] : scales) EXPECT_FLOAT_EQ(plugins::full_scale(ms), full) << ms;
  struct Label {
    float v;
    float full;
    const char* text;
  };
  const Label labels[] = {{0.0F, 20.0F, "0"},   {10.0F, 20.0F, "10 ms"}, {20.0F, 20.0F, "20 ms"},
                          {0.5F, 1.0F, "0.5 ms"}, {1.0F, 1.0F, "1.0 ms"},  {2.5F, 5.0F, "2.5 ms"}};
  for (const auto& l : labels) EXPECT_EQ(plugins::ruler_label(l.v, l.full), l.text) << l.v;
  EXPECT_EQ(plugins::offset_readout(10.0, 48000.0), "10.00 ms  \u00b7  480 smp  \u00b7  3.43 m");

  const Rect rect{0.0F, 0.0F, 424.0F, 132.0F};
  const auto geo = plugins::offset_geometry(rect);
  EXPECT_FLOAT_EQ(geo.x0, 22.0F);
  EXPECT_FLOAT_EQ(geo.length, 400.0F - 10.0F - 64.0F);
  // A shift past the scale pins the burst at the ruler's end; 0 leaves it on the reference.
  EXPECT_FLOAT_EQ(geo.delayed_x(5000.0, 2000.0F), geo.x0 + geo.length);
  EXPECT_FLOAT_EQ(geo.delayed_x(0.0, 1.0F), geo.x0);
  EXPECT_FLOAT_EQ(geo.delayed_x(10.0, 20.0F), geo.x0 + geo.length / 2.0F);
  const auto shape = plugins::burst(geo, geo.x0);
  ASSERT_EQ(shape.size(), 73U);
  EXPECT_FLOAT_EQ(shape.front()[1], geo.yc);
  EXPECT_NEAR(shape.back()[0], geo.x0 + geo.burst_width, 1e-3F);
}

TEST(SweepView, InputsWavesAndPicture) {
  const auto pan = plugins::sweep_inputs("auto_pan", values("auto_pan", {{"rate", 120.0F}, {"width", 70.0F},
                                                                          {"waveform", 2.0F}}));
  EXPECT_FLOAT_EQ(pan.rate, 2.0F);
  EXPECT_FLOAT_EQ(pan.depth, 70.0F);
  EXPECT_FLOAT_EQ(pan.mix, 100.0F);
  EXPECT_EQ(pan.wave, 2);
  EXPECT_EQ(plugins::sweep_readout(pan), "2.00 Hz  \u00b7  depth 70%");
  const auto chorus = plugins::sweep_inputs(
      "chorus", values("chorus", {{"rate", 0.5F}, {"mod_rate", 3.0F}, {"depth", 10.0F}, {"mix", 40.0F}}));
  EXPECT_FLOAT_EQ(chorus.rate, 3.0F);
  EXPECT_EQ(chorus.wave, 0);

  struct Wave {
    int wave;
    float p;
    float v;
  };
  const Wave waves[] = {{0, 0.25F, 1.0F}, {1, 0.5F, 1.0F},  {1, 0.0F, -1.0F}, {2, 0.49F, 1.0F}, {2, 0.5F, -1.0F},
                        {3, 0.0F, -1.0F}, {4, 0.0F, 1.0F},  {5, 0.5F, 1.0F},  {5, 0.0F, -1.0F}, {6, 0.35F, 0.5F},
                        {6, 0.5F, 1.0F},  {9, 0.25F, 1.0F}};
  for (const auto& w : waves) EXPECT_NEAR(plugins::sweep_wave(w.wave, w.p), w.v, 1e-5F) << w.wave << " " << w.p;

  const Rect inner{0.0F, 0.0F, 320.0F, 100.0F};
  // The square at 2 Hz: four periods, each ending in a jump back up (the last on the right edge).
  const auto count_rises = [](const plugins::Points& points) {
    int rises = 0;
    for (std::size_t i = 1; i < points.size(); ++i) rises += points[i][1] < points[i - 1][1] - 1.0F ? 1 : 0;
    return rises;
  };
  EXPECT_EQ(count_rises(plugins::sweep_points(pan, inner)), 4);
  const plugins::SweepInputs fast{30.0F, 100.0F, 100.0F, 3};      // a saw drawn at 12 Hz: 24 periods
  int drops = 0;
  const auto saw = plugins::sweep_points(fast, inner);
  for (std::size_t i = 1; i < saw.size(); ++i) drops += saw[i][1] > saw[i - 1][1] + 10.0F ? 1 : 0;
  EXPECT_EQ(drops, 24);
  // Depth 1 % still draws 4 % of the available height.
  const plugins::SweepInputs shallow{1.0F, 1.0F, 0.0F, 0};
  float peak = 0.0F;
  for (const auto& p : plugins::sweep_points(shallow, inner)) peak = std::max(peak, 50.0F - p[1]);
  EXPECT_NEAR(peak, 0.04F * 42.0F, 1e-3F);
  EXPECT_FLOAT_EQ(plugins::sweep_strength(0.0F), 0.4F);
  EXPECT_FLOAT_EQ(plugins::sweep_strength(250.0F), 1.0F);
}

TEST(LevelView, AmplitudeLawLabelsAndReadouts) {
  const std::pair<float, float> law[] = {{-80.0F, 0.0F},       {-60.0F, 0.0F},       {0.0F, 0.5F},
                                         {-12.0F, 0.34987587F}, {-24.0F, 0.22080658F}, {12.0F, 0.75F},
                                         {24.0F, 1.0F},         {40.0F, 1.0F}};
  for (const auto& [db, a] : law) EXPECT_NEAR(plugins::level_amplitude(db), a, 1e-6F) << db;
  const std::pair<int, const char*> labels[] = {{12, "+12"}, {0, "0"}, {-24, "-24"}};
  for (const auto& [db, text] : labels) EXPECT_EQ(plugins::level_label(db), text);

  struct Case {
    bool scale;
    float gain;
    float invert;
    const char* readout;
  };
  const Case cases[] = {
      {true, -60.0F, 0.0F, "\u2212\u221e dB"},
      {true, 6.0F, 1.0F, "+6.0 dB  \u00b7  \u00d8"},
      {true, -3.25F, 0.0F, "-3.2 dB"},
      {false, 6.0F, 0.0F, "\u00d8  180\u00b0"},  // the invert face ignores any gain
  };
  for (const auto& c : cases) {
    const auto in = plugins::level_inputs(c.scale, values("gain", {{"gain", c.gain}, {"invert", c.invert}}));
    EXPECT_EQ(plugins::level_readout(in), c.readout) << c.gain;
    if (!c.scale) {
      EXPECT_TRUE(in.inverted);
      EXPECT_FLOAT_EQ(in.gain, 0.0F);
    }
  }
  // The wave starts upward (y shrinks) for a positive amplitude; a flipped one starts downward.
  const auto up = plugins::level_wave(0.0F, 160.0F, 50.0F, 20.0F);
  ASSERT_EQ(up.size(), 161U);
  EXPECT_LT(up[10][1], 50.0F);
  EXPECT_GT(plugins::level_wave(0.0F, 160.0F, 50.0F, -20.0F)[10][1], 50.0F);
}

TEST(ToneView, WavesNoiseAmplitudeAndReadouts) {
  const std::pair<float, float> amps[] = {{-12.0F, 0.85F}, {0.0F, 1.0F}, {-60.0F, 0.25F}, {-90.0F, 0.25F},
                                          {6.0F, 1.0F}};
  for (const auto& [level, share] : amps) EXPECT_NEAR(plugins::tone_amplitude(level, 112.0F), share * 50.0F, 1e-4F);

  struct Sample {
    int wave;
    std::size_t i;
    float v;
  };
  const Sample samples[] = {{0, 30, 1.0F}, {1, 0, 1.0F},   {1, 60, -1.0F}, {2, 0, -1.0F},
                            {2, 60, 0.0F}, {3, 0, 0.0F},  {3, 30, 1.0F},  {3, 90, -1.0F}, {7, 30, 1.0F}};
  for (const auto& s : samples) {
    EXPECT_NEAR(plugins::tone_values(s.wave)[s.i], s.v, 1e-5F) << s.wave << " " << s.i;
  }
  // The noises stand still from frame to frame and stay inside the view.
  for (const int wave : {4, 5}) {
    const auto a = plugins::tone_values(wave);
    EXPECT_EQ(a, plugins::tone_values(wave));
    float low = 1.0F;
    float high = -1.0F;
    for (const float v : a) {
      low = std::min(low, v);
      high = std::max(high, v);
    }
    EXPECT_GE(low, -1.0F);
    EXPECT_LE(high, 1.0F);
    EXPECT_LT(low, -0.3F) << wave;
    EXPECT_GT(high, 0.3F) << wave;
  }
  // The first white-noise value by hand: one xorshift step of the seed.
  std::uint32_t x = 0x2545F491U;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  EXPECT_NEAR(plugins::tone_values(4)[0], 0.9F * (static_cast<float>(x) / 4294967296.0F * 2.0F - 1.0F), 1e-6F);

  EXPECT_EQ(plugins::tone_readout(0, 440.0F, -12.0F), "440 Hz  \u00b7  -12.0 dB");
  EXPECT_EQ(plugins::tone_readout(1, 2500.0F, -6.0F), "2.50 kHz  \u00b7  -6.0 dB");
  EXPECT_EQ(plugins::tone_readout(5, 2500.0F, -6.0F), "-6.0 dB");
  const std::pair<float, int> indices[] = {{-1.0F, 0}, {2.6F, 3}, {4.4F, 4}, {NAN, 0}};
  for (const auto& [stored, index] : indices) EXPECT_EQ(plugins::wave_index(stored), index) << stored;
}

TEST(ShaperView, CurvesOfTheThreeShapers) {
  struct Case {
    const char* id;
    std::map<std::string, float> set;
    float e;
    float f;
  };
  const float tanh1 = std::tanh(1.0F);
  const Case cases[] = {
      {"lofi", {{"bits", 16.0F}}, 0.51F, 16.0F / 32.0F},   // 32 steps per unit at most
      {"lofi", {{"bits", 16.0F}}, 0.52F, 17.0F / 32.0F},
      {"lofi", {{"bits", 3.0F}}, 0.3F, 0.5F},              // 2 steps per unit: -1, -0.5, 0, 0.5, 1
      {"lofi", {{"bits", 1.0F}}, -0.8F, -1.0F},
      {"rectifier", {{"mode", 0.0F}}, -0.6F, 0.0F},
      {"rectifier", {{"mode", 0.0F}}, 0.6F, 0.6F},
      {"rectifier", {{"mode", 1.0F}}, -0.6F, 0.6F},
      {"saturator", {{"drive", 0.0F}, {"bias", 0.0F}}, 1.0F, 1.0F},
      {"saturator", {{"drive", 0.0F}, {"bias", 0.0F}}, -1.0F, -1.0F},
      {"saturator", {{"drive", 0.0F}, {"bias", 0.0F}}, 0.5F, std::tanh(0.5F) / tanh1},
      {"saturator", {{"drive", 0.0F}, {"bias", 50.0F}}, 0.0F, 0.0F},  // the bias is taken out at zero
      {"saturator", {{"drive", 24.0F}, {"bias", 0.0F}}, 0.9F, 1.0F},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(plugins::shaper_output(c.id, values(c.id, c.set), c.e), c.f, 1e-5F) << c.id << " " << c.e;
  }
  // Five output levels for a 3-bit lofi across the square.
  const Rect inner{0.0F, 0.0F, 160.0F, 100.0F};
  std::set<float> levels;
  for (const auto& p : plugins::shaper_points("lofi", values("lofi", {{"bits", 3.0F}}), inner)) levels.insert(p[1]);
  EXPECT_EQ(levels.size(), 5U);
}

TEST(TapeView, ReelsLabelsAndMotion) {
  const std::pair<int, std::string_view> labels[] = {{0, "7.5 ips"}, {1, "15 ips"}, {2, "30 ips"}, {3, ""}, {-1, ""}};
  for (const auto& [speed, text] : labels) EXPECT_EQ(plugins::speed_label(speed), text) << speed;
  struct Motion {
    bool playing;
    bool bypassed;
    bool turning;
  };
  const Motion motions[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
  for (const auto& m : motions) EXPECT_EQ(plugins::reels_turn(m.playing, m.bypassed), m.turning);
  EXPECT_FLOAT_EQ(plugins::reel_angle(false, 2, 100.0), 0.4F);
  EXPECT_FLOAT_EQ(plugins::reel_angle(true, 2, 2.0), 6.4F);
  EXPECT_FLOAT_EQ(plugins::reel_radius({0.0F, 0.0F, 268.0F, 200.0F}), 57.0F);
  EXPECT_FLOAT_EQ(plugins::reel_radius({0.0F, 0.0F, 400.0F, 150.0F}), 45.0F);
  EXPECT_FLOAT_EQ(plugins::reel_radius({0.0F, 0.0F, 60.0F, 40.0F}), 20.0F);
}

TEST(PitchView, ShiftScaleAndTexts) {
  EXPECT_FLOAT_EQ(plugins::pitch_shift(-7.0F, -50.0F), -7.5F);
  EXPECT_EQ(plugins::pitch_text(-7.5F), "-7.50 st");
  EXPECT_EQ(plugins::pitch_text(12.0F), "+12.00 st");
  const std::pair<int, const char*> labels[] = {{-24, "-24"}, {-12, "-12"}, {0, "+0"}, {12, "+12"}, {24, "+24"}};
  for (const auto& [v, text] : labels) EXPECT_EQ(plugins::pitch_label(v), text);
  const auto scale = plugins::pitch_scale({0.0F, 0.0F, 424.0F, 84.0F});
  EXPECT_FLOAT_EQ(scale.x_of(-24.0F), 18.0F);
  EXPECT_FLOAT_EQ(scale.x_of(24.0F), 18.0F + 388.0F);
  EXPECT_FLOAT_EQ(scale.x_of(0.0F), 18.0F + 194.0F);
  EXPECT_GT(scale.x_of(30.0F), scale.x_of(24.0F));  // drawn beyond the scale
  EXPECT_FLOAT_EQ(scale.yb, 54.0F);
}

TEST(LowCutView, ResponseMarkerAndReadout) {
  const std::pair<float, float> att[] = {{10.0F, 3.0103F}, {100.0F, 0.0432F}, {1.0F, 20.0432F}};
  for (const auto& [f, a] : att) EXPECT_NEAR(plugins::low_cut_attenuation(f, 10.0F), a, 1e-3F) << f;
  const auto plot = plugins::low_cut_plot({0.0F, 0.0F, 274.0F, 176.0F});
  EXPECT_NEAR(plot.x_of(0.5F), 12.0F, 1e-3F);
  EXPECT_NEAR(plot.x_of(200.0F), 262.0F, 1e-3F);
  EXPECT_FLOAT_EQ(plot.y_of(0.0F), 32.0F);
  EXPECT_FLOAT_EQ(plot.y_of(45.0F), 150.0F);
  // A cutoff of 0 draws at 0.1 Hz (0.17 dB down at 0.5 Hz) while the read-out keeps 0.0 Hz.
  const auto at_zero = plugins::low_cut_points(0.0F, plot);
  ASSERT_EQ(at_zero.size(), 121U);
  EXPECT_NEAR(at_zero.front()[1], plot.y_of(plugins::low_cut_attenuation(0.5F, 0.1F)), 1e-3F);
  EXPECT_NEAR(at_zero.front()[1], plot.y_of(0.17033F), 1e-2F);
  EXPECT_EQ(plugins::low_cut_readout(0.0F), "0.0 Hz  \u00b7  \u22123 dB");
  EXPECT_EQ(plugins::low_cut_readout(12.34F), "12.3 Hz  \u00b7  \u22123 dB");
}

TEST(EnvelopeView, CornersOnTheSqueezedTimeAxis) {
  const Rect rect{0.0F, 0.0F, 224.0F, 128.0F};  // xl 12, xr 212, yt 14, yb 114
  // All times 0: straight up at the left, the sustain across, straight down at the right.
  const auto flat = plugins::envelope_corners(0.0F, 0.0F, 60.0F, 0.0F, rect);
  EXPECT_FLOAT_EQ(flat[1][0], 12.0F);
  EXPECT_FLOAT_EQ(flat[1][1], 14.0F);
  EXPECT_FLOAT_EQ(flat[2][0], 12.0F);
  EXPECT_FLOAT_EQ(flat[3][0], 212.0F);
  EXPECT_FLOAT_EQ(flat[3][1], 114.0F - 60.0F);
  EXPECT_FLOAT_EQ(flat[4][0], 212.0F);
  // 40 ms attack and decay, 120 ms release: ln 2, ln 2, 1.2, ln 4.
  const auto shaped = plugins::envelope_corners(40.0F, 40.0F, 150.0F, 120.0F, rect);
  const float total = 2.0F * std::log(2.0F) + 1.2F + std::log(4.0F);
  EXPECT_NEAR(shaped[1][0], 12.0F + 200.0F * std::log(2.0F) / total, 1e-3F);
  EXPECT_NEAR(shaped[3][0], 12.0F + 200.0F * (2.0F * std::log(2.0F) + 1.2F) / total, 1e-3F);
  EXPECT_FLOAT_EQ(shaped[2][1], 14.0F);  // sustain held at 100 %
  const auto negative = plugins::envelope_corners(-50.0F, 0.0F, -10.0F, 0.0F, rect);
  EXPECT_FLOAT_EQ(negative[1][0], 12.0F);
  EXPECT_FLOAT_EQ(negative[2][1], 114.0F);
}

}  // namespace picture_views_test
