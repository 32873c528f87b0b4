// Offline processing of clips through Engine::execute: the named processes
// judged by sox, the built-in effects, new names, what the new clip keeps,
// the signal generator on tracks, and the refusals.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clip_fixture.h"
#include "davud/engine/cmd/clip/render_fx.h"
#include "sox_judge.h"

namespace clip_render_fx_test {

using namespace clip_fixture;  // NOLINT

// Clips are rendered through render_fx.process, and the result is compared with sox, with the tone
// that filled the source, or with an expected length or name. The fixture places one clip that
// reads the source from sample 500, so sample n of the clip corresponds to tone(n + 500). The
// process helper sends the command for that clip unless the caller passes its own `clips`.
// Processing replaces the clip's audio under the same id, so tests that run a table of processes
// on the target reset the session, load the tone and place the clip again for each row.
constexpr std::int64_t kStart = 2'000;
constexpr std::int64_t kLength = 12'000;

class RenderFx : public ClipTest {
 protected:
  RenderFx() : ClipTest(split_fade_session()) {
    load_audio(tone);
    target = add_clip(kA, kStart, kLength, kSource, 500);
    clip_mut(target).name = "Vocal";
  }

  Json process(std::string name, Json extra = Json::object()) {
    extra["process"] = std::move(name);
    if (!extra.contains("clips")) extra["clips"] = Json::array({target.value});
    return run("render_fx.process", extra);
  }

  // This must be assigned again after each reset, because the id belongs to a clip in the session
  // that was replaced.
  ClipId target;
};

TEST_F(RenderFx, NamedProcessesEqualSox) {
  struct Case {
    const char* process;
    const char* sox;
  };
  // The sox arguments for normalize bring the peak to -0.1 dB, which fixes the level the process
  // has to reach.
  for (const Case& c : {Case{"reverse", "reverse"}, Case{"invert", "vol -1"}, Case{"normalize", "gain -n -0.1"}}) {
    reset(split_fade_session());
    load_audio(tone);
    target = add_clip(kA, kStart, kLength, kSource, 500);
    EXPECT_EQ(process(c.process), (Json{{"process", c.process}, {"processed", 1}}));
    // Sox gets just the stretch the clip plays, 12,000 samples from 500 on, so a render that
    // ignored the clip's offset would be compared with the wrong samples.
    const Channels expected = sox_judge::through_sox(source_audio(500, kLength), kRate, c.sox);
    EXPECT_LT(sox_judge::max_difference(audio_of(target), expected), 2e-6) << c.process;
  }
}

TEST_F(RenderFx, NewClipKeepsItsPlaceIdAndSettings) {
  Clip& c = clip_mut(target);
  c.gain_db = -6.0F;
  c.gain_env = {{0, -1.0F}, {100, -2.0F}};
  c.fade_in.len = 300;
  c.snap_point = 40;
  c.rating = 4;
  c.group = 12;
  edit_mut().selected_clips = {target};
  process("reverse");
  // The clip and its new source both get the old name, a dash and the short form of the process. A
  // second run appends to the name again.
  EXPECT_EQ(clip(target).name, "Vocal-reve");
  EXPECT_EQ(engine.session().sources.back().name, "Vocal-reve");
  EXPECT_EQ(clip(target).start, kStart);
  // Reverse puts the gain back to 0 dB and empties the envelope, while the fade, hit point, rating
  // and group stay as they were.
  EXPECT_EQ(clip(target).gain_db, 0.0F);
  EXPECT_TRUE(clip(target).gain_env.empty());
  EXPECT_EQ(clip(target).fade_in.len, 300);
  EXPECT_EQ(clip(target).snap_point, 40);
  EXPECT_EQ(clip(target).rating, 4);
  EXPECT_EQ(clip(target).group, 12U);
  // The selection still holds because the processed clip keeps the id of the old one.
  EXPECT_EQ(edit().selected_clips, std::vector<ClipId>{target});
  // The second reverse restores the order in time, so at the end of the test sample 100 of the
  // clip is source sample 500 + 100 = 600 again.
  process("reverse");
  EXPECT_EQ(clip(target).name, "Vocal-reve-reve");

  // Invert and duplicate keep the level; the level is not in their rendering.
  for (const char* kept : {"invert", "duplicate"}) {
    // The reverses left the gain at 0 dB, which could not show whether a level is kept, so it is
    // set again before each process.
    clip_mut(target).gain_db = -6.0F;
    process(kept);
    EXPECT_EQ(clip(target).gain_db, -6.0F) << kept;
  }
  // Reversed twice, then inverted: the source upside down, without the level.
  EXPECT_FLOAT_EQ(audio_of(target)[0][100], -tone(600, 0));
}

TEST_F(RenderFx, AMutedClipIsProcessedAsItWouldSound) {
  clip_mut(target).muted = true;
  process("gain", Json{{"params", Json{{"db", 6}}}});
  EXPECT_TRUE(clip(target).muted);
  // 6 dB is a factor of 10^(6/20), about 1.995. A render that obeyed the mute would give 0 here.
  EXPECT_NEAR(audio_of(target)[1][1'000], tone(1'500, 1) * std::pow(10.0F, 6.0F / 20.0F), 1e-6);
}

TEST_F(RenderFx, GainVariants) {
  struct Case {
    Json params;
    float factor;
  };
  // `gain` works as another key for the decibels. At -200 dB the result is zero within the
  // tolerance, and the text "6" is not taken as a number, which leaves the audio at its own level.
  for (const Case& c : {Case{Json{{"db", 6}}, std::pow(10.0F, 0.3F)}, Case{Json{{"db", -200}}, 0.0F},
                        Case{Json{{"db", "6"}}, 1.0F}, Case{Json{{"gain", -6}}, std::pow(10.0F, -0.3F)}}) {
    reset(split_fade_session());
    load_audio(tone);
    target = add_clip(kA, kStart, kLength, kSource, 500);
    process("gain", Json{{"params", c.params}});
    EXPECT_NEAR(audio_of(target)[0][2'000], tone(2'500, 0) * c.factor, 1e-5) << c.params.dump();
  }
}

TEST_F(RenderFx, StretchesChangeTheLengthAndClearWhatTheyCover) {
  const ClipId after = add_clip(kA, kStart + kLength + 1'000, 2'000);
  struct Case {
    const char* process;
    Json params;
    std::int64_t length;
  };
  // The stretch ratio of 10 is limited to 4, which gives 48,000 samples. Varispeed at 2 halves the
  // 12,000 to 6,000, the pitch shift keeps the length, and this speed ramp gives 18,000.
  for (const Case& c : {Case{"time_stretch", Json{{"ratio", 10}}, 4 * kLength}, Case{"varispeed", Json{{"speed", 2}}, kLength / 2},
                        Case{"pitch_shift", Json{{"semitones", 5}}, kLength},
                        Case{"speed_ramp", Json{{"selection", 1}}, kLength * 3 / 2}}) {
    reset(split_fade_session());
    load_audio(tone);
    target = add_clip(kA, kStart, kLength, kSource, 500);
    // This clip covers 15,000 to 17,000. In the last row the target grows to end at 2,000 + 18,000
    // = 20,000 and covers it completely, so the count after the loop, which sees that row's
    // session, is 1.
    add_clip(kA, kStart + kLength + 1'000, 2'000);
    process(c.process, Json{{"params", c.params}});
    EXPECT_EQ(clip(target).length, c.length) << c.process;
  }
  (void)after;
  // The longer clip cleared the one it now covers.
  EXPECT_EQ(track_at(kA).clips().size(), 1U);
}

TEST_F(RenderFx, BuiltInEffectsRunWithTheirSettings) {
  // The extra keys, one of them with a text value, must not make the command fail.
  process("trim", Json{{"params", Json{{"gain", -6}, {"unknown", 3}, {"text", "x"}}}});
  EXPECT_EQ(clip(target).name, "Vocal-trim");
  EXPECT_GT(std::abs(audio_of(target)[0][3'000]), 0.0F);
}

TEST_F(RenderFx, ShortNames) {
  namespace fx = davud_engine::cmd::render_fx;
  struct Case {
    const char* process;
    const char* expected;
  };
  // Each word between underscores gives up to four characters and the whole is cut at eight, so
  // dc, offs and remo become dcoffsre. The empty word in a__b adds nothing.
  for (const Case& c : {Case{"time_stretch", "timestre"}, Case{"pitch_shift", "pitcshif"}, Case{"speed_ramp", "speeramp"},
                        Case{"normalize", "norm"}, Case{"dc_offset_removal", "dcoffsre"},
                        Case{"signal_generator", "signgene"}, Case{"eq_7band", "eq7ban"}, Case{"a__b", "ab"}}) {
    EXPECT_EQ(fx::short_name(c.process), c.expected) << c.process;
  }
}

TEST_F(RenderFx, SignalGeneratorFillsTheRangeOnAudioTracks) {
  const Json answer = run("render_fx.process", Json{{"process", "signal_generator"}, {"tracks", Json{"A", "B", "M"}},
                                                    {"start", 48'000}, {"end", 96'000}});
  // Track M does not hold audio and is passed over while the list has audio tracks as well; named
  // alone, it makes the command refuse.
  ASSERT_EQ(answer["clips"].size(), 2U);
  EXPECT_EQ(answer["processed"], 2);
  for (const Json& id : answer["clips"]) {
    const ClipId made{id.get<std::uint64_t>()};
    EXPECT_EQ(clip(made).start, 48'000);
    EXPECT_EQ(clip(made).length, 48'000);
    const Channels audio = audio_of(made);
    ASSERT_EQ(audio.size(), 2U);
    // A clip of the right length could still be silent, so the peak shows that a signal was
    // written.
    float peak = 0.0F;
    for (const float s : audio[0]) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.0F);
  }
  EXPECT_EQ(clip(ClipId{answer["clips"][0].get<std::uint64_t>()}).name, "A-signgene");
  EXPECT_EQ(fail("render_fx.process", Json{{"process", "signal_generator"}, {"tracks", Json{"M"}}, {"start", 0}, {"end", 10}}),
            bad("render_fx.process", "select an audio track to generate on"));
  // Ten minutes on four stereo tracks do not fit one command's budget.
  add_track(TrackKind::Audio, "D");
  add_track(TrackKind::Audio, "E");
  // The range is 40 * 60 seconds, or 115,200,000 samples at 48 kHz, on each of the four tracks.
  EXPECT_EQ(fail("render_fx.process", Json{{"process", "signal_generator"}, {"tracks", Json{"A", "B", "D", "E"}},
                                           {"start", 0}, {"end", std::int64_t{40} * 60 * kRate}}),
            bad("render_fx.process", "too much audio to generate in one command"));
}

TEST_F(RenderFx, Refusals) {
  // The length is 2^28 + 1, one sample over the limit for a process that keeps the length. 2^28 /
  // 48,000 is 5592 whole seconds, the figure in the message.
  const ClipId long_clip = add_clip(kB, 0, (std::int64_t{1} << 29) / 2 + 1);
  clip_mut(long_clip).name = "long";
  struct Case {
    Json params;
    const char* message;
  };
  // A `process` that is not text is treated like a missing one. In the last row one clip that is
  // too long refuses the command, even though the other clip could be processed.
  const std::vector<Case> cases = {
      {Json{{"clips", Json{target.value}}}, "`process` required"},
      {Json{{"process", 5}, {"clips", Json{target.value}}}, "`process` required"},
      {Json{{"process", "vst3:abc"}, {"clips", Json{target.value}}},
       "`vst3:abc` is a hosted plug-in; offline processing runs built-in effects only (engine.plugins)"},
      {Json{{"process", "reverb"}, {"clips", Json{target.value}}}, "unknown process `reverb`"},
      {Json{{"process", "reverse"}, {"clips", Json::array()}}, "select audio clips first"},
      {Json{{"process", "reverse"}, {"clips", Json{target.value, long_clip.value}}},
       "`long` is too long to process (at most 5592 s)"},
  };
  for (const Case& c : cases) EXPECT_EQ(fail("render_fx.process", c.params), bad("render_fx.process", c.message)) << c.params.dump();
  // The processes that lengthen audio are limited so that it stays within 2^28 frames.
  clip_mut(long_clip).length = (std::int64_t{1} << 28) / 4 + 1;
  // At ratio 4 a clip may have at most 2^28 / 4 = 67,108,864 samples, which is 1398 whole seconds;
  // this one is a single sample longer.
  EXPECT_EQ(fail("render_fx.process", Json{{"process", "time_stretch"}, {"params", Json{{"ratio", 4}}}, {"clips", Json{long_clip.value}}}),
            bad("render_fx.process", "`long` is too long to process (at most 1398 s)"));
  // The plugin key stands in for process.
  EXPECT_EQ(run("render_fx.process", Json{{"plugin", "reverse"}, {"clips", Json{target.value}}})["processed"], 1);
}

}  // namespace clip_render_fx_test
