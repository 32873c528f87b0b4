// Undo and redo over long random track scripts: 500 seeded track commands with
// random but plausible parameters run through Engine::execute on a project of
// audio, MIDI, folder, aux and VCA tracks, then undone and redone step by
// step. Undoing everything gives back the first session exactly, redoing
// everything the last; a failing command leaves the session as it was; and
// the final session, saved as text, reads back equal.

#include <algorithm>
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
#include "../cmd_edit/undo_script.h"
#include "track_fixture.h"

namespace track_undo_property_test {

using namespace track_fixture;
using davud_engine::EngineError;
using Rng = std::mt19937_64;

// The history limit and the lowest accepted numbers of successes and undo steps are derived from
// this, so they scale with it.
constexpr int kCommands = 500;

// Builds the same seven tracks on each call, with no random draws, so that a script differs only
// by its seed. No folder or group exists at the start; those come from the script's own commands.
Session project() {
  Session session = Session::create("Property", kRate);
  session.next_id = kSource.value + 1;  // ids are drawn past the source's, as a loaded session's are
  edit_fixture::add_source(session, kSource, "take", 2, 96'000);
  // A sawtooth that repeats after 200 frames, from -0.25 up to 0.2475, with the second channel 7
  // frames ahead so that the two channels differ.
  edit_fixture::load_audio(session, kSource, [](std::int64_t f, std::size_t c) {
    return 0.25F * static_cast<float>(((f + static_cast<std::int64_t>(c) * 7) % 200) - 100) / 100.0F;
  });
  for (const char* name : {"Gtr", "Bass", "Vox"}) {
    const TrackId id = session.add_track(TrackKind::Audio, ChannelFormat::stereo(), std::string(name));
    // The track is looked up by id instead of assuming where it was put in the list. The reference
    // is used only until the next add_track, so it need not survive the list growing; the same
    // holds for `k` below.
    auto& t = session.tracks.mut(*session.track_index(id));
    for (int c = 0; c < 3; ++c) {
      t.clipsets[0].clips.push_back(Clip::audio(session.new_clip_id(), std::string(name) + " take", kSource,
                                                1'000 * c, 30'000 * c, 20'000));
    }
    // Commands that fold trim or VCA level into volume find an existing point here and not just a
    // static level.
    t.lane_mut(AutoParam::volume()).set_point(0, -3.0F);
  }
  const TrackId keys = session.add_track(TrackKind::Instrument, ChannelFormat::stereo(), std::string("Keys"));
  auto& k = session.tracks.mut(*session.track_index(keys));
  davud_midi::sequence::Sequence notes;
  // Six notes, with pitches 50 to 55 and starts 0 to 2400 in steps of 480.
  for (int n = 0; n < 6; ++n) {
    davud_midi::sequence::Note note;
    note.pitch = static_cast<std::uint8_t>(50 + n);
    note.start = n * 480;
    notes.notes.push_back(note);
  }
  // The sequence is moved into the clip, so `notes` must not be read after this.
  k.clipsets[0].clips.push_back(Clip::midi(session.new_clip_id(), "riff", 0, 48'000, std::move(notes)));
  session.add_track(TrackKind::Aux, ChannelFormat::stereo(), std::string("Verb"));
  session.add_track(TrackKind::Vca, ChannelFormat::mono(), std::string("VCA"));
  session.add_track(TrackKind::Master, ChannelFormat::stereo(), std::string("Master"));
  session.edit.selected_tracks = {session.tracks[0].id};
  session.edit.selection = {10'000, 40'000};
  return session;
}

// Draws parameters that fit the session as it stands just before one command. The script makes a
// new object for each command, so ids follow the tracks and groups that earlier commands added or
// removed.
class Params : public undo_script::Draws {
 public:
  using Draws::Draws;

  // Both ends of the range can be drawn, hence the size less one. The list must not be empty, or
  // the range would be 0 to -1.
  Json track() { return session_.tracks[static_cast<std::size_t>(between(0, std::int64_t(session_.tracks.size()) - 1))].id.value; }
  // Takes a track with a chance of one in four, in list order and without duplicates. When none is
  // taken it falls back to a single track, so the result is never empty.
  Json tracks() {
    Json ids = Json::array();
    for (const auto& t : session_.tracks) {
      if (between(0, 3) == 0) ids.push_back(t.id.value);
    }
    if (ids.empty()) ids.push_back(track());
    return ids;
  }
  // Flips a coin for the folders in turn and takes the first that wins. With no folder, or none
  // taken, the target is any track, which may be of another kind.
  Json folder() {
    for (const auto& t : session_.tracks) {
      if (t.kind == TrackKind::Folder && coin()) return t.id.value;
    }
    return track();
  }
  // Gives an id that names no real group when there are none, and otherwise one time in ten. The
  // emptiness test comes first and also keeps the draw below from an empty range.
  Json group() {
    if (session_.groups.empty() || between(0, 9) == 0) return "nope";
    return session_.groups[static_cast<std::size_t>(between(0, std::int64_t(session_.groups.size()) - 1))].id;
  }
  // N is deduced from the array, so a text can be added to a list without changing a count.
  template <std::size_t N>
  const char* one_of(const char* const (&texts)[N]) {
    return texts[between(0, N - 1)];
  }
};

using Maker = std::function<Json(Params&)>;

// The maker for rows that need nothing but a list of tracks.
Json on(Params& p) { return {{"tracks", p.tracks()}}; }

// Every track row that changes the document through an undo step.
const std::map<std::string, Maker>& makers() {
  // These arrays are static so that the lambdas in the table can use them without a capture, even
  // after this function has returned.
  static const char* const kKinds[] = {"audio", "midi", "aux", "folder", "vca", "drum"};
  static const char* const kFormats[] = {"mono", "stereo", "5.1", "LCR"};
  static const char* const kRoutes[] = {"main", "none", "Verb Bus", "In 1-2", "In 3", "Drums"};
  // Built once and shared by the seeds. The map keeps its keys sorted, so the ids reach the script
  // in the same order on each run. Some ranges go past what the project holds or a command takes
  // as it is: `to` reaches 12 although there are seven tracks at first, and trim `db` reaches 30
  // where the command clamps at 24. A new row must be an undoable command, or the test stops at
  // its check.
  static const std::map<std::string, Maker> table = {
      {"track.new", [](Params& p) { return Json{{"kind", p.one_of(kKinds)}, {"count", p.between(1, 3)}}; }},
      {"track.duplicate", [](Params& p) { return Json{{"tracks", p.tracks()}, {"clipsets", p.coin()}}; }},
      {"track.split_into_mono", on},
      {"track.change_width", [](Params& p) { return Json{{"tracks", p.tracks()}, {"format", p.one_of(kFormats)}}; }},
      {"track.delete", [](Params& p) { return Json{{"track", p.track()}}; }},
      {"track.rename", [](Params& p) { return Json{{"track", p.track()}, {"name", numbered("N", p.between(0, 9))}}; }},
      {"track.comments", [](Params& p) { return Json{{"track", p.track()}, {"comments", "note"}}; }},
      {"track.note_style", [](Params& p) { return Json{{"track", p.track()}, {"size", p.between(0, 40)}}; }},
      {"track.color", [](Params& p) { return Json{{"tracks", p.tracks()}, {"color", p.between(-1, 40)}}; }},
      {"track.height", [](Params& p) { return Json{{"tracks", p.tracks()}, {"height", p.between(0, 500)}}; }},
      {"track.height_up", on},
      {"track.height_down", on},
      {"track.view", [](Params& p) { return Json{{"tracks", p.tracks()}, {"view", p.coin() ? "volume" : "notes"}}; }},
      {"track.make_inactive", on},
      {"track.hide", on},
      {"track.pin", on},
      {"track.freeze", on},
      {"track.timebase", on},
      {"track.stretch_mode", [](Params& p) { return Json{{"tracks", p.tracks()}, {"algorithm", p.coin() ? "none" : "rhythmic"}}; }},
      {"track.move_to_new_folder", on},
      {"track.move_to_folder", [](Params& p) { return Json{{"tracks", p.tracks()}, {"folder", p.folder()}}; }},
      {"track.remove_from_folder", on},
      {"track.group", on},
      {"track.group_quick", on},
      {"track.leave_groups", on},
      {"track.ungroup", [](Params& p) { return Json{{"group", p.group()}}; }},
      {"track.group_toggle", [](Params& p) { return Json{{"group", p.group()}}; }},
      {"track.group_modify", [](Params& p) { return Json{{"group", p.group()}, {"tracks", p.tracks()}, {"mix", p.coin()}}; }},
      {"track.clipset_new", on},
      {"track.clipset_duplicate", on},
      {"track.clipset_select", [](Params& p) { return Json{{"tracks", p.tracks()}, {"index", p.between(0, 2)}}; }},
      {"track.clipset_delete_unused", on},
      {"track.clipset_promote",
       [](Params& p) {
         // Drawn into a local first because the end is counted from it: a start of 60'000 gives an
         // end of at most 100'000. A length of 0 can come up too, which the command refuses.
         const auto start = p.between(0, 60'000);
         return Json{{"track", p.track()}, {"clipset", p.between(0, 2)}, {"start", start}, {"end", start + p.between(0, 40'000)}, {"crossfade_ms", 10}};
       }},
      {"track.input", [](Params& p) { return Json{{"tracks", p.tracks()}, {"input", p.one_of(kRoutes)}, {"fit", p.coin()}}; }},
      {"track.output", [](Params& p) { return Json{{"tracks", p.tracks()}, {"output", p.one_of(kRoutes)}}; }},
      {"track.vca", [](Params& p) { return Json{{"tracks", p.tracks()}, {"vca", p.coin() ? Json("VCA") : Json()}}; }},
      {"track.move", [](Params& p) { return Json{{"track", p.track()}, {"to", p.between(0, 12)}}; }},
      {"track.clear_clip_indicators", [](Params&) { return Json::object(); }},
      {"track.bypass_inserts", on},
      {"track.mute_sends", on},
      {"track.bypass_eq", on},
      {"track.trim_automation_write",
       [](Params& p) { return Json{{"tracks", p.tracks()}, {"start", p.between(0, 9'000)}, {"end", p.between(9'000, 90'000)}, {"db", p.between(-30, 30)}}; }},
      {"track.clear_trim_automation", on},
      {"track.coalesce_trim", on},
      {"track.coalesce_vca", on},
      {"track.object", on},
      {"track.convert_aux_to_folder", on},
      {"track.extract_midi", on},
      {"track.write_midi_rtp", on},
      {"track.designate_target_clipset", [](Params& p) { return Json{{"tracks", p.tracks()}, {"index", p.between(0, 1)}}; }},
      {"track.show_target_clipset", on},
      {"track.toggle_recent_clipset", on},
  };
  return table;
}

// The parameter is the seed of the random generator.
class TrackUndoProperty : public ::testing::TestWithParam<std::uint64_t> {};

// The script runs first, then the last session is checked as text, and the walk through the undo
// list comes at the end because it moves the engine away from that last session. The two snapshots
// are what the walk is compared with.
TEST_P(TrackUndoProperty, UndoingEverythingGivesBackTheFirstSessionAndRedoingTheLast) {
  Rng rng(GetParam());
  Engine engine(project());
  // Twice the number of commands leaves room for the whole script. If old steps were dropped,
  // undoing could not get back to the first session.
  engine.set_history_limit(2 * kCommands);
  const std::shared_ptr<const Session> first = engine.snapshot();
  std::vector<std::string> ids;
  for (const auto& [id, maker] : makers()) {
    const auto* found = davud_engine::cmd::find_command(id);
    // An assertion that ends the test is needed here, since the next line dereferences the
    // pointer.
    ASSERT_NE(found, nullptr) << id;
    ASSERT_TRUE(found->undoable) << id;
    ids.push_back(id);
  }
  // The callback reads the engine's session when it is called, so the parameters reflect the
  // commands run so far.
  const auto succeeded = undo_script::run(engine, rng, ids, kCommands, [&](const std::string& id) {
    Params draw(rng, engine.session());
    return makers().at(id)(draw);
  });
  // A script whose commands were mostly refused would pass the undo check while testing little.
  // More than 250 must succeed, and more than 125 undo steps must be left.
  EXPECT_GT(undo_script::total(succeeded), kCommands / 2);
  const std::size_t steps = engine.undo_list().size();
  EXPECT_GT(steps, static_cast<std::size_t>(kCommands / 4));
  const std::shared_ptr<const Session> last = engine.snapshot();

  const auto saved = last->to_json();
  ASSERT_TRUE(saved.has_value());
  auto reopened = Session::from_json(*saved);
  ASSERT_TRUE(reopened.has_value()) << reopened.error().text;
  // The pool and the project folder are taken from the last session, so the comparison below
  // covers the rest of the document and says nothing about these two.
  reopened->pool = last->pool;
  reopened->project_folder = last->project_folder;
  // MIDI extraction makes MIDI tracks, and they read back as MIDI tracks.
  const Session& expected = *last;
  // A failure here does not end the test, so the code below can still show where the texts part.
  EXPECT_TRUE(*reopened == expected) << "the saved session reads back different";
  const std::string again = *reopened->to_json();
  const std::string wanted = *expected.to_json();
  // The form with four iterators stops at the end of the shorter text, so texts of different
  // length are not read past their end.
  const auto differs = std::mismatch(again.begin(), again.end(), wanted.begin(), wanted.end());
  if (differs.first != again.end()) {
    const auto at = static_cast<std::size_t>(differs.first - again.begin());
    // Shows up to 300 characters before the difference and 100 from it on: a difference at 1000
    // prints 700 to 1099. Near the beginning the excerpt starts at 0, because the unsigned
    // subtraction would wrap.
    ADD_FAILURE() << "saved text differs at " << at << ": " << wanted.substr(at > 300 ? at - 300 : 0, 400) << "\n----\n"
                  << again.substr(at > 300 ? at - 300 : 0, 400);
  }

  // The step count was taken right after the script, and no command has run since, so it still
  // matches the undo list.
  undo_script::expect_undo_all_redo_all(engine, kCommands, steps, *first, *last);
}

// The seeds are fixed, so a failing script can be run again with the same generator sequence.
INSTANTIATE_TEST_SUITE_P(Seeds, TrackUndoProperty, ::testing::Values(1U, 20U, 333U));

}  // namespace track_undo_property_test
