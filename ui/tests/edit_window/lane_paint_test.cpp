/*
 * Checks what a track's lane draws in the edit window. The first three tests feed tables of rows
 * to plain queries (what a gesture previews, which clips reach into the view, where the selection
 * band lies) and compare the results without drawing a frame. The LanePainting tests draw one lane
 * into an ImGui draw list and look for expected colours among the vertices inside a given area.
 * They change the app's session or the fixture's lane input between calls to paint(), so the
 * checks before and after show what the change did.
 */
#include "davud/ui/edit_window/lane_paint.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include "../imgui_null_frame.h"
#include "davud/ui/edit_window/automation.h"
#include "davud/ui/edit_window/retime_marks.h"
#include "davud/ui/frame/hosts_edit_window.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/widgets/colours.h"

namespace lane_paint_test {

namespace ew = davud_ui::edit_window;
namespace g = davud_ui::gesture;
using davud_model::ClipId;
using davud_model::TrackId;
using davud_model::clip::Clip;
using ew::layout::Rect;
using ew::lanes::GesturePaint;

// The helper's clips share source 1, so the tests tell them apart by id. Start and length are in
// samples.
Clip audio(std::uint64_t id, std::int64_t start, std::int64_t length) {
  return Clip::audio(ClipId{id}, "c" + std::to_string(id), davud_model::SourceId{1}, 0, start, length);
}

// The clips go into the track's first clipset, so create() has to supply at least one. The track
// gets id 1, which the painting tests rely on when they name a track.
davud_model::track::Track track_with(std::vector<Clip> clips) {
  auto track = davud_model::track::Track::create(TrackId{1}, "t", davud_model::track::TrackKind::Audio,
                                                 davud_model::mixer::ChannelFormat::mono(), {60, 140, 220});
  // The clips keep the order given and are not sorted. The out-of-order row of the visibility test
  // depends on that.
  for (auto& c : clips) track.clipsets[0].clips.push_back(std::move(c));
  return track;
}

// Whole GesturePaint values are compared, so a gesture that sets a field beyond its own preview
// fails just like one that sets too little.
TEST(LaneGesturePaint, EachGestureChangesOnlyWhatItPreviews) {
  namespace clips = ew::clips;
  struct Row {
    const char* name;
    std::optional<davud_ui::Gesture> gesture;
    GesturePaint expected;
  };
  GesturePaint range;
  range.selection_drag = true;
  GesturePaint start_trim;
  // The preview names the grabbed clip first and the clips trimmed along with it second, while the
  // gesture in the table lists them the other way round. The closing flag is true for a trim of
  // the start and false for the end.
  start_trim.trim = clips::TrimPreview{ClipId{4}, {ClipId{5}}, 900, true};
  start_trim.trimmed_clip = ClipId{4};
  GesturePaint end_trim;
  end_trim.trim = clips::TrimPreview{ClipId{4}, {}, 1200, false};
  end_trim.trimmed_clip = ClipId{4};
  GesturePaint fade_drag;
  fade_drag.fade = clips::FadeDrag{ClipId{7}, 300, false};
  GesturePaint fade_bend;
  fade_bend.fade = clips::FadeBend{ClipId{7}, -0.5F, true};
  GesturePaint cross_bend;
  cross_bend.fade = clips::CrossfadeBend{ClipId{8}, ClipId{3}, 0.25F, -0.75F};  // incoming is the later clip

  // Filled in member by member, so any member not named here keeps its default. The clip and other
  // ids must come out in that same order in the preview: 8, then 3.
  g::CrossfadeCentre centre;
  centre.clip = ClipId{8};
  centre.other = ClipId{3};
  centre.in_curvature = 0.25F;
  centre.out_curvature = -0.75F;
  g::FadeCurve curve;
  curve.clip = ClipId{7};
  curve.curvature = -0.5F;
  curve.fade_in = true;
  const std::vector<Row> rows{
      {"none", std::nullopt, {}},
      {"selection drag", g::RangeSelect{}, range},
      {"start trim", g::TrimStart{{ClipId{5}}, ClipId{4}, TrackId{1}, 900}, start_trim},
      {"end trim", g::TrimEnd{{}, ClipId{4}, TrackId{1}, 1200}, end_trim},
      {"fade drag", g::FadeLength{ClipId{7}, TrackId{1}, 300, false, true}, fade_drag},
      {"fade bend", curve, fade_bend},
      {"crossfade bend", centre, cross_bend},
      {"clip move previews nothing here", g::MoveClips{{ClipId{4}}, 0, 100, TrackId{1}, TrackId{1}}, {}},
      {"scrub", g::Scrub{500}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ew::lanes::gesture_paint(row.gesture), row.expected);
  }
}

TEST(LaneVisibleClips, OnlyClipsReachingIntoTheViewArePainted) {
  auto session = davud_model::session::Session::create("lanes", 48'000);
  session.edit.zoom.samples_per_px = 100.0;
  session.edit.zoom.scroll = 10'000;  // the view shows 10,000 .. 110,000
  // The corners are left, top, right, bottom: 1200 - 200 gives 1,000 points, and at 100 samples a
  // point that is the 100,000 samples in view.
  const Rect timeline{200.0F, 0.0F, 1200.0F, 400.0F};
  struct Row {
    const char* name;
    std::vector<Clip> clips;
    bool in_order;
    std::vector<std::uint64_t> painted;
  };
  // In the first row clip 1 ends at 5,000, before the view, while clip 2 starts at 0 but ends at
  // 20,000, inside it. The one-sample clip ends at 9,951, about half a point left of the edge, and
  // still counts. In the last row the first clip lies right of the view, so a scan that stopped
  // there would miss clip 2.
  const std::vector<Row> rows{
      {"left of the view, reaching in, inside, right of it",
       {audio(1, 0, 5'000), audio(2, 0, 20'000), audio(3, 50'000, 1'000), audio(4, 200'000, 1'000)},
       true,
       {2, 3}},
      {"a long clip that starts far left still shows", {audio(1, 0, 1'000'000)}, true, {1}},
      {"a clip shorter than a point at the left edge", {audio(1, 9'950, 1)}, true, {1}},
      {"a set out of order is scanned to its end",
       {audio(1, 200'000, 1'000), audio(2, 60'000, 1'000)},
       false,
       {2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto track = track_with(row.clips);
    std::vector<std::uint64_t> painted;
    // The caller tells visible_clips whether the list is in start order. The row's flag is passed
    // here, and in_start_order must then work out the same answer from the clips themselves.
    for (const Clip* clip : ew::lanes::visible_clips(session, track.clips(), timeline, row.in_order)) {
      painted.push_back(clip->id.value);
    }
    EXPECT_EQ(painted, row.painted);
    EXPECT_EQ(ew::lanes::in_start_order(track.clips()), row.in_order);
  }
}

TEST(LaneSelectionBand, ShownOnASelectedTrackWhileNoClipIsPickedOrARangeIsDragged) {
  const Rect timeline{200.0F, 0.0F, 1200.0F, 400.0F};
  struct Row {
    const char* name;
    std::int64_t start, end;
    std::vector<TrackId> tracks;
    std::vector<ClipId> clips;
    bool dragging;
    // The first pair holds the range's own x positions and the second the same pair cut to the
    // timeline. For samples 0 to 200,000 the edges are 200 + (0 - 10,000) / 100 = 100 and 200 +
    // 190,000 / 100 = 2100, cut to 200 and 1200.
    std::optional<ew::lanes::SelectionBand> band;
  };
  // 100 samples a point from sample 10,000 at x 200.
  const std::vector<Row> rows{
      {"inside the view", 20'000, 30'000, {TrackId{1}}, {}, false, ew::lanes::SelectionBand{300, 400, 300, 400}},
      {"another track selected", 20'000, 30'000, {TrackId{2}}, {}, false, std::nullopt},
      {"empty", 20'000, 20'000, {TrackId{1}}, {}, false, std::nullopt},
      {"a clip picked", 20'000, 30'000, {TrackId{1}}, {ClipId{1}}, false, std::nullopt},
      {"a clip picked, a range being dragged", 20'000, 30'000, {TrackId{1}}, {ClipId{1}}, true,
       ew::lanes::SelectionBand{300, 400, 300, 400}},
      {"cut at both view edges", 0, 200'000, {TrackId{1}}, {}, false, ew::lanes::SelectionBand{100, 2100, 200, 1200}},
      {"left of the view", 0, 5'000, {TrackId{1}}, {}, false, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh session for each row keeps one row's selected tracks and clips out of the next.
    auto session = davud_model::session::Session::create("band", 48'000);
    session.edit.zoom.samples_per_px = 100.0;
    session.edit.zoom.scroll = 10'000;
    session.edit.selection.start = row.start;
    session.edit.selection.end = row.end;
    session.edit.selected_tracks = row.tracks;
    session.edit.selected_clips = row.clips;
    // The band is asked for on track 1 in every row, so the row that selects track 2 must give
    // none.
    EXPECT_EQ(ew::lanes::selection_band(session, TrackId{1}, timeline, row.dragging), row.band);
  }
}

// The lane painted in a windowless frame, its vertices read back.
class LanePainting : public ::testing::Test {
 protected:
  // Puts the track at index 0, where paint() and the tests look for it. With no scroll, sample
  // 10,000 lies at x 200 + 100 = 300 and the clip's end, 30,000, at x 500.
  void SetUp() override {
    auto& session = app.engine.session_mut();
    session.edit.zoom.samples_per_px = 100.0;
    session.edit.zoom.scroll = 0;
    session.tracks.push_back(track_with({audio(1, 10'000, 20'000)}));
  }
  // The colours of the vertices painted inside `area`.
  std::vector<ImU32> paint(const Rect& area) {
    std::vector<ImU32> colours;
    frames.frame(nullptr, nullptr, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1400, 600));
      ImGui::Begin("lanes", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      ImDrawList& painter = *ImGui::GetWindowDrawList();
      // The window may already have put vertices of its own into the list, so only those added
      // from this index on belong to the lane.
      const auto before = static_cast<std::size_t>(painter.VtxBuffer.Size);
      // The session is read anew in each frame, so an edit made between two calls to paint() shows
      // in the second.
      const auto& track = app.engine.session().tracks[0];
      ew::lanes::paint_lane(davud_ui::frame::edit_window_host(app), painter, track, row, timeline, input);
      for (std::size_t i = before; i < static_cast<std::size_t>(painter.VtxBuffer.Size); ++i) {
        const ImDrawVert& v = painter.VtxBuffer[static_cast<int>(i)];
        // Vertices are tested, not covered pixels: a shape that spans the area with its corners
        // outside it is not found. The edges count as inside.
        if (v.pos.x >= area.left && v.pos.x <= area.right && v.pos.y >= area.top && v.pos.y <= area.bottom) {
          colours.push_back(v.col);
        }
      }
      ImGui::End();
    });
    return colours;
  }
  // The match is exact on the packed value, alpha included, so a faded or blended shade of the
  // colour does not count.
  static bool has(const std::vector<ImU32>& colours, davud_ui::widgets::Rgba colour) {
    return std::find(colours.begin(), colours.end(), davud_ui::widgets::packed(colour)) != colours.end();
  }

  // Declared ahead of the app, so it is built first and destroyed last.
  davud_ui::testing::NullFrames frames;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  ew::lanes::LaneInput input;
  Rect timeline{200.0F, 100.0F, 1200.0F, 500.0F};
  // The row begins at x 0, left of the timeline, so areas meant for the lane alone take their left
  // edge from the timeline.
  Rect row{0.0F, 120.0F, 1200.0F, 208.0F};
};

// The same area is painted before and after the view is set, so the automation line can only come
// from that change.
TEST_F(LanePainting, AutomationShowsOverTheLaneOnlyWhenItsViewNamesAParameter) {
  const Rect whole{timeline.left, row.top, timeline.right, row.bottom};
  const auto line = ew::automation::line_colour();
  EXPECT_FALSE(has(paint(whole), line));
  app.engine.session_mut().tracks.mut(0).view = "volume";
  EXPECT_TRUE(has(paint(whole), line));
}

TEST_F(LanePainting, AClipIsPaintedWithItsNameStripWhereItLies) {
  // The clip runs from x 300 to 500; the name strip's dark base lies in its top 13 points.
  const auto body = davud_ui::widgets::opaque(6, 7, 9);
  EXPECT_TRUE(has(paint({300.0F, row.top, 500.0F, row.bottom}), body));
  // The area starts 20 points past the clip's right edge, which keeps vertices on that edge out of
  // the count.
  EXPECT_FALSE(has(paint({520.0F, row.top, 1200.0F, row.bottom}), body));
  // Scrolled past, the clip is not painted at all.
  app.engine.session_mut().edit.zoom.scroll = 100'000;
  // The clip's end now lies at x 200 + (30,000 - 100,000) / 100 = -500, far left of the timeline.
  EXPECT_FALSE(has(paint({timeline.left, row.top, timeline.right, row.bottom}), body));
}

// A recording that feeds one track, its lists guarded as the recorder guards them.
class FakeTakes : public ew::lanes::LiveTakes {
 public:
  // The lock travels inside the returned take, so the lists stay guarded until the painter lets
  // the take go. The mutex is not recursive, so a second take for the track must not be asked for
  // while the first is still held.
  std::optional<ew::lanes::LiveTake> live(TrackId track) override {
    if (track != TrackId{1}) return std::nullopt;
    return ew::lanes::LiveTake{std::unique_lock(mutex), &channels, 48'000};
  }
  std::mutex mutex;
  // One channel of 375 pairs. Spread over the take's 48,000 samples, that is 128 samples a pair.
  std::vector<std::vector<std::pair<float, float>>> channels{std::vector<std::pair<float, float>>(375, {-0.5F, 0.5F})};
};

TEST_F(LanePainting, ATakeBeingRecordedShowsInItsLaneAndItsListsAreFreedAfter) {
  // One second recorded from the pass start at 0: x 200 .. 680, behind which the clip lies from x 300.
  FakeTakes takes;
  const auto red = davud_ui::theme::clip_colors(davud_ui::theme::LIGHT_THEME ? davud_ui::theme::TrackColour{190, 42, 38}
                                                                            : davud_ui::theme::TrackColour{240, 64, 64});
  // The theme's clip colours are already packed, so they are compared directly and not through
  // has(), which packs an Rgba first.
  const auto has_packed = [](const std::vector<ImU32>& colours, ImU32 c) {
    return std::find(colours.begin(), colours.end(), c) != colours.end();
  };
  const Rect take{timeline.left, row.top, timeline.left + 480.0F, row.bottom};
  // The clip already lies in part of this area, so the check proves that its own colours are not
  // mistaken for the take's.
  EXPECT_FALSE(has_packed(paint(take), red.body));
  input.live = &takes;
  const auto colours = paint(take);
  EXPECT_TRUE(has_packed(colours, red.body));
  EXPECT_TRUE(has_packed(colours, red.wave));
  EXPECT_FALSE(has_packed(paint({take.right + 20.0F, row.top, timeline.right, row.bottom}), red.body));
  EXPECT_TRUE(takes.mutex.try_lock()) << "the recorder's lists stay locked after drawing";
  // A try_lock that succeeds takes the mutex, and a mutex must not be destroyed while locked.
  takes.mutex.unlock();
}

// The area reaches 10 points past the range on both sides, so vertices on the range's edges are
// counted.
TEST_F(LanePainting, TheRemoveSilencePreviewShowsOnTheTracksItNamesWhileOpen) {
  // The range 60,000 .. 80,000 lies at x 800 .. 1000, right of the clip.
  const Rect cut{790.0F, row.top, 1010.0F, row.bottom};
  const auto fill = davud_ui::widgets::themed({7, 14, 22, 31}, {14, 15, 31, 31});
  EXPECT_FALSE(has(paint(cut), fill));
  ew::lanes::show_remove_silence(davud_ui::frame::edit_window_host(app), {{TrackId{2}, {{60'000, 80'000}}}});
  EXPECT_FALSE(has(paint(cut), fill)) << "another track's ranges";
  // Track 1 comes second in the list, so its ranges must be found by id and not by place. Track
  // 2's range would lie at x 200 to 250, outside the area.
  ew::lanes::show_remove_silence(davud_ui::frame::edit_window_host(app), {{TrackId{2}, {{0, 5'000}}}, {TrackId{1}, {{60'000, 80'000}}}});
  EXPECT_TRUE(has(paint(cut), fill));
  ew::lanes::hide_remove_silence(app.core);
  EXPECT_FALSE(has(paint(cut), fill));
  EXPECT_EQ(ew::lanes::remove_silence_shown(davud_ui::frame::edit_window_host(app)), nullptr);
}

TEST_F(LanePainting, ARetimeDragOnTheLanesClipShowsItsNewSpeed) {
  // The clip plays a map with points 5,000 and 10,000 into it (x 350 and 400); point 1 is dragged 2,000 right.
  auto& session = app.engine.session_mut();
  session.edit.flags.insert("edit.retime");
  auto map = davud_model::retime::Retime::plain(davud_model::SourceId{1}, 20'000);
  // add() hands back what the drag later uses to name the point. Both positions are equal, so the
  // map starts without any change of speed.
  const auto first = map.add(5'000, 5'000, false);
  ASSERT_TRUE(first && map.add(10'000, 10'000, false));
  session.tracks.mut(0).clipsets[0].clip_mut(ClipId{1})->retime = map;
  const Rect clip_area{300.0F, row.top, 500.0F, row.bottom};
  const auto& clip = session.tracks[0].clips()[0];
  // The label's ink depends on how light the clip's fill is, so the test asks for the clip's look
  // instead of fixing one colour.
  const bool light = ew::retime::light_clip(ew::clips::clip_look(session, session.tracks[0], clip, false).fill);
  const auto label_ink = light ? davud_ui::widgets::Rgba{12, 12, 16, 255} : davud_ui::widgets::Rgba{235, 235, 235, 235};
  // The map is already on the clip here, so a label found later comes from the drag and not from
  // the map alone.
  EXPECT_FALSE(has(paint(clip_area), label_ink));
  std::optional<davud_ui::Gesture> slot;
  g::Retime drag;
  drag.points = {*first};
  drag.base = map;
  drag.clip = ClipId{1};
  drag.delta = 2'000;
  slot = drag;
  // The input holds the address of the optional, so slot has to live until the last paint. The
  // dragged point moves from 5,000 to 7,000 into the clip, and 7,000 / 5,000 is the 140% of the
  // label.
  input.gesture = &slot;
  // The dragged point's first segment grows to 140% (70 points wide): its label is drawn in the marks' ink.
  EXPECT_TRUE(has(paint(clip_area), label_ink));
}

}  // namespace lane_paint_test
