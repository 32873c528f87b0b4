// Stretch Selection to Playback Range through Engine::execute.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_fixture.h"
#include "davud/model/clip_content.h"
#include "../sox_tone.h"

namespace stretch_cmd_test {

using namespace edit_fixture;

// Checks the command that renders a clip's audio into a new source so that the clip fills the
// playback range. The fixture places a 48,000-sample clip at 0 and sets the playback range to
// 48,000 to 144,000, so the default ratio is 96,000 / 48,000 = 2. The tests follow that ratio
// through the clip's own fields, the rendered sound, the choice of range and clip, and the
// refusals. Tests that reset the session have to repeat this set-up.
class CmdEditStretch : public EditTest {
 protected:
  CmdEditStretch() {
    add_source(kSource, 48'000, true);
    audio = add_clip(0, 0, 48'000);
    edit_mut().timeline_selection = {48'000, 144'000};
  }
  ClipId audio;
};

TEST_F(CmdEditStretch, StretchesToThePlaybackRangeScalingWhatHangsOnTheClip) {
  {
    // The reference ends with this block, before the command runs; the clip is looked up again
    // afterwards.
    Clip& c = clip_mut(audio);
    c.fade_in.len = 1'000;
    c.fade_out.len = 500;
    c.snap_point = 10'000;
    // Envelope positions are relative to the clip and scale with it, while levels do not: the
    // point at 24,000 moves to 48,000 and stays at -6 dB.
    c.gain_env = {{0, -3.0F}, {24'000, -6.0F}};
  }
  const std::size_t sources = engine.session().sources.size();
  const Json reply = run("edit.stretch_to_range", {{"clip", audio.value}});
  ASSERT_EQ(engine.session().sources.size(), sources + 1);
  // The rendered audio is appended as a source of its own, so the last entry is the one the reply
  // must name.
  const auto& added = engine.session().sources.back();
  EXPECT_EQ(reply, (Json{{"clip", audio.value}, {"source", added.id.value}, {"ratio", 2.0}}));
  EXPECT_EQ(added.name, clip(audio).name + "-Stretch");
  const Clip& c = clip(audio);
  EXPECT_EQ(c.start, 48'000);
  EXPECT_EQ(c.length, 96'000);
  EXPECT_EQ(c.audio_source(), added.id);
  // The new source holds just the stretched material, so the clip plays it from its first frame.
  // Its playback stretch is 1.0 because the ratio is already in the audio; keeping 2.0 here would
  // apply it twice.
  EXPECT_EQ(davud_model::clip::source_offset(c.content), 0);
  EXPECT_EQ(c.stretch, 1.0);
  EXPECT_EQ(c.fade_in.len, 2'000);
  EXPECT_EQ(c.fade_out.len, 1'000);
  EXPECT_EQ(c.snap_point, 20'000);
  EXPECT_EQ(c.gain_env, (std::vector<davud_model::clip::GainPoint>{{0, -3.0F}, {48'000, -6.0F}}));
  EXPECT_EQ(engine.session().pool.get(added.id)->frames(), 96'000U);
  EXPECT_EQ(edit().selected_clips, (std::vector<ClipId>{audio}));
  EXPECT_EQ(engine.undo_history().back(), "Stretch Selection to Playback Range");
}

// A stretch must change duration without changing pitch. Slowing the samples down to twice the
// length would give 220 Hz, 1,200 cents below the tone, far outside the 5 cents allowed.
TEST_F(CmdEditStretch, ToneKeepsItsFrequency) {
  const std::vector<float> tone = sox_tone::make(440.0, 1.0, 48'000, DAVUD_TEST_TMP);
  // Must hold before the audio is loaded, because the lambda below indexes the tone by frame
  // without a bounds check.
  ASSERT_EQ(tone.size(), 48'000U) << "sox is missing or failed (scripts/setup installs it)";
  load_audio([&](std::int64_t f, std::size_t) { return tone[static_cast<std::size_t>(f)]; });
  run("edit.stretch_to_range", {{"clip", audio.value}});
  const auto made = engine.session().pool.get(engine.session().sources.back().id);
  ASSERT_TRUE(made);
  const std::vector<float> out = made->copy().channels.at(0);
  ASSERT_EQ(out.size(), 96'000U);
  EXPECT_NEAR(sox_tone::cents(sox_tone::measured_hz(out, 4'000, 92'000, 48'000.0), 440.0), 0.0, 5.0);
}

// Positions in the parameters replace the playback range only when both are given, and they may
// come in either order. In seconds, 1 to 1.5 at 48,000 samples a second is 48,000 to 72,000, a
// length of 24,000 and a ratio of 0.5.
TEST_F(CmdEditStretch, RangeComesFromBothPositionsOrThePlaybackRange) {
  struct Case {
    const char* name;
    Json params;
    std::int64_t start;
    std::int64_t length;
  };
  const Case cases[] = {
      {"only start: the playback range", {{"start", 0}}, 48'000, 96'000},
      {"start after end: ordered", {{"start", 96'000}, {"end", 48'000}}, 48'000, 48'000},
      {"both in seconds", {{"start", {{"seconds", 1}}}, {"end", {{"seconds", 1.5}}}}, 48'000, 24'000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Drops what the constructor set up, so the source, the clip and the range are made again and
    // `audio` takes the new id.
    reset();
    add_source(kSource, 48'000, true);
    audio = add_clip(0, 0, 48'000);
    edit_mut().timeline_selection = {48'000, 144'000};
    Json params = k.params;
    params["clip"] = audio.value;
    run("edit.stretch_to_range", params);
    EXPECT_EQ(clip(audio).start, k.start);
    EXPECT_EQ(clip(audio).length, k.length);
  }
}

TEST_F(CmdEditStretch, TheFirstAudioClipOfTheListIsStretched) {
  const ClipId midi = engine.session_mut().new_clip_id();
  {
    auto& owner = engine.session_mut().tracks.mut(1);
    // Put straight into the active clipset of the second track, as the fixture's add_clip is used
    // here for audio clips.
    owner.clipsets[owner.active_clipset].clips.push_back(Clip::midi(midi, "notes", 0, 1'000, {}));
  }
  const ClipId second_audio = add_clip(2, 0, 48'000);
  // The unknown id and the MIDI clip are passed over without an error. The first audio clip after
  // them is stretched and the second one keeps its length.
  const Json reply = run("edit.stretch_to_range", {{"clips", {4242, midi.value, audio.value, second_audio.value}}});
  EXPECT_EQ(reply["clip"], audio.value);
  EXPECT_EQ(clip(second_audio).length, 48'000);
  EXPECT_EQ(clip(midi).length, 1'000);
}

// The ratio is the range's length over the clip's: 1,000,000 / 48,000 gives 20.833 and 4,000 /
// 48,000 gives 0.083, one beyond each limit. The last case shows that a lone `end` is still
// parsed, although a single position would not be used.
TEST_F(CmdEditStretch, Failures) {
  const ClipId locked = add_clip(1, 0, 48'000);
  clip_mut(locked).time_locked = true;
  const ClipId unloaded = add_clip(2, 0, 48'000, SourceId{901});
  const std::string id = "edit.stretch_to_range";
  struct Case {
    const char* name;
    Json params;
    std::string error;
  };
  const Case cases[] = {
      {"ratio too large", {{"clip", audio.value}, {"start", 0}, {"end", 1'000'000}}, "stretch ratio 20.833 is outside 0.1..10"},
      {"ratio too small", {{"clip", audio.value}, {"start", 0}, {"end", 4'000}}, "stretch ratio 0.083 is outside 0.1..10"},
      {"empty range", {{"clip", audio.value}, {"start", 5}, {"end", 5}}, "make a timeline selection first"},
      {"range before 0", {{"clip", audio.value}, {"start", -10}, {"end", 48'000}}, "make a timeline selection first"},
      {"no audio clip", {{"clips", {4242}}}, "select an audio clip"},
      {"locked", {{"clip", locked.value}}, "the clip is locked"},
      {"not loaded", {{"clip", unloaded.value}}, "the clip's audio is not loaded"},
      {"reader", {{"clip", audio.value}, {"end", "?"}}, "cannot parse position `?`"},
  };
  for (const Case& k : cases) EXPECT_EQ(fail(id, k.params), bad(id, k.error)) << k.name;
  // Done last, because the locked and the unloaded case above pass no positions and need the
  // playback range to get as far as their own errors.
  edit_mut().timeline_selection = {};
  EXPECT_EQ(fail(id, {{"clip", audio.value}}), bad(id, "make a timeline selection first"));
}

}  // namespace stretch_cmd_test
