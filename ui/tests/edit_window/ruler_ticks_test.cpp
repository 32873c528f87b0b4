/*
 * Checks the figures behind the rulers: which rows show and how tall they are, where ticks fall
 * and what they say, and how x converts to a sample position and back. Zoom is in samples per
 * point, so a step's width on screen is its samples divided by the zoom: 4,800 samples at 60 is 80
 * points. The tick functions choose a step from that width, start at or before the visible range
 * and return a capped list. Most tables therefore pair a zoom with the step it must lead to.
 */
#include "davud/ui/edit_window/ruler_ticks.h"

#include <gtest/gtest.h>

#include <limits>

#include "davud/model/session.h"

namespace edit_window_ruler_ticks_test {

using namespace davud_ui::edit_window::rulers;
using davud_model::session::Session;
using davud_time::format::TimeFormat;

// The sample rate is fixed at 48 kHz, which the sample counts in the tables depend on, and the
// view starts at sample 0.
Session session_at(double samples_per_px) {
  Session session = Session::create("rulers", 48'000);
  session.edit.zoom.samples_per_px = samples_per_px;
  session.edit.zoom.scroll = 0;
  return session;
}

// Keeps the order of the list, so comparing the result also checks that labelled ticks ascend.
std::vector<std::int64_t> majors(const std::vector<Tick>& ticks) {
  std::vector<std::int64_t> out;
  for (const auto& tick : ticks) {
    if (tick.major) out.push_back(tick.position);
  }
  return out;
}

std::size_t minor_count(const std::vector<Tick>& ticks) {
  std::size_t n = 0;
  for (const auto& tick : ticks) n += tick.major ? 0 : 1;
  return n;
}

// Of the time rows, bars_beats and min_secs stay while the samples, timecode, film and meter rows
// are dropped. A stored "markers" entry has no say: the row appears when a marker is on ruler 0 or
// 1, after the last time row, or first if there is none. The BPM editor follows "tempo" and is
// left out when that row is absent.
TEST(ShownRulers, StoredListFilteredWithMarkersAndTheBpmEditorInserted) {
  const struct {
    std::vector<std::string> stored;
    std::vector<std::uint8_t> marker_rulers;
    bool tempo_editor;
    std::vector<std::string> shown;
  } cases[] = {
      {{"bars_beats", "min_secs", "tempo", "markers"}, {}, false, {"bars_beats", "min_secs", "tempo"}},
      {{"bars_beats", "min_secs", "tempo", "markers"}, {1}, false, {"bars_beats", "min_secs", "markers", "tempo"}},
      {{"bars_beats", "min_secs", "tempo"}, {0}, false, {"bars_beats", "min_secs", "markers", "tempo"}},
      {{"tempo", "bars_beats"}, {1}, false, {"tempo", "bars_beats", "markers"}},
      {{"tempo", "key"}, {1}, false, {"markers", "tempo", "key"}},
      {{"bars_beats", "min_secs"}, {2, 5}, false, {"bars_beats", "min_secs"}},
      {{"samples", "timecode", "timecode2", "feet_frames", "meter", "key"}, {}, false, {"key"}},
      {{"bars_beats", "tempo", "markers2"}, {}, true, {"bars_beats", "tempo", "tempo_editor", "markers2"}},
      {{"bars_beats", "min_secs"}, {}, true, {"bars_beats", "min_secs"}},
  };
  for (const auto& c : cases) {
    Session session = session_at(100.0);
    session.edit.rulers = c.stored;
    session.edit.set_flag("view.ruler.tempo_editor", c.tempo_editor);
    for (const auto ruler : c.marker_rulers) {
      session.add_marker("m", davud_model::markers::MarkerKind::Marker, 0, 0);
      // The ruler is set on the last marker in the list, which has to be the one just added.
      session.markers.back().ruler = ruler;
    }
    EXPECT_EQ(shown_rulers(session), c.shown) << c.stored.size();
  }
}

// An unknown id is no error: it gets an empty name and the height of a plain row.
TEST(RulerRows, NamesAndHeights) {
  const struct {
    std::string_view id;
    std::string_view name;
    float height;
  } cases[] = {
      {"bars_beats", "Bars", 17},        {"min_secs", "Time", 17},  {"timecode2", "Timecode 2", 17},
      {"feet_frames", "Film Feet", 17},  {"tempo", "BPM", 17},      {"tempo_editor", "", 120},
      {"markers", "", 17},               {"markers4", "Markers 4", 17}, {"chords", "Chords", 17},
      {"unknown", "", 17},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ruler_name(c.id), c.name) << c.id;
    EXPECT_EQ(ruler_height(c.id), c.height) << c.id;
  }
  // The BPM editor makes the band 103 points taller than a plain row.
  EXPECT_EQ(ruler_band_height({"tempo", "tempo_editor"}) - ruler_band_height({"tempo", "key"}), 103.0F);
  EXPECT_EQ(ruler_band_height({}), 6.0F);
}

// Each expected label step is a power of two that gives the labels room: at 7 points per bar, 8
// bars would span just 56 points, so every 16th bar is labelled, 112 points apart. The step stops
// at 256 bars even where that is narrow, as at 0.1 points per bar, where it spans 25.6 points.
// Beat ticks appear only in the 250 point case.
TEST(BarTicks, LabelDensityAndBeatTicksFollowTheBarWidth) {
  // 120 BPM in 4/4 at 48 kHz: one bar is 96,000 samples.
  const struct {
    double points_per_bar;
    std::vector<std::int64_t> first_bars;  // bar numbers of the first labelled ticks
    std::size_t beats_per_bar;            // minor ticks after each labelled bar
  } cases[] = {
      {30.0, {1, 3, 5}, 0}, {100.0, {1, 2, 3}, 0}, {250.0, {1, 2, 3}, 3}, {7.0, {1, 17, 33}, 0}, {0.1, {1, 257}, 0},
  };
  for (const auto& c : cases) {
    const double spp = 96'000.0 / c.points_per_bar;
    const Session session = session_at(spp);
    // The range is 1000 points wide at every zoom, so it covers more bars as they get narrower.
    const auto ticks = bar_ticks(session, {0, static_cast<std::int64_t>(spp * 1000)}, spp);
    const auto labelled = majors(ticks);
    // This has to stop the test on failure, since the loop below indexes labelled by the length of
    // first_bars.
    ASSERT_GE(labelled.size(), c.first_bars.size());
    for (std::size_t i = 0; i < c.first_bars.size(); ++i) {
      // Bars count from 1 and positions from 0, so bar 3 starts at 2 * 96,000 = 192,000.
      EXPECT_EQ(labelled[i], (c.first_bars[i] - 1) * 96'000) << c.points_per_bar;
      EXPECT_EQ(tick_label(session, TimeFormat::BarsBeats, labelled[i]), std::to_string(c.first_bars[i]));
    }
    EXPECT_EQ(minor_count(ticks), labelled.size() * c.beats_per_bar) << c.points_per_bar;
    EXPECT_LE(labelled.size(), kMaxBarTicks);
  }
}

TEST(BarTicks, FirstLabelledBarIsAlignedToTheLabelStep) {
  // At 30 points per bar, labels fall on bars 1, 3, 5 ...: a view starting in bar 4 begins at bar 3.
  const double spp = 96'000.0 / 30.0;
  // The first label lies before the view, at 192,000 against a start of 288,010. Rounding down
  // this way keeps the labels on the same bars while the view scrolls.
  const auto ticks = bar_ticks(session_at(spp), {3 * 96'000 + 10, 9 * 96'000}, spp);
  EXPECT_EQ(majors(ticks), (std::vector<std::int64_t>{2 * 96'000, 4 * 96'000, 6 * 96'000, 8 * 96'000}));
}

// At 1 sample per point, 1 ms is 48 points and too narrow, so the next step, 5 ms or 240 samples,
// is taken. Minor ticks depend on the width of a quarter step: 20 points is enough, but about 4
// points at the last zoom is not.
TEST(TimeTicks, StepIsTheFirstAtLeastSeventyPointsWide) {
  const struct {
    double spp;
    std::int64_t step;
    bool minors;
  } cases[] = {
      {60.0, 4'800, true},     // 0.1 s = 80 points; a quarter is 20 points
      {0.5, 48, true},         // 1 ms = 96 points
      {1.0, 240, true},        // 5 ms
      {400.0, 48'000, true},   // 1 s = 120 points
      {1000.0, 96'000, true},  // 2 s = 96 points, a quarter 24 points
      {20.0, 2'400, true},     // 0.05 s = 120 points
      {30'000.0, 2'880'000, true},
      {2'000'000.0, 172'800'000, true},   // nothing in the list is wide enough: an hour
      {10'000'000.0, 172'800'000, false},  // an hour is 17 points, a quarter of it too narrow
  };
  for (const auto& c : cases) {
    EXPECT_EQ(time_step(48'000, c.spp), c.step) << c.spp;
    EXPECT_EQ(minor_count(time_ticks(48'000, {0, c.step * 2}, c.spp)) > 0, c.minors) << c.spp;
  }
}

TEST(TimeTicks, MajorsEveryStepWithThreeMinorsAndWholeSecondLabels) {
  const Session session = session_at(60.0);
  const auto ticks = time_ticks(48'000, {0, 48'000 * 3 / 2}, 60.0);
  // The range ends at 72,000, exactly 15 steps of 4,800, and a tick on the end counts, which makes
  // 16. Each major brings its three minors, the last one too, hence 48 even though those lie past
  // the end.
  EXPECT_EQ(majors(ticks).size(), 16U);
  EXPECT_EQ(minor_count(ticks), 48U);
  EXPECT_EQ(ticks[1], (Tick{1'200, false}));
  EXPECT_EQ(ticks[2], (Tick{2'400, false}));
  EXPECT_EQ(ticks[3], (Tick{3'600, false}));
  EXPECT_EQ(ticks[4], (Tick{4'800, true}));
  const struct {
    std::int64_t position;
    std::string label;
  } labels[] = {{0, "0:00"}, {48'000, "0:01"}, {48'000 * 75, "1:15"}, {48'000 * 600, "10:00"}};
  for (const auto& l : labels) EXPECT_EQ(tick_label(session, TimeFormat::MinSecs, l.position), l.label);
  // Between whole seconds the session's own position text is used.
  EXPECT_EQ(tick_label(session, TimeFormat::MinSecs, 4'800),
            davud_time::format::format_position(4'800, TimeFormat::MinSecs, 48'000, session.tempo, session.frame_rate,
                                                0, 0));
  // Far zoomed in the list is cut at 400 ticks.
  EXPECT_EQ(time_ticks(48'000, {0, 48'000'000}, 60.0).size(), kMaxTimeTicks);
  // The first tick is the visible start rounded down to the step.
  EXPECT_EQ(time_ticks(48'000, {10'000, 20'000}, 60.0).front(), (Tick{9'600, true}));
}

// With no 5 in the series the step can jump fivefold: at 0.05, 2 samples are 40 points, too
// narrow, and the next choice is 10, at 200 points. The last row shows that the series ends at
// 20,000,000,000 however far out the zoom is.
TEST(SampleTicks, StepsGoOneTwoTenTwentyNeverFive) {
  const struct {
    double spp;
    std::int64_t step;
  } cases[] = {
      {0.01, 1}, {0.02, 2}, {0.05, 10}, {0.2, 20}, {0.5, 100}, {2.0, 200}, {3.0, 1'000}, {1e12, 20'000'000'000},
  };
  for (const auto& c : cases) EXPECT_EQ(sample_step(c.spp), c.step) << c.spp;
  const auto ticks = sample_ticks({150, 1'000}, 2.0);
  EXPECT_EQ(majors(ticks), (std::vector<std::int64_t>{0, 200, 400, 600, 800, 1'000}));
  EXPECT_EQ(sample_ticks({0, 1'000'000}, 0.01).size(), kMaxTimeTicks);
}

// The two functions are inverses around the left edge and the scroll: 150 + (11,000 - 1,000) / 100
// = 250. A NaN x gives the scroll itself, and an x too large for 64 bits gives the largest
// position.
TEST(TimelinePositions, XAndPositionConvertBothWays) {
  davud_model::session::ZoomState zoom;
  zoom.samples_per_px = 100.0;
  zoom.scroll = 1'000;
  EXPECT_EQ(x_of(zoom, 150.0F, 11'000), 250.0F);
  EXPECT_EQ(position_at(zoom, 150.0F, 250.0F), 11'000);
  EXPECT_EQ(position_at(zoom, 150.0F, 150.005F), 1'001);  // 0.5 sample rounds away from zero
  EXPECT_EQ(position_at(zoom, 150.0F, std::numeric_limits<float>::quiet_NaN()), 1'000);
  EXPECT_EQ(position_at(zoom, 150.0F, 1e30F), std::numeric_limits<std::int64_t>::max());
  zoom.samples_per_px = 0.0;  // never divides by less than 0.01
  // One sample past the scroll at the floor of 0.01 samples per point is 100 points.
  EXPECT_EQ(x_of(zoom, 0.0F, 1'001), 100.0F);
  zoom.samples_per_px = 100.0;
  zoom.scroll = 0;
  // The range spans the width of the rectangle, not its right edge: (1000 - 150) * 100 = 85,000.
  const VisibleRange range = visible_range(zoom, davud_ui::edit_window::layout::Rect{150, 0, 1000, 10});
  EXPECT_EQ(range.start, 0);
  EXPECT_EQ(range.end, 85'000);
}

}  // namespace edit_window_ruler_ticks_test
