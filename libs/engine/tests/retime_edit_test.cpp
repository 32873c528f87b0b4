/*
 * Applies edited re-time maps to a clip in a real engine and checks what becomes of the clip, the
 * source list and the audio pool. The usual path is to take the clip's current map, add or clear
 * points and hand it to apply, which either refuses with a message or gives the clip a newly
 * rendered source. A map that only shifts, or a call to clear, leads back to the original source.
 * The last tests cover the length limit and the pitch of a rendered tone.
 */
#include "davud/engine/retime/retime_edit.h"

#include <gtest/gtest.h>

#include "davud/engine/engine.h"
#include "sox_tone.h"
#include "strip_fixture.h"

namespace retime_edit_test {

namespace rt = davud_engine::retime;
using davud_engine::Engine;
using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::retime::Retime;

constexpr SourceId kOriginal{600};

// An engine over a track with clip 7 playing 48,000 frames of bursts.
struct RetimeEngine {
  Engine engine;

  explicit RetimeEngine(double stretch = 1.0) : engine(make(stretch)) {}

  // Static, because it runs in the initializer of engine, before the object is complete. Clip 8
  // holds MIDI and serves as the clip without audio.
  static davud_model::session::Session make(double stretch) {
    strip_test::StripSession t;
    t.load(strip_test::bursts(48'000, {{1'000, 2'000}, {30'000, 31'000}}));
    t.clip_over(7, 0, 48'000, 0).stretch = stretch;
    t.midi(8, 0, 100);
    return std::move(t.session);
  }
  // Finds the clip again on every call, so a test sees the state after apply and not a reference
  // taken earlier. Clip 7 has to be in the session.
  const davud_model::clip::Clip& clip() const { return *engine.session().find_clip(ClipId{7})->clip; }
  Retime fresh() const { return *rt::map_of(engine.session(), clip()); }
  std::size_t sources() const { return engine.session().sources.size(); }
};

TEST(RetimeApplyTest, RefusalsChangeNothing) {
  RetimeEngine r;
  Retime map = r.fresh();
  const auto unknown = rt::apply(r.engine, "clip.retime", ClipId{99}, map);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message, "clip not found");
  EXPECT_EQ(unknown.error().id, "clip.retime");
  EXPECT_EQ(rt::apply(r.engine, "clip.retime", ClipId{8}, map).error().message,
            "the clip's audio is not in the project");
  // 100 source frames stretched over 500 target frames: more than 4 times.
  map.points.push_back({1, 100, 500, false});
  // Copied by value, so the comparison below would notice a change made in place.
  const auto before = r.engine.session().tracks;
  EXPECT_EQ(rt::apply(r.engine, "clip.retime", ClipId{7}, map).error().message,
            "the audio cannot be stretched that far");
  EXPECT_EQ(r.engine.session().tracks, before);
}

TEST(RetimeApplyTest, RendersANewSourceAndReturnsToTheOriginal) {
  RetimeEngine r;
  auto& values = r.engine.session_mut().edit.values;
  // Both ids begin with 7: only clip 7 is re-timed, so the match on its keys has to include the
  // dot after the id, or clip 70 would lose its entry too.
  values["stretch_mode.7.off"] = 5.0;
  values["stretch_mode.70.off"] = 5.0;
  Retime map = r.fresh();
  // Source frame 24,000 moves to 20,000 while both ends stay: the first 24,000 frames shrink to
  // 20,000, the other 24,000 grow to 28,000. The sum is still 48,000, the length expected of the
  // render.
  ASSERT_TRUE(map.add(24'000, 20'000, false).has_value());
  ASSERT_TRUE(rt::apply(r.engine, "clip.retime", ClipId{7}, map).has_value());
  EXPECT_EQ(r.sources(), 3U);
  const auto made = r.clip().audio_source();
  ASSERT_TRUE(made.has_value());
  EXPECT_NE(*made, kOriginal);
  EXPECT_EQ(r.engine.session().source(*made)->name, "take-Retime");
  EXPECT_EQ(r.engine.session().pool.get(*made)->frames(), 48'000U);
  ASSERT_TRUE(r.clip().retime.has_value());
  EXPECT_EQ(r.clip().retime->audio, *made);
  EXPECT_EQ(r.clip().retime->original, kOriginal);
  EXPECT_FALSE(r.engine.session().edit.values.contains("stretch_mode.7.off"));
  EXPECT_TRUE(r.engine.session().edit.values.contains("stretch_mode.70.off"));

  // A map that only shifts: back to the original audio, the render dropped.
  Retime plain = *r.clip().retime;
  plain.points.clear();
  ASSERT_TRUE(rt::apply(r.engine, "clip.retime", ClipId{7}, plain).has_value());
  EXPECT_EQ(r.clip().audio_source(), kOriginal);
  EXPECT_FALSE(r.clip().retime.has_value());
  EXPECT_EQ(r.sources(), 2U);
  EXPECT_FALSE(r.engine.session().pool.contains(*made));
}

// Source frame 24,000 stays at 24,000, so nothing is stretched and no third source appears, yet
// the point is kept in the clip's map.
TEST(RetimeApplyTest, APointWhereTheMapAlreadyIsRendersNothing) {
  RetimeEngine r;
  Retime map = r.fresh();
  ASSERT_TRUE(map.add(24'000, 24'000, false).has_value());
  ASSERT_TRUE(rt::apply(r.engine, "clip.retime", ClipId{7}, map).has_value());
  EXPECT_EQ(r.sources(), 2U);
  EXPECT_EQ(r.clip().audio_source(), kOriginal);
  ASSERT_TRUE(r.clip().retime.has_value());
  EXPECT_EQ(r.clip().retime->points.size(), 1U);
}

TEST(RetimeDropAudioTest, ClipboardClipsKeepTheRender) {
  RetimeEngine r;
  Retime map = r.fresh();
  ASSERT_TRUE(map.add(24'000, 20'000, false).has_value());
  ASSERT_TRUE(rt::apply(r.engine, "clip.retime", ClipId{7}, map).has_value());
  const SourceId made = *r.clip().audio_source();
  // The copied clip still refers to the render, so going back to the original must leave that
  // source in the session, or the clipboard would point at audio that is gone.
  r.engine.clipboard().clips = {{r.clip()}};
  Retime plain = *r.clip().retime;
  plain.points.clear();
  ASSERT_TRUE(rt::apply(r.engine, "clip.retime", ClipId{7}, plain).has_value());
  EXPECT_NE(r.engine.session().source(made), nullptr);
  r.engine.clipboard().clips.clear();
  // Emptying the clipboard only clears a list; the render, now without users, goes with this
  // explicit call.
  rt::drop_audio(r.engine, made, kOriginal);
  EXPECT_EQ(r.engine.session().source(made), nullptr);
}

TEST(RetimeClearTest, StretchedClipKeepsItsPlace) {
  RetimeEngine r(2.0);
  EXPECT_FALSE(rt::clear(r.engine, ClipId{7})) << "not re-timed yet";
  Retime map = r.fresh();
  ASSERT_TRUE(map.add(24'000, 20'000, false).has_value());
  ASSERT_TRUE(rt::apply(r.engine, "clip.retime", ClipId{7}, map).has_value());
  EXPECT_NE(r.clip().audio_source(), kOriginal);
  ASSERT_TRUE(rt::clear(r.engine, ClipId{7}));
  EXPECT_EQ(r.clip().audio_source(), kOriginal);
  EXPECT_EQ(std::get<davud_model::clip::AudioContent>(r.clip().content).offset, 0);
  EXPECT_EQ(r.clip().start, 0);
  EXPECT_EQ(r.clip().length, 48'000);
  EXPECT_FALSE(r.clip().retime.has_value());
  EXPECT_EQ(r.sources(), 2U);
}

}  // namespace retime_edit_test

namespace retime_edit_limits_test {

using davud_model::ClipId;
using davud_model::retime::Retime;
namespace rt = davud_engine::retime;

TEST(RetimeApplyTest, OneRenderHoldsAtMost2To28Frames) {
  retime_edit_test::RetimeEngine r;
  Retime map = r.fresh();
  ASSERT_TRUE(map.add(24'000, 20'000, false).has_value());
  ASSERT_TRUE(rt::apply(r.engine, "clip.retime", ClipId{7}, map).has_value());
  // A rendered map asked to reach one frame past the limit (stretched 2 times).
  Retime wide = *r.clip().retime;
  wide.points.clear();
  wide.from = 0;
  wide.to = (std::int64_t{1} << 27) + 1;
  // Twice the source range, so the ratio is 2, within the 4 times limit, and the map is sound: the
  // length alone causes the refusal. 2^28 frames at 48 kHz last 5,592.4 s, hence 5592 in the
  // message.
  wide.len = (std::int64_t{1} << 28) + 2;
  ASSERT_TRUE(wide.sound());
  const auto got = rt::apply(r.engine, "clip.retime", ClipId{7}, wide);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "the clip is too long to re-time: one render holds at most 5592 s of 2-channel audio");
}

}  // namespace retime_edit_limits_test

namespace retime_pitch_test {

using davud_model::ClipId;
using davud_model::retime::Retime;
namespace rt = davud_engine::retime;

// Both halves of a re-timed tone, compressed and stretched, keep its pitch,
// through the overlap-add and through the polyphonic (phase vocoder) mode.
TEST(RetimeApplyTest, RendersKeepThePitch) {
  const std::vector<float> tone = sox_tone::make(440.0, 1.0, 48'000, DAVUD_TEST_TMP);
  ASSERT_EQ(tone.size(), 48'000U) << "sox is missing or failed (scripts/setup installs it)";
  for (const bool polyphonic : {false, true}) {
    SCOPED_TRACE(polyphonic ? "polyphonic" : "overlap-add");
    strip_test::StripSession t;
    auto buffer = davud_audio_io::AudioBuffer::make(48'000, 2, tone.size());
    buffer.channels[0] = tone;
    buffer.channels[1] = tone;
    t.load(std::move(buffer));
    t.clip_over(7, 0, 48'000, 0);
    davud_engine::Engine engine(std::move(t.session));
    // A lambda and not a stored clip reference: called after apply, it yields the clip with its
    // new source.
    const auto& clip = [&]() -> const davud_model::clip::Clip& {
      return *engine.session().find_clip(ClipId{7})->clip;
    };
    Retime map = *rt::map_of(engine.session(), clip());
    map.polyphonic = polyphonic;
    ASSERT_TRUE(map.add(24'000, 20'000, false).has_value());
    ASSERT_TRUE(rt::apply(engine, "clip.retime", ClipId{7}, map).has_value());
    const auto made = engine.session().pool.get(*clip().audio_source());
    ASSERT_TRUE(made);
    for (const auto& out : made->copy().channels) {
      // The windows lie inside the two parts, away from the join at 20,000 and from the ends.
      // Plain resampling would raise the first part by 24 / 20, about 316 cents, and lower the
      // second by 24 / 28, about 267 cents, far outside the 5 allowed.
      EXPECT_NEAR(sox_tone::cents(sox_tone::measured_hz(out, 2'000, 18'000, 48'000.0), 440.0), 0.0, 5.0);
      EXPECT_NEAR(sox_tone::cents(sox_tone::measured_hz(out, 30'000, 46'000, 48'000.0), 440.0), 0.0, 5.0);
    }
  }
}

}  // namespace retime_pitch_test
