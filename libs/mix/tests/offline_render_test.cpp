/*
 * Checks render_clips and sounding_spans on a session with one audio track whose clips play
 * constant sources, so an expected sample is mostly a plain sum of clip levels. A test calls
 * make_track first, because add_clip and the renders find the track by the id stored there, then
 * places clips and edits them through the returned reference. Clip effects are not set on the clip
 * but as session edit values whose keys hold the clip's id. The last test ties the two functions
 * together: rendering just the spans, with zeros between them, must give the whole render.
 */
#include "davud/mix/offline_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "clip_fixture.h"
#include "davud/model/session.h"

namespace davud_mix::offline {
namespace offline_render_test_detail {

using davud_model::clip::Clip;
using davud_model::mixer::ChannelFormat;
using davud_model::track::TrackKind;

// Decibels to an amplitude factor: db(-6) is about 0.501, db(6) about 1.995.
float db(float value) { return std::pow(10.0F, value / 20.0F); }

// One audio track and constant sources to place on it.
class OfflineRender : public ::testing::Test {
 protected:
  davud_model::session::Session session = davud_model::session::Session::create("s", 48000);
  davud_model::TrackId track;

  // Keeps the id of the newest track only, so tests that loop over cases start a new session
  // before calling it again.
  void make_track(ChannelFormat format) { track = session.add_track(TrackKind::Audio, format); }
  // A clip of `length` frames at `start` whose source holds `value` throughout.
  Clip& add_clip(std::uint64_t id, std::int64_t start, std::int64_t length, float value) {
    // One id names both the source and the clip, so clips in a session need different ids. The
    // source has a single channel, whatever the track's format.
    davud_mix_test::add_source(session, id, {std::vector<float>(static_cast<std::size_t>(length), value)});
    auto& t = session.tracks.mut(*session.track_index(track));
    auto& clips = t.clipsets[t.active_clipset].clips;
    clips.push_back(Clip::audio(davud_model::ClipId{id}, "c", davud_model::SourceId{id}, 0, start, length));
    // Finish with this reference before adding another clip, since a further push_back may move
    // the clips.
    return clips.mut(clips.size() - 1);
  }
  void set_fx(std::uint64_t clip, const std::string& key, double value) {
    // set_fx(1, "eq.low_shelf_gain", -12.0) writes the key "clip_fx.1.eq.low_shelf_gain".
    session.edit.values["clip_fx." + std::to_string(clip) + "." + key] = value;
  }
};

// A reversed or empty range still gives the track's channels, each with no frames.
TEST_F(OfflineRender, ShapeFollowsTheTrackAndTheRange) {
  struct Case {
    ChannelFormat format;
    std::int64_t start;
    std::int64_t end;
    std::size_t channels;
    std::size_t frames;
  };
  // In the last case, start kMax and end kMin, a wrapping end - start would come to 1 frame
  // instead of 0, so the order of the ends has to count before the difference.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const Case cases[] = {
      {ChannelFormat::mono(), 0, 100, 1, 100},
      {ChannelFormat::stereo(), 50, 60, 2, 10},
      {ChannelFormat::for_channels(6), -20, 20, 6, 40},
      {ChannelFormat::stereo(), 60, 50, 2, 0},
      {ChannelFormat::stereo(), 7, 7, 2, 0},
      // At the ends of the time line the length neither wraps nor overflows.
      {ChannelFormat::stereo(), kMax - 5, kMax, 2, 5},
      {ChannelFormat::mono(), kMin, kMin + 3, 1, 3},
      {ChannelFormat::mono(), kMax, kMin, 1, 0},
  };
  for (const Case& c : cases) {
    session = davud_model::session::Session::create("s", 48000);
    make_track(c.format);
    const auto out = render_clips(session, track, c.start, c.end);
    ASSERT_EQ(out.size(), c.channels) << c.start << ".." << c.end;
    for (const auto& channel : out) EXPECT_EQ(channel.size(), c.frames) << c.start << ".." << c.end;
  }
}

// No channels at all, unlike an empty range on a known track, which keeps its channels.
TEST_F(OfflineRender, UnknownTrackGivesNoChannels) {
  make_track(ChannelFormat::stereo());
  EXPECT_TRUE(render_clips(session, davud_model::TrackId{track.value + 1000}, 0, 100).empty());
}

// The clips fill frames 0..99 and 300..399 and touch the range on both sides. An error of one
// frame at either edge would put a 1.0 into the first or last sample.
TEST_F(OfflineRender, ClipsOutsideTheRangeLeaveSilence) {
  make_track(ChannelFormat::stereo());
  add_clip(1, 0, 100, 1.0F);
  add_clip(2, 300, 100, 1.0F);
  const auto out = render_clips(session, track, 100, 300);
  ASSERT_EQ(out.size(), 2U);
  for (const auto& channel : out) {
    ASSERT_EQ(channel.size(), 200U);
    for (float s : channel) ASSERT_EQ(s, 0.0F);
  }
}

TEST_F(OfflineRender, SumsUnmutedClipsWithTheirLevelAndFades) {
  make_track(ChannelFormat::stereo());
  add_clip(1, 0, 200, 0.5F).gain_db = -6.0F;
  add_clip(2, 100, 200, 0.25F);
  add_clip(3, 0, 400, 1.0F).muted = true;
  Clip& faded = add_clip(4, 300, 100, 1.0F);
  faded.fade_in.len = 64;
  const auto out = render_clips(session, track, 0, 400);
  ASSERT_EQ(out.size(), 2U);
  for (const auto& channel : out) {
    // A mono source feeds both channels of the stereo track.
    EXPECT_NEAR(channel[50], 0.5F * db(-6.0F), 1e-6F);
    EXPECT_NEAR(channel[150], 0.5F * db(-6.0F) + 0.25F, 1e-6F);
    EXPECT_NEAR(channel[250], 0.25F, 1e-6F);
    EXPECT_NEAR(channel[300], 0.0F, 1e-6F);  // the fade starts from silence
    // Frame 320 is 20 frames into a fade of 64, and the loose bound leaves the curve's shape open.
    // By frame 380 the fade is over.
    EXPECT_LT(channel[320], 0.9F);
    EXPECT_NEAR(channel[380], 1.0F, 1e-6F);
  }
}

// Chunk edges fall inside both fades: 700 in the fade-in (10..1010), 4200 and 4900 in the fade-out
// (4010..5010). Fade gain must follow the position in the clip; a fade restarted at each chunk
// would miss by far more than the tolerance. The ninth and last chunk holds 400 frames.
TEST_F(OfflineRender, ChunkedRendersJoinIntoTheWholeRender) {
  make_track(ChannelFormat::mono());
  Clip& clip = add_clip(1, 10, 5000, 1.0F);
  clip.fade_in.len = 1000;
  clip.fade_out.len = 1000;
  add_clip(2, 3000, 3000, 0.5F).gain_db = 3.0F;
  const auto whole = render_clips(session, track, 0, 6000);
  std::vector<float> joined;
  for (std::int64_t x = 0; x < 6000; x += 700) {
    const auto part = render_clips(session, track, x, std::min<std::int64_t>(6000, x + 700));
    joined.insert(joined.end(), part[0].begin(), part[0].end());
  }
  ASSERT_EQ(joined.size(), whole[0].size());
  for (std::size_t i = 0; i < joined.size(); ++i) ASSERT_NEAR(joined[i], whole[0][i], 1e-3F) << i;
}

TEST_F(OfflineRender, ClipEffectsApplyToTheirOwnClipUnlessBypassed) {
  make_track(ChannelFormat::stereo());
  // Longer than one effect block, so every block of the chain is checked.
  add_clip(1, 0, 10'000, 0.5F);
  add_clip(2, 0, 10'000, 0.25F);
  set_fx(1, "gain", 6.0);
  auto out = render_clips(session, track, 0, 10'000);
  ASSERT_EQ(out.size(), 2U);
  for (const auto& channel : out) {
    // About 1.248: the gain reaches clip 1 alone, and the sum may pass 1.0 unclipped. Gain on the
    // whole sum would give about 1.496.
    for (std::size_t i = 0; i < channel.size(); ++i) ASSERT_NEAR(channel[i], 0.5F * db(6.0F) + 0.25F, 1e-6F) << i;
  }
  // The gain value stays set and the flag alone switches it off, bringing the sum back to 0.5 +
  // 0.25. Here the id comes last in the key.
  session.edit.set_flag("clip_fx.bypass.1", true);
  out = render_clips(session, track, 0, 10'000);
  EXPECT_NEAR(out[1][9'999], 0.75F, 1e-6F);
}

// Expects about 0.126 at the last frame, where the filter has had time to settle; untouched, the
// sample would be 0.5.
TEST_F(OfflineRender, ClipEffectsShapeTheClipsSound) {
  make_track(ChannelFormat::mono());
  add_clip(1, 0, 8'000, 0.5F);
  set_fx(1, "eq.low_shelf_gain", -12.0);
  const auto out = render_clips(session, track, 0, 8'000);
  // A constant signal settles at the shelf's gain: the EQ ran, and kept its
  // state from one effect block to the next.
  EXPECT_NEAR(out[0][7'999], 0.5F * db(-12.0F), 0.02F);
}

// Clips 2 (3000..5000) and 3 (4000..5500) overlap and share one span, and clip 4, which ends at
// 60000, is cut at the range's end. An effect on clip 1 turns the spans into one that covers the
// whole range, gaps included.
TEST_F(OfflineRender, SoundingSpansHoldEverySampleOfTheWholeRender) {
  using Spans = std::vector<std::pair<std::int64_t, std::int64_t>>;
  struct Case {
    const char* what;
    bool muted_middle;
    bool effects;
    Spans spans;
  };
  const Case cases[] = {
      {"clips apart, overlapping clips joined", false, false, {{10, 1'010}, {3'000, 5'500}, {40'000, 50'000}}},
      {"a muted clip leaves silence", true, false, {{10, 1'010}, {40'000, 50'000}}},
      {"clip effects run from the range start", false, true, {{0, 50'000}}},
  };
  for (const Case& c : cases) {
    session = davud_model::session::Session::create("s", 48000);
    make_track(ChannelFormat::stereo());
    Clip& first = add_clip(1, 10, 1'000, 0.5F);
    first.fade_in.len = 300;
    first.fade_out.len = 200;
    add_clip(2, 3'000, 2'000, 0.25F).muted = c.muted_middle;
    add_clip(3, 4'000, 1'500, 0.125F).muted = c.muted_middle;
    add_clip(4, 40'000, 20'000, 1.0F).gain_db = -3.0F;  // runs past the range
    if (c.effects) set_fx(1, "gain", 6.0);
    const Spans spans = sounding_spans(session, track, 0, 50'000);
    EXPECT_EQ(spans, c.spans) << c.what;
    const auto whole = render_clips(session, track, 0, 50'000);
    // Starts as zeros, so any sound the spans leave out shows up as a difference from the whole
    // render.
    std::vector<std::vector<float>> joined(2, std::vector<float>(50'000, 0.0F));
    for (const auto& [from, to] : spans) {
      const auto part = render_clips(session, track, from, to);
      for (std::size_t ch = 0; ch < 2; ++ch)
        std::copy(part[ch].begin(), part[ch].end(), joined[ch].begin() + from);
    }
    // Exact equality, where the chunked test allows 1e-3: no expected span starts partway through
    // a clip, so no fade is entered in the middle.
    EXPECT_EQ(joined, whole) << c.what;
  }
  // An empty range and an unknown track both give no spans, though render_clips tells them apart.
  EXPECT_TRUE(sounding_spans(session, track, 50, 50).empty());
  EXPECT_TRUE(sounding_spans(session, davud_model::TrackId{track.value + 1000}, 0, 100).empty());
}

}  // namespace offline_render_test_detail
}  // namespace davud_mix::offline
