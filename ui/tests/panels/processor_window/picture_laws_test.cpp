// The laws the pictures draw, judged by numpy and scipy: the low-cut
// response against scipy's analogue first-order high-pass, the dynamics and
// shaper curves, the echo count, the reverb tail's -60 dB point and the
// noise generator against numpy transcriptions of the processors' laws.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "davud/ui/panels/processor_window/level_views.h"
#include "davud/ui/panels/processor_window/shape_views.h"
#include "davud/ui/panels/processor_window/time_views.h"
#include "davud/ui/panels/processor_window/wave_views.h"

namespace picture_laws_test {

namespace plugins = davud_ui::panels::plugins;
using Json = nlohmann::json;

// Captures the JSON by value, so the lookup stays valid after the caller's object is gone. An id
// missing from the case reads as 0 rather than failing, so a case must spell out every parameter
// that is to be non-zero.
plugins::ParamLookup fixed(const Json& values) {
  return [values](std::string_view id) {
    const auto found = values.find(std::string(id));
    return found == values.end() ? 0.0F : found->get<float>();
  };
}

// 121 input levels from -60 to 0 dB. The 0.5 dB step is exact in binary, so index 40 is exactly
// -40 dB.
std::vector<float> levels() {
  std::vector<float> out;
  for (int i = 0; i <= 120; ++i) out.push_back(-60.0F + 0.5F * static_cast<float>(i));
  return out;
}

// Samples the drawing functions into one object, keyed by law. Each entry carries its parameters
// or inputs beside the results, so the judge can recompute it without a second copy of the case
// tables. The first push_back on a new key turns its null value into an array.
Json laws() {
  Json out;
  const std::vector<std::pair<std::string, Json>> dynamics = {
      {"compressor", {{"threshold", -24.0}, {"ratio", 4.0}, {"knee", 6.0}, {"limiter", 0.0}}},
      {"compressor", {{"threshold", -12.0}, {"ratio", 2.5}, {"knee", 0.0}, {"limiter", 0.0}}},
      {"compressor", {{"threshold", -30.0}, {"ratio", 2.0}, {"knee", 12.0}, {"limiter", 1.0}}},
      {"expander_gate", {{"threshold", -40.0}, {"ratio", 3.0}, {"range", 20.0}}},
      {"expander_gate", {{"threshold", -20.0}, {"ratio", 0.5}, {"range", 80.0}}},
      {"maximizer", {{"threshold", -10.0}, {"ceiling", -0.3}}},
  };
  for (const auto& [id, values] : dynamics) {
    Json outputs = Json::array();
    for (const float x : levels()) outputs.push_back(plugins::transfer(id, fixed(values), x));
    out["transfer"].push_back({{"id", id}, {"values", values}, {"inputs", levels()}, {"outputs", outputs}});
  }
  std::vector<float> inputs;
  // 161 points over -1 to 1; i = 80 lands exactly on 0, where the sign changes.
  for (int i = 0; i <= 160; ++i) inputs.push_back(2.0F * static_cast<float>(i) / 160.0F - 1.0F);
  const std::vector<std::pair<std::string, Json>> shapers = {
      {"saturator", {{"drive", 0.0}, {"bias", 0.0}}},   {"saturator", {{"drive", 12.0}, {"bias", 40.0}}},
      {"saturator", {{"drive", -6.0}, {"bias", -70.0}}}, {"lofi", {{"bits", 16.0}}},
      {"lofi", {{"bits", 7.0}}},                           {"lofi", {{"bits", 2.0}}},
      {"rectifier", {{"mode", 0.0}}},                      {"rectifier", {{"mode", 1.0}}},
  };
  for (const auto& [id, values] : shapers) {
    Json outputs = Json::array();
    for (const float e : inputs) outputs.push_back(plugins::shaper_output(id, fixed(values), e));
    out["shaper"].push_back({{"id", id}, {"values", values}, {"inputs", inputs}, {"outputs", outputs}});
  }
  for (const float fc : {0.1F, 1.0F, 10.0F, 50.0F}) {
    Json freqs = Json::array();
    Json att = Json::array();
    for (int i = 0; i <= 120; ++i) {
      // Log-spaced from 0.5 to 200 Hz: i = 60 gives 0.5 * sqrt(400) = 10 Hz, the corner of the fc
      // = 10 case.
      const float f = 0.5F * std::pow(400.0F, static_cast<float>(i) / 120.0F);
      freqs.push_back(f);
      att.push_back(plugins::low_cut_attenuation(f, fc));
    }
    out["low_cut"].push_back({{"fc", fc}, {"freqs", freqs}, {"attenuation", att}});
  }
  // Runs past 100 % on both sides to cover the limited range as well as negative feedback.
  for (int fb = -150; fb <= 150; ++fb) {
    out["echo"].push_back({{"feedback", fb}, {"repeats", plugins::echo_repeats(static_cast<float>(fb))}});
  }
  // The tail on a unit plot: its height at each time gives the envelope back.
  const davud_ui::widgets::Rect unit{0.0F, 0.0F, 1.0F, 1.0F};
  for (const auto& [pre, decay] : {std::pair{0.0F, 2.0F}, std::pair{20.0F, 0.8F}, std::pair{120.0F, 6.0F}}) {
    const auto axis = plugins::decay_axis(pre, decay);
    // The tail's starting height at 100 % mix, 0.6 + 0.25 = 0.85 of the plot; dividing by it makes
    // the envelope start at 1.
    const float scale = 100.0F * 0.6F / 100.0F + 0.25F;
    Json times = Json::array();
    Json envelope = Json::array();
    for (const auto& [x, y] : plugins::decay_tail(axis, decay, 100.0F, unit)) {
      times.push_back(x * axis.total);
      // y grows downwards, so the height is 1 - y.
      envelope.push_back((1.0F - y) / scale);
    }
    // The pre-delay goes from milliseconds to seconds, the unit of the times.
    out["decay"].push_back({{"pre", pre / 1000.0F}, {"decay", decay}, {"times", times}, {"envelope", envelope}});
  }
  for (const int wave : {4, 5}) {
    const auto values = plugins::tone_values(wave);
    out["noise"].push_back({{"wave", wave}, {"values", Json(std::vector<float>(values.begin(), values.end()))}});
  }
  return out;
}

TEST(PictureLaws, AgreeWithNumpyAndScipy) {
  // The process id keeps test processes running at the same time from overwriting each other's
  // file.
  const auto file = std::filesystem::temp_directory_path() / ("picture_laws_" + std::to_string(::getpid()) + ".json");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the judge opens it.
  std::ofstream(file) << laws().dump();
  // Standard error joins the pipe, so a Python traceback shows up in the failure message.
  const std::string command = std::string(DAVUD_UI_PYTHON) + " '" + DAVUD_UI_TEST_SCRIPTS +
                              "/panels/processor_window/picture_laws_judge.py' '" + file.string() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  std::string text;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, n);
  // The pipe is read to its end first, so the judge can't block on a full pipe. release() gives up
  // ownership, so pclose runs once and its exit status decides the test.
  EXPECT_EQ(::pclose(pipe.release()), 0) << text;
  std::filesystem::remove(file);
}

}  // namespace picture_laws_test
