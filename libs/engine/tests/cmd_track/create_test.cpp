// Making tracks with track.new, through Engine::execute.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/cmd/track/create.h"
#include "track_fixture.h"

namespace create_test {

using namespace track_fixture;
using davud_model::mixer::Bus;
using davud_model::mixer::Route;

// Creates tracks with `track.new` and checks their names, kinds, order, folder, bus and selection,
// and that refused calls make nothing. This fixture starts from a session without tracks, so the
// names in it are exactly those the command made; the placement tests start from a prepared tree
// instead, because there the position among existing tracks matters. New tracks become the
// selection and the next call places its tracks after the selection, so repeated calls line up in
// the order they were made. Folder tracks also involve a bus, whose name is worked out by
// `unique_folder_bus_name`, tested here on its own as well.
class CmdTrackNew : public TrackTest {
 protected:
  CmdTrackNew() : TrackTest(Session::create("Song", kRate)) {}
};

// One row of the table below: the parameters as JSON text, so that null and arrays can be written
// too, and what must come out. Kind, format and timebase apply to every track the row makes,
// `names` to each in order.
struct RowCase {
  const char* params;
  TrackKind kind;
  ChannelFormat format;
  std::vector<std::string> names;
  bool ticks;
};

TEST_F(CmdTrackNew, RowsMakeTracksOfTheirKindFormatAndName) {
  // Parameters that are not an object count as empty and give one mono audio track. Counts below 1
  // become 1, 2.5 makes three tracks, and the string `4` is ignored. A given name is used bare
  // first and then numbered from 1, while most default names carry a number at once. MIDI and
  // instrument tracks use ticks unless told otherwise, and `Ticks` with a capital is not
  // recognised.
  const RowCase cases[] = {
      {"null", TrackKind::Audio, ChannelFormat::mono(), {"Audio 1"}, false},
      {"{}", TrackKind::Audio, ChannelFormat::mono(), {"Audio 1"}, false},
      {"[1, 2]", TrackKind::Audio, ChannelFormat::mono(), {"Audio 1"}, false},
      {R"({"count": 3})", TrackKind::Audio, ChannelFormat::mono(), {"Audio 1", "Audio 2", "Audio 3"}, false},
      {R"({"count": 3, "name": "Gtr"})", TrackKind::Audio, ChannelFormat::mono(), {"Gtr", "Gtr 1", "Gtr 2"}, false},
      {R"({"count": 0})", TrackKind::Audio, ChannelFormat::mono(), {"Audio 1"}, false},
      {R"({"count": -5})", TrackKind::Audio, ChannelFormat::mono(), {"Audio 1"}, false},
      {R"({"count": 2.5, "name": "X"})", TrackKind::Audio, ChannelFormat::mono(), {"X", "X 1", "X 2"}, false},
      {R"({"count": "4"})", TrackKind::Audio, ChannelFormat::mono(), {"Audio 1"}, false},
      {R"({"kind": "aux"})", TrackKind::Aux, ChannelFormat::stereo(), {"Aux 1"}, false},
      {R"({"kind": "MIDI Track"})", TrackKind::Instrument, ChannelFormat::stereo(), {"MIDI 1"}, true},
      {R"({"kind": "midi", "timebase": "samples"})", TrackKind::Instrument, ChannelFormat::stereo(), {"MIDI 1"}, false},
      {R"({"kind": "instrument"})", TrackKind::Instrument, ChannelFormat::stereo(), {"MIDI 1"}, true},
      {R"({"kind": "vca"})", TrackKind::Vca, ChannelFormat::mono(), {"VCA 1"}, false},
      {R"({"kind": "video"})", TrackKind::Video, ChannelFormat::mono(), {"Video"}, false},
      {R"({"kind": "master"})", TrackKind::Master, ChannelFormat::stereo(), {"Master 1"}, false},
      {R"({"format": " 5.1 "})", TrackKind::Audio, ChannelFormat::for_channels(6), {"Audio 1"}, false},
      {R"({"kind": "aux", "format": "mono"})", TrackKind::Aux, ChannelFormat::mono(), {"Aux 1"}, false},
      {R"({"timebase": "ticks"})", TrackKind::Audio, ChannelFormat::mono(), {"Audio 1"}, true},
      {R"({"timebase": "Ticks"})", TrackKind::Audio, ChannelFormat::mono(), {"Audio 1"}, false},
      {R"({"kind": 7, "format": 2})", TrackKind::Audio, ChannelFormat::mono(), {"Audio 1"}, false},
  };
  for (const RowCase& c : cases) {
    // Without a fresh session for each row, the default names would go on counting from the row
    // before and the loop over all tracks would meet foreign ones.
    reset(Session::create("Song", kRate));
    const Json result = run("track.new", Json::parse(c.params));
    ASSERT_EQ(ids(result).size(), c.names.size()) << c.params;
    EXPECT_EQ(names(), c.names) << c.params;
    for (const auto& t : engine.session().tracks) {
      EXPECT_EQ(t.kind, c.kind) << c.params;
      EXPECT_EQ(t.format, c.format) << c.params;
      EXPECT_EQ(t.ticks_timebase, c.ticks) << c.params;
    }
    EXPECT_EQ(edit().selected_tracks.size(), c.names.size()) << c.params << ": the new tracks are selected";
  }
}

// A single count above the limit is lowered, not refused. 1e30 fits no built-in integer type, so
// the limit has to be applied before any conversion to an integer.
TEST_F(CmdTrackNew, CountsAreClampedToOneHundredTwentyEight) {
  EXPECT_EQ(ids(run("track.new", {{"count", 500}})).size(), 128U);
  reset(Session::create("Song", kRate));
  EXPECT_EQ(ids(run("track.new", {{"count", 1e30}})).size(), 128U);
}

TEST_F(CmdTrackNew, InstrumentOnlyForInstrumentTracks) {
  run("track.new", {{"kind", "instrument"}, {"instrument", "clap:com.maker.synth"}});
  run("track.new", {{"kind", "audio"}, {"instrument", "clap:com.maker.synth"}});
  run("track.new", {{"kind", "midi"}});
  // The reference is taken after the last `track.new`, since adding tracks may move the stored
  // ones. Indexes 0, 1 and 2 match the order of the calls because each new track follows the one
  // just made and selected.
  const auto& chosen = engine.session().tracks[0];
  ASSERT_TRUE(chosen.instrument.has_value());
  EXPECT_EQ(chosen.instrument->plugin, "clap:com.maker.synth");
  EXPECT_EQ(chosen.instrument->preset, "<factory default>");
  EXPECT_TRUE(chosen.instrument->params.empty());
  EXPECT_FALSE(engine.session().tracks[1].instrument.has_value()) << "ignored on an audio track";
  // An instrument track made without the key still gets an instrument, so the optional is filled
  // either way.
  ASSERT_TRUE(engine.session().tracks[2].instrument.has_value());
  EXPECT_EQ(engine.session().tracks[2].instrument->plugin, "deruro") << "the built-in instrument by default";
}

// The bus takes the folder's name with ` Bus` added and the folder's stereo format. The folder's
// input is routed from that bus by id, so a later rename does not break the link.
TEST_F(CmdTrackNew, FolderGetsItsOwnBus) {
  const Json result = run("track.new", {{"kind", "folder"}});
  const auto& folder = named("Folder 1");
  EXPECT_EQ(folder.format, ChannelFormat::stereo());
  ASSERT_EQ(engine.session().busses.size(), 1U);
  const Bus& bus = engine.session().busses[0];
  EXPECT_EQ(bus.name, "Folder 1 Bus");
  EXPECT_EQ(bus.format, ChannelFormat::stereo());
  EXPECT_EQ(folder.mixer.input, (Route{Route::Bus{bus.id}}));
}

TEST_F(CmdTrackNew, FolderTakesTheBusNamedAlikeInAnotherCase) {
  // Folder-bus names are compared case for case, so "drums bus" does not
  // number the wanted "Drums Bus"; Session::add_bus then finds that bus
  // without regard to case and the folder takes it.
  const BusId existing = engine.session_mut().add_bus("drums bus", ChannelFormat::stereo());
  run("track.new", {{"kind", "folder"}, {"name", "Drums"}});
  const auto& folder = named("Drums");
  // One bus before and one after: the folder shares the existing bus, which keeps its own
  // spelling.
  ASSERT_EQ(engine.session().busses.size(), 1U);
  EXPECT_EQ(engine.session().busses[0].name, "drums bus");
  EXPECT_EQ(folder.mixer.input, (Route{Route::Bus{existing}}));
}

TEST(CmdTrackFolderBusName, CandidatesCompareCaseAndSkipTheExceptedBus) {
  using davud_engine::cmd::track::unique_folder_bus_name;
  // The ids matter for the excepted bus, the capitals in bus 2 for the comparison.
  const std::vector<Bus> buses = {{BusId{1}, "Drums Bus", ChannelFormat::stereo()},
                                  {BusId{2}, "DRUMS BUS 2", ChannelFormat::stereo()},
                                  {BusId{3}, "Keys Bus", ChannelFormat::stereo()},
                                  {BusId{4}, "Keys Bus 2", ChannelFormat::stereo()}};
  struct Case {
    const char* wanted;
    std::optional<BusId> except;
    const char* expected;
  };
  // `Drums Bus` is taken, and `Drums Bus 2` is free because bus 2 is spelled in capitals. With bus
  // 1 excepted, the wanted name is free at once. `Keys Bus` excepting bus 1 still meets buses 3
  // and 4 and moves on to `Keys Bus 3`. Numbers start at 2 here, not at 1 as for tracks.
  const Case cases[] = {
      {"Bass Bus", std::nullopt, "Bass Bus"},       {"Drums Bus", std::nullopt, "Drums Bus 2"},
      {"drums bus", std::nullopt, "drums bus"},     {"Drums Bus", BusId{1}, "Drums Bus"},
      {"Keys Bus", BusId{1}, "Keys Bus 3"},         {"Keys Bus", BusId{3}, "Keys Bus"},
  };
  for (const Case& c : cases) EXPECT_EQ(unique_folder_bus_name(buses, c.wanted, c.except), c.expected) << c.wanted;
  EXPECT_EQ(unique_folder_bus_name({}, "F Bus"), "F Bus");
}

TEST_F(CmdTrackNew, RowsAreMadeInOrderAsOneUndoStep) {
  // The outer `vca` must not reach the rows: the first has no kind and makes two audio tracks, the
  // second makes an aux. The returned ids follow the order of the rows.
  const Json result = run("track.new", Json::parse(R"({"kind": "vca", "rows": [{"count": 2}, {"kind": "aux"}]})"));
  EXPECT_EQ(names(), (std::vector<std::string>{"Audio 1", "Audio 2", "Aux 1"})) << "top-level keys beside rows are ignored";
  EXPECT_EQ(ids(result), (std::vector<std::uint64_t>{id_of("Audio 1").value, id_of("Audio 2").value,
                                                     id_of("Aux 1").value}));
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"New..."});
  // A single undo has to take back all three tracks, whichever row made them.
  run("edit.undo");
  EXPECT_TRUE(engine.session().tracks.empty());
}

TEST_F(CmdTrackNew, RefusalsLeaveTheSessionAsItWas) {
  run("track.new", {{"name", "Keep"}});
  struct Case {
    const char* params;
    const char* message;
  };
  // The total over all rows is refused when too large, 100 + 29 = 129, unlike a single count,
  // which is clamped. A valid row of 100 before a bad one must leave no tracks behind. When kind
  // and format are both unknown, the kind is reported.
  const Case cases[] = {
      {R"({"rows": {}})", "`rows` must be an array"},
      {R"({"rows": []})", "`rows` must contain 1-128 rows"},
      {R"({"rows": [1]})", "each row must be an object without nested rows"},
      {R"({"rows": [{}, {"rows": []}]})", "each row must be an object without nested rows"},
      {R"({"rows": [{"count": 100}, {"count": 29}]})", "a single creation is limited to 128 tracks"},
      {R"({"rows": [{"count": 100}, {"kind": "drum"}]})", "unknown kind `drum`"},
      {R"({"kind": "drum", "format": "9.9"})", "unknown kind `drum`"},
      {R"({"format": "9.9"})", "unknown format `9.9`"},
  };
  for (const Case& c : cases) EXPECT_EQ(fail("track.new", Json::parse(c.params)), bad("track.new", c.message)) << c.params;
  // 129 empty rows would also make 129 tracks, yet the message is the one about rows, so the
  // number of rows is checked before the total.
  Json many = {{"rows", Json::array()}};
  for (int i = 0; i < 129; ++i) many["rows"].push_back(Json::object());
  EXPECT_EQ(fail("track.new", many), bad("track.new", "`rows` must contain 1-128 rows"));
  EXPECT_EQ(names(), std::vector<std::string>{"Keep"});
}

// Tracks A to E, folder F holding G and a nested folder N with H, then I and the master track Main.
Session placement_session() {
  Session session = Session::create("Song", kRate);
  for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "N", "H", "I", "Main"}) {
    // The view makes the comparisons below look at the characters; comparing the `const char*`
    // values would compare addresses.
    const std::string_view text(name);
    const TrackKind kind = text == "F" || text == "N" ? TrackKind::Folder
                           : text == "Main"          ? TrackKind::Master
                                                     : TrackKind::Audio;
    session.add_track(kind, ChannelFormat::stereo(), std::string(name));
  }
  // Sets only the parent and moves nothing, so the tracks must already have been added with each
  // folder directly before its contents. Both names have to exist, as the lookups are dereferenced
  // unchecked.
  const auto put_in = [&](const char* name, const char* folder) {
    session.tracks.mut(*session.track_index(session.track_by_name(name)->id)).folder = session.track_by_name(folder)->id;
  };
  put_in("G", "F");
  put_in("N", "F");
  put_in("H", "N");
  return session;
}

// Starts from the folder tree above, so that a selection can lie at the top level, inside a folder
// or on the master track.
class CmdTrackNewPlacement : public TrackTest {
 protected:
  CmdTrackNewPlacement() : TrackTest(placement_session()) {}
};

TEST_F(CmdTrackNewPlacement, NewTracksFollowTheSelectedTrackAsItsSiblings) {
  struct Case {
    std::vector<std::string> selected;
    std::vector<std::string> order;
    std::optional<std::string> folder;  // of the new tracks
  };
  // New tracks go after the last selected track, so `B` and `D` place them after `D`. A selected
  // folder is passed with all its contents: after `F` means after `H`, at the top level. After `N`
  // is the same spot, but the parent is `F`, as for `N` itself. `Main` does not count as a
  // selection, so alone it acts like none, and the tracks go just before it.
  const Case cases[] = {
      {{"C"}, {"A", "B", "C", "n", "n 1", "D", "E", "F", "G", "N", "H", "I", "Main"}, std::nullopt},
      {{"B", "D"}, {"A", "B", "C", "D", "n", "n 1", "E", "F", "G", "N", "H", "I", "Main"}, std::nullopt},
      {{"F"}, {"A", "B", "C", "D", "E", "F", "G", "N", "H", "n", "n 1", "I", "Main"}, std::nullopt},
      {{"G"}, {"A", "B", "C", "D", "E", "F", "G", "n", "n 1", "N", "H", "I", "Main"}, std::string("F")},
      {{"N", "Main"}, {"A", "B", "C", "D", "E", "F", "G", "N", "H", "n", "n 1", "I", "Main"}, std::string("F")},
      {{}, {"A", "B", "C", "D", "E", "F", "G", "N", "H", "I", "n", "n 1", "Main"}, std::nullopt},
      {{"Main"}, {"A", "B", "C", "D", "E", "F", "G", "N", "H", "I", "n", "n 1", "Main"}, std::nullopt},
  };
  for (const Case& c : cases) {
    reset(placement_session());
    // Selecting has to follow the reset, which replaces the session and its track ids.
    select_tracks(c.selected);
    const Json result = run("track.new", {{"count", 2}, {"name", "n"}});
    EXPECT_EQ(names(), c.order) << testing::PrintToString(c.selected);
    // The id is looked up by name in the current session, because every case builds the tree anew.
    const std::optional<TrackId> folder = c.folder ? std::optional(id_of(*c.folder)) : std::nullopt;
    EXPECT_EQ(named("n").folder, folder) << testing::PrintToString(c.selected);
    EXPECT_EQ(named("n 1").folder, folder) << testing::PrintToString(c.selected);
    EXPECT_EQ(edit().selected_tracks, (std::vector<TrackId>{id_of("n"), id_of("n 1")}));
  }
}

// The master row comes first in the request but lands after `Main`, ignoring the selected `B`. The
// audio track `x` still goes right after `B`, so the master row made before it does not pull it to
// the end.
TEST_F(CmdTrackNewPlacement, MasterTracksStayLast) {
  select_tracks({"B"});
  run("track.new", Json::parse(R"({"rows": [{"kind": "master"}, {"name": "x"}]})"));
  EXPECT_EQ(names(),
            (std::vector<std::string>{"A", "B", "x", "C", "D", "E", "F", "G", "N", "H", "I", "Main", "Master 1"}));
}

}  // namespace create_test
