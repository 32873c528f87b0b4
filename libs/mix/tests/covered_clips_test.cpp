// Clips lying over each other in a project that keeps covered clips: only
// the top one sounds where they overlap, live and offline, and a project
// that does not keep them sums them as before.

#include "davud/mix/covered_clips.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "clip_fixture.h"
#include "davud/mix/offline_render.h"
#include "davud/mix/track_render.h"
#include "session_fixture.h"

namespace davud_mix_test {
namespace covered_clips_test_detail {

using model::clip::Clip;
using Span = std::pair<std::int64_t, std::int64_t>;

// A clip of no particular audio, for the runs alone.
struct Laid {
  std::int64_t start;
  std::int64_t length;
  std::int64_t fade_in = 0;
  std::int64_t fade_out = 0;
  bool muted = false;
};

model::clip::ClipList list_of(const std::vector<Laid>& laid) {
  model::clip::ClipList list;
  std::uint64_t id = 1;
  for (const Laid& l : laid) {
    Clip clip = Clip::audio(model::ClipId{id}, "c", model::SourceId{id}, 0, l.start, l.length);
    clip.fade_in.len = l.fade_in;
    clip.fade_out.len = l.fade_out;
    clip.muted = l.muted;
    list.push_back(std::move(clip));
    ++id;
  }
  return list;
}

std::vector<Span> runs_of(const model::clip::ClipList& list, std::size_t index, std::int64_t start, std::int64_t end) {
  std::vector<Span> runs;
  davud_mix::clips::heard_runs(list, index, start, end, [&](std::int64_t a, std::int64_t b) { runs.emplace_back(a, b); });
  return runs;
}

TEST(CoveredClips, AClipSoundsWhereNoClipAboveItCoversIt) {
  // The first clip of each list, [0, 1000), asked for all of itself.
  struct Case {
    const char* name;
    std::vector<Laid> above;
    std::vector<Span> heard;
  };
  const std::vector<Case> cases = {
      {"alone", {}, {{0, 1000}}},
      {"under a take of the same place", {{0, 1000}}, {}},
      {"under a shorter clip", {{400, 200}}, {{0, 400}, {600, 1000}}},
      {"under two clips that overlap each other", {{200, 300}, {450, 250}}, {{0, 200}, {700, 1000}}},
      {"under a clip that reaches past its end", {{600, 2000}}, {{0, 600}}},
      {"under a muted clip", {{0, 1000, 0, 0, true}}, {{0, 1000}}},
      {"beside a clip that does not meet it", {{1000, 500}}, {{0, 1000}}},
      // Under a clip's fades the clip beneath still sounds: crossfades stay.
      {"under a clip's fades", {{400, 400, 100, 100}}, {{0, 500}, {700, 1000}}},
      {"under a clip that is fades throughout", {{400, 200, 150, 150}}, {{0, 1000}}},
  };
  for (const Case& c : cases) {
    std::vector<Laid> laid = {{0, 1000}};
    laid.insert(laid.end(), c.above.begin(), c.above.end());
    EXPECT_EQ(runs_of(list_of(laid), 0, 0, 1000), c.heard) << c.name;
  }
  // A clip below covers nothing; the runs keep to the frames asked for.
  const auto list = list_of({{0, 1000}, {200, 400}});
  EXPECT_EQ(runs_of(list, 1, 200, 600), (std::vector<Span>{{200, 600}}));
  EXPECT_EQ(runs_of(list, 0, 100, 300), (std::vector<Span>{{100, 200}}));
}

constexpr std::int64_t kLength = 4800;

// A stereo track of clips whose sources hold one value throughout.
struct Takes {
  SessionFixture f;
  std::size_t track = f.add(TrackKind::Audio, ChannelFormat::stereo());
  std::uint64_t next = 1;

  Clip& lay(std::int64_t start, std::int64_t length, float value) {
    const std::uint64_t id = next++;
    add_source(f.session, id, {std::vector<float>(static_cast<std::size_t>(length), value),
                               std::vector<float>(static_cast<std::size_t>(length), value)});
    auto& clips = f.at(track).clipsets[0].clips;
    clips.push_back(Clip::audio(model::ClipId{id}, "take", model::SourceId{id}, 0, start, length));
    return clips.mut(clips.size() - 1);
  }
  // The left channel of the track through the mixer and of its clips alone.
  std::vector<float> live(bool keep) {
    f.session.edit.layered_editing = keep;
    return davud_mix::offline::render_track_pre_fader(f.session, f.id(track), 0, kLength)[0];
  }
  std::vector<float> offline(bool keep) {
    f.session.edit.layered_editing = keep;
    return davud_mix::offline::render_clips(f.session, f.id(track), 0, kLength)[0];
  }
};

TEST(CoveredClips, TheMixPlaysOnlyTheTopTakeWhereTakesOverlap) {
  // The first take, 0.5 over the whole range; a second one, 0.25, over its middle.
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live ? "through the mixer" : "the clips alone");
    Takes t;
    t.lay(0, kLength, 0.5F);
    t.lay(1200, 2400, 0.25F);
    const auto kept = live ? t.live(true) : t.offline(true);
    const auto summed = live ? t.live(false) : t.offline(false);
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(kLength));
    for (const std::size_t at : {0, 1199, 3600, 4799}) EXPECT_FLOAT_EQ(kept[at], 0.5F) << at;
    for (const std::size_t at : {1200, 2000, 3599}) {
      EXPECT_FLOAT_EQ(kept[at], 0.25F) << at;
      EXPECT_FLOAT_EQ(summed[at], 0.75F) << at;
    }
  }
}

TEST(CoveredClips, WhatOverlapsNothingOrCrossfadesSoundsToTheBitAsBefore) {
  // Two clips side by side, then two crossfaded into each other, with a
  // level envelope on the later one so that its gain ramps everywhere.
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live ? "through the mixer" : "the clips alone");
    Takes t;
    t.lay(0, 1000, 0.5F);
    t.lay(1000, 700, 0.3F);
    Clip& out = t.lay(1700, 1600, 0.4F);
    out.fade_out.len = 400;
    Clip& in = t.lay(2900, 1900, 0.2F);
    in.fade_in.len = 400;
    in.gain_env = {{0, -6.0F}, {1900, 0.0F}};
    const auto kept = live ? t.live(true) : t.offline(true);
    EXPECT_EQ(kept, live ? t.live(false) : t.offline(false));
  }
}

}  // namespace covered_clips_test_detail
}  // namespace davud_mix_test
