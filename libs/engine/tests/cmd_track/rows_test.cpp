// The track rows of the command table as callers see them: labels, menus,
// params texts, flags and predicates, and that every one is reached through
// Engine::execute with a real handler.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/cmd/catalogue.h"
#include "track_fixture.h"

namespace track_rows_test {

using namespace track_fixture;

// Holds an expected copy of the track commands' table rows and compares it with the catalogue the
// engine uses. The first test looks up each id, compares the texts and flags, and asks the row's
// predicate about two engines, one without tracks and one with a track but no selection; refusal()
// supplies the expected reason. The second test executes the same ids with empty parameters to see
// that a handler answers. The last one pins some of the parameter texts word for word. A
// deliberate change to a row in the catalogue therefore has to be repeated here.
enum class Pred { Always, Tracks, Selection, SplitMono, MidiTrack };

// What a caller can see of one command. The predicate is stored as an enumerator and not as a
// function, because the test compares its answers, not its identity.
struct Row {
  const char* id;
  const char* label;
  // The path of menus from the outside in. Two entries mean a submenu, which is why a label there
  // can be as short as All. An empty path means that the command appears in no menu.
  std::vector<std::string> menu;
  Pred pred;
  // Independent of undoable: every row below is journaled, while going to a track, toggling a
  // folder, saving a preset and the input monitoring switch are journaled without being undoable.
  bool journaled;
  bool undoable;
};

// These lists must stay above kRows. Namespace-scope objects in one source file are initialised
// from top to bottom, and the rows copy these vectors while the program starts; placed below, they
// would be copied before they were built.
const std::vector<std::string> kTrack = {"Track"};
const std::vector<std::string> kNone = {};
const std::vector<std::string> kBypass = {"Track", "Bypass Modules"};
const std::vector<std::string> kMute = {"Track", "Mute Sends"};

// One entry for each command under test. Both of the tests that loop over this table name the id
// in their messages, so a failing entry can be found without counting. The order of the entries
// has no influence on the result.
const Row kRows[] = {
    {"track.new", "New...", kTrack, Pred::Always, true, true},
    {"track.group", "Group...", kTrack, Pred::Selection, true, true},
    {"track.group_quick", "Quick Group", kNone, Pred::Selection, true, true},
    {"track.leave_groups", "Remove from Groups", kNone, Pred::Selection, true, true},
    {"track.ungroup", "Delete Group", kNone, Pred::Always, true, true},
    {"track.group_toggle", "Toggle Group Active", kNone, Pred::Always, true, true},
    {"track.group_modify", "Modify Group", kNone, Pred::Always, true, true},
    {"track.duplicate", "Duplicate...", kTrack, Pred::Selection, true, true},
    {"track.split_into_mono", "Convert to Mono Tracks", kTrack, Pred::SplitMono, true, true},
    {"track.make_inactive", "Deactivate", kTrack, Pred::Selection, true, true},
    {"track.move_to_new_folder", "Create Folder", kTrack, Pred::Selection, true, true},
    {"track.move_to_folder", "Move to Folder", kNone, Pred::Selection, true, true},
    {"track.remove_from_folder", "Remove from Folder", kNone, Pred::Selection, true, true},
    {"track.change_width", "Change Channel Format", {"Track", "Change Channel Format"}, Pred::Selection, true, true},
    {"track.delete", "Delete", kTrack, Pred::Selection, true, true},
    {"track.rename", "Rename Track", kNone, Pred::Tracks, true, true},
    {"track.comments", "Track Notes", kNone, Pred::Tracks, true, true},
    {"track.note_style", "Note Style", kNone, Pred::Tracks, true, true},
    {"track.color", "Track Color", kNone, Pred::Selection, true, true},
    {"track.height", "Track Height", kNone, Pred::Selection, true, true},
    {"track.height_up", "Increase Track Height", kNone, Pred::Selection, true, true},
    {"track.height_down", "Decrease Track Height", kNone, Pred::Selection, true, true},
    {"track.view", "Track View", kNone, Pred::Selection, true, true},
    {"track.hide", "Hide Track", kNone, Pred::Selection, true, true},
    {"track.pin", "Pin Track", kNone, Pred::Selection, true, true},
    {"track.move", "Move Track", kNone, Pred::Tracks, true, true},
    {"track.freeze", "Freeze", kTrack, Pred::Selection, true, true},
    {"track.bypass_inserts", "All", kBypass, Pred::Selection, true, true},
    {"track.mute_sends", "All", kMute, Pred::Selection, true, true},
    {"track.set_record_to_input_only", "Monitor Input on Armed Tracks", kTrack, Pred::Always, true, false},
    {"track.scroll_to", "Go to Track...", kTrack, Pred::Tracks, true, false},
    {"track.clear_clip_indicators", "Reset Peak Lights", kTrack, Pred::Always, true, true},
    {"track.clear_trim_automation", "Clear Trim Automation", kTrack, Pred::Selection, true, true},
    {"track.clipset_new", "New Version", kNone, Pred::Selection, true, true},
    {"track.clipset_duplicate", "Duplicate Version", kNone, Pred::Selection, true, true},
    {"track.clipset_select", "Select Version", kNone, Pred::Selection, true, true},
    {"track.clipset_delete_unused", "Delete Unused Versions", kNone, Pred::Selection, true, true},
    {"track.folder_toggle", "Open/Close Folder", kNone, Pred::Tracks, true, false},
    {"track.vca", "Assign to VCA", kNone, Pred::Selection, true, true},
    {"track.clipset_promote", "Promote to Main Version", kNone, Pred::Tracks, true, true},
    {"track.input", "Track Input", kNone, Pred::Selection, true, true},
    {"track.output", "Track Output", kNone, Pred::Selection, true, true},
    {"track.timebase", "Track Time Mode", kNone, Pred::Selection, true, true},
    {"track.stretch_mode", "Audio Stretch", kNone, Pred::Selection, true, true},
    {"track.object", "Object / Bed", kNone, Pred::Selection, true, true},
    {"track.convert_aux_to_folder", "Convert Aux to Bus Folder", kTrack, Pred::Selection, true, true},
    {"track.extract_midi", "Extract MIDI to New Track", kTrack, Pred::Selection, true, true},
    {"track.save_preset", "Save Track Preset...", kTrack, Pred::Selection, true, false},
    {"track.load_preset", "Load Track Preset", kNone, Pred::Selection, true, true},
    {"track.bypass_inserts_ae", "Modules 1-5", kBypass, Pred::Selection, true, true},
    {"track.bypass_inserts_fj", "Modules 6-10", kBypass, Pred::Selection, true, true},
    {"track.bypass_eq", "EQ", kBypass, Pred::Selection, true, true},
    {"track.bypass_dynamics", "Dynamics", kBypass, Pred::Selection, true, true},
    {"track.bypass_reverb", "Reverb", kBypass, Pred::Selection, true, true},
    {"track.bypass_delay", "Delay", kBypass, Pred::Selection, true, true},
    {"track.bypass_modulation", "Modulation", kBypass, Pred::Selection, true, true},
    {"track.mute_sends_ae", "Sends 1-5", kMute, Pred::Selection, true, true},
    {"track.mute_sends_fj", "Sends 6-10", kMute, Pred::Selection, true, true},
    {"track.write_midi_rtp", "Apply Live MIDI Properties", kTrack, Pred::Selection, true, true},
    {"track.trim_automation_write", "Write Trim Automation", kNone, Pred::Selection, true, true},
    {"track.coalesce_trim", "Merge Trim Automation", kTrack, Pred::Selection, true, true},
    {"track.coalesce_vca", "Merge VCA Automation into Members", kTrack, Pred::Tracks, true, true},
    {"track.designate_target_clipset", "Set as Target Version", kTrack, Pred::Selection, true, true},
    {"track.show_target_clipset", "Show Target Version", kTrack, Pred::Selection, true, true},
    {"track.toggle_recent_clipset", "Switch to Previous Version", kTrack, Pred::Selection, true, true},
};

// What the row's predicate answers on an empty project and on one with an
// unselected mono audio track.
const char* refusal(Pred pred, bool has_tracks) {
  // Neither project has a selection, so the second argument matters for the Tracks predicate
  // alone; the others answer the same for both.
  switch (pred) {
    // A null pointer means that the command is enabled and there is no reason to compare.
    case Pred::Always: return nullptr;
    // The one answer that differs between the two projects: a reason when empty, enabled as soon
    // as a track exists, selected or not.
    case Pred::Tracks: return has_tracks ? nullptr : "the project has no tracks";
    case Pred::Selection: return "nothing is selected";
    // The test's track is mono and unselected, and this predicate asks for a stereo audio track
    // rather than reporting a missing selection.
    case Pred::SplitMono: return "select a stereo audio track first";
    case Pred::MidiTrack: return "select a MIDI track first";
  }
  // Reached for a value outside the enumerators; the function needs a return on that path too.
  return nullptr;
}

TEST(CmdTrackRows, LabelsMenusFlagsAndPredicates) {
  Engine empty(Session::create("Song", kRate));
  Session with_track = Session::create("Song", kRate);
  // Adding a track directly to the session, and not through a command, leaves the selection empty.
  // That is what the Selection rows rely on for their expected reason.
  with_track.add_track(TrackKind::Audio, ChannelFormat::mono(), std::string("A"));
  // The session is moved into the engine, so with_track must not be read after this.
  Engine unselected(std::move(with_track));
  for (const Row& expected : kRows) {
    // The next line has to stop the test when the id is unknown, as everything after it reads
    // through this pointer.
    const auto* row = davud_engine::cmd::find_command(expected.id);
    ASSERT_NE(row, nullptr) << expected.id;
    EXPECT_EQ(row->label, expected.label) << expected.id;
    // The row's menu is copied into a vector of strings so that it can be compared with the
    // expected path, entry by entry and in order.
    EXPECT_EQ(std::vector<std::string>(row->menu.begin(), row->menu.end()), expected.menu) << expected.id;
    EXPECT_EQ(row->journaled, expected.journaled) << expected.id;
    EXPECT_EQ(row->undoable, expected.undoable) << expected.id;
    // No track command is view-only or has a shortcut, so these two are checked for all rows and
    // have no field in Row.
    EXPECT_FALSE(row->view_only) << expected.id;
    EXPECT_FALSE(row->shortcut.has_value()) << expected.id;
    EXPECT_FALSE(row->params.empty()) << expected.id;
    // The engines are listed by pointer because an initializer list copies its elements; this way
    // both predicates look at the two engines built above.
    for (const auto& [engine, has_tracks] : {std::pair<const Engine*, bool>{&empty, false}, {&unselected, true}}) {
      // The predicate answers with a value when the command is enabled and with the reason as its
      // error when it is not.
      const auto answer = row->enabled(*engine);
      const char* reason = refusal(expected.pred, has_tracks);
      if (reason == nullptr) {
        EXPECT_TRUE(answer.has_value()) << expected.id;
      } else {
        // Stops the test here, because reading the error of an answer that holds a value is not
        // allowed.
        ASSERT_FALSE(answer.has_value()) << expected.id;
        EXPECT_EQ(answer.error(), reason) << expected.id;
      }
    }
  }
}

TEST(CmdTrackRows, NoBuiltRowAnswersUnsupported) {
  for (const Row& expected : kRows) {
    // A new engine for each row keeps the commands apart. Deleting the track, for example, would
    // otherwise leave the following rows with a different session and selection.
    Engine engine(edit_fixture::tracks_abc());
    // One selected track lets the rows that need a selection get past that check and on to their
    // handlers.
    engine.session_mut().edit.selected_tracks = {engine.session().tracks[0].id};
    const auto answer = engine.execute(expected.id, Json::object());
    // With empty parameters many commands may well refuse, for instance for a missing name, and
    // that is accepted. What must not come back is the kind for a command that is not supported or
    // for an internal error.
    if (!answer) {
      EXPECT_NE(answer.error().kind, davud_engine::EngineError::Kind::Unsupported) << expected.id;
      EXPECT_NE(answer.error().kind, davud_engine::EngineError::Kind::Internal) << expected.id;
    }
  }
}

TEST(CmdTrackRows, ParamsTextsOfTheContract) {
  // Compared character by character, including the ellipsis and the quotes, so a reworded text in
  // the catalogue fails here until both agree. The sample covers optional lists, alternatives,
  // defaults and trailing explanations.
  const std::pair<const char*, const char*> texts[] = {
      {"track.new", "{count?: 1, format?: mono|stereo|5.1…, kind?: audio|aux|master|midi|instrument|vca|folder, name?, "
                    "timebase?: samples|ticks, instrument?: plugin id, rows?: [objects with the same fields] (1-128 tracks total)}"},
      {"track.duplicate", "{tracks?, clipsets?: true, automation?: true, inserts?: true, sends?: true}"},
      {"track.height", "{tracks?, height: \"1\"…\"7\" (the presets, shortest to tallest) | points}"},
      {"track.clipset_select", "{track?, index | name}"},
      {"track.folder_toggle", "{track, open?: bool}"},
      {"track.save_preset", "{path, track?}: writes the track's type, width, mixer, inserts, sends and instrument as JSON"},
      {"track.mute_sends_ae", "{tracks?, mute?: bool} (toggles when omitted)"},
      {"track.bypass_eq", "{tracks?, bypass?: bool}: EQ plug-ins only"},
  };
  // The result of the lookup is dereferenced at once, so an id added to this list must exist in
  // the command table.
  for (const auto& [id, text] : texts) EXPECT_EQ(davud_engine::cmd::find_command(id)->params, text) << id;
}

}  // namespace track_rows_test
