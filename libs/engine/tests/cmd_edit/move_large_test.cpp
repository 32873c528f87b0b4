// Move Clips on a large session (200 tracks of 2,000 clips, the size the
// command benchmark uses): the moved session is compared with one built
// independently, and the clips are found again after earlier moves, undo and
// redo have put them somewhere else.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/clip_list.h"
#include "davud/model/session.h"

namespace move_large_test {

using Json = nlohmann::ordered_json;
using davud_engine::Engine;
using davud_model::ClipId;
using davud_model::clip::Clip;
using davud_model::session::Session;

constexpr std::int64_t kClipLength = 24000;
constexpr std::int64_t kGap = 1000;
constexpr std::int64_t kPitch = kClipLength + kGap;

// Audio tracks of equal clips with a gap after each; ids in track order.
Session grid_session(int tracks, int clips_per_track) {
  Session s = Session::create("bench", 48000);
  for (int t = 0; t < tracks; ++t) {
    const auto id = s.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo());
    auto& track = s.tracks.mut(*s.track_index(id));
    auto& clips = track.clipsets[track.active_clipset].clips;
    clips.reserve(static_cast<std::size_t>(clips_per_track));
    for (int c = 0; c < clips_per_track; ++c) {
      clips.push_back(Clip::audio(s.new_clip_id(), "take", davud_model::SourceId{1}, c * kClipLength, c * kPitch,
                                  kClipLength));
    }
  }
  return s;
}

// Where a clip lies in grid_session: track and index on it.
struct Spot {
  std::size_t track;
  std::size_t index;
};

ClipId id_at(const Session& s, Spot at) { return s.tracks[at.track].clips()[at.index].id; }

// The expected session: the clip at `from` taken out and put, moved by
// `offset`, on track `to` in start order.
void expect_moved(Session& expected, Spot from, std::size_t to, std::int64_t offset) {
  auto& source = expected.tracks.mut(from.track);
  auto& source_clips = source.clipsets[source.active_clipset].clips;
  Clip clip = source_clips[from.index];
  source_clips.erase(from.index);
  clip.start += offset;
  auto& dest = expected.tracks.mut(to);
  auto& dest_clips = dest.clipsets[dest.active_clipset].clips;
  std::size_t at = 0;
  while (at < dest_clips.size() && dest_clips[at].start < clip.start) ++at;
  dest_clips.insert(at, clip);
}

Json move_params(std::vector<ClipId> ids, std::int64_t by) {
  Json list = Json::array();
  for (const ClipId id : ids) list.push_back(id.value);
  return {{"clips", list}, {"by", by}};
}

TEST(CmdEditMoveLarge, OneClipOfTheBenchmarkSessionMovesAndNothingElseChanges) {
  Engine engine(grid_session(200, 2000));
  Session expected = engine.session();
  const Spot spot{100, 1000};
  const ClipId id = id_at(engine.session(), spot);
  const auto result = engine.execute("edit.move_clips", move_params({id}, kGap / 2));
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ((*result)["moved"], 1);
  EXPECT_EQ((*result)["by"], kGap / 2);
  expect_moved(expected, spot, spot.track, kGap / 2);
  EXPECT_TRUE(engine.session().tracks == expected.tracks);
  EXPECT_EQ(engine.session().edit.selected_clips, std::vector<ClipId>{id});
}

// A sequence of moves on one engine: each step's clips must be found where
// the earlier steps (or undo and redo) left them.
TEST(CmdEditMoveLarge, ClipsAreFoundWhereverEarlierEditsLeftThem) {
  constexpr int kTracks = 6;
  constexpr int kClips = 40;
  const std::int64_t past_end = kClips * kPitch;
  Engine engine(grid_session(kTracks, kClips));
  const Session original = engine.session();
  const ClipId a = id_at(original, {1, 5});
  const ClipId b = id_at(original, {4, 39});
  const ClipId c = id_at(original, {0, 0});
  const ClipId absent{999'999};

  auto move = [&](std::vector<ClipId> ids, std::int64_t by, const Json& track = Json()) {
    Json params = move_params(std::move(ids), by);
    if (!track.is_null()) params["track"] = track;
    const auto result = engine.execute("edit.move_clips", params);
    EXPECT_TRUE(result) << result.error().display();
    return result ? (*result)["moved"].get<int>() : -1;
  };
  auto start_of = [&](ClipId id) -> std::pair<std::size_t, std::int64_t> {
    const auto& tracks = engine.session().tracks;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      for (const Clip& clip : tracks[t].clips()) {
        if (clip.id == id) return {t, clip.start};
      }
    }
    return {tracks.size(), -1};
  };
  const auto a_start = original.tracks[1].clips()[5].start;
  const auto b_start = original.tracks[4].clips()[39].start;

  // a goes past the end of track 2, then is moved there again in time.
  EXPECT_EQ(move({a}, past_end, original.tracks[2].id.value), 1);
  EXPECT_EQ(start_of(a), std::make_pair(std::size_t{2}, a_start + past_end));
  EXPECT_EQ(move({a}, 100), 1);
  EXPECT_EQ(start_of(a), std::make_pair(std::size_t{2}, a_start + past_end + 100));
  // Two clips on different tracks and one id the session does not hold.
  EXPECT_EQ(move({b, absent, c}, 200), 2);
  EXPECT_EQ(start_of(b), std::make_pair(std::size_t{4}, b_start + 200));
  EXPECT_EQ(start_of(c), std::make_pair(std::size_t{0}, std::int64_t{200}));
  // Undo puts b and c back; a is still on track 2 until the next undo.
  engine.undo();
  EXPECT_EQ(start_of(b), std::make_pair(std::size_t{4}, b_start));
  engine.undo();
  engine.undo();
  EXPECT_EQ(start_of(a), std::make_pair(std::size_t{1}, a_start));
  EXPECT_EQ(move({a}, 300), 1);
  EXPECT_EQ(start_of(a), std::make_pair(std::size_t{1}, a_start + 300));
  // A track removed before the clip's track shifts every index.
  ASSERT_TRUE(engine.execute("track.delete", {{"tracks", {original.tracks[0].id.value}}}));
  EXPECT_EQ(move({a}, 300), 1);
  EXPECT_EQ(start_of(a), std::make_pair(std::size_t{0}, a_start + 600));
  // Nothing found moves nothing.
  EXPECT_EQ(move({absent}, 300), 0);
}

// One track of 5,000 clips (some twenty chunks of the clip list) with one
// long clip lying under a thousand others: each move is compared with a
// plain walk over (start, length) pairs, the edited list must keep sharing
// the chunks the move did not touch, and undo must bring back the original.
using Extents = std::vector<std::pair<std::int64_t, std::int64_t>>;

Extents extents_of(const Session& s) {
  Extents out;
  for (const Clip& c : s.tracks[0].clips()) out.emplace_back(c.start, c.length);
  return out;
}

// The clip at `index` moved by `by` onto what lies there: what it covers
// goes, what it cuts is cut.
Extents moved_plainly(Extents all, std::size_t index, std::int64_t by) {
  const auto [start, length] = all[index];
  all.erase(all.begin() + static_cast<std::ptrdiff_t>(index));
  const std::int64_t a = start + by;
  const std::int64_t b = a + length;
  Extents out;
  for (const auto& [s, l] : all) {
    const std::int64_t e = s + l;
    if (s >= a && e <= b) continue;
    if (s < a && e > a) out.emplace_back(s, a - s);
    if (s < b && e > b) out.emplace_back(b, e - b);
    if (e <= a || s >= b) out.emplace_back(s, l);
  }
  out.emplace_back(a, length);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CmdEditMoveLarge, MovesOnALongTrackMatchAPlainWalkAndShareWhatTheyDoNotTouch) {
  constexpr std::size_t kClips = 5000;
  constexpr std::size_t kLong = 2000;  // lies under the next thousand clips
  Session s = Session::create("long", 48000);
  const auto track = s.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo());
  {
    auto& t = s.tracks.mut(*s.track_index(track));
    auto& clips = t.clipsets[t.active_clipset].clips;
    for (std::size_t c = 0; c < kClips; ++c) {
      const auto at = static_cast<std::int64_t>(c);
      const std::int64_t length = c == kLong ? 1000 * kPitch : kClipLength;
      clips.push_back(Clip::audio(s.new_clip_id(), "take", davud_model::SourceId{1}, 0, at * kPitch, length));
    }
  }
  struct Case {
    const char* name;
    std::size_t index;
    std::int64_t by;
  };
  const std::vector<Case> cases = {
      {"into the gap after it", 100, kGap / 2},
      {"over half of the next clip", 3500, kPitch / 2},
      {"over several clips, far back", 4800, -40 * kPitch - kClipLength / 3},
      {"onto the long clip, which is cut around it", 4500, -1900 * kPitch + kClipLength / 2},
      {"past the last clip", 10, static_cast<std::int64_t>(kClips) * kPitch},
      {"to the very start", 1, -kPitch},
  };
  Engine engine(s);
  const Session original = engine.session();
  const Extents before = extents_of(original);
  for (const Case& c : cases) {
    const ClipId id = original.tracks[0].clips()[c.index].id;
    const auto result = engine.execute("edit.move_clips", move_params({id}, c.by));
    ASSERT_TRUE(result) << c.name << ": " << result.error().display();
    Extents got = extents_of(engine.session());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, moved_plainly(before, c.index, c.by)) << c.name;
    const auto& now = engine.session().tracks[0].clips();
    EXPECT_TRUE(davud_model::clip::in_order(now)) << c.name;
    const davud_model::ChunkChanges changes = davud_model::chunk_changes(original.tracks[0].clips(), now);
    EXPECT_LE(changes.added.size(), 4U) << c.name;
    engine.undo();
    EXPECT_TRUE(engine.session().tracks == original.tracks) << c.name;
  }
}

}  // namespace move_large_test
