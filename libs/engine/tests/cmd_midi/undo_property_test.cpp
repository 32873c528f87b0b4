// Undo and redo over long random MIDI edits: a seeded script of 500 commands
// of the MIDI and timing-and-MIDI families with random but plausible
// parameters, then undone and redone step by step. Undoing everything must
// give back the first session exactly, redoing everything the last, and the
// last session saved reopens equal; a command that fails must leave the
// session as it was, and none may fail inside its handler or answer that it
// is not built.

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../cmd_edit/undo_script.h"
#include "davud/engine/cmd/command.h"
#include "midi_fixture.h"

namespace midi_undo_property_test {

using namespace midi_fixture;
using Rng = std::mt19937_64;
using davud_engine::EngineError;

// Draws random parameters for commands, runs the commands on one engine and holds the first and
// last sessions against a full undo and redo. `makers` maps command ids to functions that build
// parameters through a `Draw`, which looks up live track and clip ids in the session. One
// generator picks both the command and its parameters, so a change in what one maker draws shifts
// the rest of that seed's script. Refusals along the way are checked step by step.
constexpr int kCommands = 500;
constexpr std::int64_t kSpan = 400'000;

class Draw {
 public:
  // Holds references only, so it must not outlive the generator or the session; the test builds a
  // new one for each step.
  Draw(Rng& rng, const Session& session) : rng_(rng), session_(session) {}

  std::int64_t between(std::int64_t low, std::int64_t high) {
    // Both ends are included, and `low` must not exceed `high`, or the standard distribution's
    // behaviour is undefined.
    return std::uniform_int_distribution<std::int64_t>(low, high)(rng_);
  }
  bool coin() { return between(0, 1) == 1; }
  std::int64_t position() { return between(0, kSpan); }

  std::uint64_t midi_track() {
    std::vector<std::uint64_t> ids;
    for (const auto& t : session_.tracks) {
      if (t.kind == TrackKind::Midi || t.kind == TrackKind::Instrument) ids.push_back(t.id.value);
    }
    // The list must not be empty, since the upper end would then be -1; the starting session has
    // to supply such a track.
    return ids[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(ids.size()) - 1))];
  }
  std::uint64_t clip() {
    std::vector<std::uint64_t> ids;
    for (const auto& t : session_.tracks) {
      for (const auto& c : t.clips()) {
        if (std::holds_alternative<davud_model::clip::MidiContent>(c.content)) ids.push_back(c.id.value);
      }
    }
    // One draw in twenty, or a session with no MIDI clip, gives a fixed number instead of an id
    // that was looked up. The empty test also keeps the draw below from getting an upper end of
    // -1.
    if (ids.empty() || between(0, 19) == 0) return 777'777;
    return ids[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(ids.size()) - 1))];
  }
  Json indices() {
    Json out = Json::array();
    // The initializer draws the count once. Entries are unsorted, may repeat and need not exist in
    // the clip, for example [7, 2, 7].
    for (std::int64_t i = between(0, 3); i > 0; --i) out.push_back(between(0, 10));
    return out;
  }
  Json played() {
    Json notes = Json::array();
    for (std::int64_t i = between(0, 6); i > 0; --i) {
      // Kept in a variable because the end is measured from it. A length of 0 is possible, and a
      // note may end as late as 430,000, past kSpan.
      const std::int64_t start = position();
      notes.push_back({{"start", start}, {"end", start + between(0, 30'000)}, {"pitch", between(30, 90)}});
    }
    return notes;
  }

 private:
  Rng& rng_;
  const Session& session_;
};

using Maker = std::function<Json(Draw&)>;

const std::map<std::string, Maker>& makers() {
  // Built once and sorted by id, so an index drawn in the test names the same command on each run.
  static const std::map<std::string, Maker> table = {
      {"midi.new_clip", [](Draw& d) { const auto s = d.position(); return Json{{"track", d.midi_track()}, {"start", s}, {"end", s + d.between(0, 50'000)}}; }},
      {"midi.record_take", [](Draw& d) {
         return Json{{"track", d.midi_track()}, {"notes", d.played()}, {"merge", d.coin()},
                     {"moved", {{{"at", d.position()}, {"status", 0xB0}, {"a", 1}, {"b", d.between(0, 127)}}}}};
       }},
      {"midi.note_add", [](Draw& d) { return Json{{"clip", d.clip()}, {"pitch", d.between(20, 100)}, {"start_ticks", d.between(0, 4000)}}; }},
      {"midi.note_edit", [](Draw& d) { return Json{{"clip", d.clip()}, {"index", d.between(0, 6)}, {"start_ticks", d.between(0, 4000)}, {"velocity", d.between(0, 127)}}; }},
      {"midi.note_delete", [](Draw& d) { return Json{{"clip", d.clip()}, {"indices", d.indices()}}; }},
      {"midi.notes_move", [](Draw& d) { return Json{{"clip", d.clip()}, {"indices", d.indices()}, {"ticks", d.between(-500, 500)}, {"semitones", d.between(-12, 12)}}; }},
      {"midi.mpe", [](Draw& d) { return Json{{"track", d.midi_track()}}; }},
      {"midi.spread_channels", [](Draw& d) { return Json{{"clip", d.clip()}}; }},
      {"midi.ctrl_write", [](Draw& d) {
         // `to_ticks` is drawn apart from `from_ticks` and can be the smaller one. Both kinds
         // share one value range, so a `cc` point often lies outside the MIDI range 0..127.
         return Json{{"clip", d.clip()}, {"kind", d.coin() ? "bend" : "cc"}, {"number", 1}, {"from_ticks", d.between(0, 2000)},
                     {"to_ticks", d.between(0, 4000)}, {"points", {{d.between(0, 4000), d.between(-9000, 9000)}}}};
       }},
      {"midi.articulations", [](Draw& d) { return Json{{"track", d.midi_track()}, {"set", {{{"name", "Legato"}, {"key", d.between(0, 127)}}}}}; }},
      {"midi.articulation", [](Draw& d) { return Json{{"clip", d.clip()}, {"at_ticks", d.between(0, 4000)}, {"articulation", d.coin() ? Json(0) : Json()}}; }},
      {"event.step_input", [](Draw& d) { return Json{{"track", d.midi_track()}, {"pitch", d.between(30, 90)}, {"rest", d.between(0, 4) == 0}}; }},
      {"event.select_split_notes", [](Draw& d) { return Json{{"clip", d.clip()}, {"pitch_from", d.between(0, 127)}, {"action", "split"}}; }},
      {"event.flatten_performance", [](Draw& d) { return Json{{"clip", d.clip()}}; }},
      {"event.restore_performance", [](Draw& d) { return Json{{"clip", d.clip()}}; }},
      {"event.extract_chords", [](Draw& d) { return Json{{"start", 0}, {"end", d.between(1000, kSpan)}}; }},
      {"event.retrospective_record", [](Draw& d) {
         return Json{{"track", d.midi_track()}, {"notes", {{{"start_ticks", d.between(0, 20'000)}, {"pitch", d.between(30, 90)}}}}};
       }},
  };
  return table;
}

class MidiUndoProperty : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(MidiUndoProperty, UndoingEverythingGivesBackTheFirstSessionAndRedoingTheLast) {
  Rng rng(GetParam());
  Session session = midi_session();
  // Set before the engine takes the session over, so it is part of the state that undoing must
  // reach and not a step of its own.
  session.edit.selection = {10'000, 10'000};
  Engine engine(std::move(session));
  // Room for 1000 steps, two per command: the first session can be reached only while no early
  // step has been dropped.
  engine.set_history_limit(2 * kCommands);
  const auto first = engine.snapshot();
  std::vector<std::string> ids;
  for (const auto& [id, maker] : makers()) ids.push_back(id);

  int succeeded = 0;
  for (int step = 0; step < kCommands; ++step) {
    const std::string& id = ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(rng)];
    Draw draw(rng, engine.session());
    const Json params = makers().at(id)(draw);
    // Has to be taken before `execute`; taken later, it would compare the session after a failure
    // with itself.
    const Unchanged unchanged(engine);
    const auto result = engine.execute(id, params);
    SCOPED_TRACE("step " + std::to_string(step) + ": " + id + " " + params.dump());
    if (result) {
      ++succeeded;
      continue;
    }
    // Other kinds of refusal are accepted, since the parameters may name a clip or a note that is
    // not there.
    EXPECT_NE(result.error().kind, EngineError::Kind::Internal) << result.error().display();
    EXPECT_NE(result.error().kind, EngineError::Kind::Unsupported) << result.error().display();
    EXPECT_TRUE(unchanged.still(engine)) << "after the failure " << result.error().display();
  }
  // More than 250 commands must succeed, because a script of refusals would leave undo almost
  // nothing to prove.
  EXPECT_GT(succeeded, kCommands / 2);
  // Read from the engine instead of using `succeeded`, so the test does not demand that each
  // successful command adds a step.
  const std::size_t steps = engine.undo_list().size();
  const auto last = engine.snapshot();
  undo_script::expect_reopens_equal(engine);

  std::size_t undone = 0;
  // Runs 500 times whatever the number of steps and counts only answers that report an undo. With
  // 430 steps, the last 70 calls must not report one.
  for (int i = 0; i < kCommands; ++i) {
    const auto answer = engine.execute("edit.undo", Json::object());
    if (answer && (*answer)["undone"] == true) ++undone;
  }
  EXPECT_EQ(undone, steps);
  EXPECT_TRUE(engine.session() == *first) << "undoing every step did not give back the first session";
  std::size_t redone = 0;
  // Nothing may edit the session between the two loops, since a new edit would normally discard
  // the steps waiting to be redone.
  for (int i = 0; i < kCommands; ++i) {
    const auto answer = engine.execute("edit.redo", Json::object());
    if (answer && (*answer)["redone"] == true) ++redone;
  }
  EXPECT_EQ(redone, steps);
  EXPECT_TRUE(engine.session() == *last) << "redoing every step did not give back the last session";
}

INSTANTIATE_TEST_SUITE_P(Seeds, MidiUndoProperty, ::testing::Values(1U, 2U, 3U));

}  // namespace midi_undo_property_test
