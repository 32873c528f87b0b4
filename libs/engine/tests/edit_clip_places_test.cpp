#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "davud/engine/edit/clip_places.h"
#include "davud/engine/edit/move.h"
#include "edit_fixture.h"

namespace edit_clip_places_test_detail {

using namespace edit_test;
namespace ed = davud_engine::edit;

// Three audio tracks of three clips each; every step below changes the
// session a different way, and the index must answer as a walk over every
// clip does, at each step, reading again only the tracks that changed.
class ClipPlacesTest : public ::testing::Test, public EditFixture {
 protected:
  void SetUp() override {
    for (int t = 0; t < 3; ++t) {
      tracks.push_back(track());
      for (int c = 0; c < 3; ++c) ids.push_back(add(tracks.back(), c * 1000, 500));
    }
  }

  // Every clip id ever made, one that never existed and the whole list at once.
  void expect_same_as_walk(const std::string& step) {
    std::vector<ClipId> asked = ids;
    asked.push_back(ClipId{987654});
    for (const ClipId id : asked) {
      const std::vector<ClipId> one = {id};
      const std::vector<std::size_t> walked = ed::tracks_holding(session, one);
      EXPECT_EQ(places.tracks_holding(session, one), walked) << step << ", clip " << id.value;
      const auto found = places.track_of(session, id);
      EXPECT_EQ(found ? std::vector<std::size_t>{*found} : std::vector<std::size_t>{}, walked)
          << step << ", clip " << id.value;
    }
    EXPECT_EQ(places.tracks_holding(session, asked), ed::tracks_holding(session, asked)) << step;
  }

  std::vector<TrackId> tracks;
  std::vector<ClipId> ids;
  ed::ClipPlaces places;
};

TEST_F(ClipPlacesTest, AnswersAsTheWalkOverEveryClipAfterEachKindOfChange) {
  const Session original = session;
  struct Step {
    std::string name;
    std::function<void()> change;
    std::size_t reread;  // tracks read again by the next question
  };
  const std::vector<Step> steps = {
      {"first question", [] {}, 3},
      {"nothing changed", [] {}, 0},
      {"clip moved to the next track",
       [&] {
         const std::vector<ed::TrackPair> pairs = {{tracks[0], tracks[1]}};
         ed::move_clips(session, std::vector<ClipId>{ids[1]}, 100, pairs);
       },
       2},
      {"clip moved in time on its track",
       [&] { ed::move_clips(session, std::vector<ClipId>{ids[8]}, 5000, {}); }, 1},
      {"clip removed",
       [&] {
         auto& t = session.tracks.mut(2);
         t.clipsets[t.active_clipset].clips.erase(0);
       },
       1},
      {"clip added",
       [&] { ids.push_back(add(tracks[2], 9000, 10)); }, 1},
      {"track inserted before the others",
       [&] {
         const TrackId fresh = track();
         auto moved = session.tracks[session.tracks.size() - 1];
         session.tracks.erase(session.tracks.size() - 1);
         session.tracks.insert(0, moved);
         ids.push_back(add(fresh, 0, 10));
       },
       4},
      {"track removed",
       [&] { session.tracks.erase(1); }, 2},
      {"another version made active",
       [&] {
         auto& t = session.tracks.mut(0);
         t.clipsets.push_back(davud_model::track::Clipset::create("v2"));
         t.active_clipset = 1;
         ids.push_back(add(t.id, 0, 10));
       },
       1},
      {"no version active",
       [&] { session.tracks.mut(0).active_clipset = 7; }, 1},
      {"back to an earlier snapshot", [&] { session = original; }, 3},
  };
  for (const Step& step : steps) {
    step.change();
    places.tracks_holding(session, {});
    EXPECT_EQ(places.last_reread(), step.reread) << step.name;
    expect_same_as_walk(step.name);
  }
}

TEST_F(ClipPlacesTest, ClipsSwappedBetweenTwoTracksAreFoundOnTheirNewTracks) {
  expect_same_as_walk("before");
  // Both directions in one change, between two questions.
  const std::vector<ed::TrackPair> down = {{tracks[0], tracks[2]}};
  const std::vector<ed::TrackPair> up = {{tracks[2], tracks[0]}};
  Session swapped = session;
  // Each lands in the gap after the other's old place.
  ed::move_clips(swapped, std::vector<ClipId>{ids[0]}, 500, down);
  ed::move_clips(swapped, std::vector<ClipId>{ids[6]}, 500, up);
  session = swapped;
  expect_same_as_walk("after the swap");
  EXPECT_EQ(places.track_of(session, ids[0]), 2U);
  EXPECT_EQ(places.track_of(session, ids[6]), 0U);
}

// On a long track the index reads again only the chunks an edit wrote, and
// says where each clip lies as a walk over the list does.
TEST(ClipPlacesLongTrack, RereadsOnlyTheChunksAnEditWroteAndFindsEveryClip) {
  EditFixture fixture;
  const TrackId track = fixture.track();
  const TrackId other = fixture.track();
  std::vector<ClipId> ids;
  for (int c = 0; c < 3000; ++c) ids.push_back(fixture.add(track, c * 100, 50));
  ids.push_back(fixture.add(other, 0, 50));
  ed::ClipPlaces places;
  Session& session = fixture.session;
  (void)places.spots(session, {});
  ed::move_clips(session, std::vector<ClipId>{ids[1500]}, 60'000, {});
  ed::move_clips(session, std::vector<ClipId>{ids[10]}, 25, {});
  const std::vector<ClipId> asked = {ids[1500], ids[10], ids[2999], ids[3000], ids[0], ClipId{987654}};
  const auto spots = places.spots(session, asked);
  EXPECT_LE(places.last_reread_clips(), 8 * davud_model::CowList<Clip>::kChunk);
  std::vector<ed::ClipPlaces::Spot> walked;
  for (std::size_t t = 0; t < session.tracks.size(); ++t) {
    std::size_t n = 0;
    for (const Clip& c : session.tracks[t].clips()) {
      if (std::find(asked.begin(), asked.end(), c.id) != asked.end()) walked.push_back({t, n});
      ++n;
    }
  }
  EXPECT_EQ(spots, walked);
}

}  // namespace edit_clip_places_test_detail
