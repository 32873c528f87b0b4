// Round trips over random sessions (seeded and bounded): an edit followed by
// its inverse must give back the session it started from.

#include <gtest/gtest.h>

#include <random>

#include "davud/engine/edit/move.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/edit/range.h"
#include "davud/engine/edit/rejoin.h"
#include "davud/engine/edit/ripple.h"
#include "davud/engine/edit/split.h"
#include "davud/engine/edit/trim.h"
#include "edit_fixture.h"

namespace edit_property_test_detail {

using namespace edit_test;
namespace ed = davud_engine::edit;

// The round number alone sets the seed, and failure messages print it, so a failing round can be
// repeated by itself.
constexpr int kRounds = 150;

// All choices come from one generator, so adding, removing or reordering a single draw changes
// every session after it. The engine's numbers are fixed by the standard, but the distribution's
// are not, so a round may look different under another standard library.
struct RandomSession : EditFixture {
  std::mt19937_64 rng;
  // Each generated clip gets its own source, so two abutting clips cannot pass for the halves of
  // one clip when an edit is followed by rejoin.
  std::uint64_t next_source = 1000;

  explicit RandomSession(std::uint64_t seed) : rng(seed) {}

  std::int64_t uniform(std::int64_t lo, std::int64_t hi) { return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng); }

  // Non-overlapping clips of distinct sources with gaps between them (some
  // abutting), optionally a few locked ones and level envelopes.
  TrackId filled_track(int clips, bool with_locks, bool with_envelopes) {
    const TrackId t = track();
    std::int64_t at = uniform(0, 5000);
    for (int i = 0; i < clips; ++i) {
      // At least two samples, so that every clip can be split with something left on both sides.
      const std::int64_t length = uniform(2, 20000);
      Clip c = audio(at, length, uniform(0, 100000), SourceId{next_source++});
      c.gain_db = static_cast<float>(uniform(-12, 0));
      // The draw is skipped when locks are off, so the flag also shifts all later draws of the
      // round.
      c.edit_locked = with_locks && uniform(0, 9) == 0;
      if (with_envelopes && uniform(0, 1) == 1) c.gain_env = {{0, -3.0F}, {length / 2, 1.5F}, {length - 1, -6.0F}};
      put(t, c);
      // About one clip in three gets no gap and abuts the next one.
      at += length + (uniform(0, 2) == 0 ? 0 : uniform(1, 30000));
    }
    return t;
  }

  void automation(TrackId t) {
    for (int i = 0; i < 8; ++i) volume(t).set_point(uniform(0, 400000), static_cast<float>(uniform(-40, 6)));
  }
};

TEST(EditPropertyTest, SplitThenRejoinGivesBackTheClips) {
  for (int round = 0; round < kRounds; ++round) {
    RandomSession s(static_cast<std::uint64_t>(round) * 7919U + 1U);
    const TrackId t = s.filled_track(static_cast<int>(s.uniform(1, 12)), false, true);
    const Clip target = s.clips(t)[static_cast<std::size_t>(s.uniform(0, static_cast<std::int64_t>(s.clips(t).size()) - 1))];
    if (target.length < 2) continue;
    // From 1 to length - 1 keeps the cut strictly inside the clip, so neither half is empty and
    // exactly one clip is split.
    const std::int64_t at = target.start + s.uniform(1, target.length - 1);
    const auto before = s.clips(t);
    ASSERT_EQ(ed::separate_at(s.session, t, at), 1U) << round;
    // The range reaches one sample to either side of the cut, which touches both halves. Exactly
    // one join is expected, even where a neighbouring clip abuts close by.
    ASSERT_EQ(ed::rejoin(s.session, t, at - 1, at + 1), 1U) << round;
    const auto& after = s.clips(t);
    ASSERT_EQ(after.size(), before.size()) << round;
    for (std::size_t i = 0; i < after.size(); ++i) {
      Clip got = after[i];
      const Clip& want = before[i];
      // Envelopes are compared by level at some 64 or more positions, or at every sample of a
      // short clip, because the rejoined one need not hold the same points.
      for (std::int64_t p = 0; p < want.length; p += std::max<std::int64_t>(1, want.length / 64)) {
        ASSERT_NEAR(got.env_db_at(p), want.env_db_at(p), 1e-3) << round << " at " << p;
      }
      // With the envelope checked by value, it is set equal here so that the comparison below
      // covers all other fields exactly, the id included.
      got.gain_env = want.gain_env;
      ASSERT_EQ(got, want) << round;
    }
  }
}

TEST(EditPropertyTest, MoveThereAndBackRestoresTheSession) {
  for (int round = 0; round < kRounds; ++round) {
    RandomSession s(static_cast<std::uint64_t>(round) * 104729U + 3U);
    std::vector<TrackId> tracks;
    for (int i = 0; i < 4; ++i) tracks.push_back(s.filled_track(static_cast<int>(s.uniform(0, 6)), true, false));
    // This track stays empty, so a move onto it covers nothing that the way back would have to
    // restore.
    const TrackId spare = s.track();
    for (TrackId t : tracks) s.automation(t);
    // Move every clip of one track: the moved clips keep their layout and
    // clear nothing of each other.
    const TrackId from = tracks[static_cast<std::size_t>(s.uniform(0, 3))];
    std::vector<ClipId> ids;
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (const Clip& c : s.clips(from)) {
      ids.push_back(c.id);
      if (!c.edit_locked) earliest = std::min(earliest, c.start);
    }
    const bool across = s.uniform(0, 1) == 1;
    // Staying on the track, locked clips must not be landed on.
    bool has_lock = false;
    for (const Clip& c : s.clips(from)) has_lock = has_lock || c.edit_locked;
    // Locked clips stay behind, and a moved clip landing on one would cut it, which moving back
    // cannot undo. On the way to the empty track this cannot happen.
    if (!across && has_lock) continue;
    // A move that is stopped at 0 cannot be undone by -d, so the offset never goes further back
    // than the earliest unlocked clip: with that clip at 3000, it lies between -3000 and 50000.
    const std::int64_t d = ids.empty() ? 100 : s.uniform(-std::min<std::int64_t>(earliest, 50000), 50000);
    const Session original = s.session;
    const std::vector<ed::TrackPair> there = across ? std::vector<ed::TrackPair>{{from, spare}} : std::vector<ed::TrackPair>{};
    const std::vector<ed::TrackPair> back = across ? std::vector<ed::TrackPair>{{spare, from}} : std::vector<ed::TrackPair>{};
    const std::size_t moved = ed::move_clips(s.session, ids, d, there);
    ed::move_clips(s.session, ids, -d, back);
    for (TrackId t : tracks) ASSERT_TRUE(sorted_by_start_id(s.clips(t)));
    // The whole session is compared, so a stray change on a track that took no part in the move
    // fails as well.
    ASSERT_EQ(s.session, original) << "round " << round << " moved " << moved << " by " << d;
  }
}

TEST(EditPropertyTest, RippleInsertThenRippleDeleteRestoresTheTrack) {
  for (int round = 0; round < kRounds; ++round) {
    RandomSession s(static_cast<std::uint64_t>(round) * 15485863U + 5U);
    const TrackId t = s.filled_track(static_cast<int>(s.uniform(2, 10)), false, false);
    s.automation(t);
    const auto& clips = s.clips(t);
    // A position at or before the last clip's start, so that material follows it.
    const std::int64_t position = s.uniform(0, clips.back().start);
    const std::int64_t length = s.uniform(1, 40000);
    const Session original = s.session;
    ASSERT_TRUE(ed::make_room(s.session, t, position, length)) << round;
    const std::vector<Clip> removed = ed::clear_range(s.session, t, position, position + length, true);
    // The range is the room just opened, so there is nothing in it to remove; the ripple only
    // closes it again.
    ASSERT_TRUE(removed.empty()) << round;
    // A clip cut to make room grows back together.
    ed::rejoin(s.session, t, position - 1, position + 1);
    ASSERT_EQ(*s.session.track(t), *original.track(t)) << round << " at " << position << " for " << length;
  }
}

// Needs a list sorted by start. Then neighbours are enough: if any later clip starts before an
// earlier one ends, the clip right after that earlier one does so too. Clips that only touch do
// not overlap.
bool overlaps(const davud_model::CowList<Clip>& clips) {
  for (std::size_t i = 1; i < clips.size(); ++i) {
    if (clips[i].start < clips[i - 1].end()) return true;
  }
  return false;
}

TEST(EditPropertyTest, RandomEditsKeepATrackSortedAndFreeOfOverlaps) {
  for (int round = 0; round < kRounds; ++round) {
    RandomSession s(static_cast<std::uint64_t>(round) * 2654435761U + 11U);
    const TrackId t = s.filled_track(static_cast<int>(s.uniform(1, 8)), true, false);
    for (int step = 0; step < 30; ++step) {
      const auto& clips = s.clips(t);
      // Edits may empty the track, and the floor of 1000 still leaves a range of positions to draw
      // from.
      const std::int64_t horizon = std::max<std::int64_t>(s.session.content_end(), 1000);
      const std::int64_t a = s.uniform(0, horizon);
      const std::int64_t b = a + s.uniform(0, 30000);
      std::vector<ClipId> some;
      for (const Clip& c : clips) {
        if (s.uniform(0, 2) == 0) some.push_back(c.id);
      }
      const int op = static_cast<int>(s.uniform(0, 9));
      // Kept so that an edit which reports failure can be rolled back and the step counts as no
      // edit.
      const Session before = s.session;
      switch (op) {
        // At least one sample, since an empty clip clears nothing and would lie inside another
        // one, which counts as an overlap.
        case 0: ed::place_clip(s.session, t, s.audio(a, std::max<std::int64_t>(b - a, 1))); break;
        case 1: ed::clear_range(s.session, t, a, b, s.uniform(0, 1) == 1); break;
        case 2: ed::separate_at(s.session, t, a); break;
        // At most one clip is moved. As b - a is between 0 and 30000, the offset runs from -15000
        // to 15000.
        case 3: ed::move_clips(s.session, some.empty() ? some : std::vector<ClipId>{some.front()}, b - a - 15000, {}); break;
        case 4: {
          const std::vector<Clip> copied = ed::copy_range(s.session, t, a, b);
          if (!ed::paste(s.session, t, s.uniform(0, horizon), copied, b - a, s.uniform(0, 1) == 1)) s.session = before;
          break;
        }
        case 5: ed::remove_clips(s.session, some, s.uniform(0, 1) == 1); break;
        case 6: ed::insert_silence(s.session, t, a, b); break;
        case 7:
          if (!some.empty()) ed::trim_clip(s.session, some.front(), a, b, s.uniform(0, 1) == 1);
          break;
        case 8:
          if (!ed::ripple_clips(s.session, some, b - a - 15000, {})) s.session = before;
          break;
        default: ed::trim_to(s.session, t, a, b); break;
      }
      // Order is checked before overlaps, because the overlap check relies on it.
      ASSERT_TRUE(sorted_by_start_id(s.clips(t))) << round << " step " << step << " op " << op;
      ASSERT_FALSE(overlaps(s.clips(t))) << round << " step " << step << " op " << op;
    }
  }
}

}  // namespace edit_property_test_detail
