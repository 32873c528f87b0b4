// Undo and redo over long random mixing: a seeded script of 500 commands of
// the mixer families with random but plausible parameters, run through
// Engine::execute on a project with groups, buses, inserts, sends and lanes.
// No command may fail inside its handler or change anything when it fails;
// undoing everything gives back the first session, redoing everything the last.

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../io_files_fixture.h"
#include "davud/engine/cmd/command.h"
#include "davud/engine/io/save.h"
#include "davud/engine/io/session_open.h"
#include "mix_fixture.h"

namespace mix_undo_property_test {

using namespace mix_fixture;
using davud_engine::EngineError;
using davud_model::mixer::Insert;
using Rng = std::mt19937_64;

// The history limit and the least number of undo steps are both derived from this length, so they
// follow when it changes.
constexpr int kCommands = 500;

// The starting point for every run. It must be the same each time, since a seed repeats its script
// only on an equal session: the drawn parameters depend on the tracks.
Session project() {
  Session session = session_with({{TrackKind::Audio, "Gtr"},
                                  {TrackKind::Audio, "Bass"},
                                  {TrackKind::Midi, "Keys"},
                                  {TrackKind::Aux, "Aux"},
                                  {TrackKind::Master, "Master"}});
  // The script asks for "Drums", "verb" and "Nowhere", so it meets an exact name, one that differs
  // in case and one that is not set up here.
  session.add_bus("Drums", davud_model::mixer::ChannelFormat::stereo());
  session.add_bus("Verb", davud_model::mixer::ChannelFormat::stereo());
  davud_model::markers::Group group;
  group.id = session.alloc();
  group.letter.assign(1, 'a');
  // Three of the five tracks share the group, so one command on a member can change strips it does
  // not name, and undo has to restore those too.
  group.members = {session.tracks[0].id, session.tracks[1].id, session.tracks[2].id};
  group.mix = group.active = true;
  group.attributes = {"volume", "mute", "solo", "record"};
  session.groups.push_back(group);
  auto& gtr = session.tracks.mut(0);
  gtr.mixer.inserts[0] = Insert::create("compressor");
  gtr.mixer.inserts[3] = Insert::create("gain");
  // Both lanes are addressed by slot, one for the insert in slot 0 and one for the send in slot 1,
  // so scripted moves and removals meet automation tied to the slots they touch.
  gtr.lane_mut(davud_model::automation::AutoParam::plugin(0, "ratio")).set_point(100, 0.5F);
  gtr.lane_mut(davud_model::automation::AutoParam::send_level(1)).set_point(100, 0.5F);
  session.tracks.mut(2).instrument = Insert::create("subtractive_synth");
  session.edit.selected_tracks = {session.tracks[0].id};
  return session;
}

// Draws parameters from the seeded generator and the session as it stands. It holds references to
// both, so neither may go away before it. The order and number of draws fix the rest of the
// script: one draw more changes all that follow for the same seed.
class Draw {
 public:
  Draw(Rng& rng, const Session& session) : rng_(rng), session_(session) {}
  // Both ends are included, and `low` may not exceed `high`.
  std::int64_t between(std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(rng_);
  }
  bool coin() { return between(0, 1) == 1; }
  double number(double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng_); }
  Json track() {
    const auto count = static_cast<std::int64_t>(session_.tracks.size());
    // Needs at least one track; with none the upper end would be -1, which the distribution does
    // not allow.
    return session_.tracks[static_cast<std::size_t>(between(0, count - 1))].id.value;
  }
  Json tracks() {
    Json ids = Json::array();
    for (const auto& t : session_.tracks) {
      if (coin()) ids.push_back(t.id.value);
    }
    // If every coin falls the wrong way, one track is drawn, so the list names at least one
    // target.
    if (ids.empty()) ids.push_back(track());
    return ids;
  }
  // Mostly a slot, now and then a letter or something unreadable.
  Json slot() {
    // 13 equally likely picks: 0 to 9 are slot numbers, 10 gives a letter from a to j, 11 gives
    // "k", one past the last slot letter, and 12 gives null.
    const std::int64_t pick = between(0, 12);
    if (pick < 10) return pick;
    if (pick == 10) return std::string(1, static_cast<char>('a' + between(0, 9)));
    return pick == 11 ? Json("k") : Json(nullptr);
  }
  template <std::size_t N>
  Json one_of(const char* const (&items)[N]) {
    // N is deduced from the array, so a longer name list is drawn from in full without a count to
    // keep in step.
    return items[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(N) - 1))];
  }

 private:
  Rng& rng_;
  // A reference rather than a copy, so track() and tracks() see the session the next command will
  // run on.
  const Session& session_;
};

using Maker = std::function<Json(Draw&)>;

// The undoable rows of the mixer, plug-in state and list families.
const std::map<std::string, Maker>& makers() {
  // Some names are there to be refused now and then: "drive", for one, is refused when no master
  // is among the targets. run_script accepts such refusals as long as nothing changes.
  static const char* const kPlugins[] = {"compressor", "gain", "eq_7band", "expander_gate", "au:none"};
  static const char* const kParams[] = {"ratio", "knee", "gain", "threshold", "nope"};
  static const char* const kBuses[] = {"Drums", "verb", "Nowhere"};
  static const char* const kConsoleParams[] = {"low", "comp", "drive", "desk", "cl_eq", "squeeze"};
  // The table is built once and lives until the program ends, so run_script may keep pointers into
  // it. A map is sorted by key, which gives the commands the same order in each run. The members
  // of a braced list are evaluated left to right, so the draws in a row happen in the order
  // written.
  static const std::map<std::string, Maker> table = {
      {"mix.volume", [](Draw& d) { return d.coin() ? Json{{"tracks", d.tracks()}, {"db", d.number(-200, 20)}}
                                                   : Json{{"tracks", d.tracks()}, {"delta_db", d.number(-6, 6)}}; }},
      {"mix.pan", [](Draw& d) { return Json{{"tracks", d.tracks()}, {"pan", d.number(-2, 2)}, {"index", d.between(0, 1)}}; }},
      {"mix.mute", [](Draw& d) { return Json{{"tracks", d.tracks()}}; }},
      {"mix.solo", [](Draw& d) { return Json{{"tracks", d.tracks()}, {"exclusive", d.coin()}}; }},
      {"mix.solo_safe", [](Draw& d) { return Json{{"tracks", d.tracks()}}; }},
      {"mix.clear_solos", [](Draw&) { return Json::object(); }},
      {"mix.clear_mutes", [](Draw&) { return Json::object(); }},
      {"mix.phase_invert", [](Draw& d) { return Json{{"tracks", d.tracks()}, {"value", d.coin()}}; }},
      {"mix.trim", [](Draw& d) { return Json{{"tracks", d.tracks()}, {"db", d.number(-30, 30)}}; }},
      {"mix.channel", [](Draw& d) { return Json{{"tracks", d.tracks()}, {"param", d.one_of(kConsoleParams)}, {"value", d.number(-5, 20)}}; }},
      {"mix.console", [](Draw& d) { static const char* const kDesks[] = {"kestra", "ZENK6", "coriel", "other"}; return Json{{"console", d.one_of(kDesks)}}; }},
      {"mix.insert", [](Draw& d) { return Json{{"track", d.track()}, {"slot", d.slot()}, {"plugin", d.one_of(kPlugins)}}; }},
      {"mix.insert_remove", [](Draw& d) { return Json{{"track", d.track()}, {"slot", d.slot()}}; }},
      {"mix.insert_move", [](Draw& d) { return Json{{"track", d.track()}, {"from", d.slot()}, {"to", d.slot()}, {"to_track", d.track()}, {"copy", d.coin()}}; }},
      {"mix.insert_bypass", [](Draw& d) { return Json{{"track", d.track()}, {"slot", d.slot()}}; }},
      {"mix.insert_key", [](Draw& d) { return Json{{"track", d.track()}, {"slot", d.slot()}, {"key", d.coin() ? d.track() : Json(nullptr)}}; }},
      {"mix.insert_param", [](Draw& d) { return Json{{"track", d.track()}, {"slot", d.slot()}, {"param", d.one_of(kParams)}, {"value", d.number(-100, 100)}}; }},
      {"mix.insert_params", [](Draw& d) { return Json{{"track", d.track()}, {"slot", d.slot()}, {"params", {{d.one_of(kParams).get<std::string>(), d.number(-10, 10)}}}, {"preset", "P"}}; }},
      {"mix.send", [](Draw& d) { return Json{{"track", d.track()}, {"slot", d.coin() ? d.slot() : Json(nullptr)}, {"bus", d.one_of(kBuses)}, {"level_db", d.number(-20, 20)}}; }},
      {"mix.send_remove", [](Draw& d) { return Json{{"track", d.track()}, {"slot", d.slot()}}; }},
      {"mix.send_move", [](Draw& d) { return Json{{"track", d.track()}, {"from", d.slot()}, {"to", d.slot()}, {"to_track", d.track()}, {"copy", d.coin()}}; }},
      {"mix.send_level", [](Draw& d) { return Json{{"track", d.track()}, {"slot", d.slot()}, {"db", d.number(-50, 20)}, {"mute", d.coin()}}; }},
      {"mix.new_bus", [](Draw& d) { static const char* const kNames[] = {"FX", "fx", "Stems", " "}; return Json{{"name", d.one_of(kNames)}, {"format", "Quad"}}; }},
      {"mix.plugin_preset", [](Draw& d) { return Json{{"track", d.track()}, {"slot", d.coin() ? Json("instrument") : d.slot()}, {"params", {{d.one_of(kParams).get<std::string>(), d.number(-10, 10)}}}, {"preset", "Factory"}, {"state", d.coin() ? Json("aGk=") : Json(nullptr)}}; }},
  };
  return table;
}

// Runs the script; answers the number of undo steps it made.
int run_script(Engine& engine, Rng& rng) {
  // A map has no access by position, so the rows are copied to a vector from which one can be
  // drawn by index. The makers themselves stay in the table.
  std::vector<std::pair<std::string, const Maker*>> pool;
  for (const auto& [id, maker] : makers()) pool.emplace_back(id, &maker);
  int steps = 0;
  for (int step = 0; step < kCommands; ++step) {
    // The command comes from the same generator as its parameters, so the seed alone decides the
    // whole script.
    const auto& [id, maker] = pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)];
    // Made anew for each step, over the session the earlier commands have left.
    Draw draw(rng, engine.session());
    const Json params = (*maker)(draw);
    // Taken before the command runs, to compare with afterwards if it is refused.
    const Unchanged unchanged(engine);
    const std::size_t before = engine.undo_list().size();
    const auto result = engine.execute(id, params);
    // Placed after the call, so a failed check below reports the step, the command and the exact
    // parameters.
    SCOPED_TRACE("step " + std::to_string(step) + ": " + id + " " + params.dump());
    if (!result) {
      // A refusal has to be about the parameters. Any other kind would mean that the command was
      // not available or broke off in its handler.
      EXPECT_EQ(result.error().kind, EngineError::Kind::BadParams) << result.error().display();
      EXPECT_TRUE(unchanged.still(engine)) << result.error().display();
      continue;
    }
    // A command may succeed without adding a step, so successes cannot simply be counted. This
    // relies on the list still growing: once a history limit began to drop old steps, its size
    // would stand still.
    if (engine.undo_list().size() > before) ++steps;
  }
  return steps;
}

// The parameter is the seed of the script.
class MixUndoProperty : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(MixUndoProperty, UndoAllGivesTheFirstSessionAndRedoAllTheLast) {
  Rng rng(GetParam());
  Engine engine(project());
  // The script makes at most 500 steps and the limit is 1000, so none is dropped; a lost step
  // would put the first session out of reach.
  engine.set_history_limit(2 * kCommands);
  const auto first = engine.snapshot();
  const int steps = run_script(engine, rng);
  // More than 125 steps are required, so that a script of mostly refused commands cannot pass with
  // hardly anything to undo.
  ASSERT_GT(steps, kCommands / 4);
  const auto last = engine.snapshot();
  // run_script counted the steps, so each of these undos must find one; a miss stops the test at
  // its number.
  for (int i = 0; i < steps; ++i) ASSERT_TRUE(engine.undo()) << "undo " << i;
  EXPECT_TRUE(engine.session() == *first);
  for (int i = 0; i < steps; ++i) ASSERT_TRUE(engine.redo()) << "redo " << i;
  // The snapshot was taken before the undos, so this compares the redone session with the one the
  // script produced.
  EXPECT_TRUE(engine.session() == *last);
}

class MixScriptSaved : public io_files_test::ProjectDir {};

// Uses the same kind of script as a source of varied mixer state, with a seed of its own, and
// checks that saving and opening lose none of it.
TEST_F(MixScriptSaved, TheMixedSessionReopensEqual) {
  Rng rng(7);
  Engine engine(project());
  run_script(engine, rng);
  const auto file = dir_ / "Mixed.kelx";
  ASSERT_TRUE(davud_engine::io::session::save_session(engine, file));
  // A separate engine, so nothing can be left over from the first one and what is compared comes
  // from the file.
  Engine reopened;
  auto opened = davud_engine::io::session::open_session(reopened, file);
  ASSERT_TRUE(opened) << opened.error().display();
  Session expected = engine.session();
  Session got = reopened.session();
  EXPECT_EQ(got.tracks.size(), expected.tracks.size());
  // Mixer, automation and instrument are compared one by one and with the track's index, so a
  // failure tells which part of which track changed; other parts of the session are not compared.
  for (std::size_t i = 0; i < expected.tracks.size(); ++i) {
    EXPECT_EQ(got.tracks[i].mixer, expected.tracks[i].mixer) << i;
    EXPECT_EQ(got.tracks[i].automation, expected.tracks[i].automation) << i;
    EXPECT_EQ(got.tracks[i].instrument, expected.tracks[i].instrument) << i;
  }
  EXPECT_EQ(got.busses, expected.busses);
}

// Each seed becomes a test of its own and can be run again by itself when it fails.
INSTANTIATE_TEST_SUITE_P(Seeds, MixUndoProperty, ::testing::Values(1U, 2U, 3U));

}  // namespace mix_undo_property_test
