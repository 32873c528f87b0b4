#include "davud/ui/selection/track_select.h"

#include <gtest/gtest.h>

#include <vector>

#include "fake_gesture_host.h"
#include "gesture_fixture.h"

namespace edit_window_track_select_test {

using namespace davud_ui::edit_window::tracks;
using namespace gesture_fixture;
using fake_gesture_host::FakeHost;

std::vector<TrackId> ids(std::vector<std::uint64_t> values) {
  std::vector<TrackId> out;
  for (const auto v : values) out.push_back(TrackId{v});
  return out;
}

// A..E as ids 1..5; C hidden and D a video track where the case asks for it.
Session five_tracks(std::vector<std::uint64_t> selected, bool hide_c = false, bool d_video = false) {
  Session session = session_of({track(1), track(2), track(3), track(4, {}, d_video ? TrackKind::Video : TrackKind::Audio),
                                track(5)});
  session.tracks.mut(2).hidden = hide_c;
  session.edit.selected_tracks = ids(selected);
  return session;
}

TEST(ClickSelection, ToggleRangeAndPlainClicks) {
  const Modifiers none{};
  const Modifiers shift{.shift = true};
  const Modifiers command{.command = true};
  const struct {
    std::vector<std::uint64_t> selected;
    std::uint64_t clicked;
    Modifiers modifiers;
    Place place;
    bool hide_c;
    bool d_video;
    std::vector<std::uint64_t> expected;
  } cases[] = {
      {{2, 5}, 4, shift, Place::EditWindow, false, false, {2, 4, 5}},     // anchor E: distance 1 against 2
      {{2, 5}, 3, shift, Place::EditWindow, false, false, {2, 3, 5}},     // anchor B
      {{1, 5}, 3, shift, Place::EditWindow, false, false, {1, 2, 3, 5}},  // a tie: A is met first in the selection
      {{5, 1}, 3, shift, Place::EditWindow, false, false, {1, 3, 4, 5}},  // ... and here E is
      {{2, 5}, 4, none, Place::EditWindow, false, false, {4}},
      {{2}, 2, command, Place::EditWindow, false, false, {}},
      {{2, 5}, 1, command, Place::EditWindow, false, false, {1, 2, 5}},  // appended, then sorted
      {{1}, 5, shift, Place::Mixer, true, true, {1, 2, 5}},              // the mixer skips hidden and video tracks
      {{1}, 5, shift, Place::TrackList, true, true, {1, 2, 3, 4, 5}},    // the track list shows every track
      {{1}, 5, shift, Place::EditWindow, true, true, {1, 2, 4, 5}},      // the edit window shows video tracks
      {{3}, 5, shift, Place::EditWindow, true, false, {5}},              // no selected track shown: a plain click
      {{1}, 3, shift, Place::EditWindow, true, false, {3}},              // the clicked track not shown: a plain click
      {{2}, 99, none, Place::EditWindow, false, false, {99}},            // an unknown track still selects alone
      {{2}, 99, command, Place::EditWindow, false, false, {2, 99}},      // and sorts after every known one
  };
  for (const auto& c : cases) {
    const Session session = five_tracks(c.selected, c.hide_c, c.d_video);
    EXPECT_EQ(clicked_selection(session, TrackId{c.clicked}, c.modifiers, c.place), ids(c.expected))
        << "click " << c.clicked << " selected " << c.selected.size() << " place " << static_cast<int>(c.place);
  }
}

TEST(ClickSelection, RunsOneExactSelectWithoutAnUndoStep) {
  Session session = five_tracks({2, 5});
  davud_model::markers::Group group;
  group.id = 1;
  group.members = ids({1, 2});
  group.edit = true;
  group.active = true;
  session.groups.push_back(group);
  group.id = 2;
  group.members = ids({2, 3});
  session.groups.push_back(group);
  FakeHost host(session);
  const auto steps = host.engine().undo_history().size();

  click_track(host, TrackId{1}, Modifiers{}, Place::EditWindow);  // exact: B is not added
  EXPECT_EQ(host.engine().session().edit.selected_tracks, ids({1}));
  EXPECT_EQ(host.run_ids(), std::vector<std::string>{"edit.select"});

  click_track(host, TrackId{2}, Modifiers{.shift = true, .command = true}, Place::EditWindow);
  EXPECT_EQ(host.engine().session().edit.selected_tracks, ids({1, 2, 3}));
  EXPECT_EQ(host.runs.back().second, (nlohmann::ordered_json{{"tracks", {1, 2, 3}}, {"exact", true}}));
  EXPECT_EQ(host.engine().undo_history().size(), steps);
}

TEST(InEditWindow, HiddenTracksAndClosedFolders) {
  // 1 folder (closed), 2 in 1, 3 folder (open) in 1, 4 in 3, 5 folder (open), 6 in 5, 7 in a missing folder,
  // 8 hidden, 9 in its own folder (a circle).
  Session session = session_of({track(1, {}, TrackKind::Folder), track(2), track(3, {}, TrackKind::Folder), track(4),
                                track(5, {}, TrackKind::Folder), track(6), track(7), track(8), track(9, {}, TrackKind::Folder)});
  session.tracks.mut(0).folder_open = false;
  session.tracks.mut(1).folder = TrackId{1};
  session.tracks.mut(2).folder = TrackId{1};
  session.tracks.mut(3).folder = TrackId{3};
  session.tracks.mut(5).folder = TrackId{5};
  session.tracks.mut(6).folder = TrackId{77};
  session.tracks.mut(7).hidden = true;
  session.tracks.mut(8).folder = TrackId{9};
  const bool expected[] = {true, false, false, false, true, true, true, false, false};
  for (std::size_t i = 0; i < session.tracks.size(); ++i) {
    EXPECT_EQ(in_edit_window(session, session.tracks[i]), expected[i]) << "track " << i + 1;
  }
}

TEST(HeightTargets, ExplicitTracksWidenedByAlt) {
  Session session = five_tracks({1, 3}, true);
  const struct {
    Modifiers modifiers;
    std::vector<std::uint64_t> expected;
  } cases[] = {
      {{}, {2}},
      {{.shift = true}, {2}},
      {{.alt = true, .shift = true}, {1, 2, 3}},  // the selected tracks, in session order
      {{.alt = true}, {1, 2, 4, 5}},              // every shown track: C is hidden
  };
  for (const auto& c : cases) {
    EXPECT_EQ(height_targets(session, c.modifiers, ids({2})), ids(c.expected)) << c.modifiers.alt << c.modifiers.shift;
  }
}

}  // namespace edit_window_track_select_test
