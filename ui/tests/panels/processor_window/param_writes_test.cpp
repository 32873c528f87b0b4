// Parameter writes as merged engine commands, Apply availability and the
// dynamics transfer curve.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "davud/dsp/registry.h"
#include "davud/model/session.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/panels/processor_window/param_writes.h"
#include "davud/ui/sound_app.h"

namespace param_writes_test {

namespace plugins = davud_ui::panels::plugins;
using davud_ui::panels::kCurveEqSlot;
using davud_ui::panels::kInstrumentSlot;

class Writes : public ::testing::Test {
 protected:
  Writes() : app_{davud_engine::Engine{}, nullptr, {}} {}

  // The new track is found again by its name, so names have to differ within a test; with two
  // alike, the first would be returned. The check is an EXPECT because an ASSERT cannot be used in
  // a function that returns a value.
  davud_model::TrackId add(std::string_view name, std::string_view kind) {
    const auto made = app_.run("track.new", {{"name", name}, {"kind", kind}, {"format", "mono"}});
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
    for (const auto& t : app_.engine.session().tracks) {
      if (t.name == name) return t.id;
    }
    return {};
  }
  // Looks the track up anew at each call, so a check after a write sees the session as it is then.
  // The id must belong to an existing track.
  const davud_model::track::Track& track(davud_model::TrackId id) { return *app_.engine.session().track(id); }
  const davud_dsp::ParamInfo& info(std::string_view plugin, std::string_view id) {
    return *davud_dsp::plugin_info(plugin)->param(id);
  }
  std::vector<std::string> history() { return app_.engine.undo_history(); }

  davud_ui::SoundApp app_;
};

// Writes with equal keys merge into one undo step, so a key must tell apart whatever should undo
// separately. Insert slots carry their number; the instrument and the curve EQ have a prefix of
// their own instead. The insert pointer plays no part and can be null here.
TEST_F(Writes, MergeKeysNameTheSlotKind) {
  const davud_model::TrackId t{12};
  EXPECT_EQ(plugins::merge_key({nullptr, t, 0, false}, "threshold"), "param:12:0:threshold");
  EXPECT_EQ(plugins::merge_key({nullptr, t, 3, false}, "mix"), "param:12:3:mix");
  EXPECT_EQ(plugins::merge_key({nullptr, t, kInstrumentSlot, true}, "attack"), "instrument_param:12:attack");
  EXPECT_EQ(plugins::merge_key({nullptr, t, kCurveEqSlot, false}, "mid_gain"), "curve_eq:12:mid_gain");
}

TEST_F(Writes, OneDragOfOneParameterIsOneUndoStepAndAnotherParameterStartsAnother) {
  const auto vox = add("Vox", "audio");
  ASSERT_TRUE(app_.run("mix.insert", {{"track", vox.value}, {"slot", 0}, {"plugin", "compressor"}}).has_value());
  // Counted after the track and its compressor are in place, so the differences below come from
  // the parameter writes alone.
  const auto before = history().size();
  const plugins::PluginSlotRef slot{&*track(vox).mixer.inserts[0], vox, 0, false};
  // Three writes with one merge key, like three frames of a drag: the last value stays and the
  // history grows by one.
  for (const float v : {-10.0F, -12.0F, -15.0F})
    plugins::set_param(davud_ui::frame::processor_host(app_), slot, info("compressor", "threshold"), v);
  EXPECT_FLOAT_EQ(track(vox).mixer.inserts[0]->params.at("threshold"), -15.0F);
  ASSERT_EQ(history().size(), before + 1);
  EXPECT_EQ(history().back(), "Set Plugin Parameter");
  // Another parameter has another key, so this write opens a second step instead of joining the
  // drag.
  plugins::set_param(davud_ui::frame::processor_host(app_), slot, info("compressor", "ratio"), 6.0F);
  EXPECT_EQ(history().size(), before + 2);
  // The first undo takes back the ratio and the second the whole drag, not just its last move from
  // -12 to -15.
  ASSERT_TRUE(app_.engine.undo());
  ASSERT_TRUE(app_.engine.undo());
  EXPECT_NE(track(vox).mixer.inserts[0]->params.at("threshold"), -15.0F);
}

TEST_F(Writes, NotFiniteValueIsRefusedAndChangesNothing) {
  const auto vox = add("Vox", "audio");
  ASSERT_TRUE(app_.run("mix.insert", {{"track", vox.value}, {"slot", 0}, {"plugin", "compressor"}}).has_value());
  const auto before = history().size();
  const float was = track(vox).mixer.inserts[0]->params.at("threshold");
  const plugins::PluginSlotRef slot{&*track(vox).mixer.inserts[0], vox, 0, false};
  // Both kinds of value that are not finite. A refused write leaves the parameter and the history
  // as they were, and it also sets no status text.
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    plugins::set_param(davud_ui::frame::processor_host(app_), slot, info("compressor", "threshold"), bad);
  }
  EXPECT_FLOAT_EQ(track(vox).mixer.inserts[0]->params.at("threshold"), was);
  EXPECT_EQ(history().size(), before);
  EXPECT_TRUE(app_.status.empty()) << app_.status;
}

TEST_F(Writes, InstrumentAndCurveEqSlotsRunTheirOwnCommands) {
  const auto keys = add("Keys", "instrument");
  ASSERT_TRUE(app_.run("mix.instrument", {{"track", keys.value}, {"plugin", "sampler"}}).has_value());
  const auto before = history().size();
  const plugins::PluginSlotRef instrument{&*track(keys).instrument, keys, kInstrumentSlot, true};
  // Two writes to one instrument parameter merge just as for an insert, but under the instrument's
  // own command, which the name of the undo step shows.
  plugins::set_param(davud_ui::frame::processor_host(app_), instrument, info("sampler", "attack"), 20.0F);
  plugins::set_param(davud_ui::frame::processor_host(app_), instrument, info("sampler", "attack"), 40.0F);
  EXPECT_FLOAT_EQ(track(keys).instrument->params.at("attack"), 40.0F);
  ASSERT_EQ(history().size(), before + 1);
  EXPECT_EQ(history().back(), "Set Instrument Parameter");

  // The slot carries no insert, yet the writes leave the track with a curve EQ. Both count as one
  // step, so the history ends two above its start: one for the instrument and one for the EQ.
  const plugins::PluginSlotRef eq{nullptr, keys, kCurveEqSlot, false};
  plugins::set_param(davud_ui::frame::processor_host(app_), eq, info("eq_7band", "mid_gain"), 4.0F);
  plugins::set_param(davud_ui::frame::processor_host(app_), eq, info("eq_7band", "mid_gain"), 5.0F);
  ASSERT_TRUE(track(keys).mixer.curve_eq);
  EXPECT_FLOAT_EQ(track(keys).mixer.curve_eq->params.at("mid_gain"), 5.0F);
  ASSERT_EQ(history().size(), before + 2);
  EXPECT_EQ(history().back(), "Set Channel Curve EQ");
}

TEST_F(Writes, ApplyNeedsAudioUnderTheSelectionOrAnAudioClipInTheEditor) {
  const auto vox = add("Vox", "audio");
  const auto keys = add("Keys", "midi");
  EXPECT_FALSE(plugins::can_apply(app_.core, vox));
  // One audio clip of a second on Vox, and a MIDI clip on Keys.
  davud_model::clip::Clip clip;
  clip.id = davud_model::ClipId{900};
  clip.name = "take";
  clip.start = 0;
  clip.length = 48000;
  clip.content = davud_model::clip::AudioContent{davud_model::SourceId{1}, 0};
  {
    // The clip is put straight into the session, not through a command. Its source number is not
    // backed by a recording in this test; what counts is that the clip holds audio and lies on
    // Vox.
    auto& session = app_.engine.session_mut();
    session.tracks.mut(*session.track_index(vox)).clipsets[0].clips.push_back(clip);
  }
  const auto midi = app_.run("midi.new_clip", {{"track", keys.value}, {"start", 0}, {"length", 48000}});
  ASSERT_TRUE(midi.has_value()) << midi.error();
  EXPECT_FALSE(plugins::can_apply(app_.core, vox));  // nothing selected yet

  // The clip open in the clip audio editor counts on its own track only.
  app_.state.audio_editor_clip = clip.id.value;
  EXPECT_TRUE(plugins::can_apply(app_.core, vox));
  // The open clip lies on Vox, so it does not help Keys.
  EXPECT_FALSE(plugins::can_apply(app_.core, keys));
  // A MIDI clip there does not count.
  app_.state.audio_editor_clip = (*midi)["clip"].get<std::uint64_t>();
  // This clip does lie on Keys, so the refusal comes from its content being MIDI.
  EXPECT_FALSE(plugins::can_apply(app_.core, keys));
  // Closed again so that the last check rests on the time selection alone.
  app_.state.audio_editor_clip.reset();

  // Time selected over Vox's audio.
  ASSERT_TRUE(app_.run("edit.select", {{"tracks", {vox.value}}, {"start", 0}, {"end", 24000}, {"exact", true}}));
  // The selection from 0 to 24000 covers the first half of the clip, which is enough.
  EXPECT_TRUE(plugins::can_apply(app_.core, vox));
}

struct TransferCase {
  const char* id;
  // The parameters the case sets; one that is left out reads as 0, so a compressor case without
  // "limiter" runs with it off.
  std::map<std::string, float> values;
  float x;
  float expected;
};

// Levels are in dB. Compressor: 10 over the threshold at ratio 4 leaves 2.5, so -17.5. With a knee
// of 10 the bend starts at -25, and at the threshold it takes off 0.75 x 5 x 5 / 20 = 0.9375. The
// limiter overrides ratio 2: 10 over becomes 0.1. Expander: 5 under at ratio 2 becomes 10 under,
// so -50; at -60 the cut would be 20, but the range holds it to 10. Maximizer: the gain is -0.3 +
// 6 = 5.7, and the ceiling caps the result.
TEST(Transfer, CurvesOfTheDynamicsProcessors) {
  const TransferCase cases[] = {
      {"compressor", {{"threshold", -20}, {"ratio", 4}, {"knee", 0}}, -10, -17.5F},
      {"compressor", {{"threshold", -20}, {"ratio", 4}, {"knee", 0}}, -30, -30},
      {"compressor", {{"threshold", -10}, {"ratio", 2}, {"knee", 0}, {"limiter", 1}}, 0, -9.9F},
      {"compressor", {{"threshold", -20}, {"ratio", 4}, {"knee", 10}}, -20, -20.9375F},
      {"compressor", {{"threshold", -20}, {"ratio", 4}, {"knee", 10}}, -26, -26},  // just below the knee
      {"compressor", {{"threshold", -20}, {"ratio", 0.5F}, {"knee", 0}}, 0, 0},     // ratio floored at 1
      {"expander_gate", {{"threshold", -40}, {"ratio", 2}, {"range", 10}}, -45, -50},
      {"expander_gate", {{"threshold", -40}, {"ratio", 2}, {"range", 10}}, -60, -70},
      {"expander_gate", {{"threshold", -40}, {"ratio", 2}, {"range", 10}}, -30, -30},
      {"maximizer", {{"threshold", -6}, {"ceiling", -0.3F}}, -20, -14.3F},
      {"maximizer", {{"threshold", -6}, {"ceiling", -0.3F}}, 0, -0.3F},
  };
  for (const auto& c : cases) {
    // Stands in for a processor's stored parameters, so the curve can be tested without an engine
    // or an insert.
    const plugins::ParamLookup value = [&](std::string_view id) {
      const auto found = c.values.find(std::string(id));
      return found == c.values.end() ? 0.0F : found->second;
    };
    EXPECT_NEAR(plugins::transfer(c.id, value, c.x), c.expected, 1e-4F) << c.id << " at " << c.x;
  }
}

}  // namespace param_writes_test
