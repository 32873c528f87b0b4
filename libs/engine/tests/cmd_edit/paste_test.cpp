// Paste through Engine::execute, and the prepared clipboard copy.

#include <gtest/gtest.h>

#include "edit_fixture.h"
#include "davud/engine/cmd/edit/paste.h"

namespace paste_test {

using namespace edit_fixture;

class CmdEditPaste : public EditTest {
 protected:
  TrackId add_track(const char* name) {
    return engine.session_mut().add_track(davud_model::track::TrackKind::Audio,
                                          davud_model::mixer::ChannelFormat::stereo(), name);
  }
};

TEST_F(CmdEditPaste, OneTrackClipboardGoesToEveryTargetTrack) {
  add_clip(0, 0, 100);
  run("edit.copy", {{"tracks", {"A"}}, {"start", 0}, {"end", 200}});
  select({0, 1, 2}, 1000, 1000);
  EXPECT_EQ(run("edit.paste"), (Json{{"pasted", 3}}));
  for (std::size_t t = 0; t < 3; ++t) {
    EXPECT_EQ(extents(t).back(), (Extent{1000, 100})) << t;
  }
  EXPECT_EQ(engine.session().edit.selection, (davud_time::Range{1000, 1200}));
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Paste"});
}

TEST_F(CmdEditPaste, SeveralTrackClipboardReturnsToItsTracksOrCyclesOverNamedOnes) {
  add_track("D");
  add_track("E");
  add_clip(0, 0, 100);  // A: one clip
  add_clip(1, 0, 100);  // B: two clips
  add_clip(1, 100, 100);
  run("edit.copy", {{"tracks", {"A", "B"}}, {"start", 0}, {"end", 200}});
  select({2}, 1000, 1000);
  EXPECT_EQ(run("edit.paste"), (Json{{"pasted", 3}}));  // back onto A and B, not C
  EXPECT_EQ(extents(0).size(), 2U);
  EXPECT_EQ(extents(1).size(), 4U);
  EXPECT_TRUE(extents(2).empty());

  EXPECT_EQ(run("edit.paste", {{"tracks", {"C", "D", "E"}}, {"at", 5000}}), (Json{{"pasted", 4}}));
  EXPECT_EQ(extents(2), (std::vector<Extent>{{5000, 100}}));
  EXPECT_EQ(extents(3), (std::vector<Extent>{{5000, 100}, {5100, 100}}));
  EXPECT_EQ(extents(4), (std::vector<Extent>{{5000, 100}}));

  // With B gone the selected tracks are used.
  engine.session_mut().tracks.erase(1);
  select({2}, 8000, 8000);  // D, now at index 2
  EXPECT_EQ(run("edit.paste"), (Json{{"pasted", 1}}));
  EXPECT_EQ(extents(2).back(), (Extent{8000, 100}));
}

TEST_F(CmdEditPaste, ACutIsPastedOnceACopyAnyNumberOfTimes) {
  add_clip(0, 0, 100);
  select({0}, 0, 100);
  run("edit.cut");
  select({1}, 500, 500);
  EXPECT_EQ(run("edit.paste"), (Json{{"pasted", 1}}));
  EXPECT_TRUE(engine.clipboard() == davud_engine::Clipboard{});
  EXPECT_EQ(fail("edit.paste"), "`edit.paste` is not available: the clipboard is empty");

  run("edit.copy", {{"tracks", {"B"}}, {"start", 500}, {"end", 600}});
  const davud_engine::Clipboard copied = engine.clipboard();
  run("edit.paste", {{"tracks", {"C"}}, {"at", 0}});
  run("edit.paste", {{"tracks", {"C"}}, {"at", 100}});
  EXPECT_EQ(extents(2), (std::vector<Extent>{{0, 100}, {100, 100}}));
  EXPECT_TRUE(engine.clipboard() == copied);
}

TEST_F(CmdEditPaste, RippleReplacesTheSelectionAndPushesWhatFollows) {
  add_clip(1, 0, 300);
  run("edit.copy", {{"tracks", {"B"}}, {"start", 0}, {"end", 300}});
  add_clip(0, 0, 1000);
  add_clip(0, 1000, 1000);
  add_clip(0, 2000, 1000);
  mode(EditMode::Ripple);
  select({0}, 1000, 2000);
  EXPECT_EQ(run("edit.paste"), (Json{{"pasted", 1}}));
  // [1000, 2000) taken out, 300 pasted at 1000, the rest follows at 1300.
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 1000}, {1000, 300}, {1300, 1000}}));
  EXPECT_EQ(engine.session().edit.selection, (davud_time::Range{1000, 1300}));
}

TEST_F(CmdEditPaste, FreeMovePastesOverWhatLiesThereAndMovesNothing) {
  add_clip(1, 0, 300);
  run("edit.copy", {{"tracks", {"B"}}, {"start", 0}, {"end", 300}});
  add_clip(0, 0, 1000);
  add_clip(0, 1000, 1000);
  select({0}, 500, 1500);
  run("edit.paste");
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 500}, {500, 300}, {800, 200}, {1000, 1000}}));
  EXPECT_EQ(engine.session().edit.selection, (davud_time::Range{500, 800}));
}

TEST_F(CmdEditPaste, GridRelativeKeepsTheDistanceFromTheGridLine) {
  engine.session_mut().edit.grid = davud_time::grid::Samples{1000};
  ASSERT_EQ(engine.session().grid_line_at_or_before_excluding(2500, {}), 2000);
  add_clip(0, 1100, 200);
  mode(EditMode::GridRelative);
  run("edit.copy", {{"tracks", {"A"}}, {"start", 1100}, {"end", 1300}});
  EXPECT_EQ(engine.clipboard().grid_offset, 100);
  select({1}, 2500, 2500);
  run("edit.paste");
  EXPECT_EQ(extents(1), (std::vector<Extent>{{2100, 200}}));
  // A given `at` is used as it is.
  run("edit.paste", {{"tracks", {"C"}}, {"at", 2500}});
  EXPECT_EQ(extents(2), (std::vector<Extent>{{2500, 200}}));
  // Right after a cut, with the cursor untouched, the cut lands where it was.
  select({0}, 1100, 1300);
  run("edit.cut");
  EXPECT_EQ(engine.session().edit.selection, (davud_time::Range{1100, 1100}));
  run("edit.paste");
  EXPECT_EQ(extents(0), (std::vector<Extent>{{1100, 200}}));
}

TEST_F(CmdEditPaste, AutomationOnlyClipboardPastesLanesEvenWhenAutomationStaysPut) {
  track_mut(0).view = "volume";
  track_mut(1).view = "pan";
  lane_mut(0, AutoParam::volume()).set_point(100, -12.0F);
  lane_mut(0, AutoParam::volume()).set_point(300, -6.0F);
  run("edit.copy", {{"tracks", {"A", "B"}}, {"start", 0}, {"end", 400}});
  ASSERT_TRUE(engine.clipboard().automation_only);
  engine.session_mut().edit.automation_follows_edit = false;
  track_mut(2).view = "waveform";
  lane_mut(2, AutoParam::volume()).set_point(1200, 0.0F);  // inside the pasted span: replaced
  lane_mut(2, AutoParam::volume()).set_point(1400, 0.0F);  // at its end: kept
  EXPECT_EQ(run("edit.paste", {{"tracks", {"C", "A"}}, {"at", 1000}}), (Json{{"pasted", 0}}));
  EXPECT_EQ(times(2, AutoParam::volume()), (std::vector<std::int64_t>{1000, 1100, 1300, 1399, 1400}));
  // The second target takes lane list 1, which is empty: A keeps its own points.
  EXPECT_EQ(times(0, AutoParam::volume()), (std::vector<std::int64_t>{100, 300}));
  EXPECT_EQ(engine.session().edit.selection, (davud_time::Range{1000, 1400}));
}

TEST_F(CmdEditPaste, ClipAutomationFollowsOnlyWhenAsked) {
  for (const bool follows : {true, false}) {
    reset();
    add_clip(0, 0, 100);
    lane_mut(0, AutoParam::volume()).set_point(50, -3.0F);
    lane_mut(0, AutoParam::pan(0));  // copied without points
    run("edit.copy", {{"tracks", {"A"}}, {"start", 0}, {"end", 100}});
    engine.session_mut().edit.automation_follows_edit = follows;
    run("edit.paste", {{"tracks", {"B"}}, {"at", 1000}});
    EXPECT_EQ(times(1, AutoParam::volume()), follows ? std::vector<std::int64_t>{1050} : std::vector<std::int64_t>{});
    // An empty lane on the clipboard still gives the target an empty lane of that parameter.
    const auto* pan = engine.session().tracks[1].lane(AutoParam::pan(0));
    EXPECT_EQ(pan != nullptr, follows);
    if (pan != nullptr) {
      EXPECT_TRUE(pan->points.empty() && pan->enabled);
    }
  }
}

TEST_F(CmdEditPaste, AFailedTrackUndoesTheWholePasteAndKeepsTheClipboard) {
  add_clip(0, 0, 100);
  select({0}, 0, 100);
  run("edit.cut");
  add_clip(2, 0, 1000);
  add_clip(2, 500, 1000);  // a crossfade over 700
  mode(EditMode::Ripple);
  EXPECT_EQ(fail("edit.paste", {{"tracks", {"B", "C"}}, {"at", 700}}),
            "bad parameters for `edit.paste`: can't make room inside a crossfade");
  EXPECT_TRUE(engine.clipboard().cut);

  auto locked = Clip::audio(engine.session_mut().new_clip_id(), "locked", davud_model::SourceId{1}, 0, 3000, 100);
  locked.edit_locked = true;
  put_clip(1, locked);
  add_clip(1, 2000, 1000);
  EXPECT_EQ(fail("edit.paste", {{"tracks", {"B"}}, {"at", 2000}}),
            "bad parameters for `edit.paste`: not enough room before a locked clip");
}

// The Master, aux and folder tracks hold no clips: every paste onto one is
// refused whole and changes nothing. A track given no clips (the empty list
// of a two-track clipboard) takes the paste whatever its kind.
TEST_F(CmdEditPaste, TracksThatHoldNoClipsRefuseThem) {
  const std::uint64_t master = EditTest::add_track(TrackKind::Master, "Master").value;
  EditTest::add_track(TrackKind::Aux, "FX");
  EditTest::add_track(TrackKind::Folder, "F");
  EditTest::add_track(TrackKind::Midi, "Keys");
  const auto index_of = [&](std::string_view name) {
    for (std::size_t i = 0; i < engine.session().tracks.size(); ++i) {
      if (engine.session().tracks[i].name == name) return i;
    }
    return std::size_t{0};
  };
  const std::string audio = "audio clips go on audio tracks";
  struct Case {
    bool midi_clipboard;
    Json tracks;
    std::string refusal;  // empty: pasted
  };
  const std::vector<Case> cases = {
      {false, {master}, audio},        {false, {"FX"}, audio}, {false, {"F"}, audio},
      {false, {"B", master}, audio},   {false, {"B"}, ""},     {true, {master}, "MIDI clips go on MIDI tracks"},
      {true, {"Keys"}, ""},
  };
  const char* commands[] = {"edit.paste", "edit.paste_repeat_to_fill", "edit.paste_merge_midi"};
  for (const Case& c : cases) {
    for (const char* command : commands) {
      SCOPED_TRACE(std::string(command) + " " + c.tracks.dump() + (c.midi_clipboard ? " MIDI" : " audio"));
      const std::size_t from = index_of(c.midi_clipboard ? "Keys" : "A");
      track_mut(from).clipsets[0].clips.clear();
      if (c.midi_clipboard) {
        put_clip(from, Clip::midi(engine.session_mut().new_clip_id(), "notes", 0, 100, {}));
      } else {
        add_clip(from, 0, 100);
      }
      run("edit.copy", {{"track", engine.session().tracks[from].name}, {"start", 0}, {"end", 100}});
      const Json params = {{"tracks", c.tracks}, {"at", 1000}, {"start", 1000}, {"end", 1100}};
      if (c.refusal.empty()) {
        run(command, params);
      } else {
        EXPECT_EQ(fail(command, params), bad(command, c.refusal));
      }
    }
  }
  track_mut(index_of("A")).clipsets[0].clips.clear();
  add_clip(index_of("A"), 0, 100);
  track_mut(index_of("B")).clipsets[0].clips.clear();
  run("edit.copy", {{"tracks", {"A", "B"}}, {"start", 0}, {"end", 100}});
  EXPECT_EQ(run("edit.paste", {{"tracks", {Json("C"), Json(master)}}, {"at", 5000}}), (Json{{"pasted", 1}}));
  EXPECT_TRUE(extents(engine.session().tracks.size() - 1).empty()) << "the Master stays last";
}

TEST_F(CmdEditPaste, RefusesUnreadableParameters) {
  add_clip(0, 0, 100);
  run("edit.copy", {{"tracks", {"A"}}, {"start", 0}, {"end", 100}});
  EXPECT_EQ(fail("edit.paste", {{"at", 10}}),
            "bad parameters for `edit.paste`: no tracks: pass `track`/`tracks` or select tracks");
  EXPECT_EQ(fail("edit.paste", {{"track", "A"}, {"at", true}}),
            "bad parameters for `edit.paste`: `at` must be samples, {seconds}, or a time string");
}

TEST_F(CmdEditPaste, PastedClipsKeepTheirNamingSchemeInAnotherSession) {
  auto& session = engine.session_mut();
  session.auto_names[77] = davud_model::session::AutoName{"Take ", 4, 0, "", 4242};
  Clip named = Clip::audio(session.new_clip_id(), "Take 3", davud_model::SourceId{1}, 0, 0, 100);
  named.auto_name = 77;
  put_clip(0, named);
  run("edit.copy", {{"tracks", {"A"}}, {"start", 0}, {"end", 100}});
  engine.replace_session(tracks_abc());
  EXPECT_TRUE(engine.session().auto_names.empty());
  run("edit.paste", {{"tracks", {"A"}}, {"at", 0}});
  const Clip& pasted = engine.session().tracks[0].clips()[0];
  ASSERT_TRUE(pasted.auto_name.has_value());
  const auto entry = engine.session().auto_names.find(*pasted.auto_name);
  ASSERT_NE(entry, engine.session().auto_names.end());
  EXPECT_EQ(entry->second.id, 4242U);
  // A second paste reuses the adopted scheme instead of adding another.
  run("edit.paste", {{"tracks", {"B"}}, {"at", 0}});
  EXPECT_EQ(engine.session().auto_names.size(), 1U);
  EXPECT_EQ(engine.session().tracks[1].clips()[0].auto_name, pasted.auto_name);
}

}  // namespace paste_test
