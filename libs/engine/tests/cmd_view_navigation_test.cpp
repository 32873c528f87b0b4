// Navigation (showing positions, selection edges, markers, track stepping)
// and quick zoom through Engine::execute.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "cmd_view_fixture.h"

namespace cmd_view_test {
namespace cmd_view_navigation_test_detail {

using davud_engine::TransportRequest;
using davud_model::TrackId;
using davud_model::track::TrackHeight;

// Drives the commands that move the view, the playhead and the selections, then checks the stored
// edit state along with what the engine records beside it: the view trail and the transport
// requests. Showing a position changes only the scroll, while going to a selection edge writes the
// playhead and asks the transport to locate. Track stepping works on the shown tracks in session
// order. Quick zoom is a pair of calls: the first stores heights and zoom before changing them,
// the second puts them back, and a cancel in between drops the stored state.
TEST_F(CmdView, ShowCursorCentresUnlessOnScreen) {
  // Centring subtracts half the view: 1200 pixels at 1024 samples each, halved, is 614400. The
  // result here is below zero, so the scroll stays at 0 and counts as not moved.
  edit_mut().selection = {1000, 1000};
  EXPECT_EQ(run("view.show_cursor"), Json::parse(R"({"moved": false, "scroll": 0})")) << "1000 - 614400 is below 0";

  edit_mut().selection = {10'000'000, 10'000'000};
  EXPECT_EQ(run("view.show_cursor"), Json::parse(R"({"moved": true, "scroll": 9385600})"));
  EXPECT_EQ(engine.view_trail().back().size(), 1U) << "a scroll that moved is recorded";
  // The view now covers 9385600 to 10614400, which includes the cursor, so if_hidden leaves it
  // alone.
  EXPECT_EQ(run("view.show_cursor", R"({"if_hidden": true})"), Json::parse(R"({"moved": false, "scroll": 9385600})"));
  // Widths below 100 pixels count as 100: half of that is 50 pixels or 51200 samples, and 10000000
  // - 51200 = 9948800.
  EXPECT_EQ(run("view.show_cursor", R"({"width_px": 50})"), Json::parse(R"({"moved": true, "scroll": 9948800})"));
}

TEST_F(CmdView, ShowPlayheadUsesTheTransportWhilePlaying) {
  // The stored playhead and the transport position differ so that the scroll reveals which one was
  // used.
  edit_mut().playhead = 2'000'000;
  engine.transport() = {5'000'000, true, false};
  run("view.show_playhead");
  EXPECT_EQ(zoom().scroll, 5'000'000 - 614'400);
  engine.transport().playing = false;
  run("view.show_playhead");
  EXPECT_EQ(zoom().scroll, 2'000'000 - 614'400);
}

TEST_F(CmdView, GoToSelectionEdgesLocates) {
  edit_mut().selection = {1000, 5000};
  const auto revision = engine.revision();
  EXPECT_EQ(run("edit.go_to_selection_end"), Json::parse(R"({"at": 5000})"));
  EXPECT_EQ(edit().playhead, 5000);
  const auto after_first = engine.revision();
  EXPECT_GT(after_first, revision);
  // Repeating the command writes nothing to the document but still sends a locate, which is why
  // the list below holds 5000 twice.
  run("edit.go_to_selection_end");
  EXPECT_EQ(engine.revision(), after_first) << "the playhead was there: no second write";
  EXPECT_EQ(run("edit.go_to_selection_start"), Json::parse(R"({"at": 1000})"));
  const std::vector<TransportRequest> want = {{TransportRequest::Kind::Locate, 5000},
                                              {TransportRequest::Kind::Locate, 5000},
                                              {TransportRequest::Kind::Locate, 1000}};
  EXPECT_EQ(engine.transport_requests(), want);
  EXPECT_EQ(edit().selection, (davud_time::Range{1000, 5000}));

  // A selection edge before the start of the session is raised to 0.
  edit_mut().selection = {-300, -200};
  EXPECT_EQ(run("edit.go_to_selection_start"), Json::parse(R"({"at": 0})"));
}

TEST(CmdViewMarkers, SelectBetweenMarkers) {
  struct Case {
    std::vector<std::int64_t> markers;
    std::int64_t content_end;  // 0: no clip
    std::int64_t insertion;
    const char* want;
  };
  // The range runs from the last marker at or before the insertion point to the next one after it:
  // at 2500, the doubled 2000 and the 9000 give 2000 to 9000. With no marker before it the range
  // starts at 0. With none after it the range ends at the content end or the insertion point,
  // whichever is later, so 6000 wins over 4000. At 5000 with content to 3000 both ends are 5000,
  // and an empty range selects nothing.
  const Case cases[] = {
      {{1000, 5000}, 0, 1000, R"({"end": 5000, "selected": true, "start": 1000})"},
      {{1000, 5000}, 4000, 6000, R"({"end": 6000, "selected": true, "start": 5000})"},
      {{1000, 5000}, 3000, 5000, R"({"selected": false})"},
      {{}, 0, 0, R"({"selected": false})"},
      {{}, 48'000, 0, R"({"end": 48000, "selected": true, "start": 0})"},
      {{2000, 2000, 9000}, 0, 2500, R"({"end": 9000, "selected": true, "start": 2000})"},
  };
  for (const Case& c : cases) {
    Session session = three_tracks();
    for (const auto at : c.markers) session.add_marker("M", davud_model::markers::MarkerKind::Marker, at, at);
    if (c.content_end > 0) add_audio_clip(session, 0, 0, c.content_end);
    session.edit.selection = {c.insertion, c.insertion};
    Engine engine(std::move(session));
    auto result = engine.execute("edit.select_between_markers", Json::object());
    // Stops the test here on an error, because the lines below read through the result.
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, Json::parse(c.want)) << c.insertion;
    // start and end exist only in a reply that selected something.
    if ((*result)["selected"] == true) {
      EXPECT_EQ(engine.session().edit.selection.start, (*result)["start"].get<std::int64_t>());
      EXPECT_EQ(engine.session().edit.selection.end, (*result)["end"].get<std::int64_t>());
    }
  }
}

// Three tracks with the middle one, b, hidden, so a step between a and c has to pass over it. The
// ids are stored as values and stay usable after commands that replace the session.
class TrackSteps : public CmdView {
 protected:
  TrackSteps() : CmdView(three_tracks()) {
    engine.session_mut().tracks.mut(1).hidden = true;
    a = track_id(engine, 0);
    b = track_id(engine, 1);
    c = track_id(engine, 2);
  }
  Json step(const char* id, const char* params = "{}") { return run(id, params); }
  // This JSON type compares members in insertion order, so moved has to come before track as in
  // the reply.
  Json moved(bool did, TrackId track) { return Json{{"moved", did}, {"track", track.value}}; }

  TrackId a, b, c;
};

TEST_F(TrackSteps, NextSkipsHiddenAndStopsAtTheEnd) {
  edit_mut().selected_tracks = {a};
  edit_mut().selected_clips = {davud_model::ClipId{9}};
  EXPECT_EQ(step("track.select_next"), moved(true, c));
  EXPECT_EQ(edit().selected_tracks, std::vector<TrackId>{c});
  EXPECT_TRUE(edit().selected_clips.empty());
  // c is the last shown track: the step succeeds without moving and still names the track it
  // stands on.
  EXPECT_EQ(step("track.select_next"), moved(false, c));
}

TEST_F(TrackSteps, OnlyHiddenSelectedStartsAtTheFirstShown) {
  // A hidden track gives no place to step from, so both directions start at the first shown track.
  for (const char* id : {"track.select_next", "track.select_previous"}) {
    edit_mut().selected_tracks = {b};
    EXPECT_EQ(step(id), moved(true, a)) << id;
  }
}

TEST_F(TrackSteps, EndsOfASelectionAndExtend) {
  // Listed out of order on purpose: previous starts from the topmost selected track and next from
  // the lowest, whatever the order of the list. A step that cannot move also keeps both selected;
  // if only a had remained, next would have moved to c.
  edit_mut().selected_tracks = {c, a};
  EXPECT_EQ(step("track.select_previous"), moved(false, a));
  EXPECT_EQ(step("track.select_next"), moved(false, c));

  edit_mut().selected_tracks = {a};
  edit_mut().selected_clips = {davud_model::ClipId{9}};
  // Extending adds c to a and keeps the clip selection, which a plain step clears.
  EXPECT_EQ(step("track.select_next", R"({"extend": true})"), moved(true, c));
  EXPECT_EQ(edit().selected_tracks, (std::vector<TrackId>{a, c}));
  EXPECT_EQ(edit().selected_clips.size(), 1U);
}

TEST_F(TrackSteps, EveryTrackHiddenOrNone) {
  // With b already hidden by the fixture, no track is shown. That is a successful reply without a
  // track, whereas a session with no tracks makes the command unavailable.
  engine.session_mut().tracks.mut(0).hidden = true;
  engine.session_mut().tracks.mut(2).hidden = true;
  EXPECT_EQ(step("track.select_next"), Json::parse(R"({"moved": false})"));
  reset(empty_session());
  EXPECT_EQ(fail("track.select_next"), "`track.select_next` is not available: the project has no tracks");
}

// ---- quick zoom ----

class QuickZoom : public CmdView {
 protected:
  QuickZoom() : CmdView(three_tracks()) {}
  TrackHeight height(std::size_t i) const { return engine.session().tracks[i].height; }
};

TEST_F(QuickZoom, SharesTheHeightAndRestoresExactly) {
  // (no reference into the session is kept across a command: each one may copy it)
  edit_mut().selected_tracks = {track_id(engine, 0), track_id(engine, 1), track_id(engine, 2)};
  edit_mut().selection = {48'000, 49'000};
  edit_mut().zoom = {700, 1234, 1.0F, davud_model::session::kDefaultZoomPresets};
  // One track gets a height unlike the others, so restoring a common default would be noticed.
  engine.session_mut().tracks.mut(2).height = TrackHeight::size(3);

  EXPECT_EQ(run("view.zoom_toggle", R"({"height_px": 600})"), Json::parse(R"({"on": true})"));
  // 600 pixels over three tracks is 200 each, and each track is set one pixel below its share.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(height(i), TrackHeight::fit(199));
  EXPECT_DOUBLE_EQ(zoom().samples_per_px, 1000.0 / 1200.0);
  EXPECT_EQ(zoom().scroll, 48'000);
  EXPECT_TRUE(engine.view_trail().back().empty()) << "quick zoom runs on the document path";
  EXPECT_TRUE(engine.undo_list().empty());

  EXPECT_EQ(run("view.zoom_toggle"), Json::parse(R"({"on": false})"));
  EXPECT_EQ(zoom().samples_per_px, 700);
  EXPECT_EQ(zoom().scroll, 1234);
  EXPECT_EQ(height(0), TrackHeight::custom(76));
  EXPECT_EQ(height(2), TrackHeight::size(3));
  EXPECT_FALSE(edit().zoom_toggle.has_value());
}

TEST_F(QuickZoom, HiddenSmallAndMissingTracks) {
  edit_mut().selected_tracks = {track_id(engine, 0), track_id(engine, 1)};
  engine.session_mut().tracks.mut(1).hidden = true;
  // The hidden track takes no share, so track 0 would get the whole 10 pixels and is raised to the
  // minimum of 16.
  run("view.zoom_toggle", R"({"height_px": 10})");
  EXPECT_EQ(height(0), TrackHeight::fit(16));
  EXPECT_EQ(height(1), TrackHeight::custom(76)) << "a hidden track keeps its height";
  ASSERT_TRUE(edit().zoom_toggle.has_value());
  EXPECT_EQ(edit().zoom_toggle->heights.size(), 1U);
  EXPECT_EQ(zoom().samples_per_px, 1024) << "an empty selection leaves the view";

  // Removes the one track whose height was stored. Index 1 is now the former third track, which
  // was never selected, and switching off must cope with the missing one.
  engine.session_mut().tracks.erase(0);
  engine.session_mut().tracks.mut(1).height = TrackHeight::size(5);
  run("view.zoom_toggle");
  EXPECT_EQ(height(1), TrackHeight::size(5)) << "a track not stored keeps its height";
}

TEST_F(QuickZoom, CancelForgetsWithoutRestoring) {
  EXPECT_EQ(run("view.zoom_toggle_cancel"), Json::parse(R"({"canceled": false, "on": false})"));
  // 12000 samples over the default 1200 pixels gives 10 samples per pixel, which the cancel must
  // leave in place.
  edit_mut().selection = {0, 12'000};
  run("view.zoom_toggle");
  const double zoomed = zoom().samples_per_px;
  EXPECT_EQ(run("view.zoom_toggle_cancel"), Json::parse(R"({"canceled": true, "on": false})"));
  EXPECT_EQ(zoom().samples_per_px, zoomed);
  // Switches on again instead of restoring, because the cancel dropped the stored state. The width
  // of 20 is raised to 100, and 12000 / 100 = 120.
  EXPECT_EQ(run("view.zoom_toggle", R"({"width_px": 20})"), Json::parse(R"({"on": true})"));
  EXPECT_EQ(zoom().samples_per_px, 120) << "into 100 pixels";
}

}  // namespace cmd_view_navigation_test_detail
}  // namespace cmd_view_test
