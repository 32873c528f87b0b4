// The UI-side commands of tracks and clips, the assistant queue, the two
// menu-only dialogs and the effect pick, each with its results and errors.

#include "davud/ui/frame/ui_command_track_commands.h"

#include <gtest/gtest.h>

#include <vector>

#include "davud/model/session.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/surface/desk.h"

namespace track_commands_test {

namespace menus = davud_ui::menus;
using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::clip::Clip;
using davud_ui::SoundApp;
using Json = nlohmann::ordered_json;

// Starts each test with three audio tracks, One, Two and Three, at session indexes 0 to 2. Making
// a track also selects it, so tests that depend on the selection call `select` first.
class TrackCommands : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"One", "Two", "Three"}) {
      ASSERT_TRUE(app.run("track.new", Json{{"kind", "audio"}, {"name", name}}).has_value());
    }
  }
  // Commands take track ids, not indexes, so the tests translate through this. The index must be
  // that of an existing track.
  std::uint64_t track_id(std::size_t index) const { return app.engine.session().tracks[index].id.value; }
  // Writes the selection straight into the session in the order given: `select({2, 0, 1})` makes
  // Three the first selected track.
  void select(std::vector<std::size_t> indices) {
    auto& session = app.engine.session_mut();
    session.edit.selected_tracks.clear();
    for (auto index : indices) session.edit.selected_tracks.push_back(session.tracks[index].id);
  }
  // An audio clip 10 and a MIDI clip 11 on the first track.
  void add_clips() {
    auto& track = app.engine.session_mut().tracks.mut(0);
    // The clips go into the clipset the track has active at that moment.
    auto& clips = track.clipsets.at(track.active_clipset).clips;
    clips.push_back(Clip::audio(ClipId{10}, "Take", SourceId{1}, 0, 0, 48000));
    clips.push_back(Clip::midi(ClipId{11}, "Notes", 48000, 48000, {}));
  }
  Json ok(std::string_view id, const Json& params = Json::object()) {
    auto answer = menus::run_ui_command(app, id, params);
    EXPECT_TRUE(answer.has_value()) << id << " was not handled";
    if (!answer) return nullptr;
    EXPECT_TRUE(answer->has_value()) << id << ": " << answer->error();
    return answer->has_value() ? **answer : Json(nullptr);
  }
  // Returns the error text and also checks that the stored settings did not move. The snapshot
  // covers only what `to_text` writes, so runtime members, `ui_requests` and the session are
  // outside it and need their own checks.
  std::string error(std::string_view id, const Json& params = Json::object()) {
    const std::string before = *davud_ui::to_text(app.state);
    auto answer = menus::run_ui_command(app, id, params);
    EXPECT_TRUE(answer.has_value() && !answer->has_value()) << id << " " << params.dump();
    // A failure changes nothing.
    EXPECT_EQ(*davud_ui::to_text(app.state), before) << id;
    return answer && !answer->has_value() ? answer->error() : std::string();
  }
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
};

// Both commands toggle the window of one track and share the same answers and error wording.
TEST_F(TrackCommands, TrackWindowsActOnTheGivenOrFirstSelectedTrack) {
  for (const std::string_view id : {"window.track_notes", "window.track_fader"}) {
    select({});
    EXPECT_EQ(error(id), std::string(id) + ": no such track (give `track`, or select one)");
    EXPECT_EQ(error(id, Json{{"track", 999}}), std::string(id) + ": no such track (give `track`, or select one)");
    // The first track in selection order counts, not the first in the session, so Three is opened.
    select({2, 0, 1});
    EXPECT_EQ(ok(id), (Json{{"track", track_id(2)}, {"open", true}}));
    // A negative or textual `track` counts as not given.
    EXPECT_EQ(ok(id, Json{{"track", -1}}), (Json{{"track", track_id(2)}, {"open", false}}));
    // A track given by id wins over the selection, which still begins with Three.
    EXPECT_EQ(ok(id, Json{{"track", track_id(1)}}), (Json{{"track", track_id(1)}, {"open", true}}));
  }
  // Three was opened and closed again, so only Two is left. Notes are tracked in the state and
  // loose faders on the desk, hence the two places to look.
  EXPECT_EQ(app.state.track_notes_open, (std::vector<std::uint64_t>{track_id(1)}));
  ASSERT_EQ(app.desk->loose_faders.size(), 1U);
  EXPECT_EQ(app.desk->loose_faders[0].value, track_id(1));
}

// One command fills a request for the edit view and another for the mix view, both with the same
// track id.
TEST_F(TrackCommands, ScrollingIntoViewAsksBothViews) {
  select({});
  EXPECT_EQ(error("view.scroll_into_view"), "view.scroll_into_view: pass `track` or select a track");
  EXPECT_FALSE(error("view.scroll_into_view", Json{{"track", 999}}).empty());
  // The failed calls must not leave a scroll request behind.
  EXPECT_FALSE(app.ui_requests.scroll_edit_to);
  select({1});
  EXPECT_EQ(ok("view.scroll_into_view"), (Json{{"track", track_id(1)}}));
  EXPECT_EQ(app.ui_requests.scroll_edit_to, track_id(1));
  EXPECT_EQ(app.ui_requests.scroll_mix_to, track_id(1));
  // `track` may also be a name; it wins over the selected Two.
  EXPECT_EQ(ok("view.scroll_into_view", Json{{"track", "Three"}}), (Json{{"track", track_id(2)}}));
}

// A track made is selected and brought into view on the Timeline.
TEST_F(TrackCommands, ANewTrackIsSelectedAndBroughtIntoView) {
  // Another track is selected beforehand, so the check below proves the selection is replaced and
  // not extended.
  select({1});
  const auto made = app.run("track.new", Json{{"kind", "midi"}, {"name", "Late"}});
  ASSERT_TRUE(made.has_value()) << made.error();
  // The answer lists the ids of the tracks made; only one was asked for here.
  const auto id = (*made)["tracks"][0].get<std::uint64_t>();
  EXPECT_EQ(app.engine.session().edit.selected_tracks, (std::vector<davud_model::TrackId>{davud_model::TrackId{id}}));
  // The request is raised even though the command went through `app.run` and not through the UI
  // runner.
  EXPECT_EQ(app.ui_requests.reveal_edit_track, id);
}

// The clip named is tried first, then the selected ones, and MIDI clips are passed over. With
// nothing usable the command fails.
TEST_F(TrackCommands, TheAudioEditorTakesAnAudioClipOnly) {
  add_clips();
  EXPECT_EQ(error("ui.audio_editor"), "Pick an audio clip first");
  // Nothing is selected yet, so the MIDI clip has no audio clip to fall back on.
  EXPECT_EQ(error("ui.audio_editor", Json{{"clip", 11}}), "Pick an audio clip first");
  EXPECT_EQ(ok("ui.audio_editor", Json{{"clip", 10}}), (Json{{"clip", 10}}));
  // `value: false` closes the editor and needs no clip; the answer then holds null.
  EXPECT_EQ(ok("ui.audio_editor", Json{{"value", false}}), (Json{{"clip", nullptr}}));
  EXPECT_FALSE(app.state.audio_editor_clip);
  // A MIDI clip named falls back to the selected audio clip.
  app.engine.session_mut().edit.selected_clips = {ClipId{11}, ClipId{10}};
  // Clip 11 is MIDI both as the parameter and as the first selected clip, so the choice lands on
  // 10.
  EXPECT_EQ(ok("ui.audio_editor", Json{{"clip", 11}}), (Json{{"clip", 10}}));
  EXPECT_EQ(app.state.audio_editor_clip, 10U);
}

// Parameters do not turn these into direct commands; the refusal names the command that does take
// them.
TEST_F(TrackCommands, MenuOnlyDialogsRefuseEvenWithParameters) {
  EXPECT_EQ(error("ui.new_tracks_dialog", Json{{"kind", "audio"}}),
            "ui.new_tracks_dialog opens a dialog from the menu only; call track.new with parameters");
  EXPECT_EQ(error("ui.bounce_dialog", Json{{"path", "/tmp/x.wav"}}),
            "ui.bounce_dialog opens a dialog from the menu only; call file.bounce_mix with a path");
}

// The commands only queue the work, as a label, a command id and its parameters, and answer an
// empty object at once.
TEST_F(TrackCommands, AssistantActionsQueueInOrder) {
  using Entry = std::tuple<std::string, std::string, Json>;
  EXPECT_EQ(ok("window.assist_gain"), Json::object());
  EXPECT_EQ(ok("window.assist_master_club"), Json::object());
  EXPECT_EQ(ok("window.assist_master_"), Json::object());
  // The master prefix is stripped as often as it repeats: the first pass leaves
  // `window.assist_master_cd`, the second leaves `cd`.
  EXPECT_EQ(ok("window.assist_master_window.assist_master_cd"), Json::object());
  // Parameters given to an assistant command are dropped; the queued entry has an empty object.
  EXPECT_EQ(ok("window.assist_analyze", Json{{"ignored", 1}}), Json::object());
  const std::vector<Entry> expected = {
      {"Auto Gain Staging", "assist.gain_stage", Json::object()},
      {"Smart Master: club", "assist.master", Json{{"target", "club"}}},
      {"Smart Master: ", "assist.master", Json{{"target", ""}}},
      {"Smart Master: cd", "assist.master", Json{{"target", "cd"}}},
      {"Analyze Mix", "assist.analyze", Json::object()},
  };
  EXPECT_EQ(app.state.assist_queue, expected);
  // An unknown word after the prefix is reported as not handled, not as an error.
  EXPECT_FALSE(menus::run_ui_command(app, "window.assist_other", Json::object()).has_value());
}

TEST_F(TrackCommands, EffectsGoToTheFirstFreeInsertOfEachTarget) {
  EXPECT_EQ(error("ui.fx_add"), "ui.fx_add: `plugin` required");
  // A plug-in given as a number counts as missing.
  EXPECT_EQ(error("ui.fx_add", Json{{"plugin", 5}}), "ui.fx_add: `plugin` required");
  // No selection: the first audio track.
  select({});
  EXPECT_EQ(ok("ui.fx_add", Json{{"plugin", "eq_1band"}}),
            (Json{{"added", Json::array({Json{{"track", track_id(0)}, {"slot", 0}}})}}));
  // Two selected tracks, in session order; the next free slot on the first.
  select({2, 0});
  // The `track` parameter has no effect here: the inserts go to the selected One and Three and not
  // to Two. One already holds the equalizer in slot 0, so it gets slot 1, while Three gets slot 0.
  EXPECT_EQ(ok("ui.fx_add", Json{{"plugin", "gain"}, {"track", "Two"}}),
            (Json{{"added", Json::array({Json{{"track", track_id(0)}, {"slot", 1}},
                                         Json{{"track", track_id(2)}, {"slot", 0}}})}}));
  // One offer from the first call and two from the second.
  EXPECT_EQ(app.state.apply_offers.size(), 3U);
  // Only the first insert of a call asks for its plug-in window.
  ASSERT_TRUE(app.passes->editor_request);
  EXPECT_EQ(app.passes->editor_request->track.value, track_id(0));
  EXPECT_EQ(app.passes->editor_request->slot, 1U);
  // An engine refusal stops the call with its error.
  EXPECT_FALSE(error("ui.fx_add", Json{{"plugin", "no_such_plugin"}}).empty());
}

}  // namespace track_commands_test
