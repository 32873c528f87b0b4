/*
 * Checks the strip that shows the whole project in small: the bars for the clips, the frame around
 * the visible part, the play line and scrolling by pointer. Sample positions are scaled by a total
 * length into the inner rectangle, and a pointer position goes the opposite way to become a scroll
 * command. The later tests add the cache, which depends on the document and on the size, and then
 * real clicks and painted vertices.
 */
#include "davud/ui/edit_window/minimap.h"

#include <gtest/gtest.h>

#include "../widgets/widget_harness.h"
#include "davud/ui/look/theme.h"

namespace minimap_test {

using davud_model::clip::Clip;
using davud_model::session::Session;
using davud_model::track::Track;
using davud_ui::edit_window::layout::Rect;
using davud_ui::widgets::opaque;
using namespace davud_ui::edit_window::minimap;

// The inner rectangle is 1000 x 100 points from (8, 4); the project ends at
// 520,000 samples, so T is exactly 1,000,000 at 48 kHz and a point is 1,000 samples.
constexpr Rect kRegion{0.0F, 0.0F, 1016.0F, 108.0F};
constexpr davud_model::Rgb kRed{200, 40, 40};
constexpr davud_model::Rgb kGreen{40, 200, 40};
constexpr davud_model::Rgb kBlue{40, 40, 200};

// A clip without a colour of its own is drawn in its track's colour.
Clip clip(std::uint64_t id, std::int64_t start, std::int64_t length, std::optional<davud_model::Rgb> colour = {}) {
  Clip c = Clip::audio(davud_model::ClipId{id}, "c", davud_model::SourceId{1}, 0, start, length);
  c.color = colour;
  return c;
}

// The clips go into the clipset a new track already has. The vector is taken by value, so moving
// out of it leaves the caller's clips alone.
Track track(std::uint64_t id, davud_model::Rgb colour, std::vector<Clip> clips, bool hidden = false) {
  Track t = Track::create(davud_model::TrackId{id}, "t", davud_model::track::TrackKind::Audio,
                          davud_model::mixer::ChannelFormat::mono(), colour);
  for (auto& c : clips) t.clipsets[0].clips.push_back(std::move(c));
  t.hidden = hidden;
  return t;
}

// Track 3 sets the end of the project at 520,000. Track 4 has no clips but is not hidden, so it
// still takes up a row.
Session project() {
  Session session = Session::create("map", 48'000);
  session.tracks.clear();
  session.tracks.push_back(track(1, kRed,
                                 {clip(1, 0, 100'000), clip(2, 100'000, 100'000),  // touching, one colour: one bar
                                  clip(3, 300'000, 10'000, kBlue), clip(4, 305'000, 20'000),
                                  clip(5, 500'000, 100)}));  // a tenth of a point
  session.tracks.push_back(track(2, kGreen, {clip(6, 0, 10'000)}, true));
  session.tracks.push_back(track(3, kGreen, {clip(7, 0, 520'000)}));
  session.tracks.push_back(track(4, kBlue, {}));
  // Puts the next id above the ids given by hand here.
  session.next_id = 100;
  return session;
}

TEST(Minimap, RunsPerShownTrackMergeNeighboursOfOneColour) {
  // The look is a setting shared between tests, so each test that compares colours sets it first.
  davud_ui::theme::VIVID_LOOK = false;
  const Session session = project();
  ASSERT_EQ(session.content_end(), 520'000);
  const Rect inner = inner_rect(kRegion);
  EXPECT_EQ(inner, (Rect{8.0F, 4.0F, 1008.0F, 104.0F}));
  // The total is the content plus ten seconds: 520,000 + 10 * 48,000 = 1,000,000.
  const std::int64_t total = total_length(session.content_end(), session.sample_rate.hz);
  ASSERT_EQ(total, 1'000'000);
  // Three rows of 100/3 points; the hidden track takes none.
  const float r = 100.0F / 3.0F;
  // Each bar keeps half a point free above and below within its row. The first two clips merge
  // into 0..200,000, so 8 to 208. The last clip of track 1 would be 0.1 points wide and is widened
  // to 1, from 508 to 509.
  const std::vector<davud_ui::edit_window::minimap::Run> expected{
      {{8.0F, 4.5F, 208.0F, 4.0F + r - 0.5F}, opaque(200, 40, 40)},
      {{308.0F, 4.5F, 318.0F, 4.0F + r - 0.5F}, opaque(40, 40, 200)},
      {{313.0F, 4.5F, 333.0F, 4.0F + r - 0.5F}, opaque(200, 40, 40)},  // another colour: a run of its own
      {{508.0F, 4.5F, 509.0F, 4.0F + r - 0.5F}, opaque(200, 40, 40)},  // one point wide
      {{8.0F, 4.0F + r + 0.5F, 528.0F, 4.0F + 2.0F * r - 0.5F}, opaque(40, 200, 40)},
  };
  const auto runs = minimap_runs(session, inner, total);
  ASSERT_EQ(runs.size(), expected.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // Compared with a tolerance because a row is 100/3 points high, which a float cannot hold
    // exactly.
    EXPECT_NEAR(runs[i].rect.left, expected[i].rect.left, 1e-3F) << i;
    EXPECT_NEAR(runs[i].rect.right, expected[i].rect.right, 1e-3F) << i;
    EXPECT_NEAR(runs[i].rect.top, expected[i].rect.top, 1e-3F) << i;
    EXPECT_NEAR(runs[i].rect.bottom, expected[i].rect.bottom, 1e-3F) << i;
    EXPECT_EQ(runs[i].colour, expected[i].colour) << i;
  }
  // The vivid look colours the bars with the vivid variant.
  davud_ui::theme::VIVID_LOOK = true;
  const auto vivid = davud_ui::theme::vivid({200, 40, 40});
  EXPECT_EQ(minimap_runs(session, inner, total).front().colour, opaque(vivid.r, vivid.g, vivid.b));
}

// An empty project still gets the ten seconds, 10 * 44,100. With a sample rate of 0 as well the
// length is 1, which keeps a division by it defined.
TEST(Minimap, EmptyProjectStillHasALengthAndNoRuns) {
  Session session = Session::create("map", 44'100);
  session.tracks.clear();
  EXPECT_EQ(total_length(session.content_end(), session.sample_rate.hz), 441'000);
  EXPECT_EQ(total_length(0, 0), 1);
  EXPECT_TRUE(minimap_runs(session, inner_rect(kRegion), 441'000).empty());
}

// The frame covers scroll to scroll + width * samples per point and stands 2 points out above and
// below the strip. In the first case that is 100,000 to 300,000, so 108 to 308.
TEST(Minimap, ViewFrameAndScrollTargets) {
  const Rect inner = inner_rect(kRegion);
  const struct {
    double samples_per_px;
    std::int64_t scroll;
    float timeline_width;
    Rect frame;
  } frames[] = {
      {1000.0, 100'000, 200.0F, {108.0F, 2.0F, 308.0F, 106.0F}},
      {1000.0, 100'000, 40.0F, {108.0F, 2.0F, 208.0F, 106.0F}},       // narrower than 100: counts as 100
      {10'000.0, 500'000, 400.0F, {508.0F, 2.0F, 1008.0F, 106.0F}},  // beyond the project: stops at the right
  };
  for (const auto& c : frames) {
    davud_model::session::ZoomState zoom;
    zoom.samples_per_px = c.samples_per_px;
    zoom.scroll = c.scroll;
    EXPECT_EQ(view_frame(inner, view_span(zoom, c.timeline_width, 1'000'000)), c.frame) << c.timeline_width;
  }
  // A view of 200,000 samples, a fifth of the project, is centred on the pointer.
  const ViewSpan span{0.1, 0.3};
  const struct {
    float x;
    std::int64_t to;
  } clicks[] = {
      {8.0F, 0},            // far left
      {0.0F, 0},            // left of the strip
      {508.0F, 400'000},
      {1008.0F, 900'000},   // far right: half a view before the end
      {2000.0F, 1'000'000},
  };
  // The target is the pointer's fraction of the strip less half the view, times the total: (508 -
  // 8) / 1000 - 0.1 = 0.4 gives 400,000. The result is clamped to 0..1,000,000 rather than the
  // pointer to the strip, which is why x = 2000 goes further than x = 1008.
  for (const auto& c : clicks) EXPECT_EQ(scroll_target(inner, span, 1'000'000, c.x), c.to) << c.x;
  EXPECT_EQ(scroll_params(inner, span, 1'000'000, 508.0F), (nlohmann::ordered_json{{"to", 400'000}}));
}

TEST(Minimap, CachesFollowTheDocumentGenerationAndTheSize) {
  davud_engine::Engine engine{project()};
  MinimapCache cache;
  const Rect inner = inner_rect(kRegion);
  const auto first = runs_for(engine, cache, inner);
  EXPECT_EQ(runs_for(engine, cache, inner), first);  // the same list, not rebuilt
  EXPECT_EQ(content_end(engine, cache), 520'000);
  // The document is unchanged here; the new width alone must cause a rebuild, since the bars are
  // stored in points.
  const auto wider = runs_for(engine, cache, Rect{8.0F, 4.0F, 2008.0F, 104.0F});
  EXPECT_NE(wider, first);
  ASSERT_TRUE(engine.execute("track.delete", {{"tracks", {3}}}).has_value());
  const auto after = runs_for(engine, cache, inner);
  ASSERT_EQ(after->size(), 4U);  // only the first track's runs, on one of two rows now
  // Tracks 1 and 4 now share the height, so the first row is 50 points and its bars end at 4 + 50
  // - 0.5.
  EXPECT_FLOAT_EQ(after->front().rect.bottom, 53.5F);
  // With track 3 gone, the end is that of the short clip on track 1, 500,000 + 100.
  EXPECT_EQ(content_end(engine, cache), 500'100);
}

TEST(Minimap, ClickAndDragScrollTheEngine) {
  widgets_test::Frames frames;
  davud_engine::Engine engine{project()};
  // With a timeline 200 points wide this makes the view 200,000 samples, a fifth of the total, so
  // half a view is 100,000.
  engine.session_mut().edit.zoom.samples_per_px = 1000.0;
  const Rect timeline{0.0F, 0.0F, 200.0F, 400.0F};
  MinimapCache cache;
  const auto ui = [&] { minimap(engine, timeline, cache, kRegion); };
  frames.click(508.0F, 50.0F, ui);
  EXPECT_EQ(engine.session().edit.zoom.scroll, 400'000);
  frames.click(8.0F, 50.0F, ui);
  EXPECT_EQ(engine.session().edit.zoom.scroll, 0);
  // A drag follows the pointer to the right end.
  frames.drag(108.0F, 50.0F, 900.0F, 0.0F, 4, ui);
  EXPECT_EQ(engine.session().edit.zoom.scroll, 900'000);
  // Outside the strip nothing moves.
  frames.click(508.0F, 200.0F, ui);
  EXPECT_EQ(engine.session().edit.zoom.scroll, 900'000);
}

TEST(Minimap, PaintsRunsFrameAndPlayLineInTheThemeColours) {
  widgets_test::Frames frames;
  davud_ui::theme::VIVID_LOOK = false;
  const Rect inner = inner_rect(kRegion);
  const std::vector<davud_ui::edit_window::minimap::Run> runs{{{8.0F, 4.5F, 208.0F, 50.0F}, opaque(200, 40, 40)}};
  for (const bool light : {false, true}) {
    davud_ui::theme::LIGHT_THEME = light;
    bool run_seen = false;
    bool frame_seen = false;
    bool play_seen = false;
    const ImU32 frame_colour = light ? davud_ui::widgets::packed(opaque(40, 42, 48))
                                     : davud_ui::widgets::packed(opaque(170, 178, 255));
    // In the dark theme the play line has the frame's colour, so just the x position tells the two
    // apart below.
    const ImU32 play_colour = light ? davud_ui::widgets::packed(opaque(210, 48, 42)) : frame_colour;
    frames.frame([&] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      // Vertices already in the list belong to the window itself and must not count as painted by
      // the minimap.
      const int before = list->VtxBuffer.Size;
      paint_minimap(*list, inner, runs, ViewSpan{0.5, 0.6}, 1'000'000, 250'000);
      for (int i = before; i < list->VtxBuffer.Size; ++i) {
        const ImDrawVert& v = list->VtxBuffer[i];
        if (v.col == davud_ui::widgets::packed(opaque(200, 40, 40))) run_seen = true;
        // The left side of the frame is at 8 + 0.5 * 1000 = 508 and the play line at 8 + 0.25 *
        // 1000 = 258. The margins allow for the thickness of the lines.
        if (v.col == frame_colour && std::abs(v.pos.x - 508.0F) < 1.6F) frame_seen = true;
        if (v.col == play_colour && std::abs(v.pos.x - 258.0F) < 1.0F) play_seen = true;
      }
    });
    EXPECT_TRUE(run_seen) << light;
    EXPECT_TRUE(frame_seen) << light;
    EXPECT_TRUE(play_seen) << light;
  }
  // Puts the shared theme setting back to dark for the tests that run after this one.
  davud_ui::theme::LIGHT_THEME = false;
}

}  // namespace minimap_test
