// Sample-level editing of a clip's audio through Engine::execute: the
// operations on a rendering, the new source the clip then plays, what moves
// after it, the selection left behind, the audio clipboard and the refusals.

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clip_fixture.h"
#include "davud/engine/cmd/clip/audio_edit.h"
#include "sox_judge.h"

namespace clip_audio_edit_test {

using namespace clip_fixture;  // NOLINT

// Runs each edit on a loaded tone and reads back what the clip's source then holds. The fixture
// puts `target` at 10,000 to 18,000 and `later` at 18,500 on the same track, so a change of length
// shows up in `later`. Calls take timeline positions, while `sample` counts from the clip's start,
// hence the `kStart` in the calls alone. Loops that edit rebuild session, audio and clips for each
// case, because an edit replaces the source that the clip plays.
constexpr std::int64_t kStart = 10'000;
constexpr std::int64_t kLength = 8'000;

class AudioEdit : public ClipTest {
 protected:
  AudioEdit() : ClipTest(split_fade_session()) {
    load_audio(tone);
    target = add_clip(kA, kStart, kLength);
    later = add_clip(kA, kStart + kLength + 500, 1'000);
  }

  Json edit_op(std::string op, Json extra = Json::object()) {
    extra["clip"] = target.value;
    extra["op"] = std::move(op);
    return run("clip.edit_audio", extra);
  }
  std::string refused(Json params) { return fail("clip.edit_audio", params); }

  // Frame 0 is the clip's first frame, as `audio_of` starts at the clip's offset. Nothing checks
  // the bounds, so `frame` must lie inside the source.
  float sample(std::int64_t frame, std::size_t channel) const { return audio_of(target)[channel][frame]; }

  ClipId target;
  ClipId later;
};

TEST_F(AudioEdit, GainEqualsSoxGain) {
  EXPECT_EQ(edit_op("gain", Json{{"db", 6}}), (Json{{"clip", target.value}, {"length", kLength}, {"op", "gain"}}));
  // 6 dB is a factor of about 1.995 and the tone stays within 0.07, so the result remains under
  // 0.14 and cannot clip.
  const Channels expected = sox_judge::through_sox(source_audio(0, kLength), kRate, "gain 6");
  EXPECT_LT(sox_judge::max_difference(audio_of(target), expected), 2e-6);
}

TEST_F(AudioEdit, TheClipPlaysNewAudioWithItsSettingsReset) {
  Clip& c = clip_mut(target);
  c.gain_db = -6.0F;
  c.fade_in.len = 100;
  c.loop_id = 4;
  c.snap_point = 200;
  c.muted = true;
  c.rating = 3;
  const ClipId sharing = add_clip(kB, 0, 1'000);
  const std::size_t sources = source_count();

  // An empty range silences nothing, so this edit is a pure rendering: frame 4,000 still sounds,
  // and only the old gain and fade have changed the audio.
  edit_op("silence", Json{{"start", kStart + 10}, {"end", kStart + 10}});
  ASSERT_EQ(source_count(), sources + 1);
  const Clip& now = clip(target);
  EXPECT_EQ(now.audio_source(), engine.session().sources.back().id);
  EXPECT_EQ(engine.session().sources.back().name, now.name);
  EXPECT_EQ(now.gain_db, 0.0F);
  EXPECT_EQ(now.fade_in, (davud_model::clip::Fade{}));
  EXPECT_FALSE(now.loop_id.has_value());
  EXPECT_EQ(now.snap_point, 200);
  EXPECT_EQ(now.rating, 3);
  // A muted clip keeps its flag, and its new audio is what it plays once unmuted.
  EXPECT_TRUE(now.muted);
  const float level = std::pow(10.0F, -6.0F / 20.0F);
  EXPECT_NEAR(sample(4'000, 0), tone(4'000, 0) * level, 1e-6);
  EXPECT_EQ(sample(0, 0), 0.0F);  // the fade-in is baked in
  EXPECT_EQ(clip(sharing).audio_source(), kSource);
}

TEST_F(AudioEdit, OperationsOverARange) {
  struct Case {
    const char* op;
    Json extra;
    std::int64_t length;                      // the clip's new length
    std::int64_t later_start;                 // where the next clip is then
    std::pair<std::int64_t, std::int64_t> selection;
  };
  const std::int64_t next = kStart + kLength + 500;
  // A missing `start` or `end` falls back to that edge of the clip. The silence row's 19,000 and
  // 17,000 become 17,000 to 18,000. The cut moves `later` from 18,500 to 16,500 and leaves an
  // empty selection at the joint, 11,000.
  const std::vector<Case> cases = {
      {"cut", Json{{"start", kStart + 1'000}, {"end", kStart + 3'000}}, kLength - 2'000, next - 2'000,
       {kStart + 1'000, kStart + 1'000}},
      // start and end in either order, clamped into the clip.
      {"silence", Json{{"start", kStart + 9'000}, {"end", kStart + 7'000}}, kLength, next, {kStart + 7'000, kStart + kLength}},
      {"gain", Json{{"db", -3}}, kLength, next, {kStart, kStart + kLength}},
      {"fade_in", Json{{"end", kStart + 500}}, kLength, next, {kStart, kStart + 500}},
  };
  for (const Case& c : cases) {
    reset(split_fade_session());
    load_audio(tone);
    target = add_clip(kA, kStart, kLength);
    later = add_clip(kA, next, 1'000);
    EXPECT_EQ(edit_op(c.op, c.extra)["length"], c.length) << c.op;
    EXPECT_EQ(clip(target).length, c.length) << c.op;
    EXPECT_EQ(start_of(later), c.later_start) << c.op;
    EXPECT_EQ(edit().selection.start, c.selection.first) << c.op;
    EXPECT_EQ(edit().selection.end, c.selection.second) << c.op;
    EXPECT_EQ(edit().selected_tracks, std::vector<TrackId>{track(kA)});
    EXPECT_TRUE(edit().selected_clips.empty());
  }
}

TEST_F(AudioEdit, CutJoinsTheAudioAroundTheGap) {
  // From the joint on, new frame n is old frame n + 2,000: 1,000 plays old 3,000, and the last,
  // 5,999, plays old 7,999.
  edit_op("cut", Json{{"start", kStart + 1'000}, {"end", kStart + 3'000}});
  EXPECT_FLOAT_EQ(sample(999, 1), tone(999, 1));
  EXPECT_FLOAT_EQ(sample(1'000, 1), tone(3'000, 1));
  EXPECT_FLOAT_EQ(sample(5'999, 0), tone(7'999, 0));
}

TEST_F(AudioEdit, SilenceZeroesOnlyTheRange) {
  // The range is half-open: 100 and 199 are zeroed, 99 and 200 keep the tone.
  edit_op("silence", Json{{"start", kStart + 100}, {"end", kStart + 200}});
  EXPECT_FLOAT_EQ(sample(99, 0), tone(99, 0));
  EXPECT_EQ(sample(100, 0), 0.0F);
  EXPECT_EQ(sample(199, 1), 0.0F);
  EXPECT_FLOAT_EQ(sample(200, 1), tone(200, 1));
}

TEST_F(AudioEdit, GainIsClampedAndNeedsANumber) {
  struct Case {
    Json db;
    float applied_db;
  };
  // The gain is limited to -48 to 24 dB: 100 acts as 24, and -1000 as -48, a factor of about 0.004
  // and not silence, while 2.5 goes through unchanged.
  for (const Case& c : {Case{100, 24.0F}, Case{-1000, -48.0F}, Case{2.5, 2.5F}}) {
    reset(split_fade_session());
    load_audio(tone);
    target = add_clip(kA, kStart, kLength);
    edit_op("gain", Json{{"db", c.db}});
    EXPECT_NEAR(sample(1'234, 0), tone(1'234, 0) * std::pow(10.0F, c.applied_db / 20.0F), 1e-5) << c.db.dump();
  }
  EXPECT_EQ(refused(Json{{"clip", target.value}, {"op", "gain"}, {"db", "6"}}),
            bad("clip.edit_audio", "`db` (number) required"));
}

TEST_F(AudioEdit, FadeLawsAndDefaultLengths) {
  const std::int64_t whole_default = std::min<std::int64_t>(kLength / 4, kRate / 2);  // 2000
  struct Case {
    const char* op;
    Json extra;
    // Clip-relative and half-open, while the positions in `extra` are on the timeline.
    std::int64_t s, t;        // the faded frames
    std::optional<float> e;   // the exponent; none: raised cosine
  };
  // Without a bend or range the fade takes the default length at its own edge of the clip; with a
  // bend alone it spans the whole clip. An empty range counts as none, so the last row fades 0 to
  // 2,000. The exponents fit 4 to the power of -bend, with -3 limited to -1: 1 gives 0.25, 0 gives
  // 1 and -3 gives 4.
  const std::vector<Case> cases = {
      {"fade_in", Json::object(), 0, whole_default, std::nullopt},
      {"fade_out", Json::object(), kLength - whole_default, kLength, std::nullopt},
      {"fade_in", Json{{"bend", 1}}, 0, kLength, 0.25F},
      {"fade_out", Json{{"bend", 0}}, 0, kLength, 1.0F},
      {"fade_out", Json{{"bend", -3}, {"start", kStart + 100}, {"end", kStart + 600}}, 100, 600, 4.0F},
      {"fade_in", Json{{"start", kStart + 50}, {"end", kStart + 50}}, 0, whole_default, std::nullopt},
  };
  for (const Case& c : cases) {
    reset(split_fade_session());
    load_audio(tone);
    target = add_clip(kA, kStart, kLength);
    edit_op(c.op, c.extra);
    const bool in = std::string(c.op) == "fade_in";
    const auto d = static_cast<float>(c.t - c.s);
    // Takes the curve at the middle of each frame; a fade-out counts from its far end. With d =
    // 500, a fade-out has x = 499.5 / 500 = 0.999 at n = 0 and 0.5 / 500 = 0.001 at n = 499.
    const auto gain = [&](std::int64_t n) {
      const float x = std::min(1.0F, ((in ? static_cast<float>(n) : d - 1.0F - static_cast<float>(n)) + 0.5F) / d);
      return c.e ? std::pow(x, *c.e) : 0.5F - 0.5F * std::cos(std::numbers::pi_v<float> * x);
    };
    for (const std::int64_t n : {std::int64_t{0}, (c.t - c.s) / 3, c.t - c.s - 1}) {
      const std::int64_t f = c.s + n;
      EXPECT_NEAR(sample(f, 0), tone(f, 0) * gain(n), 1e-6) << c.op << " " << c.extra.dump() << " frame " << f;
    }
    // Outside the range nothing changes.
    if (c.s > 0) {
      EXPECT_FLOAT_EQ(sample(c.s - 1, 1), tone(c.s - 1, 1)) << c.extra.dump();
    }
    if (c.t < kLength) {
      EXPECT_FLOAT_EQ(sample(c.t, 1), tone(c.t, 1)) << c.extra.dump();
    }
  }
  // The last frame of a straight fade-out keeps 0.5 / D of full level.
  reset(split_fade_session());
  // A constant level has no zero crossing that could hide an error in the last frame, where 0.5 *
  // 0.5 / 8,000 = 0.00003125 is due.
  load_audio([](std::int64_t, std::size_t) { return 0.5F; });
  target = add_clip(kA, kStart, kLength);
  edit_op("fade_out", Json{{"bend", 0}});
  EXPECT_FLOAT_EQ(sample(kLength - 1, 0), 0.5F * (0.5F / kLength));
}

TEST_F(AudioEdit, FadeCurveLaw) {
  namespace ae = davud_engine::cmd::audio_edit;
  // The position comes first, then the bend: 0 is a straight line, 1 gives 0.5^0.25, about 0.841,
  // and -5 acts as -1, giving 0.5^4 = 0.0625.
  EXPECT_FLOAT_EQ(ae::fade_curve(0.5F, 0.0F), 0.5F);
  EXPECT_FLOAT_EQ(ae::fade_curve(0.5F, 1.0F), std::pow(0.5F, 0.25F));
  EXPECT_FLOAT_EQ(ae::fade_curve(0.5F, -5.0F), std::pow(0.5F, 4.0F));
  // Positions are limited to 0 to 1. Without that, `std::pow` of a negative base and a fractional
  // exponent would be NaN.
  EXPECT_FLOAT_EQ(ae::fade_curve(2.0F, 0.3F), 1.0F);
  EXPECT_FLOAT_EQ(ae::fade_curve(-1.0F, 0.3F), 0.0F);
}

TEST_F(AudioEdit, CopyThenPasteInsertsAndMovesWhatFollows) {
  EXPECT_EQ(run("clip.copy_audio", Json{{"clip", target.value}, {"start", kStart + 100}, {"end", kStart + 600}}),
            (Json{{"frames", 500}}));
  EXPECT_TRUE(engine.undo_list().empty());
  // Puts 500 frames in at clip frame 1,000: new 1,000 to 1,499 are old 100 to 599, and old 1,000
  // moves to 1,500. `later` moves by the same 500, from 18,500 to 19,000.
  edit_op("paste", Json{{"at", kStart + 1'000}});
  EXPECT_EQ(clip(target).length, kLength + 500);
  EXPECT_EQ(start_of(later), kStart + kLength + 500 + 500);
  EXPECT_FLOAT_EQ(sample(999, 0), tone(999, 0));
  EXPECT_FLOAT_EQ(sample(1'000, 0), tone(100, 0));
  EXPECT_FLOAT_EQ(sample(1'499, 1), tone(599, 1));
  EXPECT_FLOAT_EQ(sample(1'500, 1), tone(1'000, 1));
  EXPECT_EQ(edit().selection.start, kStart + 1'000);
  EXPECT_EQ(edit().selection.end, kStart + 1'500);
}

TEST_F(AudioEdit, PasteAtPointsAndAMonoCopyIntoStereo) {
  struct Case {
    Json at;
    std::int64_t expected;  // clip-relative insertion point
  };
  const std::int64_t old_end = kLength;
  // Points outside the clip are pulled to its nearest edge. A fractional position is not rounded:
  // 10,010.5 goes in at 0, not at 10.
  for (const Case& c : {Case{kStart + kLength + 99'999, old_end}, Case{kStart - 5, 0}, Case{kStart, 0},
                        Case{kStart + 1, 1}, Case{Json(kStart + 10.5), 0}}) {
    reset(split_fade_session());
    load_audio(tone);
    target = add_clip(kA, kStart, kLength);
    // Set directly to get a one-channel copy. The tone stays within 0.07, so 0.75 in channel 1 can
    // only be the pasted channel, spread to both.
    engine.audio_clipboard() = Channels{std::vector<float>(10, 0.75F)};
    edit_op("paste", Json{{"at", c.at}});
    EXPECT_EQ(sample(c.expected, 0), 0.75F) << c.at.dump();
    EXPECT_EQ(sample(c.expected + 9, 1), 0.75F) << c.at.dump();
  }
  // Without `at` the copy goes in at the start of the range.
  reset(split_fade_session());
  load_audio(tone);
  target = add_clip(kA, kStart, kLength);
  engine.audio_clipboard() = Channels{std::vector<float>(10, 0.75F)};
  edit_op("paste", Json{{"start", kStart + 40}});
  EXPECT_EQ(sample(40, 1), 0.75F);
}

TEST_F(AudioEdit, CopyOfAnEmptyRangeTakesTheWholeClip) {
  // For a copy an empty range means the whole clip, whereas `cut` refuses it and `silence` then
  // changes nothing.
  EXPECT_EQ(run("clip.copy_audio", Json{{"clip", target.value}, {"start", kStart + 5}, {"end", kStart + 5}}),
            (Json{{"frames", kLength}}));
  EXPECT_EQ(engine.audio_clipboard()->size(), 2U);
}

TEST_F(AudioEdit, EffectPrintsTheInsertAndTakesItOff) {
  auto insert = davud_model::mixer::Insert::create("gain");
  insert.params["gain"] = 6.0F;
  track_mut(kA).mixer.inserts[3] = insert;
  // Lane and parameter both hold 6 dB, so the expected level is the same whichever applies. The
  // lane for slot 4 shows that only the printed slot's automation goes.
  track_mut(kA).lane_mut(davud_model::automation::AutoParam::plugin(3, "gain")).points.push_back({0, 6.0F, 0.0F});
  track_mut(kA).lane_mut(davud_model::automation::AutoParam::plugin(4, "gain"));
  edit_op("effect", Json{{"slot", 3}, {"start", kStart + 2'000}, {"end", kStart + 4'000}});
  EXPECT_FALSE(track_at(kA).mixer.inserts[3].has_value());
  EXPECT_EQ(track_at(kA).lane(davud_model::automation::AutoParam::plugin(3, "gain")), nullptr);
  EXPECT_NE(track_at(kA).lane(davud_model::automation::AutoParam::plugin(4, "gain")), nullptr);
  const float up = std::pow(10.0F, 6.0F / 20.0F);
  EXPECT_FLOAT_EQ(sample(1'999, 0), tone(1'999, 0));
  EXPECT_NEAR(sample(2'500, 0), tone(2'500, 0) * up, 1e-4);
  EXPECT_NEAR(sample(3'999, 1), tone(3'999, 1) * up, 1e-4);
  EXPECT_FLOAT_EQ(sample(4'000, 1), tone(4'000, 1));
  EXPECT_EQ(clip(target).length, kLength);
}

TEST_F(AudioEdit, EffectWithATailGrowsTheClipNoFurtherThanTheNextClip) {
  track_mut(kA).mixer.inserts[0] = davud_model::mixer::Insert::create("room_reverb");
  const std::int64_t next = start_of(later);
  // With no `end` the range runs to the clip's end, so the tail has at most the 500 frames between
  // 18,000 and `later`.
  const Json answer = edit_op("effect", Json{{"slot", 0}, {"start", kStart + 6'000}, {"tail", true}});
  const std::int64_t grown = answer["length"].get<std::int64_t>() - kLength;
  EXPECT_GT(grown, 0);
  EXPECT_LE(grown, next - (kStart + kLength));
  EXPECT_EQ(clip(target).length, kLength + grown);
  EXPECT_EQ(start_of(later), next);  // an effect moves nothing
  EXPECT_FLOAT_EQ(sample(5'999, 0), tone(5'999, 0));
}

TEST_F(AudioEdit, Refusals) {
  const ClipId midi = put_clip(kM, Clip::midi(engine.session_mut().new_clip_id(), "notes", 0, 1'000, {}));
  // One frame over 2^28, which at 48,000 frames a second is about 5,592.4 s. Only the clip's
  // length is that large; no such audio is loaded.
  const ClipId long_clip = add_clip(kB, 0, (std::int64_t{1} << 29) / 2 + 1);
  clip_mut(long_clip).name = "long";
  const auto id = [&](ClipId c) { return c.value; };
  struct Case {
    Json params;
    const char* message;
  };
  // The rows also fix the order of the checks: the long clip with an unknown `op` is refused for
  // its length. A negative or fractional id counts as missing, and slot 99 as empty. A cut without
  // a range means the whole clip, so its message differs from that for an empty range.
  const std::vector<Case> cases = {
      {Json{{"op", "cut"}}, "`clip` required"},
      {Json{{"clip", -1}, {"op", "cut"}}, "`clip` required"},
      {Json{{"clip", 1.5}, {"op", "cut"}}, "`clip` required"},
      {Json{{"clip", 999'999}, {"op", "cut"}}, "no such clip"},
      {Json{{"clip", id(midi)}, {"op", "cut"}}, "not an audio clip"},
      {Json{{"clip", id(target)}}, "`op` required"},
      {Json{{"clip", id(long_clip)}, {"op", "nonsense"}}, "`long` is too long to edit (at most 5592 s)"},
      {Json{{"clip", id(target)}, {"op", "nonsense"}}, "`op` is cut, silence, gain, fade_in, fade_out, paste or effect"},
      {Json{{"clip", id(target)}, {"op", "cut"}}, "a cut cannot take the whole clip"},
      {Json{{"clip", id(target)}, {"op", "cut"}, {"start", kStart + 5}, {"end", kStart + 5}}, "nothing selected to cut"},
      {Json{{"clip", id(target)}, {"op", "gain"}}, "`db` (number) required"},
      {Json{{"clip", id(target)}, {"op", "paste"}}, "nothing copied"},
      {Json{{"clip", id(target)}, {"op", "effect"}}, "`slot` required"},
      {Json{{"clip", id(target)}, {"op", "effect"}, {"slot", 2}}, "empty slot"},
      {Json{{"clip", id(target)}, {"op", "effect"}, {"slot", 99}}, "empty slot"},
  };
  for (const Case& c : cases) EXPECT_EQ(refused(c.params), bad("clip.edit_audio", c.message)) << c.params.dump();
  EXPECT_EQ(fail("clip.copy_audio", Json{{"clip", id(midi)}}), bad("clip.copy_audio", "not an audio clip"));
  EXPECT_FALSE(engine.audio_clipboard().has_value());
}

}  // namespace clip_audio_edit_test
