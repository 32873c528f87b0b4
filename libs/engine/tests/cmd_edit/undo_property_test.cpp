// Undo and redo over long random edits: a seeded script of 500 edit commands
// with random but plausible parameters, run through Engine::execute on a
// project with audio, MIDI, automation and markers, then undone and redone
// step by step. Undoing everything must give back the first session exactly,
// redoing everything the last; along the way no command may fail inside its
// handler, and a command that fails must leave the session as it was.

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/engine/engine.h"
#include "davud/model/automation.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/model/track.h"
#include "edit_fixture.h"
#include "undo_script.h"

namespace undo_property_test {

using Json = nlohmann::ordered_json;
using davud_engine::Engine;
using davud_engine::EngineError;
using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::session::Session;
using Rng = std::mt19937_64;

// Frames per second of the test project. With it, the 240,000 frames of source below last 5
// seconds, and the 400,000 frames of script positions a little over 8.
constexpr std::uint32_t kRate = 48'000;
// Must stay at least as long as the longest clip, 40,000 frames, because each clip's offset is
// drawn from 0 up to this length minus the clip's.
constexpr std::int64_t kSourceFrames = 240'000;
constexpr std::int64_t kSpan = 400'000;  // where the script places its positions
// The pass thresholds and the history limit are worked out from this number, so a shorter script
// lowers them along with it.
constexpr int kCommands = 500;

// A source of a few seconds: bursts of a tone between stretches of silence,
// so that silence and transient detection have something to find.
void add_loaded_source(Session& session, SourceId id) {
  edit_fixture::add_source(session, id, "take " + std::to_string(id.value), 1, kSourceFrames);
  edit_fixture::load_audio(session, id, [](std::int64_t i, std::size_t) {
    // Integer division splits the frames into blocks of 12,000, a quarter of a second each. Frame
    // 11,999 is in block 0 and sounds, frame 12,000 is in block 1 and is silent, so the source
    // holds ten bursts.
    return (i / 12'000) % 2 == 0 ? 0.5F * static_cast<float>(std::sin(0.05 * static_cast<double>(i))) : 0.0F;
  });
}

// Draws from the same generator that later picks the commands. A seed therefore fixes project and
// script together, and one more or one fewer draw in here changes every command that follows.
Session project(Rng& rng, davud_model::session::EditMode mode) {
  Session session = Session::create("Property", kRate);
  const SourceId source{90'000};
  add_loaded_source(session, source);
  for (int t = 0; t < 3; ++t) {
    // Some clips overlap their neighbour, most leave a gap.
    auto& track = undo_script::add_scattered_audio_track(session, rng, t, source, kSourceFrames,
                                                         {6, 4'000, 40'000, -3'000, 30'000});
    auto& volume = track.lane_mut(*davud_model::automation::AutoParam::parse("volume"));
    // Eight points, at 0, 50,000 and so on up to 350,000, each with a random value from -20 up to
    // 0.
    for (std::int64_t p = 0; p < kSpan; p += 50'000)
      volume.set_point(p, std::uniform_real_distribution<float>(-20, 0)(rng));
    auto& pan = track.lane_mut(*davud_model::automation::AutoParam::parse("pan"));
    pan.set_point(10'000, -0.5F);
    pan.set_point(200'000, 0.5F);
  }
  // One of the two tracks selected further down, so the starting selection covers a track with
  // this view and one whose view is left as it was created.
  session.tracks.mut(1).view = "volume";

  // The fourth track added, after the three audio ones. Params::tracks() counts on there being at
  // least four.
  const TrackId midi =
      session.add_track(davud_model::track::TrackKind::Midi, davud_model::mixer::ChannelFormat::mono(), "Keys");
  auto& keys = session.tracks.mut(*session.track_index(midi));
  // Clips at 0, 100,000 and 200,000, each 60,000 long, which leaves gaps of 40,000 between them.
  for (int c = 0; c < 3; ++c) {
    davud_midi::sequence::Sequence notes;
    // Eight rising pitches, 48 to 55, starting every 480 and lasting 240, so a rest as long as the
    // note follows each one.
    for (int n = 0; n < 8; ++n) {
      davud_midi::sequence::Note note;
      note.pitch = static_cast<std::uint8_t>(48 + n);
      note.start = n * 480;
      note.length = 240;
      notes.notes.push_back(note);
    }
    // The sequence is declared inside the loop, so moving it away is fine: the next clip starts
    // from an empty one.
    keys.clipsets[keys.active_clipset].clips.push_back(
        davud_model::clip::Clip::midi(session.new_clip_id(), "notes", 100'000 * c, 60'000, std::move(notes)));
  }
  for (int m = 0; m < 3; ++m) {
    davud_model::markers::MarkerEntry marker;
    marker.id = session.alloc();
    marker.number = static_cast<std::uint32_t>(m + 1);
    marker.name = "Marker " + std::to_string(m + 1);
    // Start and end are equal, so each marker is a point: at 70,000, 140,000 and 210,000.
    marker.start = marker.end = 70'000 * (m + 1);
    session.markers.push_back(marker);
  }
  // The edit state is set on the plain session before an Engine holds it, so it belongs to the
  // first session and makes no undo step. Makers that return an empty object name no target and
  // leave the commands to work from this state.
  session.edit.edit_mode = mode;
  session.edit.selection = {20'000, 120'000};
  session.edit.selected_tracks = {session.tracks[0].id, session.tracks[1].id};
  // Overlaps the edit selection but differs from it at both ends, so copying one to the other is a
  // real change.
  session.edit.timeline_selection = {50'000, 150'000};
  return session;
}

// Random parameters that name their targets, drawn against the session as it is now.
class Params : public undo_script::Draws {
 public:
  using Draws::Draws;

  std::int64_t position() { return between(0, kSpan); }

  // Hides Draws::tracks(), which falls back to the first track. Here the fallback is one of the
  // first four, so a draw where no coin came up can also land on the MIDI track. With four tracks
  // that happens about once in 16 draws.
  Json tracks() {
    Json ids = Json::array();
    for (const auto& track : session_.tracks) {
      if (coin()) ids.push_back(track.id.value);
    }
    if (ids.empty()) ids.push_back(session_.tracks[static_cast<std::size_t>(between(0, 3))].id.value);
    return ids;
  }

  // The start is drawn first because the end is built on it. The end lies at least 1,000 later, so
  // the range is never empty, and it may pass the span: 400,000 plus 80,000 gives 480,000.
  Json range() {
    const std::int64_t start = position();
    return {{"tracks", tracks()}, {"start", start}, {"end", start + between(1'000, 80'000)}};
  }

  Json at() { return {{"tracks", tracks()}, {"at", position()}}; }
};

using Maker = std::function<Json(Params&)>;

// Every row of the two edit lists that changes the document through an undo
// step, and the copies that fill the clipboard for the pastes. Rows that
// change only the selection, the tool or the edit mode are left out: they
// make no undo step by design, so undoing could not give their changes back.
const std::map<std::string, Maker>& makers() {
  // Built once and kept until the program ends, which lets the second test hold pointers to its
  // makers. The map sorts by id and commands are drawn by index, so adding or renaming a row
  // changes what a given seed runs.
  static const std::map<std::string, Maker> table = {
      {"edit.cut", [](Params& p) { return p.range(); }},
      {"edit.copy", [](Params& p) { return p.range(); }},
      {"edit.paste", [](Params& p) { return p.at(); }},
      {"edit.clear",
       [](Params& p) {
         Json j = p.range();
         j["close_gap"] = p.coin();
         return j;
       }},
      {"edit.cut_clip_level", [](Params&) { return Json::object(); }},
      {"edit.clear_clip_level", [](Params&) { return Json::object(); }},
      {"edit.cut_all_automation", [](Params& p) { return p.range(); }},
      {"edit.clear_all_automation", [](Params&) { return Json::object(); }},
      {"edit.clear_pan_automation", [](Params&) { return Json::object(); }},
      {"edit.clear_plugin_automation", [](Params&) { return Json::object(); }},
      {"edit.paste_repeat_to_fill", [](Params&) { return Json::object(); }},
      {"edit.duplicate", [](Params& p) { return p.range(); }},
      {"edit.repeat",
       [](Params& p) {
         // A list whose one element is a pair of a string and a value becomes a JSON object, here
         // for example {"count": 2}.
         return Json{{"count", p.between(1, 3)}};
       }},
      {"edit.shift",
       [](Params& p) {
         // The distance is always positive; the flag alone carries the direction. In
         // edit.move_clips the sign of the distance does that instead.
         return Json{{"by", p.between(1, 30'000)}, {"later", p.coin()}};
       }},
      {"edit.insert_silence", [](Params& p) { return p.range(); }},
      {"edit.separate", [](Params& p) { return p.at(); }},
      {"edit.separate_on_grid", [](Params& p) { return p.range(); }},
      {"edit.separate_at_transients",
       [](Params& p) {
         Json j = p.range();
         j["sensitivity"] = 0.5;
         return j;
       }},
      {"edit.rejoin", [](Params& p) { return p.range(); }},
      {"edit.trim_to_selection", [](Params& p) { return p.range(); }},
      {"edit.trim_start_to_insertion", [](Params& p) { return p.at(); }},
      {"edit.trim_end_to_insertion", [](Params& p) { return p.at(); }},
      {"edit.trim_to_file_boundaries",
       [](Params& p) {
         // One to three ids drawn independently, so one clip may be named twice. About one id in
         // 20 is 777,777, which stands for no clip, so the commands also meet targets they cannot
         // find.
         return Json{{"clips", p.clips()}};
       }},
      {"edit.trim_to_fill_selection", [](Params&) { return Json::object(); }},
      {"edit.mute_clips",
       [](Params& p) {
         return Json{{"clips", p.clips()}};
       }},
      {"edit.copy_to_new_clipset", [](Params&) { return Json::object(); }},
      {"edit.remove_silence", [](Params& p) { return p.range(); }},
      {"edit.fades_create", [](Params& p) { return p.range(); }},
      {"edit.fades_delete", [](Params& p) { return p.range(); }},
      {"edit.fade_to_start", [](Params&) { return Json::object(); }},
      {"edit.fade_to_end", [](Params&) { return Json::object(); }},
      {"edit.nudge",
       [](Params& p) {
         return Json{{"clips", p.clips()}, {"direction", p.coin() ? 1 : -1}, {"count", p.between(1, 3)}};
       }},
      {"edit.move_clips",
       [](Params& p) {
         return Json{{"clips", p.clips()}, {"by", p.between(-50'000, 50'000)}};
       }},
      {"edit.trim_clip",
       [](Params& p) {
         Json j = {{"clip", p.clip()}};
         // Sets exactly one edge, at a position not tied to where the clip lies. The right side of
         // an assignment is evaluated first, so the position is drawn before the coin.
         j[p.coin() ? "start" : "end"] = p.position();
         return j;
       }},
      {"edit.consolidate", [](Params& p) { return p.range(); }},
      {"edit.crossfade_adjust",
       [](Params& p) {
         return Json{{"clip", p.clip()}, {"slide", p.between(-2'000, 2'000)}};
       }},
      {"edit.cut_pan_automation", [](Params& p) { return p.range(); }},
      {"edit.cut_plugin_automation", [](Params& p) { return p.range(); }},
      {"edit.copy_all_automation", [](Params& p) { return p.range(); }},
      {"edit.copy_pan_automation", [](Params& p) { return p.range(); }},
      {"edit.copy_clip_level", [](Params& p) { return p.range(); }},
      {"edit.paste_clip_level", [](Params& p) { return p.at(); }},
      {"edit.copy_clip_effects",
       [](Params& p) {
         return Json{{"clips", p.clips()}};
       }},
      {"edit.cut_clip_effects",
       [](Params& p) {
         return Json{{"clips", p.clips()}};
       }},
      {"edit.clear_clip_effects",
       [](Params& p) {
         return Json{{"clips", p.clips()}};
       }},
      {"edit.paste_clip_effects",
       [](Params& p) {
         return Json{{"clips", p.clips()}};
       }},
      {"edit.paste_merge_midi", [](Params& p) { return p.at(); }},
      {"edit.paste_merge_markers",
       [](Params& p) {
         return Json{{"at", p.position()}};
       }},
      {"edit.paste_to_current_automation", [](Params& p) { return p.at(); }},
      {"edit.duplicate_extend", [](Params& p) { return p.range(); }},
      {"edit.space_clips",
       [](Params& p) {
         return Json{{"clips", p.clips()}, {"gap", p.between(0, 5'000)}};
       }},
      {"edit.snap_next",
       [](Params& p) {
         return Json{{"clips", p.clips()}};
       }},
      {"edit.snap_previous",
       [](Params& p) {
         return Json{{"clips", p.clips()}};
       }},
      {"edit.copy_to_target_clipset", [](Params& p) { return p.range(); }},
      {"edit.copy_to_duplicate_clipset", [](Params& p) { return p.range(); }},
      {"edit.move_to_target_clipset", [](Params& p) { return p.range(); }},
      {"edit.move_to_new_clipset", [](Params& p) { return p.range(); }},
      {"edit.move_to_duplicate_clipset", [](Params& p) { return p.range(); }},
      {"edit.stretch_to_range",
       [](Params& p) {
         // Named because both ends need the same draw. The range is 5,000 to 40,000 long while the
         // audio clips begin at 4,000 to 40,000, so it can be shorter or longer than the clip.
         const std::int64_t start = p.position();
         return Json{{"clip", p.clip()}, {"start", start}, {"end", start + p.between(5'000, 40'000)}};
       }},
      {"edit.automation_coalesce_volume_to_clip_level",
       [](Params& p) {
         return Json{{"tracks", p.tracks()}};
       }},
      {"edit.automation_coalesce_clip_level_to_volume",
       [](Params& p) {
         return Json{{"tracks", p.tracks()}};
       }},
      {"edit.automation_trim_to_all", [](Params& p) { return p.range(); }},
      {"edit.automation_glide_to_all", [](Params& p) { return p.range(); }},
      {"edit.automation_glide_pan", [](Params& p) { return p.range(); }},
  };
  return table;
}

// One run of the property: the seed fixes the project and the draws, the mode is the edit mode the
// session starts in.
struct Script {
  std::uint64_t seed;
  davud_model::session::EditMode mode;
};

class EditUndoProperty : public ::testing::TestWithParam<Script> {};

// Compares whole sessions with plain equality, edit mode included. That works because no row in
// makers() sets the mode or the switches, which undo leaves alone.
TEST_P(EditUndoProperty, UndoingEverythingGivesBackTheFirstSessionAndRedoingTheLast) {
  Rng rng(GetParam().seed);
  Engine engine(project(rng, GetParam().mode));
  // Room for 1,000 steps, twice what the script can run, so the oldest step is still there when
  // the undos reach it.
  engine.set_history_limit(2 * kCommands);
  // Taken before the first command; the project was handed to the engine, so this is the only hold
  // on the starting state.
  const std::shared_ptr<const Session> first = engine.snapshot();

  std::vector<std::string> ids;
  for (const auto& [id, maker] : makers()) {
    // An id the program does not know stops the test here by name, rather than showing up later as
    // a string of refusals.
    const auto* row = davud_engine::cmd::find_command(id);
    ASSERT_NE(row, nullptr) << id;
    ids.push_back(id);
  }

  // A new Params for each step, since it keeps a reference to the session and must see the clips
  // and tracks the previous command left.
  const auto succeeded = undo_script::run(engine, rng, ids, kCommands, [&](const std::string& id) {
    Params draw(rng, engine.session());
    return makers().at(id)(draw);
  });
  // The script must really edit, not just bounce off its parameters.
  EXPECT_GT(undo_script::total(succeeded), kCommands / 2);
  const std::size_t steps = engine.undo_list().size();
  // Lower than the bar for successes, because a copy succeeds without making an undo step.
  EXPECT_GT(steps, static_cast<std::size_t>(kCommands / 4));
  const std::shared_ptr<const Session> last = engine.snapshot();

  // Asks for 500 undos even if there are only, say, 300 steps: the first 300 must report an undo
  // and the other 200 must not. The redos are counted the same way.
  undo_script::expect_undo_all_redo_all(engine, kCommands, steps, *first, *last);
}

// The rows that make no undo step but change the selection, the tool or the
// edit mode, mixed into the script in the second test.
const std::map<std::string, Maker>& state_makers() {
  static const std::map<std::string, Maker> table = {
      {"edit.select",
       [](Params& p) {
         // Half of the selections name clips as well as a range.
         Json j = p.range();
         if (p.coin()) j["clips"] = p.clips();
         return j;
       }},
      {"edit.select_all", [](Params&) { return Json::object(); }},
      {"edit.select_none", [](Params&) { return Json::object(); }},
      {"edit.selection_to_timeline", [](Params&) { return Json::object(); }},
      {"edit.timeline_to_selection", [](Params&) { return Json::object(); }},
      {"edit.move_selection_left", [](Params&) { return Json::object(); }},
      {"edit.move_selection_right", [](Params&) { return Json::object(); }},
      {"edit.halve_selection", [](Params&) { return Json::object(); }},
      {"edit.double_selection", [](Params&) { return Json::object(); }},
      {"edit.extend_selection_up", [](Params&) { return Json::object(); }},
      {"edit.extend_selection_down", [](Params&) { return Json::object(); }},
      {"edit.remove_selection_top", [](Params&) { return Json::object(); }},
      {"edit.remove_selection_bottom", [](Params&) { return Json::object(); }},
      {"edit.restore_last_selection", [](Params&) { return Json::object(); }},
      {"edit.play_timeline", [](Params&) { return Json::object(); }},
      {"edit.extend_up_to_members", [](Params&) { return Json::object(); }},
      {"edit.extend_down_to_members", [](Params&) { return Json::object(); }},
      {"edit.marker_lane_move_up", [](Params&) { return Json::object(); }},
      {"edit.marker_lane_extend_down", [](Params&) { return Json::object(); }},
      {"edit.tool",
       [](Params& p) {
         static const char* const kTools[] = {"smart", "selector", "trim", "time_point", "split", "time_stretch"};
         // between() includes both ends, so the upper bound is the last index of the list and has
         // to grow with it.
         return Json{{"tool", kTools[p.between(0, 5)]}};
       }},
      {"edit.mode",
       [](Params& p) {
         static const char* const kModes[] = {"ripple", "free_move", "place_at", "grid", "relative_grid"};
         return Json{{"mode", kModes[p.between(0, 4)]}};
       }},
      {"edit.snap_to_grid", [](Params&) { return Json::object(); }},
      {"edit.ripple_lock", [](Params&) { return Json::object(); }},
  };
  return table;
}

// Undo and redo leave the edit mode and three switches as they are now
// (they are settings of the editor, not of the document); the rest must match.
bool same_but_kept_settings(const Session& now, const Session& expected) {
  Session adjusted = now;
  adjusted.edit.edit_mode = expected.edit.edit_mode;
  for (const char* flag : {"edit.snap_to_grid", "edit.ripple_lock", "edit.relative_grid"}) {
    adjusted.edit.set_flag(flag, expected.edit.flag(flag));
  }
  return adjusted == expected;
}

// Keeps a snapshot around every undo step instead of only the first and last session. Selection
// changes make no step of their own, yet undoing the next step must return to the session that
// already has them.
TEST_P(EditUndoProperty, WithSelectionToolAndModeRowsMixedInEachUndoGivesBackItsStep) {
  // Seeds 1 to 4 become 101 to 104, so this test gets other projects and scripts than the first.
  Rng rng(GetParam().seed + 100);
  Engine engine(project(rng, GetParam().mode));
  engine.set_history_limit(2 * kCommands);

  // Holds pointers into the two static tables, whose entries never move. Every row is equally
  // likely to be drawn.
  std::vector<std::pair<std::string, const Maker*>> pool;
  for (const auto& [id, maker] : makers()) pool.emplace_back(id, &maker);
  for (const auto& [id, maker] : state_makers()) pool.emplace_back(id, &maker);
  for (const auto& [id, maker] : pool) ASSERT_NE(davud_engine::cmd::find_command(id), nullptr) << id;

  // The session before each step that made an undo step, in order.
  std::vector<std::shared_ptr<const Session>> befores;
  for (int step = 0; step < kCommands; ++step) {
    const auto& [id, maker] = pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)];
    Params draw(rng, engine.session());
    // Now and then without parameters, so that the selection and the predicate choose the targets.
    const Json params = draw.between(0, 3) == 0 ? Json::object() : (*maker)(draw);
    const std::size_t steps = engine.undo_list().size();
    const auto before = engine.snapshot();
    // Must be made before the command runs, since it is what a refusal is measured against.
    const edit_fixture::Unchanged unchanged(engine);
    const auto result = engine.execute(id, params);
    SCOPED_TRACE("step " + std::to_string(step) + ": " + id + " " + params.dump());
    if (!result) {
      undo_script::expect_clean_refusal(engine, unchanged, result.error());
      continue;
    }
    if (engine.undo_list().size() > steps) {
      // Compares pointers: the undo step must hold the very session that was current before the
      // command, not an equal copy.
      EXPECT_EQ(engine.undo_list().back().session, before);
      befores.push_back(before);
    }
  }
  // Ties entry i of one list to entry i of the other. It fails if a command made two steps or if
  // the history dropped one.
  ASSERT_EQ(befores.size(), engine.undo_list().size());
  ASSERT_GT(befores.size(), static_cast<std::size_t>(kCommands / 8));
  // Includes selection changes made after the final undo step, which the last redo must bring back
  // too.
  const std::shared_ptr<const Session> last = engine.snapshot();

  // Each undo gives back the session from before its step; each redo the one
  // the undo replaced.
  std::vector<std::shared_ptr<const Session>> replaced(befores.size());
  // Counts down to 0 and stops there: with three steps i is 2, 1, 0. A test for i >= 0 would never
  // end, as the type is unsigned.
  for (std::size_t i = befores.size(); i-- > 0;) {
    // Taken just before the undo, because redo i has to return to exactly this session.
    replaced[i] = engine.snapshot();
    // Stops the test at the first undo that fails; after it, every later comparison would be one
    // step off.
    ASSERT_EQ(engine.execute("edit.undo", Json::object()), (Json{{"undone", true}})) << "undo " << i;
    EXPECT_TRUE(same_but_kept_settings(engine.session(), *befores[i])) << "undo " << i;
  }
  // Oldest step first, the reverse of the undos.
  for (std::size_t i = 0; i < befores.size(); ++i) {
    ASSERT_EQ(engine.execute("edit.redo", Json::object()), (Json{{"redone", true}})) << "redo " << i;
    EXPECT_TRUE(same_but_kept_settings(engine.session(), *replaced[i])) << "redo " << i;
  }
  EXPECT_TRUE(same_but_kept_settings(engine.session(), *last));
}

// Each script runs both tests, so these four make eight cases, and each of these edit modes is the
// starting mode of two.
INSTANTIATE_TEST_SUITE_P(Seeds, EditUndoProperty,
                         ::testing::Values(Script{1, davud_model::session::EditMode::FreeMove},
                                           Script{2, davud_model::session::EditMode::Ripple},
                                           Script{3, davud_model::session::EditMode::Grid},
                                           Script{4, davud_model::session::EditMode::PlaceAt}));

}  // namespace undo_property_test
