// Track routes from texts, VCA assignment and moving tracks, through Engine::execute.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/cmd/track/routing.h"
#include "davud/json/value_codec.h"
#include "track_fixture.h"

namespace routing_test {

using namespace track_fixture;
using davud_model::mixer::Route;

// Drives the routing commands on a small session and reads the result back from the tracks' mixers
// and the session's list of busses. Tests hand a text such as a bus or hardware name to a command,
// then check both the route it became and whether a bus was made on the way, because one text can
// lead to either. The same pattern covers refusals, where routes and busses must stay as they
// were. VCA assignment and track order are checked in the same session state. Commands run in
// sequence on one engine, so later expectations in a test build on earlier ones.
class CmdTrackRouting : public TrackTest {
 protected:
  Route output_of(std::size_t index) const { return track_at(index).mixer.output; }
};

TEST_F(CmdTrackRouting, OutputTexts) {
  // The bus must exist before the cases run: the lower-case text in one of them has to find it by
  // name and not create another.
  const BusId drums = engine.session_mut().add_bus("Drums", ChannelFormat::stereo());
  struct Case {
    Json params;
    Json answer;
  };
  // Letter case does not matter for Main, None and existing bus names, and the first hardware pair
  // counts as the main output. A text shaped like a hardware input stays a hardware route, and so
  // does an unknown name when create_bus is false.
  const Case cases[] = {
      {{{"output", "Main"}}, "Main"},
      {{{"output", "MASTER"}}, "Main"},
      {{{"output", "Out 1-2"}}, "Main"},
      {{{"output", "None"}}, "None"},
      {{{"output", "No Output"}}, "None"},
      {{{"output", "no input"}}, "None"},
      {{{"output", "drums"}}, {{"Bus", drums.value}}},
      {{{"output", "In 3"}}, {{"Hardware", "In 3"}}},
      {{{"output", "Strings"}, {"create_bus", false}}, {{"Hardware", "Strings"}}},
  };
  for (const Case& c : cases) {
    Json params = c.params;
    params["tracks"] = {"A", "B"};
    const Json result = run("track.output", params);
    EXPECT_EQ(result, (Json{{"output", c.answer}})) << c.params;
    // Track 1 is B, the second in the list, so this shows that the route reaches past the first
    // track. The answer and the stored route must have the same JSON form.
    EXPECT_EQ(davud_json::to_value(output_of(1), davud_json::KeyOrder::Sorted), c.answer) << c.params;
  }
  EXPECT_EQ(engine.session().busses.size(), 1U) << "no bus made so far";
  // The same name as in the last case, now without create_bus, makes a bus: creating one is the
  // default.
  run("track.output", {{"track", "A"}, {"output", "Strings"}});
  ASSERT_EQ(engine.session().busses.size(), 2U);
  EXPECT_EQ(engine.session().busses[1].name, "Strings");
  EXPECT_EQ(engine.session().busses[1].format, ChannelFormat::stereo());
  EXPECT_EQ(output_of(0), (Route{Route::Bus{engine.session().busses[1].id}}));
  EXPECT_EQ(fail("track.output", {{"track", "A"}, {"output", 3}}), bad("track.output", "`output` required"));
}

// The Master track sums the mix: its output into a bus would feed the mix it
// sums. Routed to a bus, with others or alone, whether the bus exists or the
// name would make one, it is refused whole and no bus is made; the main
// output, none and a hardware output stay its to take.
TEST_F(CmdTrackRouting, TheMasterTrackSendsItsOutputToNoBus) {
  const TrackId master = add_track(TrackKind::Master, "Master");
  // Looks the track up anew and returns a copy of its route, so a value taken before a command can
  // be compared with one taken after it.
  const auto output = [&] { return engine.session().track(master)->mixer.output; };
  engine.session_mut().add_bus("Drums", ChannelFormat::stereo());
  const Route before = output();
  // With A listed first, a command that applied routes one by one would already have changed A
  // when it reached the Master track. Drums exists and Strings would have to be made, so both ways
  // to a bus are tried.
  for (const Json& tracks : {Json{master.value}, Json{"A", master.value}}) {
    for (const char* bus : {"Drums", "Strings"}) {
      EXPECT_EQ(fail("track.output", {{"tracks", tracks}, {"output", bus}}),
                bad("track.output", "the Master track cannot send its output to a bus"))
          << tracks.dump() << " " << bus;
    }
  }
  EXPECT_EQ(output(), before);
  EXPECT_EQ(named("A").mixer.output, (Route{Route::Main{}}));
  EXPECT_EQ(engine.session().busses.size(), 1U) << "no bus made";
  run("track.output", {{"track", master.value}, {"output", "none"}});
  EXPECT_EQ(output(), (Route{Route::None{}}));
  run("track.output", {{"track", master.value}, {"output", "Out 3-4"}, {"create_bus", false}});
  EXPECT_EQ(output(), (Route{Route::Hardware{"Out 3-4"}}));
  run("track.output", {{"track", master.value}, {"output", "main"}});
  EXPECT_EQ(output(), (Route{Route::Main{}}));
}

TEST_F(CmdTrackRouting, InputsFitTheHardwareWidth) {
  // Starting from mono makes the first fit a real widening: two input channels turn the track
  // stereo and set its pan to hard left and right. The single input after it narrows the track
  // again and centres the pan.
  run("track.change_width", {{"track", "A"}, {"format", "mono"}});
  run("track.input", {{"track", "A"}, {"input", "In 1-2"}, {"fit", true}});
  EXPECT_EQ(track_at(0).mixer.input, (Route{Route::Hardware{"In 1-2"}}));
  EXPECT_EQ(track_at(0).format, ChannelFormat::stereo());
  EXPECT_EQ(track_at(0).mixer.pan, (std::vector<float>{-1.0F, 1.0F}));
  run("track.input", {{"track", "A"}, {"input", "In 3"}, {"fit", true}});
  EXPECT_EQ(track_at(0).format, ChannelFormat::mono());
  EXPECT_EQ(track_at(0).mixer.pan, std::vector<float>{0.0F});
  // The first text spans three channels, the second runs backwards and the third has a lower-case
  // prefix. None gives a width, so the track stays mono although the command itself succeeds.
  for (const char* unchanged : {"In 1-3", "In 2-1", "in 1-2"}) {
    run("track.input", {{"track", "A"}, {"input", unchanged}, {"fit", true}});
    EXPECT_EQ(track_at(0).format, ChannelFormat::mono()) << unchanged;
  }
  run("track.input", {{"track", "B"}, {"input", "In 3"}, {"fit", 1}});
  EXPECT_EQ(track_at(1).format, ChannelFormat::stereo()) << "fit only when true";
  run("track.new", {{"kind", "instrument"}, {"name", "Synth"}});
  // An instrument track keeps its stereo format even when a fit to a mono input is asked for.
  run("track.input", {{"track", "Synth"}, {"input", "In 3"}, {"fit", true}});
  EXPECT_EQ(named("Synth").format, ChannelFormat::stereo());
  EXPECT_TRUE(engine.session().busses.empty()) << "hardware inputs make no bus";
  EXPECT_EQ(fail("track.input", {{"track", "A"}}), bad("track.input", "`input` required"));
}

TEST_F(CmdTrackRouting, NewBusTakesTheFormatOfAFirstAuxTarget) {
  // The order of the list decides the format. With the 5.1 aux first the new bus gets six
  // channels; with audio track A first the next one is stereo, although the same aux is in the
  // list.
  run("track.new", {{"kind", "aux"}, {"format", "5.1"}, {"name", "FX"}});
  run("track.input", {{"tracks", {"FX", "A"}}, {"input", "Verb"}});
  EXPECT_EQ(engine.session().busses.at(0).format, ChannelFormat::for_channels(6));
  run("track.input", {{"tracks", {"A", "FX"}}, {"input", "Delay"}});
  EXPECT_EQ(engine.session().busses.at(1).format, ChannelFormat::stereo());
}

TEST_F(CmdTrackRouting, VcaAssignAndRelease) {
  run("track.new", {{"kind", "vca"}, {"name", "Master V"}});
  EXPECT_EQ(run("track.vca", {{"tracks", {"A", "B"}}, {"vca", "Master V"}}), (Json{{"vca", id_of("Master V").value}}));
  EXPECT_EQ(track_at(1).mixer.vca, id_of("Master V").value);
  // Null releases A alone. B still holds its VCA here, which the next call releases by leaving the
  // parameter out.
  EXPECT_EQ(run("track.vca", {{"track", "A"}, {"vca", nullptr}}), (Json{{"vca", nullptr}}));
  EXPECT_FALSE(track_at(0).mixer.vca.has_value());
  run("track.vca", {{"track", "B"}});
  EXPECT_FALSE(track_at(1).mixer.vca.has_value());
  // C exists but is no VCA track and Q does not exist, so the two refusals differ.
  EXPECT_EQ(fail("track.vca", {{"track", "A"}, {"vca", "C"}}), bad("track.vca", "`vca` must be a VCA Master track"));
  EXPECT_EQ(fail("track.vca", {{"track", "A"}, {"vca", "Q"}}), bad("track.vca", "no track named `Q`"));
}

TEST_F(CmdTrackRouting, MoveToAnIndex) {
  const Session five = [] {
    Session s = Session::create("Song", kRate);
    for (const char* name : {"1", "2", "3", "4", "5"}) s.add_track(TrackKind::Audio, ChannelFormat::mono(), std::string("t") + name);
    return s;
  }();
  // The index counts after the track has been taken out: without t1 the list is t2 t3 t4 t5, and
  // position 2 puts it behind t3. Too large an index ends at the bottom, a negative one or a text
  // at the top. 1.5 acts as 2; cut down to 1 it would give t2 t1 t3.
  const std::pair<Json, std::vector<std::string>> cases[] = {
      {2, {"t2", "t3", "t1", "t4", "t5"}},  {99, {"t2", "t3", "t4", "t5", "t1"}},
      {-3, {"t1", "t2", "t3", "t4", "t5"}}, {"x", {"t1", "t2", "t3", "t4", "t5"}},
      {1.5, {"t2", "t3", "t1", "t4", "t5"}},
  };
  for (const auto& [to, order] : cases) {
    // Each case starts from the untouched five tracks, since the expected orders do not build on
    // one another.
    reset(five);
    EXPECT_EQ(run("track.move", {{"track", "t1"}, {"to", to}}), Json::object());
    EXPECT_EQ(names(), order) << to;
  }
  EXPECT_EQ(fail("track.move", {{"to", 1}}), bad("track.move", "`track` required"));
}

}  // namespace routing_test
