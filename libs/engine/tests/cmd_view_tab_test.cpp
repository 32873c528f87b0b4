// Tab through Engine::execute: clip boundaries, hit points, note stops,
// extending the selection, attacks found in audio and the cache that keeps
// them.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "cmd_view_fixture.h"
#include "davud/engine/cmd/transient_cache.h"
#include "davud/midi/sequence.h"
#include "davud/model/source.h"

namespace cmd_view_test {
namespace cmd_view_tab_test_detail {

using davud_engine::TransportRequest;

// Builds clips on a three-track session, runs `edit.tab` and hands back the selection the command
// leaves. Tests place the starting point by writing `edit_mut().selection` directly, which queues
// no transport request, so the requests they check come from Tab itself.
class Tab : public CmdView {
 protected:
  Tab() : CmdView(three_tracks()) {}

  // Selects track `index` and puts an audio clip on it.
  void clip_on(std::size_t index, std::int64_t start, std::int64_t length, std::int64_t snap_point = 0) {
    Session& session = engine.session_mut();
    add_audio_clip(session, index, start, length);
    // `mut_back` is the clip added just above, so the hit point has to be set before another clip
    // goes on the track. It is an offset from the clip start: start 10,000 with 1,000 gives a stop
    // at 11,000.
    session.tracks.mut(index).clipsets.at(0).clips.mut_back().snap_point = snap_point;
    select_track(index);
  }
  void select_track(std::size_t index) {
    auto& tracks = edit_mut().selected_tracks;
    const auto id = track_id(engine, index);
    // Selected tracks add up over calls, so clips placed earlier still supply stops; the search
    // keeps a track from being listed twice when it gets a second clip.
    if (std::find(tracks.begin(), tracks.end(), id) == tracks.end()) tracks.push_back(id);
  }
  davud_time::Range tab(const char* params = "{}") {
    const Json result = run("edit.tab", params);
    const davud_time::Range got{result["selection"]["start"].get<std::int64_t>(),
                                result["selection"]["end"].get<std::int64_t>()};
    // The reply and the stored selection have to agree, so each test that calls `tab` checks this
    // as well.
    EXPECT_EQ(got, edit().selection);
    return got;
  }
};

TEST_F(Tab, ForwardThroughClipEdges) {
  clip_on(0, 48'000, 48'000);
  // A clip selection left from earlier: the first move has to clear it.
  edit_mut().selected_clips = {davud_model::ClipId{77}};
  EXPECT_EQ(tab(), (davud_time::Range{48'000, 48'000}));
  EXPECT_EQ(edit().playhead, 48'000);
  EXPECT_TRUE(edit().selected_clips.empty());
  EXPECT_EQ(tab(), (davud_time::Range{96'000, 96'000}));
  // Taken after the second move, so the comparison covers the third press alone, which has no stop
  // beyond 96,000.
  const auto revision = engine.revision();
  EXPECT_EQ(tab(), (davud_time::Range{96'000, 96'000}));
  EXPECT_EQ(engine.revision(), revision) << "no stop: nothing marked";
  // Three presses but two moves: the press without a stop must not queue another locate to 96,000.
  const std::vector<TransportRequest> want = {{TransportRequest::Kind::Locate, 48'000},
                                              {TransportRequest::Kind::Locate, 96'000}};
  EXPECT_EQ(engine.transport_requests(), want);
  EXPECT_TRUE(engine.undo_list().empty());
}

TEST_F(Tab, BackNeverTakesTheStartingStop) {
  clip_on(0, 48'000, 48'000);
  // The cursor sits on the clip start and the clip end lies ahead, so nothing is left behind it.
  // Sample 0 is not a stop of its own, or the result would be 0.
  edit_mut().selection = {48'000, 48'000};
  EXPECT_EQ(tab(R"({"back": true})"), (davud_time::Range{48'000, 48'000}));
  EXPECT_TRUE(engine.transport_requests().empty());
}

TEST_F(Tab, OnlySelectedTracksCount) {
  clip_on(0, 48'000, 48'000);
  // `clip_on` has just selected the track. Clearing the list leaves the clip in the session but
  // takes its edges out of the search.
  edit_mut().selected_tracks.clear();
  EXPECT_EQ(tab(), (davud_time::Range{0, 0}));
}

TEST_F(Tab, HitPointsInsideTheClipOnly) {
  clip_on(0, 10'000, 5'000, 1'000);
  clip_on(1, 20'000, 5'000, 5'000);  // at its length: no stop
  std::vector<std::int64_t> stops;
  // Both tracks are selected, so their stops merge in time order. There are five different stops
  // for six presses, and the last press stays at 25,000.
  for (int i = 0; i < 6; ++i) stops.push_back(tab().start);
  EXPECT_EQ(stops, (std::vector<std::int64_t>{10'000, 11'000, 15'000, 20'000, 25'000, 25'000}));
}

TEST_F(Tab, ExtendForwardAndBack) {
  clip_on(0, 0, 30'000);
  // Extending forward holds the start at 10,000 and takes the end from 20,000 to the clip end at
  // 30,000. Unlike a plain Tab it leaves the playhead alone and queues no locate.
  edit_mut().selection = {10'000, 20'000};
  EXPECT_EQ(tab(R"({"extend": true})"), (davud_time::Range{10'000, 30'000}));
  EXPECT_EQ(edit().timeline_selection, (davud_time::Range{10'000, 30'000})) << "play and edit selections are linked";
  EXPECT_EQ(edit().playhead, 0);
  EXPECT_TRUE(engine.transport_requests().empty());

  clip_on(1, 5'000, 15'000);  // stops at 5000 and 20000
  edit_mut().selection = {10'000, 30'000};
  // The first press pulls the end back from 30,000 to 20,000. The next stop, 5,000, lies before
  // the start at 10,000, so the second press moves the start there and keeps the end, and the
  // range does not turn inside out.
  EXPECT_EQ(tab(R"({"extend": true, "back": true})"), (davud_time::Range{10'000, 20'000}));
  EXPECT_EQ(tab(R"({"extend": true, "back": true})"), (davud_time::Range{5'000, 20'000}));
}

TEST_F(Tab, NoteStopsOnlyWithTransientStepping) {
  davud_midi::sequence::Sequence notes;
  // At 48 kHz a quarter is 24,000 samples, so the first note runs from 24,000 to 48,000 and gives
  // a stop at both its start and its end.
  const std::int64_t quarter = davud_midi::sequence::kTicksPerQuarter;  // 0.5 s at the default 120 BPM
  notes.notes.push_back({60, 100, 64, 0, quarter, quarter});
  // It starts at 72,000 and would end at 168,000, far outside the clip, so the last stop is the
  // clip end at 96,000.
  notes.notes.push_back({62, 100, 64, 0, 3 * quarter, 4 * quarter});  // runs past the clip end
  Session& session = engine.session_mut();
  const auto id = session.new_clip_id();
  session.tracks.mut(0).clipsets.at(0).clips.push_back(
      davud_model::clip::Clip::midi(id, "notes", 0, 96'000, std::move(notes)));
  select_track(0);

  EXPECT_EQ(tab().start, 96'000) << "transient stepping is off: clip edges only";
  // The plain Tab above went straight to the clip end; go back to 0 so the same clip is walked
  // again with its notes counted.
  edit_mut().selection = {0, 0};
  std::vector<std::int64_t> stops;
  for (int i = 0; i < 4; ++i) stops.push_back(tab(R"({"transients": true})").start);
  EXPECT_EQ(stops, (std::vector<std::int64_t>{24'000, 48'000, 72'000, 96'000}));
}

// Mono audio at 48 kHz: silence with a 100 ms tone burst starting at each of `bursts`.
std::shared_ptr<const davud_model::source::SourceAudio> bursts_at(std::int64_t frames,
                                                                  const std::vector<std::int64_t>& bursts) {
  davud_audio_io::AudioBuffer audio = davud_audio_io::AudioBuffer::make(48'000, 1, static_cast<std::size_t>(frames));
  for (const std::int64_t at : bursts) {
    // The second condition cuts a burst off at the end of the buffer, so a position near `frames`
    // cannot write past it. At 0.13 radians a sample the tone lies near 1 kHz.
    for (std::int64_t i = 0; i < 4'800 && at + i < frames; ++i)
      audio.channels[0][static_cast<std::size_t>(at + i)] = 0.5F * static_cast<float>(std::sin(0.13 * i));
  }
  return std::make_shared<const davud_model::source::SourceAudio>(std::move(audio));
}

class TabTransients : public Tab {
 protected:
  // An audio clip on track 0 from 48,000 playing source 1 from its start.
  void audio_clip(std::int64_t length, const std::vector<std::int64_t>& bursts) {
    // Source and clip get the same length, so the clip plays its source to the last frame and a
    // burst at offset n sounds at 48,000 + n on the timeline.
    engine.session_mut().pool.insert(davud_model::SourceId{1}, bursts_at(length, bursts));
    clip_on(0, 48'000, length);
    // With the session's own switch on, a plain `tab()` looks for attacks without the `transients`
    // parameter.
    edit_mut().tab_to_attack = true;
  }
  const davud_engine::cmd::tab::TransientCache& cache() const { return engine.transient_cache(); }
};

TEST_F(TabTransients, AttacksBeyondTheToleranceAreStopsBothWays) {
  // A burst 5 ms into the clip is the clip start itself; 20 ms in it is a stop of its own.
  struct Case {
    std::int64_t burst;
    bool stop;
  };
  // The tolerance is 10 ms, or 480 samples at 48 kHz: 240 falls inside it and 960 outside.
  for (const Case c : {Case{240, false}, Case{960, true}}) {
    SCOPED_TRACE(c.burst);
    // A new session for each case; otherwise the second case would add its clip on top of the
    // first one.
    reset(three_tracks());
    audio_clip(96'000, {c.burst});
    edit_mut().selection = {48'000, 48'000};
    const std::int64_t forward = tab().start;
    if (!c.stop) {
      EXPECT_EQ(forward, 144'000) << "only the clip end is left";
      continue;
    }
    // Detection need not hit the exact sample. For the burst at 48,960 these two checks accept
    // 48,481 to 49,440, which keeps the attack distinct from the clip start.
    EXPECT_GT(forward, 48'000 + 480);
    EXPECT_LE(std::llabs(forward - (48'000 + c.burst)), 480) << forward;
    EXPECT_EQ(engine.transport_requests().back().position, forward);
    // Start again from the clip end. Searching backwards must land on the very same sample, not
    // just near it, or going back and forth would drift.
    edit_mut().selection = {144'000, 144'000};
    EXPECT_EQ(tab(R"({"back": true})").start, forward) << "the same attack found backwards";
  }
}

TEST_F(TabTransients, NearestAttackFirstAndSwitchedOffByParameter) {
  audio_clip(96'000, {12'000, 36'000});
  std::vector<std::int64_t> stops;
  // The presses pass the clip start, the attacks near 60,000 and 84,000, then the clip end at
  // 144,000.
  for (int i = 0; i < 4; ++i) stops.push_back(tab().start);
  ASSERT_EQ(stops.size(), 4U);
  EXPECT_NEAR(static_cast<double>(stops[1]), 60'000.0, 480.0);
  EXPECT_NEAR(static_cast<double>(stops[2]), 84'000.0, 480.0);
  EXPECT_EQ(stops[0], 48'000);
  EXPECT_EQ(stops[3], 144'000);

  // `tab_to_attack` is still on here, so this shows the parameter winning over the session's
  // setting.
  edit_mut().selection = {48'000, 48'000};
  EXPECT_EQ(tab(R"({"transients": false})").start, 144'000) << "transient stepping off: clip edges only";
}

TEST_F(TabTransients, RepeatedSearchesReuseTheCacheUntilTheAudioChanges) {
  audio_clip(96'000, {24'000});
  const std::int64_t first = tab(R"({"extend": true})").end;  // clip start first
  EXPECT_EQ(first, 48'000);
  edit_mut().selection = {48'000, 48'000};
  const std::int64_t attack = tab().start;
  // The count is read after the first search. It must be above zero, or the equality further down
  // would hold even if nothing had been analysed.
  const auto analyses = cache().analyses();
  ASSERT_GT(analyses, 0U);
  edit_mut().selection = {48'000, 48'000};
  EXPECT_EQ(tab().start, attack);
  EXPECT_EQ(cache().analyses(), analyses) << "the same window over the same audio is not analysed again";

  const auto clip_id = engine.session().tracks[0].clips()[0].id;
  // The audio and the clip stay as they were; the value alone changes. The attack is found at the
  // same place, but by a new analysis.
  edit_mut().values["clip_fx." + std::to_string(clip_id.value) + ".gain"] = 1.0;
  edit_mut().selection = {48'000, 48'000};
  EXPECT_EQ(tab().start, attack);
  EXPECT_GT(cache().analyses(), analyses) << "a changed clip effect value makes a new key";
}

TEST_F(TabTransients, ALongSilentClipIsSearchedAtMost65ChunksPerCall) {
  // A low rate keeps the 650 s of analysed silence cheap.
  Session low = Session::create("Song", 4'800);
  low.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), "A");
  reset(std::move(low));
  const std::int64_t twenty_minutes = 20 * 60 * 4'800;
  clip_on(0, 0, 2 * twenty_minutes);  // its audio is not loaded: silence
  edit_mut().tab_to_attack = true;
  // From here to the clip end are 1,200 s, or 120 chunks of 10 s. The search gives up after 65 of
  // them, and Tab falls back on the clip edge.
  edit_mut().selection = {twenty_minutes, twenty_minutes};
  EXPECT_EQ(tab().start, 2 * twenty_minutes) << "no attack: the clip end";
  // Each chunk is a separate cache entry, so 65 analyses are one more than the cache holds and the
  // size stays at its capacity.
  EXPECT_EQ(cache().analyses(), 65U);
  EXPECT_EQ(cache().size(), davud_engine::cmd::tab::TransientCache::kCapacity);
}

}  // namespace cmd_view_tab_test_detail
using namespace cmd_view_tab_test_detail;

// The cache on its own: which differences make a new key, and eviction.
namespace cmd_view_tab_test_detail {

using davud_engine::cmd::tab::AnalysisKey;
using davud_engine::cmd::tab::TransientCache;

// A 100-sample window with one clip, one effect value and no audio. Keys for different starts
// differ in `end` too, and the value's name carries the clip's id, 5.
AnalysisKey base_key(std::int64_t start = 0) {
  AnalysisKey key;
  key.track = davud_model::TrackId{1};
  key.start = start;
  key.end = start + 100;
  key.sample_rate = 48'000;
  key.clips.push_back(davud_model::clip::Clip::audio(davud_model::ClipId{5}, "c", davud_model::SourceId{1}, 0, 0, 50));
  key.effect_values = {{"clip_fx.5.gain", 1.0}};
  return key;
}

TEST(TransientCacheTest, EveryPartOfTheKeyCounts) {
  // Both buffers live until the test ends, so they cannot share an address and the last check
  // compares two truly separate objects.
  const auto audio = bursts_at(10, {});
  const auto other_audio = bursts_at(10, {});
  TransientCache cache;
  AnalysisKey stored = base_key();
  stored.audio.emplace_back(audio);
  cache.insert(stored, {42});
  EXPECT_EQ(cache.find(stored), (std::vector<std::int64_t>{42}));

  using Change = void (*)(AnalysisKey&);
  // Lambdas without captures convert to plain function pointers, so the rows need no
  // `std::function`. A new part of the key needs a row here.
  const std::vector<std::pair<const char*, Change>> changes = {
      {"track", [](AnalysisKey& k) { k.track = davud_model::TrackId{2}; }},
      {"start", [](AnalysisKey& k) { k.start = 1; }},
      {"end", [](AnalysisKey& k) { k.end = 99; }},
      {"rate", [](AnalysisKey& k) { k.sample_rate = 44'100; }},
      {"clip", [](AnalysisKey& k) { k.clips[0].gain_db = -3.0F; }},
      {"no clip", [](AnalysisKey& k) { k.clips.clear(); }},
      {"effect value", [](AnalysisKey& k) { k.effect_values[0].second = 2.0; }},
      {"no audio", [](AnalysisKey& k) { k.audio.clear(); }},
  };
  for (const auto& [name, change] : changes) {
    // Each row starts from a fresh copy of the stored key, so a miss can be blamed on that one
    // part.
    AnalysisKey key = stored;
    change(key);
    EXPECT_FALSE(cache.find(key)) << name;
  }
  AnalysisKey same_samples = base_key();
  same_samples.audio.emplace_back(other_audio);
  EXPECT_FALSE(cache.find(same_samples)) << "equal samples in another buffer are other audio";
}

TEST(TransientCacheTest, The65thWindowEvictsTheOldest) {
  TransientCache cache;
  // The loop includes 64, so it makes 65 inserts with starts 0 to 6,400, and each stores its own
  // number to show which entry comes back.
  for (std::int64_t i = 0; i <= 64; ++i) cache.insert(base_key(i * 100), {i});
  EXPECT_EQ(cache.size(), 64U);
  // `analyses` counts inserts over the cache's life and does not drop when an entry is evicted,
  // unlike `size`.
  EXPECT_EQ(cache.analyses(), 65U);
  EXPECT_FALSE(cache.find(base_key(0)));
  EXPECT_EQ(cache.find(base_key(100)), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(cache.find(base_key(6'400)), (std::vector<std::int64_t>{64}));
}

}  // namespace cmd_view_tab_test_detail
}  // namespace cmd_view_test
