// The strip's EQ band: its 40 frequencies, the curve's clamp, the small EQ
// window's two lists, and the power dot and double-click through the
// toolkit's event queue.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "console_fixture.h"
#include "davud/dsp/params.h"
#include "davud/dsp/plugins/eq.h"
#include "davud/model/insert.h"
#include "davud/ui/mix_window/eq_section.h"

namespace eq_section_test {

using davud_kit::ui::Role;
using davud_ui::WindowKey;
namespace mw = davud_ui::mix_window;

// Forty points leave 39 gaps, and the span 20000 / 20 = 1000 is shared evenly among them on a
// logarithmic scale. Each frequency is therefore about 1.194 times the one before it, which is why
// the loop starts at 1 and compares ratios, not differences.
TEST(EqCurve, FortyFrequenciesFrom20HzTo20kHz) {
  const auto f = mw::curve_frequencies();
  EXPECT_NEAR(f.front(), 20.0F, 1e-3F);
  EXPECT_NEAR(f.back(), 20000.0F, 0.5F);
  for (std::size_t i = 1; i < f.size(); ++i) EXPECT_NEAR(f[i] / f[i - 1], std::pow(1000.0F, 1.0F / 39.0F), 1e-4F);
}

// The peak is checked with a tolerance of 0.3 dB because a bell's centre need not fall on one of
// the 40 points, so the largest sample may lie a little under the true top. With `mid_gain` at 24
// the curve is cut flat, and 18 is what remains.
TEST(EqCurve, TheResponseOfTheInsertClampedTo18Db) {
  struct Case {
    const char* plugin;
    std::vector<std::pair<std::string, float>> params;
    float peak;  // the curve's largest value
  } cases[] = {
      {"eq_7band", {}, 0.0F},
      {"eq_7band", {{"mid_gain", 24.0F}}, 18.0F},
      {"eq_7band", {{"mid_gain", 6.0F}}, 6.0F},
  };
  for (const auto& c : cases) {
    auto eq = davud_model::mixer::Insert::create(c.plugin);
    for (const auto& [name, value] : c.params) eq.params[name] = value;
    const auto db = mw::curve_db(eq);
    // The size is asserted before the loop below, which uses the curve's length to index the raw
    // response as well.
    ASSERT_EQ(db.size(), 40U);
    EXPECT_NEAR(*std::max_element(db.begin(), db.end()), c.peak, 0.3F) << c.plugin;
    // Every point is the equaliser's own response at its frequency, within the clamp.
    std::vector<davud_dsp::plugins::eq::Setting> settings(c.params.begin(), c.params.end());
    const auto freqs = mw::curve_frequencies();
    // The raw response is worked out at 48 kHz from the same settings, without the insert, so it
    // shows what the curve was before it was cut to 18 dB either way.
    const auto raw = davud_dsp::plugins::eq::eq7_response(settings, freqs, 48000.0F);
    for (std::size_t i = 0; i < db.size(); ++i) EXPECT_NEAR(db[i], std::clamp(raw[i], -18.0F, 18.0F), 1e-5F);
  }
}

// The band's points as scipy's freqz hears the equaliser's biquads.
TEST(EqCurve, AgreesWithScipyFreqzOfTheBiquads) {
  const std::vector<std::pair<const char*, std::vector<std::pair<std::string, float>>>> cases = {
      {"mid bell", {{"mid_gain", 6.0F}, {"mid_q", 2.0F}}},
      {"shelves and a steep high-pass",
       {{"low_shelf_gain", -9.0F}, {"high_shelf_gain", 4.0F}, {"hpf_on", 1.0F}, {"hpf_freq", 120.0F}, {"hpf_slope", 3.0F}}},
      {"low-pass, wide low mid and both gains",
       {{"lpf_on", 1.0F}, {"lpf_freq", 5000.0F}, {"low_mid_gain", 12.0F}, {"low_mid_q", 0.5F}, {"input_gain", 2.0F},
        {"output_gain", -3.0F}}},
      {"past the clamp", {{"mid_gain", 24.0F}}},
  };
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [name, settings] : cases) {
    auto eq = davud_model::mixer::Insert::create("eq_7band");
    // Each setting goes into two places: the insert that `curve_db` reads, and this parameter set
    // from which the biquads are designed. Both must hold the same values, or the script would
    // compare two different equalisers.
    davud_dsp::Params params(davud_dsp::plugins::eq::eq7_info().params);
    for (const auto& [id, value] : settings) {
      eq.params[id] = value;
      ASSERT_TRUE(params.set(id, value)) << id;
    }
    nlohmann::json coeffs = nlohmann::json::array();
    for (const auto& c : davud_dsp::plugins::eq::design_eq7(params.values(), 48000.0F)) {
      // Five numbers describe a biquad here: b0, b1, b2, then a1 and a2. No a0 is written, so the
      // reader of the file must work with that order and length.
      coeffs.push_back({c.b0, c.b1, c.b2, c.a1, c.a2});
    }
    const auto freqs = mw::curve_frequencies();
    // The input and output gains travel beside the coefficients as one sum: 2 and -3 in the
    // low-pass case give -1. A parameter the case does not name adds the value it already had in
    // the set.
    out.push_back({{"name", name},
                   {"freqs", std::vector<float>(freqs.begin(), freqs.end())},
                   {"curve", mw::curve_db(eq)},
                   {"coeffs", coeffs},
                   {"gain", *params.get("input_gain") + *params.get("output_gain")}});
  }
  // The process id in the name keeps test processes that run side by side from writing over each
  // other's file.
  const auto file = std::filesystem::temp_directory_path() / ("eq_curve_" + std::to_string(::getpid()) + ".json");
  // The stream is a temporary that dies at the end of this statement, so the file is flushed and
  // closed before the script opens it.
  std::ofstream(file) << out.dump();
  // The quotes keep paths with spaces in one piece, and `2>&1` brings the script's error output
  // into the text shown on failure.
  const std::string command = std::string(DAVUD_UI_PYTHON) + " '" + DAVUD_UI_TEST_SCRIPTS +
                              "/mix_window/eq_curve_judge.py' '" + file.string() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  std::string text;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, n);
  // Releasing the pointer first means the deleter does not close the pipe a second time. The
  // direct call is needed for its result: the script's exit status, which must be 0.
  EXPECT_EQ(::pclose(pipe.release()), 0) << text;
  std::filesystem::remove(file);
}

class EqBand : public console_fixture::Console {};

TEST_F(EqBand, PowerDotSwitchesAndDoubleClickOpensAndClosesTheSmallWindow) {
  const auto vox = add("Vox", "audio", "mono");
  ASSERT_TRUE(app_.run("mix.curve_eq", {{"track", vox.value}, {"param", "mid_gain"}, {"value", 6.0}}).has_value());
  frame();
  const auto dot = find("EQ bypass of Vox", Role::CheckBox);
  ASSERT_TRUE(dot);
  // Counted after the track and its EQ exist, so only what the clicks below do is measured.
  const std::size_t before = steps();
  click(centre(*dot));
  frame();
  ASSERT_TRUE(track(vox).mixer.curve_eq);
  EXPECT_TRUE(track(vox).mixer.curve_eq->bypass);
  EXPECT_EQ(steps(), before + 1);
  click(centre(*find("EQ bypass of Vox", Role::CheckBox)));
  frame();
  EXPECT_FALSE(track(vox).mixer.curve_eq->bypass);

  const auto box = find("EQ of Vox", Role::Button);
  ASSERT_TRUE(box);
  const ImVec2 middle(box->center_x() + 10.0F, box->center_y());
  const WindowKey key{vox.value, mw::strip_eq_slot};
  // The same double-click is made twice: the first pass must open the window and the second must
  // close it. Counting the key, not merely finding it, also catches a doubled entry in either
  // list.
  for (const bool open : {true, false}) {
    move(middle.x, middle.y);
    frame();
    button(true);
    button(false);
    button(true);
    button(false);
    frame();
    const auto& small = app_.state.small_windows;
    EXPECT_EQ(std::count(small.begin(), small.end(), key), open ? 1 : 0);
    const auto& windows = app_.state.plugin_windows;
    EXPECT_EQ(std::count(windows.begin(), windows.end(), key), open ? 1 : 0);
    // Let the double-click time pass before the next one.
    for (int i = 0; i < 40; ++i) frame();
  }
  // Only the two clicks on the power dot added steps; opening and closing the window added none.
  EXPECT_EQ(steps(), before + 2);
}

TEST_F(EqBand, OpeningTwiceKeepsOneEntryOnTop) {
  const auto vox = add("Vox", "audio", "mono");
  const WindowKey key{vox.value, mw::strip_eq_slot};
  // The EQ's window starts at the front with another window after it. Opening must move the key to
  // the back of the list, which is the top, and the second call must not add another copy.
  app_.state.plugin_windows = {key, WindowKey{vox.value, 0}};
  EXPECT_TRUE(mw::open_small_eq(app_.core, vox));
  EXPECT_TRUE(mw::open_small_eq(app_.core, vox));
  EXPECT_EQ(app_.state.plugin_windows, (std::vector<WindowKey>{WindowKey{vox.value, 0}, key}));
  EXPECT_EQ(app_.state.small_windows, (std::vector<WindowKey>{key}));
  EXPECT_FALSE(mw::open_small_eq(app_.core, davud_model::TrackId{987654}));
  // A window open in its full form only is not closed.
  app_.state.small_windows.clear();
  // The key is still in `plugin_windows` but no longer in `small_windows`, so the call refuses and
  // both windows stay in the list.
  EXPECT_FALSE(mw::close_small_eq(app_.core, vox));
  EXPECT_EQ(app_.state.plugin_windows.size(), 2U);
}

}  // namespace eq_section_test
