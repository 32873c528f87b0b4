// The sampler's parameter texts, its information line and which marker a
// press takes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "davud/dsp/registry.h"
#include "davud/model/session.h"
#include "davud/ui/panels/sampler_window.h"

namespace sampler_window_test {

namespace sw = davud_ui::panels::sampler_window;

// Both lookups are dereferenced without a check, so the id has to be one the sampler really
// declares.
const davud_dsp::ParamInfo& sampler_param(std::string_view id) { return *davud_dsp::plugin_info("sampler")->param(id); }

// Notes are rounded to the nearest whole number and held within 0 to 127 before they are named.
// Octaves count from -2: 60 / 12 - 2 = 3 gives C3, and 127 gives octave 8 with remainder 7, hence
// G8. Not-a-number ends up at 0.
TEST(SamplerTexts, NoteNamesWholeNumbersAndTheRest) {
  struct Case {
    const char* plugin;
    const char* param;
    float value;
    // Null means that the parameter's own generic format is the expected text.
    const char* text;
  };
  const Case cases[] = {
      {"sampler", "root_note", 60.0F, "C3 (60)"},   {"sampler", "root_note", 59.5F, "C3 (60)"},
      {"sampler", "root_note", -3.0F, "C-2 (0)"},   {"sampler", "key_high", 127.0F, "G8 (127)"},
      {"sampler", "key_low", 61.0F, "C#3 (61)"},    {"sampler", "key_low", NAN, "C-2 (0)"},
      {"sampler", "key_high", 500.0F, "G8 (127)"},  {"sampler", "vel_high", 126.6F, "127"},
      {"sampler", "vel_low", 64.4F, "64"},          {"sampler", "level", -6.0F, "-6.0 dB"},
      {"sampler", "attack", 12.0F, "12.0 ms"},      {"drum_synth", "root_note", 60.0F, nullptr},
  };
  for (const auto& c : cases) {
    // The description comes from the sampler even in the drum_synth row. Only the plugin name
    // differs there, which shows that the name alone switches the note text off.
    const auto& info = sampler_param(c.param);
    const std::string expected = c.text != nullptr ? c.text : info.format(c.value);
    EXPECT_EQ(sw::format_param(c.plugin, info, c.value), expected) << c.plugin << " " << c.param << " " << c.value;
  }
}

// Both the plugin and the id decide: drum_synth is refused for the same ids the sampler accepts.
TEST(SamplerTexts, WholeNumberParametersBelongToTheSamplerOnly) {
  for (const char* id : {"root_note", "key_low", "key_high", "vel_low", "vel_high"}) {
    EXPECT_TRUE(sw::whole_number("sampler", id)) << id;
    EXPECT_FALSE(sw::whole_number("drum_synth", id)) << id;
  }
  for (const char* id : {"transpose", "level", "start"}) EXPECT_FALSE(sw::whole_number("sampler", id)) << id;
}

// A value in the insert's params wins, then the sampler's default applies. An id the sampler does
// not know reads as 0 and is no error.
TEST(SamplerTexts, LookupFallsBackToTheSamplersDefault) {
  auto insert = davud_model::mixer::Insert::create("sampler");
  EXPECT_FLOAT_EQ(sw::param(insert, "loop_end"), 100.0F);
  EXPECT_FLOAT_EQ(sw::param(insert, "root_note"), 60.0F);
  EXPECT_FLOAT_EQ(sw::param(insert, "nothing"), 0.0F);
  insert.params["loop_end"] = 40.0F;
  EXPECT_FLOAT_EQ(sw::param(insert, "loop_end"), 40.0F);
}

TEST(SamplerInfoLine, DescribesTheLoadedAudio) {
  davud_model::session::Session session;
  // Adds a source to the session's list and, only when decoded, its audio to the pool. Leaving the
  // pool entry out is how a missing file is imitated.
  const auto add = [&](std::uint64_t id, std::string name, std::size_t channels, std::size_t frames,
                       std::uint32_t rate, bool decoded) {
    davud_model::source::Source s;
    s.id = davud_model::SourceId{id};
    s.name = std::move(name);
    s.channels = static_cast<std::uint16_t>(channels);
    session.sources.push_back(s);
    if (decoded) {
      session.pool.insert(s.id, std::make_shared<const davud_model::source::SourceAudio>(
                                    davud_audio_io::AudioBuffer::make(rate, channels, frames)));
    }
  };
  // The length shown is frames divided by the source's own rate: 72000 / 48000 = 1.50 s here, and
  // 24000 / 96000 = 0.25 s for the six-channel one.
  add(1, "one.wav", 1, 72000, 48000, true);
  add(2, "two.wav", 2, 44100, 44100, true);
  add(3, "six.wav", 6, 24000, 96000, true);
  add(4, "gone.wav", 2, 10, 48000, false);
  // Source 4 is listed but has no audio, so its name is shown as missing. Id 99 is not listed at
  // all and reads the same as an insert without a sample.
  const std::pair<std::optional<std::uint64_t>, std::string> cases[] = {
      {std::nullopt, "No sample"},
      {1, "one.wav · 1.50 s · mono · 48.0 kHz"},
      {2, "two.wav · 1.00 s · stereo · 44.1 kHz"},
      {3, "six.wav · 0.25 s · 6 ch · 96.0 kHz"},
      {4, "gone.wav: missing"},
      {99, "No sample"},
  };
  for (const auto& [sample, text] : cases) {
    auto insert = davud_model::mixer::Insert::create("sampler");
    if (sample) insert.sample = davud_model::SourceId{*sample};
    EXPECT_EQ(sw::info_line(session, insert), text);
  }
}

TEST(SamplerMarkers, APressTakesTheNearestDrawnMarkerWithinTenPoints) {
  auto insert = davud_model::mixer::Insert::create("sampler");
  // The press at 159 is 9 points from the marker and takes it; the one at 161 is 11 points away
  // and takes nothing.
  insert.params["start"] = 50.0F;  // x = 150 in a box from 0, 300 wide
  EXPECT_EQ(sw::pick_marker(insert, 0.0F, 300.0F, 159.0F), std::optional<std::string_view>("start"));
  EXPECT_EQ(sw::pick_marker(insert, 0.0F, 300.0F, 161.0F), std::nullopt);
  // Loop off: the loop markers cannot be grabbed.
  EXPECT_EQ(sw::pick_marker(insert, 0.0F, 300.0F, 300.0F), std::nullopt);
  // With the loop on, the loop end at its default of 100 percent sits at x = 300, so the press
  // that found nothing before now takes it.
  insert.params["loop_mode"] = 1.0F;
  EXPECT_EQ(sw::pick_marker(insert, 0.0F, 300.0F, 300.0F), std::optional<std::string_view>("loop_end"));
  // Two markers at one place: the start marker comes first.
  insert.params["loop_start"] = 50.0F;
  // Both markers stand at 150, so distance cannot decide and the fixed order does.
  EXPECT_EQ(sw::pick_marker(insert, 0.0F, 300.0F, 152.0F), std::optional<std::string_view>("start"));
  EXPECT_TRUE(sw::loop_on(insert));
}

// marker_x turns a percentage into a position in a box given by left edge and width, and
// dragged_percent turns it back. Both clamp, so a pointer dragged past the box still gives a valid
// value.
TEST(SamplerMarkers, ValuesOutsideTheRangeSitOnTheEdges) {
  EXPECT_FLOAT_EQ(sw::marker_x(-20.0F, 10.0F, 300.0F), 10.0F);
  EXPECT_FLOAT_EQ(sw::marker_x(150.0F, 10.0F, 300.0F), 310.0F);
  EXPECT_FLOAT_EQ(sw::dragged_percent(-5.0F, 10.0F, 300.0F), 0.0F);
  // (85 - 10) / 300 is a quarter of the width, hence 25 percent.
  EXPECT_FLOAT_EQ(sw::dragged_percent(85.0F, 10.0F, 300.0F), 25.0F);
  EXPECT_FLOAT_EQ(sw::dragged_percent(900.0F, 10.0F, 300.0F), 100.0F);
}

}  // namespace sampler_window_test
