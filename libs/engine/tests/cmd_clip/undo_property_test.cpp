// Undo and redo over long random clip edits: a seeded script of 500 commands
// of the clip families, with random but plausible parameters, run through
// Engine::execute on a project with audio and MIDI clips, then undone and
// redone step by step. Undoing everything must give back the first session
// exactly, redoing everything the last, and the last session must come back
// equal from its stored form. No command may fail inside its handler or
// answer that it is not built, and a command that fails must leave
// everything as it was.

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

#include "../cmd_edit/edit_fixture.h"
#include "../cmd_edit/undo_script.h"
#include "davud/engine/cmd/command.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace clip_undo_property_test {

using Json = nlohmann::ordered_json;
using davud_engine::Engine;
using davud_engine::EngineError;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::session::Session;
using Rng = std::mt19937_64;

// Clips, script positions and the sine below are in frames at this rate, so 48'000 of them make
// one second.
constexpr std::uint32_t kRate = 48'000;
// Two seconds of audio at kRate.
constexpr std::int64_t kSourceFrames = 96'000;
// Positions are drawn from 0 to this value, both ends included, which is 6.25 seconds at kRate.
constexpr std::int64_t kSpan = 300'000;
// The script length also sets the history limit and the two lower bounds in the test, so changing
// it moves all of them together.
constexpr int kCommands = 500;
constexpr SourceId kSource{90'000};

// Builds the session that the undo run must come back to. It draws from the same generator as the
// script that follows, so one more or one fewer draw here changes the whole sequence of commands
// for a seed.
Session project(Rng& rng) {
  Session session = Session::create("Property", kRate);
  edit_fixture::add_source(session, kSource, "take", 1, kSourceFrames);
  // Blocks of 6'000 frames alternate between a sine of amplitude 0.5 and exact silence. Frames 0
  // to 5'999 sound, 6'000 to 11'999 are zero, and so on through 16 blocks.
  edit_fixture::load_audio(session, kSource, [](std::int64_t i, std::size_t) {
    return (i / 6'000) % 2 == 0 ? 0.5F * static_cast<float>(std::sin(0.05 * static_cast<double>(i))) : 0.0F;
  });
  // The id must stay equal to the 90'001 that clip.place_source draws below, or that command loses
  // its valid source.
  edit_fixture::add_source(session, SourceId{90'001}, "spare", 1, 1'000);
  for (int t = 0; t < 3; ++t) {
    (void)undo_script::add_scattered_audio_track(session, rng, t, kSource, kSourceFrames,
                                                 {5, 2'000, 20'000, -2'000, 20'000});
  }
  // One audio track gets its own stretch mode, so clips on different tracks do not all share the
  // same setting.
  session.tracks.mut(1).stretch_mode = "polyphonic";
  const TrackId midi =
      session.add_track(davud_model::track::TrackKind::Midi, davud_model::mixer::ChannelFormat::mono(), "Keys");
  // add_track returns an id while the track list is reached by index, hence the lookup. It can be
  // dereferenced at once because the track was added just before.
  auto& keys = session.tracks.mut(*session.track_index(midi));
  keys.clipsets[keys.active_clipset].clips.push_back(
      davud_model::clip::Clip::midi(session.new_clip_id(), "notes", 10'000, 60'000, {}));
  // Set straight on the session before an engine exists, so the selection belongs to the first
  // state and makes no undo step.
  session.edit.selection = {20'000, 120'000};
  session.edit.selected_tracks = {session.tracks[0].id, session.tracks[1].id};
  return session;
}

// Draws parameters from the session as it stands now. The test makes a new one for each command,
// because earlier commands may have added, removed or changed clips and their time points.
class Params : public undo_script::Draws {
 public:
  using Draws::Draws;

  std::int64_t position() { return between(0, kSpan); }
  // A time point of the clip, or a made-up id.
  std::uint64_t point(std::uint64_t clip_id) {
    // Searches the clips of all tracks for the id. A clip without time points is passed over and
    // the search simply goes on, so a missing clip and a clip without points end in the same
    // fallback.
    for (const auto& track : session_.tracks) {
      for (const auto& c : track.clips()) {
        if (c.id.value != clip_id || !c.retime || c.retime->points.empty()) continue;
        const auto& points = c.retime->points;
        // Both bounds of the draw can come up, so the last index is size minus one. The empty
        // check above keeps the upper bound from falling to -1.
        return points[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(points.size()) - 1))].id;
      }
    }
    // A fixed id keeps the command in the script even when there is no point to name, which lets
    // the run also meet requests that may be refused.
    return 1;
  }
  // The argument is complete before the body runs, so a row's own values are drawn first and the
  // clips after them. Swapping that order would change what a seed produces.
  Json on_clip(Json j) {
    j["clips"] = clips();
    return j;
  }
};

using Maker = std::function<Json(Params&)>;

// Every undoable row of the clip families, and the copy that fills the audio clipboard.
const std::map<std::string, Maker>& makers() {
  // Built once, on the first call, and handed out by reference. The map sorts by id, so the order
  // of the rows here does not affect a run, but adding, removing or renaming a row changes the
  // list the script picks from and with it the sequence for both seeds.
  static const std::map<std::string, Maker> table = {
      {"clip.edit_lock", [](Params& p) { return p.on_clip(Json::object()); }},
      {"clip.time_lock", [](Params& p) { return p.on_clip(Json::object()); }},
      {"clip.send_to_back", [](Params& p) { return p.on_clip(Json::object()); }},
      {"clip.bring_to_front", [](Params& p) { return p.on_clip(Json::object()); }},
      {"clip.rating", [](Params& p) { return p.on_clip(Json{{"rating", p.between(-1, 7)}}); }},
      {"clip.group", [](Params& p) { return p.on_clip(Json::object()); }},
      {"clip.ungroup", [](Params& p) { return p.on_clip(Json::object()); }},
      {"clip.ungroup_all", [](Params&) { return Json::object(); }},
      {"clip.loop",
       [](Params& p) {
         Json j = p.on_clip(Json::object());
         // Exactly one of the three ways to loop is set per command. A count can be 0, so the
         // lower edge is tried as well.
         switch (p.between(0, 2)) {
           case 0: j["count"] = p.between(0, 4); break;
           case 1: j["length"] = p.between(1'000, 60'000); break;
           default: j["fill"] = true;
         }
         return j;
       }},
      {"clip.rename", [](Params& p) { return p.on_clip(Json{{"name", p.coin() ? "Kick" : "  "}}); }},
      {"clip.level", [](Params& p) { return p.on_clip(Json{{p.coin() ? "db" : "delta_db", p.between(-50, 50)}}); }},
      {"clip.level_nudge_up", [](Params& p) { return p.on_clip(Json::object()); }},
      {"clip.level_nudge_down", [](Params& p) { return p.on_clip(Json::object()); }},
      {"clip.level_render", [](Params& p) { return p.on_clip(Json::object()); }},
      {"clip.level_bypass", [](Params& p) { return p.on_clip(Json::object()); }},
      {"clip.identify_snap_point", [](Params& p) { return p.on_clip(Json{{"at", p.position()}}); }},
      {"clip.remove_snap_point", [](Params& p) { return p.on_clip(Json::object()); }},
      {"clip.quantize_to_grid", [](Params& p) { return p.on_clip(Json::object()); }},
      {"clip.color", [](Params& p) { return p.on_clip(Json{{"color", p.coin() ? Json{1, 2, 3} : Json(nullptr)}}); }},
      {"clip.stretch_properties",
       [](Params& p) { return p.on_clip(Json{{"ratio", 0.5 + 0.25 * static_cast<double>(p.between(0, 4))}}); }},
      {"clip.remove_warp", [](Params& p) { return p.on_clip(Json::object()); }},
      {"clip.time_compress",
       [](Params& p) { return Json{{"clip", p.clip()}, {"length", p.between(2'000, 30'000)}, {"side", p.coin() ? "start" : "end"}}; }},
      {"clip.place_source",
       [](Params& p) { return Json{{"source", p.coin() ? 90'001 : 5}, {"at", p.position()}, {"track", "Audio 2"}}; }},
      {"clip.capture", [](Params& p) { return p.on_clip(Json{{"name", "Captured"}}); }},
      {"clip.regroup", [](Params& p) { return p.on_clip(Json::object()); }},
      {"clip.unloop", [](Params& p) { return p.on_clip(Json{{"mode", p.coin() ? "remove" : "flatten"}}); }},
      {"clip.effects_set", [](Params& p) { return p.on_clip(Json{{"params", Json{{"gain", p.between(-12, 12)}}}}); }},
      {"clip.effects_bypass", [](Params& p) { return p.on_clip(Json::object()); }},
      {"clip.effects_render", [](Params& p) { return p.on_clip(Json::object()); }},
      {"clip.conform_to_tempo", [](Params& p) { return p.on_clip(Json{{"source_bpm", p.between(60, 180)}}); }},
      {"clip.remove_pitch_shift", [](Params& p) { return p.on_clip(Json::object()); }},
      {"clip.copy_audio", [](Params& p) { return Json{{"clip", p.clip()}}; }},
      {"clip.edit_audio",
       [](Params& p) {
         // The draw below runs from 0 to 5 to match these six names, so a new name needs a higher
         // upper bound or it is never picked.
         static const char* const kOps[] = {"cut", "silence", "gain", "fade_in", "fade_out", "paste"};
         // Drawn ahead of the object because the end is built from it: a start of 7'000 gives an
         // end between 7'000 and 17'000. Empty ranges are therefore possible, as are ranges that
         // miss the clip.
         const std::int64_t start = p.position();
         return Json{{"clip", p.clip()}, {"op", kOps[p.between(0, 5)]}, {"start", start},
                     {"end", start + p.between(0, 10'000)}, {"db", -3}};
       }},
      {"clip.auto_rename", [](Params& p) { return p.on_clip(Json{{"name", "Take"}, {"number", p.between(0, 9)}}); }},
      {"clip.clear", [](Params& p) { return Json{{"clips", Json::array({p.clip()})}}; }},
      {"clip.retime_point",
       [](Params& p) { return Json{{"clip", p.clip()}, {"at", p.position()}, {"anchor", p.coin()}}; }},
      {"clip.retime_move",
       [](Params& p) {
         // Kept in a variable because it is used twice. A second call to p.clip() could name
         // another clip, and the point would then not belong to it.
         const std::uint64_t clip = p.clip();
         // The inner braces make an array with one element, so point 7 is sent as [7].
         return Json{{"clip", clip}, {"points", Json{p.point(clip)}}, {"by", p.between(-3'000, 3'000)}};
       }},
      {"clip.retime_remove",
       [](Params& p) {
         const std::uint64_t clip = p.clip();
         return Json{{"clip", clip}, {"points", Json{p.point(clip)}}};
       }},
      {"clip.retime_clear", [](Params& p) { return p.on_clip(Json::object()); }},
  };
  return table;
}

TEST(ClipUndoProperty, UndoingEverythingGivesBackTheFirstSessionAndRedoingTheLast) {
  // Both seeds are fixed, so a failure can be repeated, and the trace tells which of them it came
  // from.
  for (const std::uint64_t seed : {11U, 2026U}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    Engine engine(project(rng));
    // Twice the number of commands leaves room for all their steps. If old steps were dropped,
    // undoing could no longer reach the first session.
    engine.set_history_limit(2 * kCommands);
    // Taken before any command runs, as the state that undoing everything is compared with.
    const std::shared_ptr<const Session> first = engine.snapshot();
    std::vector<std::string> ids;
    for (const auto& [id, maker] : makers()) {
      // Stops at once and names the id when a row does not match a registered command, rather than
      // letting it count as one more failed command in the script.
      ASSERT_NE(davud_engine::cmd::find_command(id), nullptr) << id;
      ids.push_back(id);
    }
    // The callback is asked for parameters by id and reads the engine's session at that moment.
    // The lookup with at() cannot miss, since the ids were taken from the same table.
    const auto succeeded = undo_script::run(engine, rng, ids, kCommands, [&](const std::string& id) {
      Params draw(rng, engine.session());
      return makers().at(id)(draw);
    });
    // More than 250 of the 500 commands must succeed. Without this bound a script made up mostly
    // of refusals would pass while testing very little.
    EXPECT_GT(undo_script::total(succeeded), kCommands / 2);
    // Counted separately from the successes, because a command such as clip.copy_audio can succeed
    // without adding a step. More than 125 steps are required.
    const std::size_t steps = engine.undo_list().size();
    EXPECT_GT(steps, static_cast<std::size_t>(kCommands / 4));
    // Must be taken before the undo run at the end, which moves the engine away from this state.
    const std::shared_ptr<const Session> last = engine.snapshot();

    // The saved session reopens, and reads back the same a second time.
    const auto text = last->to_json();
    ASSERT_TRUE(text.has_value());
    const auto reopened = Session::from_json(*text);
    ASSERT_TRUE(reopened.has_value()) << reopened.error().message();
    // Goes through the stored form once more and compares the two texts written after reopening,
    // so a value that changed on each reading would show up here.
    const auto again = Session::from_json(*reopened->to_json());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again->to_json(), *reopened->to_json());

    // Comes last because it walks the engine through its whole history. The step count and both
    // snapshots were fixed before it.
    undo_script::expect_undo_all_redo_all(engine, kCommands, steps, *first, *last);
  }
}

}  // namespace clip_undo_property_test
