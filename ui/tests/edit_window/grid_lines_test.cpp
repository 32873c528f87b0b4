/*
 * Checks what is painted over the lanes: bar and grid lines, the take being recorded, the ghost of
 * a trimmed clip and the ranges of removed silence. Positions are compared as plain numbers where
 * a function returns them. Drawing is checked by running the call inside an ImGui frame and
 * reading the vertices it appended to the window's draw list, by place, colour or count. Sessions
 * start from session_at, at 48 kHz with the view at 0, so a sample's x is the timeline's left plus
 * the sample divided by the zoom.
 */
#include "davud/ui/edit_window/grid_lines.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../widgets/widget_harness.h"
#include "davud/ui/look/theme.h"

namespace grid_lines_test {

using davud_model::clip::Clip;
using davud_model::session::EditMode;
using davud_model::session::Session;
using davud_model::track::Track;
using davud_ui::edit_window::layout::Rect;
using davud_ui::widgets::Rgba;
using namespace davud_ui::edit_window::clips;

constexpr Rect kTimeline{100.0F, 0.0F, 700.0F, 400.0F};  // 600 points wide
constexpr Rect kLane{100.0F, 50.0F, 700.0F, 130.0F};
constexpr std::int64_t kBar = 96'000;  // 4/4 at 120 BPM, 48 kHz

Session session_at(double samples_per_px) {
  Session session = Session::create("grid", 48'000);
  session.edit.zoom.samples_per_px = samples_per_px;
  session.edit.zoom.scroll = 0;
  return session;
}

TEST(GridLines, OverlayColoursGiveTheTargetGreys) {
  for (const bool light : {false, true}) {
    // The theme is a global flag, so it is put back to dark after the loop; otherwise the checks
    // that follow would inherit the light colours.
    davud_ui::theme::LIGHT_THEME = light;
    EXPECT_EQ(bar_line_colour(), light ? (Rgba{0, 0, 0, 55}) : (Rgba{31, 31, 31, 31})) << light;
    EXPECT_EQ(grid_line_colour(), light ? (Rgba{0, 0, 0, 25}) : (Rgba{14, 14, 14, 14})) << light;
  }
  davud_ui::theme::LIGHT_THEME = false;
  // Equal arguments need no overlay, hence the fully transparent result at both ends of the range.
  EXPECT_EQ(overlay_for(0.0F, 0.0F), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(overlay_for(255.0F, 255.0F), (Rgba{0, 0, 0, 0}));
}

TEST(GridLines, BarLinesOnlyWhenABarIsWiderThanSixPoints) {
  const struct {
    double samples_per_px;
    std::size_t bars;
  } cases[] = {
      {16'000.0, 0},   // a bar exactly 6 points wide
      {15'990.0, 100},  // slightly wider: 600 points show 99.9 bars, lines 0 .. 99
      {960.0, 6},       // 100 points a bar: x 0, 100 ... 500; the line at 600 lies past the end
  };
  for (const auto& c : cases) {
    const Session session = session_at(c.samples_per_px);
    const GridLines lines = GridLines::build(session, kTimeline);
    EXPECT_EQ(lines.bars.size(), c.bars) << c.samples_per_px;
    if (!lines.bars.empty()) {
      EXPECT_FLOAT_EQ(lines.bars[0], kTimeline.left);
      EXPECT_NEAR(lines.bars[1], kTimeline.left + static_cast<float>(kBar / c.samples_per_px), 1e-3F);
    }
  }
  // The view scrolled to a bar and a half: the first line is the next bar's, 50 points in.
  Session scrolled = session_at(960.0);
  // The view starts at 144,000, so the next bar line is at 192,000, and the 48,000 samples between
  // them are 50 points at this zoom.
  scrolled.edit.zoom.scroll = kBar + kBar / 2;
  const GridLines lines = GridLines::build(scrolled, kTimeline);
  ASSERT_FALSE(lines.bars.empty());
  EXPECT_FLOAT_EQ(lines.bars[0], kTimeline.left + 50.0F);
}

// A quarter note of 24,000 samples is 10 points at 2,400 samples a point, so the 600 points hold
// 60 lines at 0 to 590, those that fall on bars included. A step must be wider than 7 points: 700
// samples at 100 a point give no lines, while 750 give a step of 7.5 points and 600 / 7.5 = 80
// lines.
TEST(GridLines, GridLinesOnlyInGridModesWhenSwitchedOnAndWideEnough) {
  using davud_time::grid::GridValue;
  using davud_time::grid::Note;
  using davud_time::grid::NoteValue;
  using davud_time::grid::Samples;
  const GridValue quarter = Note{NoteValue::Quarter, false, false};  // 24,000 samples
  const struct {
    EditMode mode;
    bool shown;
    GridValue grid;
    double samples_per_px;
    bool clips_markers;
    std::size_t lines;
  } cases[] = {
      {EditMode::Grid, true, quarter, 2400.0, false, 60},
      {EditMode::GridRelative, true, quarter, 2400.0, false, 60},
      {EditMode::FreeMove, true, quarter, 2400.0, false, 0},
      {EditMode::PlaceAt, true, quarter, 2400.0, false, 0},
      {EditMode::Ripple, true, quarter, 2400.0, false, 0},
      {EditMode::Grid, false, quarter, 2400.0, false, 0},
      {EditMode::Grid, true, Samples{700}, 100.0, false, 0},  // a step exactly 7 points wide
      {EditMode::Grid, true, Samples{750}, 100.0, false, 80},
      // With clip and marker points the lines are those points (and the origin), at any step.
      {EditMode::Grid, true, Samples{700}, 100.0, true, 2},
  };
  for (const auto& c : cases) {
    Session session = session_at(c.samples_per_px);
    session.edit.edit_mode = c.mode;
    session.edit.grid_lines = c.shown;
    session.edit.grid = c.grid;
    session.edit.grid_clips_markers = c.clips_markers;
    // The marker is there in every row but may count only when clip and marker points are switched
    // on. At 2,400 samples a point it falls 12.5 points in, between two quarter lines, so counting
    // it there would give 61 instead of 60.
    session.add_marker("m", davud_model::markers::MarkerKind::Marker, 30'000, 30'000);
    const GridLines lines = GridLines::build(session, kTimeline);
    EXPECT_EQ(lines.grid.size(), c.lines) << static_cast<int>(c.mode) << " " << c.samples_per_px;
  }
}

TEST(GridLines, DrawnAsOnePointLinesOverTheLane) {
  widgets_test::Frames frames;
  GridLines lines;
  lines.bars = {200.0F};
  lines.grid = {300.0F, 400.0F};
  std::vector<std::pair<float, ImU32>> xs;
  frames.frame([&] {
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The window's list may already hold vertices, so only those from this index on belong to the
    // call.
    const int before = list->VtxBuffer.Size;
    lines.draw(*list, kLane);
    for (int i = before; i < list->VtxBuffer.Size; ++i) {
      const ImDrawVert& v = list->VtxBuffer[i];
      EXPECT_GE(v.pos.y, kLane.top - 1.0F);
      EXPECT_LE(v.pos.y, kLane.bottom + 1.0F);
      // Anti-aliased lines carry a fringe of fully transparent vertices beside them, which would
      // not match the line's colour.
      if (v.col >> 24 != 0) xs.emplace_back(v.pos.x, v.col);
    }
  });
  const ImU32 bar = davud_ui::widgets::packed(bar_line_colour());
  const ImU32 grid = davud_ui::widgets::packed(grid_line_colour());
  std::size_t near_bar = 0;
  std::size_t near_grid = 0;
  for (const auto& [x, col] : xs) {
    if (std::abs(x - 200.0F) <= 1.0F && col == bar) ++near_bar;
    if ((std::abs(x - 300.0F) <= 1.0F || std::abs(x - 400.0F) <= 1.0F) && col == grid) ++near_grid;
  }
  EXPECT_GT(near_bar, 0U);
  EXPECT_GT(near_grid, 0U);
}

// An entry covers 128 recorded frames, scaled from the rate in the second argument to the rate in
// the first. A second rate of 0 counts as 1, so nothing is divided by zero.
TEST(GridLines, LiveTakeExtent) {
  EXPECT_DOUBLE_EQ(samples_per_entry(48'000, 48'000), 128.0);
  EXPECT_DOUBLE_EQ(samples_per_entry(48'000, 44'100), 128.0 * 48'000.0 / 44'100.0);
  EXPECT_DOUBLE_EQ(samples_per_entry(48'000, 0), 128.0 * 48'000.0);

  const std::int64_t s = 480'000;
  const std::int64_t pass = 4 * 48'000;
  const struct {
    std::optional<std::int64_t> pass;  // as the recording was planned
    std::int64_t pass_start;
    std::int64_t recorded;
    std::optional<davud_time::Range> punch;
    // The first number is where the take would have begun had it run straight to its present
    // place; the other two bound the part shown now. In the first row, 3 s of lead and 2 s
    // recorded make 5 s in a 4 s loop, so the end is 1 s past the loop start, s + 48,000, and the
    // first number lies 2 s before that, s - 48,000. A punch range cuts the shown part but leaves
    // the first number alone. If no part is left to show, there is no extent.
    std::optional<LiveExtent> extent;
    std::int64_t lead = 0;
  } cases[] = {
      // Begun 3 s into the loop: 1 s later the loop wrapped; 2 s on, 1 s from its start.
      {pass, s, 2 * 48'000, std::nullopt, LiveExtent{s - 48'000, s, s + 48'000}, 3 * 48'000},
      {pass, s, 48'000 / 2, std::nullopt, LiveExtent{s + 3 * 48'000, s + 3 * 48'000, s + 3 * 48'000 + 48'000 / 2},
       3 * 48'000},
      // 2.5 passes of a 4-second loop: the current pass, 2 s from the loop start.
      {pass, s, 2 * pass + pass / 2, std::nullopt, LiveExtent{s - 2 * pass, s, s + pass / 2}},
      // A straight take: from the pass start.
      {std::nullopt, 1'000, 100'000, std::nullopt, LiveExtent{1'000, 1'000, 101'000}},
      // A pass of no length is no loop.
      {0, 1'000, 100'000, std::nullopt, LiveExtent{1'000, 1'000, 101'000}},
      {std::nullopt, 1'000, 100'000, davud_time::Range{50'000, 60'000}, LiveExtent{1'000, 50'000, 60'000}},
      {std::nullopt, 1'000, 100'000, davud_time::Range{200'000, 300'000}, std::nullopt},
      {std::nullopt, 1'000, 0, std::nullopt, std::nullopt},
      {pass, s, pass, std::nullopt, std::nullopt},  // exactly at a pass boundary
  };
  for (const auto& c : cases) {
    EXPECT_EQ(live_extent(c.recorded, c.pass_start, c.pass, c.punch, c.lead), c.extent) << c.recorded;
  }
}

TEST(GridLines, LiveTakeBodyAndWaveform) {
  widgets_test::Frames frames;
  davud_ui::theme::LIGHT_THEME = false;
  Session session = session_at(100.0);
  session.tracks.push_back(Track::create(davud_model::TrackId{5}, "t", davud_model::track::TrackKind::Audio,
                                         davud_model::mixer::ChannelFormat::stereo(), {90, 160, 220}));
  // One second at 48 kHz: 375 entries of 128 frames per channel, x 110 .. 590 from a pass start at 1,000.
  const std::vector<std::vector<std::pair<float, float>>> channels(2, std::vector<std::pair<float, float>>(375, {-0.5F, 0.5F}));
  // The expected colours come from this red, not from the track's own {90, 160, 220}, so a take
  // painted in the track's colour would not be counted.
  const auto colours = davud_ui::theme::clip_colors({240, 64, 64});
  const ImU32 body = colours.body;
  const ImU32 ink = colours.wave;
  const auto draw = [&](const Session& s, const LiveInput& live) {
    std::pair<std::size_t, std::size_t> seen{0, 0};
    // Starts inverted, so a frame without a waveform vertex leaves the left above the right and
    // cannot pass for a real extent.
    std::pair<float, float> ink_x{1e9F, -1e9F};
    frames.frame([&] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      const int before = list->VtxBuffer.Size;
      draw_live_take(*list, s, s.tracks[0], kTimeline, kLane, live);
      for (int i = before; i < list->VtxBuffer.Size; ++i) {
        const ImDrawVert& v = list->VtxBuffer[i];
        if (v.col == body) ++seen.first;
        if (v.col == ink) {
          ++seen.second;
          ink_x = {std::min(ink_x.first, v.pos.x), std::max(ink_x.second, v.pos.x)};
        }
      }
    });
    return std::pair{seen, ink_x};
  };
  // Holds a pointer to the channels, which must stay alive while it is drawn. The take begins at
  // 11,000, 110 points past the timeline's left, so at x 210; its 375 entries of 128 frames are
  // 48,000 samples or 480 points, ending at x 690.
  const LiveInput live{&channels, 48'000, 11'000, std::nullopt};
  const auto [seen, ink_x] = draw(session, live);
  EXPECT_GT(seen.first, 0U);
  EXPECT_GT(seen.second, 0U);
  EXPECT_GE(ink_x.first, 210.0F - 1.0F);
  EXPECT_LE(ink_x.second, 690.0F + 1.0F);

  Session blocks = session;
  blocks.tracks.mut(0).view = "blocks";
  EXPECT_EQ(draw(blocks, live).first.second, 0U);  // the body without its waveform
  EXPECT_GT(draw(blocks, live).first.first, 0U);
  const LiveInput nothing{nullptr, 48'000, 0, std::nullopt};
  EXPECT_EQ(draw(session, nothing).first, (std::pair<std::size_t, std::size_t>{0, 0}));

  // A take punched in while the loop plays is recorded in one straight line,
  // loop recording on or not: it is drawn from where it began, as it is kept.
  Session looping = session;
  looping.edit.loop_record = true;
  // This range ends at 25,000, x 350, well before the take does. Ink close to x 690 below shows
  // that the session's loop settings alone do not fold the take back.
  looping.edit.selection = {1'000, 25'000};
  const auto [straight, straight_x] = draw(looping, live);
  EXPECT_GT(straight.second, 0U);
  EXPECT_GE(straight_x.first, 210.0F - 1.0F);
  EXPECT_LE(straight_x.second, 690.0F + 1.0F);
  EXPECT_GE(straight_x.second, 690.0F - 2.0F);
}

Session trim_session(EditMode mode, std::vector<Clip> neighbours) {
  Session session = session_at(100.0);
  session.edit.edit_mode = mode;
  davud_model::source::Source source;
  source.id = davud_model::SourceId{1};
  source.frames = 100'000;
  source.sample_rate = 48'000;
  source.channels = 1;
  session.sources.push_back(source);
  session.tracks.push_back(Track::create(davud_model::TrackId{5}, "t", davud_model::track::TrackKind::Audio,
                                         davud_model::mixer::ChannelFormat::mono(), {90, 160, 220}));
  Track& track = session.tracks.mut(0);
  // The clip plays source frames 20,000 .. 50,000 at 40,000: its material spans 20,000 .. 120,000.
  track.clipsets[track.active_clipset].clips.push_back(
      Clip::audio(davud_model::ClipId{1}, "c", davud_model::SourceId{1}, 20'000, 40'000, 30'000));
  for (auto& n : neighbours) track.clipsets[track.active_clipset].clips.push_back(std::move(n));
  track.clipsets[track.active_clipset].sort();
  return session;
}

TEST(GridLines, TrimGhostStopsAtNeighboursUnlessRipple) {
  const auto neighbour = [](std::uint64_t id, std::int64_t start, std::int64_t length) {
    return Clip::audio(davud_model::ClipId{id}, "n", davud_model::SourceId{1}, 0, start, length);
  };
  const struct {
    EditMode mode;
    std::vector<Clip> neighbours;
    // The two flags tell, for the left and the right side, whether the ghost ends where the source
    // material does (true) or is stopped by a neighbour (false). In the second row the neighbours'
    // facing edges, 30,000 and 90,000, replace the material's 20,000 and 120,000. In Ripple mode
    // the neighbours are ignored and both sides reach the material's ends.
    GhostSpan span;
  } cases[] = {
      {EditMode::FreeMove, {}, {20'000, 120'000, true, true}},
      {EditMode::FreeMove, {neighbour(2, 0, 30'000), neighbour(3, 90'000, 5'000)}, {30'000, 90'000, false, false}},
      // A right neighbour at the clip's end: the ghost goes no further right than the end.
      {EditMode::Grid, {neighbour(3, 70'000, 5'000)}, {20'000, 70'000, true, false}},
      // A left neighbour reaching past the clip's start holds the ghost at the start.
      {EditMode::FreeMove, {neighbour(2, 0, 45'000)}, {40'000, 120'000, false, true}},
      {EditMode::Ripple, {neighbour(2, 0, 30'000), neighbour(3, 70'000, 5'000)}, {20'000, 120'000, true, true}},
  };
  for (const auto& c : cases) {
    const Session session = trim_session(c.mode, c.neighbours);
    EXPECT_EQ(trim_ghost_span(session, session.tracks[0], davud_model::ClipId{1}), c.span)
        << static_cast<int>(c.mode) << " " << c.neighbours.size();
  }
  const Session session = trim_session(EditMode::FreeMove, {});
  // An id that is not on the track gives no span.
  EXPECT_EQ(trim_ghost_span(session, session.tracks[0], davud_model::ClipId{9}), std::nullopt);
}

// The vertices a call adds and whether any of them lies in the content band.
struct Added {
  int vertices = 0;
  // Both sides keep these extremes when the call draws nothing, so check the vertex count before
  // relying on them.
  float left = 1e9F;
  float right = -1e9F;
};
// Runs the call inside one ImGui frame and measures what it appended. Transparent fringe vertices
// are counted too, which is why callers allow a point either way.
Added added(widgets_test::Frames& frames, const std::function<void(ImDrawList&)>& call) {
  Added out;
  frames.frame([&] {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const int before = list->VtxBuffer.Size;
    call(*list);
    out.vertices = list->VtxBuffer.Size - before;
    for (int i = before; i < list->VtxBuffer.Size; ++i) {
      out.left = std::min(out.left, list->VtxBuffer[i].pos.x);
      out.right = std::max(out.right, list->VtxBuffer[i].pos.x);
    }
  });
  return out;
}

TEST(GridLines, TrimGhostDrawsAWaveformOnlyForPlainLoadedAudio) {
  widgets_test::Frames frames;
  Session session = trim_session(EditMode::FreeMove, {});
  davud_audio_io::AudioBuffer buffer;
  buffer.sample_rate = 48'000;
  buffer.channels.push_back(std::vector<float>(100'000, 0.5F));
  session.pool.insert(davud_model::SourceId{1},
                      std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
  // Wide enough for the whole ghost. The lane's right edge at 700 does not limit it, since the
  // ghost is expected to reach x 1,200.
  const Rect timeline{0.0F, 0.0F, 2000.0F, 400.0F};
  const auto ghost = [&](const Session& s) {
    return added(frames, [&](ImDrawList& list) {
      draw_trim_ghost(list, s, s.tracks[0], timeline, kLane, davud_model::ClipId{1});
    });
  };
  const Added plain = ghost(session);
  // The block from x 200 to 1200: the material from 20,000 to 120,000.
  EXPECT_NEAR(plain.left, 200.0F, 1.0F);
  EXPECT_NEAR(plain.right, 1200.0F, 1.0F);

  Session blocks = session;
  blocks.tracks.mut(0).view = "blocks";
  const Added block = ghost(blocks);
  EXPECT_GT(block.vertices, 0);
  EXPECT_GT(plain.vertices, block.vertices);  // the waveform's mesh on top

  Session stretched = session;
  // A stretched clip gets the bare block, recognised by the same vertex count as in the blocks
  // view.
  stretched.tracks.mut(0).clipsets[0].clip_mut(davud_model::ClipId{1})->stretch = 2.0;
  EXPECT_EQ(ghost(stretched).vertices, block.vertices);

  EXPECT_EQ(added(frames, [&](ImDrawList& list) {
              draw_trim_ghost(list, session, session.tracks[0], timeline, kLane, std::nullopt);
            }).vertices,
            0);
}

TEST(GridLines, RemoveSilenceRangesWithinTheLane) {
  widgets_test::Frames frames;
  const Session session = session_at(100.0);
  // At 100 samples a point from the timeline's left at 100, the first range tried lies at x -400
  // to 0 and the next at 800 to 1,000, both outside the lane's 100 to 700.
  const auto drawn = [&](std::vector<std::pair<std::int64_t, std::int64_t>> ranges) {
    return added(frames, [&](ImDrawList& list) { draw_remove_silence(list, session, kTimeline, kLane, ranges); });
  };
  EXPECT_EQ(drawn({{-50'000, -10'000}}).vertices, 0);  // wholly left of the lane
  EXPECT_EQ(drawn({{70'000, 90'000}}).vertices, 0);    // wholly right of it
  // The ranges are not in time order. The second would span x 0 to 150, of which only 100 to 150
  // lies in the lane.
  const Added inside = drawn({{10'000, 20'000}, {-10'000, 5'000}});
  EXPECT_GT(inside.vertices, 0);
  EXPECT_GE(inside.left, kLane.left - 1.0F);  // the second range is cut at the lane's left edge
}

}  // namespace grid_lines_test
