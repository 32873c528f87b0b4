// Folder tracks through Engine::execute: making a folder around tracks,
// moving tracks in and out with their routes, and opening and closing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/cmd/track/folders.h"
#include "track_fixture.h"

namespace folders_test {

using namespace track_fixture;
using davud_model::mixer::Route;

// Audio tracks T0 to T6 and a master track Main.
Session seven_tracks() {
  // Positions matter to the tests: T0 to T6 stand at 0 to 6 and Main comes last, so an expected
  // order such as T0, T1, Folder 1, T2 can be read straight off the inserts and moves. No output
  // is set here, which leaves the tracks on the default route that the folder commands replace.
  Session session = Session::create("Song", kRate);
  for (int i = 0; i < 7; ++i) session.add_track(TrackKind::Audio, ChannelFormat::mono(), numbered("T", i));
  session.add_track(TrackKind::Master, ChannelFormat::stereo(), "Main");
  return session;
}

// Making or moving folders shifts track positions, so the helpers look tracks up by name at the
// moment of use. A stored index would point at another track after the next command.
class CmdTrackFolders : public TrackTest {
 protected:
  CmdTrackFolders() : TrackTest(seven_tracks()) {}

  // Ids go into the list in the order given, not in session order, which lets a test check that a
  // command sorts its targets itself. The result is an object, so callers add `name` or `folder`
  // to it.
  Json tracks_named(const std::vector<std::string>& track_names) const {
    Json list = Json::array();
    for (const auto& name : track_names) list.push_back(id_of(name).value);
    return {{"tracks", list}};
  }
  // A folder around the named tracks; answers its bus route.
  Route folder_of(const std::vector<std::string>& members, const std::string& name) {
    Json params = tracks_named(members);
    params["name"] = name;
    run("track.move_to_new_folder", params);
    // The new folder's input is its bus, and the route is returned by value, so it can still be
    // compared after later commands have rearranged the tracks.
    return named(name).mixer.input;
  }
  std::optional<TrackId> parent(const std::string& name) const { return named(name).folder; }
  // Writes through this reference go straight into the session and leave no undo step, which is
  // why a test that sets an output first still finds a single entry in the history. Use the
  // reference at once, before another command moves tracks.
  Route& output(const std::string& name) {
    return track_mut(*engine.session().track_index(id_of(name))).mixer.output;
  }
};

TEST_F(CmdTrackFolders, NewFolderStandsWhereTheTopmostTargetStood) {
  output("T5") = Route{Route::Hardware{"Out 3-4"}};
  // The targets are passed out of order on purpose. T2 is the topmost, so the folder takes
  // position 2, and the members follow in session order T2, T3, T5. T4, which stood between them,
  // ends up below T5.
  const Json result = run("track.move_to_new_folder", tracks_named({"T5", "T2", "T3"}));
  EXPECT_EQ(names(), (std::vector<std::string>{"T0", "T1", "Folder 1", "T2", "T3", "T5", "T4", "T6", "Main"}));
  const auto& folder = named("Folder 1");
  ASSERT_EQ(engine.session().busses.size(), 1U);
  const auto& bus = engine.session().busses[0];
  EXPECT_EQ(bus.name, "Folder 1 Bus");
  EXPECT_EQ(bus.format, ChannelFormat::stereo());
  EXPECT_EQ(folder.mixer.input, (Route{Route::Bus{bus.id}}));
  EXPECT_EQ(result, (Json{{"bus", bus.id.value}, {"folder", folder.id.value}}));
  // The folder draws its id first and the bus takes the very next one, so swapping the two
  // allocations would change the ids that callers get.
  EXPECT_EQ(bus.id.value, folder.id.value + 1);
  for (const char* member : {"T2", "T3", "T5"}) EXPECT_EQ(parent(member), folder.id) << member;
  // T2 was still on the default output and is switched to the folder's bus, while T5 had been
  // given a hardware output beforehand and keeps it.
  EXPECT_EQ(named("T2").mixer.output, folder.mixer.input);
  EXPECT_EQ(named("T5").mixer.output, (Route{Route::Hardware{"Out 3-4"}})) << "other outputs stay";
  EXPECT_FALSE(parent("T4").has_value());
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Create Folder"});
}

TEST_F(CmdTrackFolders, NewFolderBusNamesCompareCaseButTheBusIsFoundWithoutIt) {
  // "Drums Bus" is taken, "Drums Bus 2" is not ("drums bus 2" differs in
  // case); the bus of that name found without regard to case is the folder's.
  engine.session_mut().add_bus("Drums Bus", ChannelFormat::stereo());
  const BusId other_case = engine.session_mut().add_bus("drums bus 2", ChannelFormat::stereo());
  const Route bus = folder_of({"T0"}, "Drums");
  // Still two busses: the folder took over the existing one instead of adding a third.
  EXPECT_EQ(engine.session().busses.size(), 2U);
  EXPECT_EQ(bus, (Route{Route::Bus{other_case}}));
  EXPECT_EQ(named("T0").mixer.output, bus);
}

TEST_F(CmdTrackFolders, TheMasterTrackGoesIntoNoFolder) {
  folder_of({"T1"}, "F");
  // T0 could go into a folder, but one Master among the targets is enough to refuse the call.
  const Json with_master = tracks_named({"T0", "Main"});
  EXPECT_EQ(fail("track.move_to_new_folder", with_master),
            bad("track.move_to_new_folder", "the Master track cannot go into a folder"));
  Json into = with_master;
  into["folder"] = "F";
  EXPECT_EQ(fail("track.move_to_folder", into), bad("track.move_to_folder", "the Master track cannot go into a folder"));
  EXPECT_FALSE(parent("Main").has_value());
  EXPECT_EQ(named("Main").mixer.output, Route{Route::Main{}});
}

TEST_F(CmdTrackFolders, NewFolderInsideAFolderStaysAtTopLevel) {
  folder_of({"T1", "T2"}, "Outer");
  // T2 already sits in Outer, yet the folder made around it gets no parent. It is placed where T2
  // stood, so in the flat list it looks nested; the parent link is what tells the difference.
  folder_of({"T2"}, "Inner");
  EXPECT_FALSE(parent("Inner").has_value());
  EXPECT_EQ(parent("T2"), id_of("Inner"));
  EXPECT_EQ(names(), (std::vector<std::string>{"T0", "Outer", "T1", "Inner", "T2", "T3", "T4", "T5", "T6", "Main"}));
}

TEST_F(CmdTrackFolders, MovingBetweenFoldersFollowsTheBuses) {
  const Route a = folder_of({"T0", "T1"}, "A");
  const Route b = folder_of({"T4"}, "B");
  engine.session_mut().add_bus("FX", ChannelFormat::stereo());
  const Route fx{Route::Bus{engine.session().busses.back().id}};
  // T1 is taken off bus A by hand, so the move meets both cases: T0 on the old folder's bus, T1 on
  // a bus that belongs to neither folder.
  output("T1") = fx;
  EXPECT_EQ(named("T0").mixer.output, a);
  const Json result = run("track.move_to_folder", {{"folder", "B"}, {"tracks", {id_of("T0").value, id_of("T1").value}}});
  EXPECT_EQ(result, (Json{{"folder", id_of("B").value}, {"moved", 2}}));
  EXPECT_EQ(named("T0").mixer.output, b) << "the old folder's bus becomes the new one's";
  EXPECT_EQ(named("T1").mixer.output, fx) << "a third bus stays";
  // Moved tracks land behind what the folder already holds: T4 was in B, so T0 and T1 follow it.
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "T2", "T3", "B", "T4", "T0", "T1", "T5", "T6", "Main"}));
  EXPECT_EQ(parent("T0"), id_of("B"));
}

TEST_F(CmdTrackFolders, MovingAFolderTakesItsContents) {
  // Naming the contents along with their folder must give the same result as naming the folder
  // alone. In both rounds `moved` is 1, and T1 stays a child of Sub; moved on its own account it
  // would have become a child of Top.
  for (const auto& targets : {std::vector<std::string>{"Sub"}, std::vector<std::string>{"Sub", "T1", "T2"}}) {
    reset(seven_tracks());
    folder_of({"T1", "T2"}, "Sub");
    folder_of({"T5"}, "Top");
    Json params = tracks_named(targets);
    params["folder"] = id_of("Top").value;
    EXPECT_EQ(run("track.move_to_folder", params).at("moved"), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"T0", "T3", "T4", "Top", "T5", "Sub", "T1", "T2", "T6", "Main"}));
    EXPECT_EQ(parent("Sub"), id_of("Top"));
    EXPECT_EQ(parent("T1"), id_of("Sub"));
  }
}

TEST_F(CmdTrackFolders, ATrackAlreadyInsideGoesToTheEnd) {
  folder_of({"T1", "T2", "T3"}, "F");
  // The target folder is already T1's parent, so no link changes, but the order does: T1, T2, T3
  // becomes T2, T3, T1.
  run("track.move_to_folder", {{"folder", "F"}, {"track", "T1"}});
  EXPECT_EQ(names(), (std::vector<std::string>{"T0", "F", "T2", "T3", "T1", "T4", "T5", "T6", "Main"}));
}

TEST_F(CmdTrackFolders, MoveIntoFolderRefusals) {
  folder_of({"T1"}, "Outer");
  run("track.move_to_folder", {{"folder", "Outer"}, {"track", id_of("T2").value}});
  folder_of({"T2"}, "Inner");
  // Two steps are needed because a new folder starts at top level. The result is Outer holding T1
  // and Inner, with T2 inside Inner.
  run("track.move_to_folder", {{"folder", "Outer"}, {"track", "Inner"}});
  struct Case {
    Json params;
    const char* message;
  };
  // In the first case Inner cannot go into itself and Outer cannot go into its own descendant, so
  // both targets drop out and none is left. The last case shows that an empty `tracks` list with
  // no selection counts as naming no tracks.
  const Case cases[] = {
      {{{"tracks", {id_of("Inner").value, id_of("Outer").value}}, {"folder", "Inner"}}, "nothing to move into that folder"},
      {{{"track", "T0"}, {"folder", "T3"}}, "`folder` is not a folder track"},
      {{{"track", "T0"}}, "`folder` required"},
      {{{"track", "T0"}, {"folder", "Nope"}}, "no track named `Nope`"},
      {{{"folder", "Outer"}, {"tracks", Json::array()}}, "no tracks: pass `track`/`tracks` or select tracks"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fail("track.move_to_folder", c.params), bad("track.move_to_folder", c.message)) << c.params;
  }
}

TEST_F(CmdTrackFolders, RemoveFromANestedFolderGoesOneLevelUp) {
  const Route outer = folder_of({"T1", "T2", "T3"}, "Outer");
  const Route inner = folder_of({"T2", "T3"}, "Inner");
  output("T2") = inner;  // it went to the outer folder's bus before
  run("track.move_to_folder", {{"folder", "Outer"}, {"track", "Inner"}});
  EXPECT_EQ(names(), (std::vector<std::string>{"T0", "Outer", "T1", "Inner", "T2", "T3", "T4", "T5", "T6", "Main"}));
  EXPECT_EQ(named("T2").mixer.output, inner);
  // Leaving Inner hands T2 to Inner's parent, and its output follows from Inner's bus to Outer's.
  // It is placed behind T3, the last track of the folder it left.
  EXPECT_EQ(run("track.remove_from_folder", {{"track", "T2"}}), (Json{{"removed", 1}}));
  EXPECT_EQ(parent("T2"), id_of("Outer"));
  EXPECT_EQ(named("T2").mixer.output, outer);
  EXPECT_EQ(names(), (std::vector<std::string>{"T0", "Outer", "T1", "Inner", "T3", "T2", "T4", "T5", "T6", "Main"}));
  // The second removal takes T2 out of Outer and back to the main output. The order stays as it
  // was, since T2 already stood right behind Outer's contents.
  run("track.remove_from_folder", {{"track", "T2"}});
  EXPECT_FALSE(parent("T2").has_value());
  EXPECT_EQ(named("T2").mixer.output, (Route{Route::Main{}}));
  EXPECT_EQ(names(), (std::vector<std::string>{"T0", "Outer", "T1", "Inner", "T3", "T2", "T4", "T5", "T6", "Main"}));
}

TEST_F(CmdTrackFolders, RemoveATopLevelTrackChangesNothing) {
  const auto before = engine.session().tracks;
  // A track without a folder is no error: it is counted as 0 removed, and the whole track list
  // compares equal to the copy taken before.
  EXPECT_EQ(run("track.remove_from_folder", {{"track", "T4"}}), (Json{{"removed", 0}}));
  EXPECT_EQ(engine.session().tracks, before);
}

TEST_F(CmdTrackFolders, ToggleOpensAndClosesWithoutUndo) {
  folder_of({"T0"}, "F");
  const auto steps = engine.undo_history().size();
  // The folder took T0's place at the top, so it is track 0. It is closed by hand to give the
  // first toggle a known start.
  track_mut(0).folder_open = false;
  EXPECT_EQ(run("track.folder_toggle", {{"track", "F"}}), (Json{{"open", true}}));
  EXPECT_EQ(run("track.folder_toggle", {{"track", "F"}, {"open", false}}), (Json{{"open", false}}));
  // With `open` given the command sets the state instead of flipping it, so repeating the call
  // still answers false.
  EXPECT_EQ(run("track.folder_toggle", {{"track", "F"}, {"open", false}}), (Json{{"open", false}}));
  EXPECT_EQ(engine.undo_history().size(), steps);
  EXPECT_EQ(fail("track.folder_toggle", Json::object()), bad("track.folder_toggle", "`track` required"));
}

TEST_F(CmdTrackFolders, AncestorWalksStopAfterSixtyFourLinks) {
  using davud_engine::cmd::track::in_folder;
  // A chain of 66 folders, each inside the one before.
  Session session = Session::create("Song", kRate);
  std::vector<TrackId> chain;
  for (int i = 0; i < 66; ++i) {
    chain.push_back(session.add_track(TrackKind::Folder, ChannelFormat::stereo(), numbered("F", i)));
    // The session starts empty, so folder i stands at position i and links to the one before it.
    // From position 64 it takes 64 links to reach the first folder, from 65 it takes one more.
    if (i > 0) session.tracks.mut(static_cast<std::size_t>(i)).folder = chain[static_cast<std::size_t>(i) - 1];
  }
  EXPECT_TRUE(in_folder(session, session.tracks[64], chain[0])) << "64 links up";
  EXPECT_FALSE(in_folder(session, session.tracks[65], chain[0])) << "65 links up";
  EXPECT_FALSE(in_folder(session, session.tracks[0], chain[0])) << "not its own descendant";
  // A loop of links ends too.
  session.tracks.mut(0).folder = chain[65];
  // The id sought is not in the chain, so the walk from position 3 runs through folder 0, on to
  // folder 65 and round again. The link limit is what ends it, with false.
  EXPECT_FALSE(in_folder(session, session.tracks[3], TrackId{999999}));
}

}  // namespace folders_test
