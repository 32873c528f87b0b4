// Buses and hardware outputs: listing, creating, renaming and deleting them,
// what happens to the routes that named them, and the refusals.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "davud/model/route.h"
#include "davud/model/send.h"
#include "setup_fixture.h"

namespace setup_io_test {

using namespace setup_fixture;
using davud_model::mixer::Route;
using davud_model::mixer::SendSlot;

// Exercises one command that lists, creates, renames and deletes buses and hardware outputs,
// chosen by its `action`. Tracks are routed by writing to their mixers directly, then the command
// runs and the routes are read back. The tests rest on one difference: a bus route holds the bus
// id, while a hardware route holds the output's name as text. That decides which routes a rename
// or a delete has to touch.
constexpr std::string_view kId = "setup.io";

// Builds the entry expected in a reply. The keys must stay in this order, because `ordered_json`
// objects compare equal only when their members come in the same order.
Json output(const std::string& name, int first_channel, const std::string& format = "Stereo") {
  return Json{{"first_channel", first_channel}, {"format", format}, {"name", name}};
}

class SetupIo : public SetupTest {
 protected:
  // Reads through the command, not the session, so it checks the listing too; a listing adds no
  // undo step.
  Json outputs() { return run(kId)["outputs"]; }

  // Names in session order, so a test can see where a bus was put back as well as that it exists.
  std::vector<std::string> bus_names() {
    std::vector<std::string> names;
    for (const auto& bus : engine.session().busses) names.push_back(bus.name);
    return names;
  }

  // Write access that goes round the command, for setting up routes without an undo step. The
  // track must exist, as the index is dereferenced unchecked.
  davud_model::mixer::Mixer& mixer(TrackId track) {
    auto& session = engine.session_mut();
    return session.tracks.mut(*session.track_index(track)).mixer;
  }
  // Looks the track up anew at each call, so it shows the state after the latest command or undo.
  // The track must exist.
  const davud_model::mixer::Mixer& mixer_of(TrackId track) { return engine.session().track(track)->mixer; }
};

TEST_F(SetupIo, ListsWithoutAnUndoStepAndCreatesAnOutputAsOneStep) {
  // A new session already has one stereo output and no bus; the other tests count on this.
  EXPECT_EQ(run(kId), (Json{{"busses", Json::array()}, {"outputs", Json::array({output("Out 1-2", 0)})}}));
  EXPECT_EQ(run(kId, Json{{"action", "list"}, {"name", "ignored"}}), run(kId));
  EXPECT_EQ(run(kId, Json::array()), run(kId));
  EXPECT_EQ(run(kId, Json{{"action", 3}}), run(kId));  // an action that is not text lists
  EXPECT_EQ(undo_steps(), 0U);

  // The stored name is trimmed, and the reply to a change is the full listing, not just the new
  // entry.
  const Json reply = run(kId, Json{{"action", "create_output"}, {"name", " Out 3-4 "}, {"first_channel", 2}});
  EXPECT_EQ(reply["outputs"], Json::array({output("Out 1-2", 0), output("Out 3-4", 2)}));
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Buses & Outputs..."});
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(outputs(), Json::array({output("Out 1-2", 0)}));
}

TEST_F(SetupIo, FirstChannelOfANewOutput) {
  struct Case {
    Json value;  // discarded: not given
    int stored;
  };
  // Numbers are rounded, then held within 0 to 1023: 2.5 gives 3, 2.4 gives 2 and -3 gives 0. The
  // largest unsigned 64-bit value must end at 1023; read as a signed number it would turn into -1
  // and end at 0. Text, booleans and null count as not given.
  const std::vector<Case> cases = {
      {Json::value_t::discarded, 0},
      {7, 7},
      {1023, 1023},
      {5000, 1023},
      {18446744073709551615ULL, 1023},
      {-3, 0},
      {2.5, 3},
      {2.4, 2},
      {-2.5, 0},
      {1e300, 1023},
      {"4", 0},
      {true, 0},
      {nullptr, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case needs a name of its own, since creating an output under an existing name is
    // refused.
    Json params{{"action", "create_output"}, {"name", "Out " + std::to_string(++n)}};
    // A discarded value only marks the case without the parameter and must not get into the call.
    if (!c.value.is_discarded()) params["first_channel"] = c.value;
    const Json reply = run(kId, params);
    EXPECT_EQ(reply["outputs"].back()["first_channel"], c.stored) << params.dump();
  }
}

TEST_F(SetupIo, FormatsOfNewBusesAndOutputs) {
  // Format names are accepted in forms other than the stored one: `5.1` is kept as Surround51 and
  // `mono` as Mono.
  run(kId, Json{{"action", "create_bus"}, {"name", "Verb"}, {"format", "5.1"}});
  run(kId, Json{{"action", "create_output"}, {"name", "Mono Out"}, {"format", "mono"}});
  run(kId, Json{{"action", "create_bus"}, {"name", "Plain"}, {"format", 51}});  // not text: stereo
  const Json state = run(kId);
  ASSERT_EQ(state["busses"].size(), 2U);
  EXPECT_EQ(state["busses"][0]["format"], "Surround51");
  EXPECT_EQ(state["busses"][0]["name"], "Verb");
  EXPECT_EQ(state["busses"][0]["id"], engine.session().busses[0].id.value);
  EXPECT_EQ(state["busses"][1]["format"], "Stereo");
  EXPECT_NE(state["busses"][0]["id"], state["busses"][1]["id"]);
  EXPECT_EQ(state["outputs"][1], output("Mono Out", 0, "Mono"));
}

TEST_F(SetupIo, RefusalsNameTheTrimmedTextAndChangeNothing) {
  run(kId, Json{{"action", "create_bus"}, {"name", "Drums"}});
  struct Case {
    Json params;
    std::string message;
  };
  // Some cases pin the order of the checks. `LIST` without a name reports the name, so the name is
  // looked at before the action. Deleting the existing bus `Drums` with a bad format is refused,
  // although a delete has no use for a format. Renaming `Drums` to `drums` collides with the bus
  // itself, because names are compared without regard to case.
  const std::vector<Case> cases = {
      {{{"action", "create_bus"}}, "`name` required"},
      {{{"action", "create_bus"}, {"name", "   "}}, "`name` required"},
      {{{"action", "create_bus"}, {"name", 5}}, "`name` required"},
      {{{"action", "LIST"}}, "`name` required"},
      {{{"action", "LIST"}, {"name", "x"}}, "unknown action `LIST`"},
      {{{"action", "explode"}, {"name", "x"}}, "unknown action `explode`"},
      {{{"action", "delete_bus"}, {"name", "Drums"}, {"format", "hexaphonic"}}, "unknown format `hexaphonic`"},
      {{{"action", "create_output"}, {"name", "out 1-2"}}, "an output named `out 1-2` exists"},
      {{{"action", "rename_output"}, {"name", "Out 1-2"}}, "`new_name` required"},
      {{{"action", "rename_output"}, {"name", "Out 1-2"}, {"new_name", "  "}}, "`new_name` required"},
      {{{"action", "rename_output"}, {"name", "Out 9"}, {"new_name", "X"}}, "no output `Out 9`"},
      {{{"action", "delete_output"}, {"name", " Out 9 "}}, "no output `Out 9`"},
      {{{"action", "create_bus"}, {"name", "drums"}}, "a bus named `drums` exists"},
      {{{"action", "rename_bus"}, {"name", "Drums"}, {"new_name", "drums"}}, "a bus named `drums` exists"},
      {{{"action", "rename_bus"}, {"name", "Drums"}}, "`new_name` required"},
      {{{"action", "rename_bus"}, {"name", "Nope"}, {"new_name", "X"}}, "no bus `Nope`"},
      {{{"action", "delete_bus"}, {"name", "  Nope "}}, "no bus `Nope`"},
  };
  for (const Case& c : cases) EXPECT_EQ(fail(kId, c.params), bad(kId, c.message)) << c.params.dump();
  // The one step is the bus created at the start.
  EXPECT_EQ(undo_steps(), 1U);
}

TEST_F(SetupIo, RenamingAnOutputFollowsExactRoutesOnly) {
  const TrackId exact = add_track("Exact");
  const TrackId other_case = add_track("Other Case");
  const TrackId input_only = add_track("Input");
  // Three near misses around one name: an exact output route, one that differs in case, and an
  // exact match used as an input.
  mixer(exact).output = Route{Route::Hardware{"Out 1-2"}};
  mixer(other_case).output = Route{Route::Hardware{"OUT 1-2"}};
  mixer(input_only).input = Route{Route::Hardware{"Out 1-2"}};

  // The command finds the output without regard to case, but rewrites only output routes whose
  // text equals the stored name `Out 1-2`, not the `out 1-2` that was typed.
  run(kId, Json{{"action", "rename_output"}, {"name", "out 1-2"}, {"new_name", "Main Out"}});
  EXPECT_EQ(outputs(), Json::array({output("Main Out", 0)}));
  EXPECT_EQ(mixer_of(exact).output, Route{Route::Hardware{"Main Out"}});
  EXPECT_EQ(mixer_of(other_case).output, Route{Route::Hardware{"OUT 1-2"}});
  EXPECT_EQ(mixer_of(input_only).input, Route{Route::Hardware{"Out 1-2"}});

  // Another output's name may be taken: both then carry it.
  run(kId, Json{{"action", "create_output"}, {"name", "Out 3-4"}, {"first_channel", 2}});
  run(kId, Json{{"action", "rename_output"}, {"name", "Out 3-4"}, {"new_name", "Main Out"}});
  EXPECT_EQ(outputs(), Json::array({output("Main Out", 0), output("Main Out", 2)}));
}

TEST_F(SetupIo, DeletingAnOutputRemovesEveryMatchAndLeavesRoutes) {
  const TrackId routed = add_track("Routed");
  mixer(routed).output = Route{Route::Hardware{"Out 3-4"}};
  run(kId, Json{{"action", "create_output"}, {"name", "Out 3-4"}, {"first_channel", 2}});
  run(kId, Json{{"action", "create_output"}, {"name", "Out 5-6"}, {"first_channel", 4}});
  // Creating a second output under this name would be refused, so the duplicate is made by a
  // rename, which allows it.
  run(kId, Json{{"action", "rename_output"}, {"name", "Out 5-6"}, {"new_name", "OUT 3-4"}});
  const Json reply = run(kId, Json{{"action", "delete_output"}, {"name", "out 3-4"}});
  EXPECT_EQ(reply["outputs"], Json::array({output("Out 1-2", 0)}));
  // The route keeps its text even though no output has that name any more.
  EXPECT_EQ(mixer_of(routed).output, Route{Route::Hardware{"Out 3-4"}});
}

TEST_F(SetupIo, DeletingABusDetachesEveryRouteAndSendToIt) {
  run(kId, Json{{"action", "create_bus"}, {"name", "A"}});
  run(kId, Json{{"action", "create_bus"}, {"name", "Drums"}});
  run(kId, Json{{"action", "create_bus"}, {"name", "C"}});
  const auto& busses = engine.session().busses;
  // Both ids are taken before the delete; afterwards index 1 is bus C.
  const Route drums{Route::Bus{busses[1].id}};
  const Route keep{Route::Bus{busses[0].id}};
  const TrackId user = add_track("User");
  const TrackId other = add_track("Other");
  mixer(user).input = drums;
  mixer(user).output = drums;
  // Neighbouring slots with different targets show that only the matching send is emptied and that
  // the next one keeps its slot.
  mixer(user).sends[3] = SendSlot{drums};
  mixer(user).sends[4] = SendSlot{keep};
  mixer(other).output = keep;
  mixer(other).sends[0] = SendSlot{drums};

  // Both kinds of route to the bus become None, while a send slot is emptied altogether.
  run(kId, Json{{"action", "delete_bus"}, {"name", "DRUMS"}});
  EXPECT_EQ(bus_names(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(mixer_of(user).input, Route{Route::None{}});
  EXPECT_EQ(mixer_of(user).output, Route{Route::None{}});
  EXPECT_FALSE(mixer_of(user).sends[3].has_value());
  ASSERT_TRUE(mixer_of(user).sends[4].has_value());
  EXPECT_EQ(mixer_of(user).sends[4]->target, keep);
  EXPECT_EQ(mixer_of(other).output, keep);
  EXPECT_FALSE(mixer_of(other).sends[0].has_value());

  // One undo step brings the bus and every route back.
  ASSERT_TRUE(engine.undo());
  // The bus returns to its place between A and C with its old id, so the restored routes point to
  // it again. The routes were written without a step of their own, so this undo does not take them
  // away.
  EXPECT_EQ(bus_names(), (std::vector<std::string>{"A", "Drums", "C"}));
  EXPECT_EQ(mixer_of(user).output, drums);
  EXPECT_EQ(mixer_of(other).sends[0]->target, drums);
}

// Since the route holds the id, a rename has nothing to rewrite in the mixers; it only has to
// leave the id alone.
TEST_F(SetupIo, RenamingABusKeepsItsIdAndRoutes) {
  run(kId, Json{{"action", "create_bus"}, {"name", "Drums"}});
  const auto id = engine.session().busses[0].id;
  const TrackId user = add_track("User");
  mixer(user).output = Route{Route::Bus{id}};
  const Json reply = run(kId, Json{{"action", "rename_bus"}, {"name", "drums"}, {"new_name", " Kit "}});
  EXPECT_EQ(reply["busses"], Json::array({Json{{"format", "Stereo"}, {"id", id.value}, {"name", "Kit"}}}));
  EXPECT_EQ(mixer_of(user).output, Route{Route::Bus{id}});
}

TEST_F(SetupIo, ANewBusNeverRepeatsAnIdAtTheEndOfTheIdSpace) {
  // Close enough to the top of the 64-bit range that one more bus gets an id and the next is
  // refused, instead of wrapping round to ids already used.
  engine.session_mut().next_id = std::numeric_limits<std::uint64_t>::max() - 2;
  run(kId, Json{{"action", "create_bus"}, {"name", "Last"}});
  EXPECT_EQ(fail(kId, Json{{"action", "create_bus"}, {"name", "Past"}}), bad(kId, "the session id space is exhausted"));
  ASSERT_EQ(engine.session().busses.size(), 1U);
  const auto text = engine.session().to_json();
  ASSERT_TRUE(text.has_value());
  // The session must still load from its own saved text after the last id was given out.
  EXPECT_TRUE(Session::from_json(*text).has_value());
}

}  // namespace setup_io_test
