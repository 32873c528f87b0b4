/*
 * Checks the geometry and texts of automation lanes: values to heights and back, value ranges,
 * ids, readouts, the line's points, pointer hits and drawing. Most tests build a track with
 * track_with(), fill lanes through put() and measure against the fixed rectangle kLane.
 * session_at() fixes the zoom with no scroll, so a point's x is its sample position divided by the
 * samples per point. Expected heights run downwards, with the largest value at y 14 and the
 * smallest at 114.
 */
#include "davud/ui/edit_window/automation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../widgets/widget_harness.h"
#include "davud/dsp/registry.h"
#include "davud/model/automation.h"
#include "davud/model/console.h"
#include "davud/model/insert.h"
#include "davud/ui/look/theme.h"

namespace automation_lane_test {

using davud_model::automation::AutomationLane;
using davud_model::automation::AutomationPoint;
using davud_model::track::Track;
using davud_model::track::TrackKind;
using davud_ui::edit_window::layout::Rect;
using namespace davud_ui::edit_window::automation;

// A lane 108 points high: values map onto 100 points between y 14 and 114.
constexpr Rect kLane{0.0F, 10.0F, 1000.0F, 118.0F};

// With scroll at 0, sample 10'000 at 100 samples per point lies at x 100.
davud_model::session::Session session_at(double samples_per_px) {
  auto session = davud_model::session::Session::create("a", 48'000);
  session.edit.zoom.samples_per_px = samples_per_px;
  session.edit.zoom.scroll = 0;
  return session;
}

Track track_with(TrackKind kind = TrackKind::Audio) {
  return Track::create(davud_model::TrackId{1}, "t", kind, davud_model::mixer::ChannelFormat{}, {200, 100, 50});
}

// Replaces whatever points the lane had. Nothing is sorted here, so callers list the points by
// rising sample position.
void put(Track& track, const AutoParam& param, std::vector<AutomationPoint> points) {
  track.lane_mut(param).points = std::move(points);
}

// Volume spans 72 dB, so -24 dB is 36 above the bottom, half the range, and lands at 114 - 50 =
// 64. A pan of 0.5 is three quarters of the way from -1 to 1: 114 - 75 = 39.
TEST(AutomationLane, ValuesMapToHeightsWithFourPointMargins) {
  const struct {
    AutoParam param;
    float value;
    float y;
  } cases[] = {
      {AutoParam::volume(), -80.0F, 114.0F},  // below the shown range: the bottom line
      {AutoParam::volume(), -60.0F, 114.0F},
      {AutoParam::volume(), 12.0F, 14.0F},
      {AutoParam::volume(), 40.0F, 14.0F},
      {AutoParam::volume(), -24.0F, 64.0F},
      {AutoParam::pan(0), 0.0F, 64.0F},
      {AutoParam::pan(0), -1.0F, 114.0F},
      {AutoParam::send_pan(2), 0.5F, 39.0F},
      {AutoParam::mute(), 1.0F, 14.0F},
      {AutoParam::volume(), std::nanf(""), 114.0F},
  };
  const Track track = track_with();
  for (const auto& c : cases) {
    const auto [min, max] = lane_range(track, c.param);
    EXPECT_FLOAT_EQ(auto_y(kLane, min, max, c.value), c.y) << c.param.label() << " " << c.value;
    // Only values inside the range can be read back from their height. Those outside were clamped
    // to an edge, and NaN fails both comparisons and is skipped as well.
    if (c.value >= min && c.value <= max) {
      EXPECT_NEAR(auto_value(kLane, min, max, c.y), c.value, 1e-4F) << c.param.label();
    }
  }
  // Heights outside the margins give the ends of the range.
  EXPECT_FLOAT_EQ(auto_value(kLane, -60.0F, 12.0F, 0.0F), 12.0F);
  // Far below the lane the result stays at the minimum, so a drag that leaves the lane can't
  // produce a value out of range.
  EXPECT_FLOAT_EQ(auto_value(kLane, -60.0F, 12.0F, 500.0F), -60.0F);
}

TEST(AutomationLane, RangesByKindAndThePluginLookup) {
  Track track = track_with();
  const auto flanger = davud_dsp::plugin_info("flanger");
  // Asserted before use, since front() on an empty list is undefined.
  ASSERT_TRUE(flanger != nullptr && !flanger->params.empty());
  const auto& first = flanger->params.front();
  ASSERT_LT(first.min, first.max);
  // Only slot 1 is filled, so the same parameter id gives the plugin's range there and the
  // fallback of 0 to 1 for slot 0.
  track.mixer.inserts[1] = davud_model::mixer::Insert{};
  track.mixer.inserts[1]->plugin = "flanger";
  const auto* squeeze = davud_model::console::Channel::info("squeeze");
  ASSERT_NE(squeeze, nullptr);

  const struct {
    AutoParam param;
    std::pair<float, float> range;
  } cases[] = {
      {AutoParam::volume(), {-60.0F, 12.0F}},
      {AutoParam::send_level(3), {-60.0F, 12.0F}},
      {AutoParam::pan(1), {-1.0F, 1.0F}},
      {AutoParam::send_mute(0), {0.0F, 1.0F}},
      {AutoParam::plugin(1, first.id), {first.min, first.max}},
      {AutoParam::plugin(1, "no-such-param"), {0.0F, 1.0F}},
      {AutoParam::plugin(0, first.id), {0.0F, 1.0F}},    // an empty slot
      {AutoParam::plugin(40, first.id), {0.0F, 1.0F}},   // beyond the slots
      {AutoParam::plugin(254, first.id), {0.0F, 1.0F}},  // no instrument
      {AutoParam::plugin(253, "squeeze"), {squeeze->min, squeeze->max}},
      {AutoParam::plugin(253, "nothing"), {0.0F, 1.0F}},
  };
  for (const auto& c : cases) EXPECT_EQ(lane_range(track, c.param), c.range) << automation_id(c.param);

  // The same parameter fell back to 0 to 1 in the table above. With an instrument on the track it
  // takes the plugin's own range.
  track.instrument = davud_model::mixer::Insert{};
  track.instrument->plugin = "flanger";
  EXPECT_EQ(plugin_range(track, AutoParam::plugin(254, first.id)), std::pair(first.min, first.max));
}

// The view text decides, with spaces trimmed and case ignored. When it names no parameter, aux,
// master and VCA tracks fall back to volume, whereas audio and folder tracks show none.
TEST(AutomationLane, ShownParameterByViewAndKind) {
  const struct {
    TrackKind kind;
    const char* view;
    std::optional<AutoParam> shown;
  } cases[] = {
      {TrackKind::Audio, "waveform", std::nullopt},
      {TrackKind::Audio, " PAN2 ", AutoParam::pan(1)},
      {TrackKind::Midi, "send_b_level", AutoParam::send_level(1)},
      {TrackKind::Aux, "waveform", AutoParam::volume()},
      {TrackKind::Master, "", AutoParam::volume()},
      {TrackKind::Vca, "blocks", AutoParam::volume()},
      {TrackKind::Master, "mute", AutoParam::mute()},
      {TrackKind::Folder, "blocks", std::nullopt},
  };
  for (const auto& c : cases) {
    Track track = track_with(c.kind);
    track.view = c.view;
    EXPECT_EQ(shown_automation(track), c.shown) << c.view;
  }
}

// Slots 0 to 25 are written as letters and later ones as numbers, so send 25 is "send_z_pan" and
// send 26 is "send_26_mute". Pan counts from 0 in code but from 1 in the id: pan(1) is "pan2".
// Plugin parameter names keep their case.
TEST(AutomationLane, IdsReadBackThroughTheModelParser) {
  const struct {
    AutoParam param;
    const char* id;
  } cases[] = {
      {AutoParam::volume(), "volume"},
      {AutoParam::pan(0), "pan"},
      {AutoParam::pan(1), "pan2"},
      {AutoParam::mute(), "mute"},
      {AutoParam::send_level(0), "send_a_level"},
      {AutoParam::send_pan(25), "send_z_pan"},
      {AutoParam::send_mute(26), "send_26_mute"},
      {AutoParam::plugin(1, "Gain"), "plugin:b:Gain"},
      {AutoParam::plugin(254, "cutoff"), "plugin:254:cutoff"},
      {AutoParam::plugin(253, "squeeze"), "plugin:253:squeeze"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(automation_id(c.param), c.id);
    // The other direction: an id that is written but not parsed back to the same parameter would
    // lose its lane.
    EXPECT_EQ(AutoParam::parse(c.id), c.param) << c.id;
  }
  EXPECT_EQ(slot_id(0), "a");
  EXPECT_EQ(slot_id(25), "z");
  EXPECT_EQ(slot_id(255), "255");
}

TEST(AutomationLane, ReadoutTexts) {
  const struct {
    AutoParam param;
    float value;
    const char* text;
  } cases[] = {
      {AutoParam::volume(), -59.95F, "-∞ dB"},
      {AutoParam::volume(), -80.0F, "-∞ dB"},
      {AutoParam::volume(), -59.9F, "-59.9 dB"},
      {AutoParam::send_level(0), 0.0F, "+0.0 dB"},
      {AutoParam::volume(), 6.04F, "+6.0 dB"},
      {AutoParam::pan(0), 0.004F, "C"},
      {AutoParam::pan(0), -0.5F, "L 50%"},
      {AutoParam::pan(0), 0.125F, "R 13%"},  // halves away from zero
      {AutoParam::pan(0), -0.125F, "L 13%"},
      {AutoParam::send_pan(1), 1.0F, "R 100%"},
      {AutoParam::pan(0), std::nanf(""), "C"},
      {AutoParam::mute(), 0.5F, "Muted"},
      {AutoParam::send_mute(0), 0.49F, "Not Muted"},
      {AutoParam::mute(), std::nanf(""), "Not Muted"},
      {AutoParam::plugin(0, "x"), 0.256F, "0.26"},
  };
  for (const auto& c : cases) EXPECT_EQ(readout(c.param, c.value), c.text) << c.value;
}

// With no points the line is two points at one height, taken from the mixer's current value. The
// send level's default of 0 dB is 60/72 of the way up, about y 30.7.
TEST(AutomationLane, LineWithoutPointsSitsAtTheDefault) {
  const auto session = session_at(100.0);
  Track track = track_with();
  track.mixer.volume_db = -24.0F;
  track.mixer.pan = {0.5F};
  const struct {
    AutoParam param;
    float y;
  } cases[] = {
      {AutoParam::volume(), 64.0F},
      {AutoParam::pan(0), 39.0F},
      {AutoParam::pan(1), 64.0F},  // no second pan value: 0
      {AutoParam::send_level(0), auto_y(kLane, -60.0F, 12.0F, 0.0F)},
      {AutoParam::mute(), 114.0F},
  };
  for (const auto& c : cases) {
    const auto line = automation_line(session, track, c.param, 0.0F, kLane);
    ASSERT_EQ(line.size(), 2U);
    EXPECT_FLOAT_EQ(line[0].x, kLane.left);
    EXPECT_FLOAT_EQ(line[1].x, kLane.right);
    EXPECT_FLOAT_EQ(line[0].y, c.y) << automation_id(c.param);
    EXPECT_FLOAT_EQ(line[1].y, c.y);
  }
}

// For each point the line first runs level to its x, then steps to the new height, which gives two
// entries per point. Between the left and right edges that makes 1 + 2 + 2 + 1 = 6, as the third
// point is off screen. The value 0.5 goes to the top at 14, not to the middle at 64.
TEST(AutomationLane, MuteLinesStepAndStayFlatAfterTheLastPoint) {
  const auto session = session_at(100.0);  // 100 samples per point
  Track track = track_with();
  put(track, AutoParam::mute(), {{10'000, 0.0F, 0.0F}, {20'000, 0.5F, 0.0F}, {200'000, 0.0F, 0.0F}});
  const auto line = automation_line(session, track, AutoParam::mute(), 0.0F, kLane);
  const std::vector<std::pair<float, float>> expected{
      {0.0F, 114.0F},   {100.0F, 114.0F}, {100.0F, 114.0F}, {200.0F, 114.0F},
      {200.0F, 14.0F},  // 0.5 counts as muted
      {1000.0F, 14.0F},  // the point at x 2000 lies beyond the right edge
  };
  ASSERT_EQ(line.size(), expected.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    EXPECT_FLOAT_EQ(line[i].x, expected[i].first) << i;
    EXPECT_FLOAT_EQ(line[i].y, expected[i].second) << i;
  }
}

TEST(AutomationLane, CurvedSegmentsAreSubdividedStraightOnesAreNot) {
  const auto session = session_at(100.0);
  Track track = track_with();
  // Straight from x 100 to x 400, then curved from x 400 to x 700.
  put(track, AutoParam::volume(), {{10'000, -60.0F, 0.0F}, {40'000, 12.0F, 0.6F}, {70'000, -60.0F, 0.0F}});
  const auto line = automation_line(session, track, AutoParam::volume(), 0.0F, kLane);
  // Left edge, three points, 99 inner points of the curve, right edge.
  ASSERT_EQ(line.size(), 1U + 3U + 99U + 1U);
  EXPECT_FLOAT_EQ(line[1].x, 100.0F);
  EXPECT_FLOAT_EQ(line[2].x, 400.0F);
  EXPECT_FLOAT_EQ(line[2].y, 14.0F);
  // The curved stretch is 300 points wide and cut into 100 steps of 3, so its first inner point is
  // at 400 + 3.
  EXPECT_NEAR(line[3].x, 403.0F, 1e-3F);
  EXPECT_FLOAT_EQ(line[line.size() - 2].x, 700.0F);
  // The curve bends away from the straight line: a fast start.
  const AutomationLane& lane = *track.lane(AutoParam::volume());
  const float straight_mid = auto_y(kLane, -60.0F, 12.0F, -24.0F);
  // The segment falls from 12 to -60 dB, and a greater y is a lower level. Halfway along, at
  // sample 55'000, the curve is already below the -24 dB of a straight line.
  EXPECT_GT(auto_y(kLane, -60.0F, 12.0F, lane.value_at(55'000, 0.0F)), straight_mid);
  // Equal x values are allowed, but a step backwards would fold the line over itself.
  for (std::size_t i = 1; i < line.size(); ++i) EXPECT_GE(line[i].x, line[i - 1].x);
}

// The reach is 6 points, with the limit itself included: x 306 still finds the point at 300, x
// 306.01 doesn't. Height counts too, so 69.9 is 5.9 away and hits. When several points are within
// reach, the nearest wins.
TEST(AutomationLane, BreakpointUnderThePointer) {
  const auto session = session_at(1.0);  // one sample per point
  Track track = track_with();
  // Both at the middle height: one 5 points left of x 105, one 5 points right.
  put(track, AutoParam::pan(0), {{100, 0.0F, 0.0F}, {110, 0.0F, 0.0F}, {300, 0.0F, 0.0F}});
  const struct {
    float x;
    float y;
    std::optional<std::int64_t> at;
  } cases[] = {
      {105.0F, 64.0F, 100},              // a tie: the earlier point
      {108.0F, 64.0F, 110},
      {306.01F, 64.0F, std::nullopt},    // 6.01 points away
      {306.0F, 64.0F, 300},
      {300.0F, 69.9F, 300},
      {200.0F, 64.0F, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(breakpoint_at(session, 0.0F, kLane, track, AutoParam::pan(0), c.x, c.y), c.at) << c.x << "," << c.y;
  }
  // Only the lane of the given parameter is searched; the pan points at the same place don't count
  // for volume.
  EXPECT_EQ(breakpoint_at(session, 0.0F, kLane, track, AutoParam::volume(), 100.0F, 64.0F), std::nullopt);
}

TEST(AutomationLane, SegmentUnderThePointer) {
  const auto session = session_at(1.0);
  Track track = track_with();
  // The curve amount belongs to the point that starts a segment, so 0.25 shapes 100 to 200. The
  // last two points share a value and form the flat segment that must not be hit.
  put(track, AutoParam::pan(0), {{100, -1.0F, 0.25F}, {200, 1.0F, 0.0F}, {300, 1.0F, 0.0F}});
  put(track, AutoParam::volume(), {{100, 0.0F, 0.0F}});
  put(track, AutoParam::mute(), {{100, 0.0F, 0.0F}, {200, 1.0F, 0.0F}});
  const AutomationLane& pan = *track.lane(AutoParam::pan(0));
  const float y_at_100 = auto_y(kLane, -1.0F, 1.0F, pan.value_at(100, 0.0F));
  // Taken from the lane itself because the bend moves the line off the straight middle at y 64.
  const float y_at_150 = auto_y(kLane, -1.0F, 1.0F, pan.value_at(150, 0.0F));
  const struct {
    AutoParam param;
    float x;
    float y;
    std::optional<LineHit> hit;
  } cases[] = {
      {AutoParam::pan(0), 150.0F, y_at_150, LineHit{100, 0.25F, true}},
      {AutoParam::pan(0), 150.0F, y_at_150 + 6.9F, LineHit{100, 0.25F, true}},
      {AutoParam::pan(0), 150.0F, y_at_150 + 7.5F, std::nullopt},
      {AutoParam::pan(0), 100.0F, y_at_100, LineHit{100, 0.25F, true}},  // at a point: the segment it starts
      {AutoParam::pan(0), 250.0F, 14.0F, std::nullopt},                  // flat
      {AutoParam::pan(0), 50.0F, 114.0F, std::nullopt},                  // before the first point
      {AutoParam::pan(0), 350.0F, 14.0F, std::nullopt},                  // after the last
      {AutoParam::volume(), 100.0F, 64.0F, std::nullopt},                // one point: no segment
      {AutoParam::mute(), 150.0F, 114.0F, std::nullopt},                 // never on mute lanes
      {AutoParam::send_pan(0), 150.0F, 64.0F, std::nullopt},             // no lane
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_at(session, 0.0F, kLane, track, c.param, c.x, c.y), c.hit) << automation_id(c.param) << " " << c.x;
  }
  // Replaces the earlier pan points with a straight fall from 1 to -1, which crosses 0, y 64,
  // exactly at sample 150.
  put(track, AutoParam::pan(0), {{100, 1.0F, 0.0F}, {200, -1.0F, 0.0F}});
  const auto falling = line_at(session, 0.0F, kLane, track, AutoParam::pan(0), 150.0F, 64.0F);
  ASSERT_TRUE(falling);
  EXPECT_FALSE(falling->rising);
}

// A text of 100 by 16 gets a box of 112 by 22, centred on x with its bottom 14 points above y. At
// x 795 it would end at 851, so it moves left until its right edge is at 798. Where the screen is
// too narrow for both margins, the left one wins.
TEST(AutomationLane, ReadoutBoxStaysOnTheScreen) {
  const Rect screen{0.0F, 0.0F, 800.0F, 600.0F};
  const struct {
    float x;
    float y;
    Rect box;
  } cases[] = {
      {400.0F, 300.0F, {344.0F, 264.0F, 456.0F, 286.0F}},
      {795.0F, 300.0F, {686.0F, 264.0F, 798.0F, 286.0F}},  // pushed left, 2 points inside
      {2.0F, 300.0F, {2.0F, 264.0F, 114.0F, 286.0F}},
      {400.0F, 10.0F, {344.0F, 2.0F, 456.0F, 24.0F}},      // pushed down over the point
  };
  for (const auto& c : cases) EXPECT_EQ(readout_box(screen, c.x, c.y, 100.0F, 16.0F), c.box) << c.x << "," << c.y;
  // A screen narrower than the box keeps its left edge 2 points inside.
  EXPECT_FLOAT_EQ(readout_box(Rect{0, 0, 50, 50}, 25.0F, 40.0F, 100.0F, 16.0F).left, 2.0F);
}

TEST(AutomationLane, DrawingPlacesTheLineAndThePointsInTheThemeColours) {
  widgets_test::Frames frames;
  const auto session = session_at(100.0);
  Track track = track_with();
  // Both points have the same value, so the whole line lies at y 64 and a vertex near that height
  // must belong to it or to a point.
  put(track, AutoParam::volume(), {{20'000, -24.0F, 0.0F}, {60'000, -24.0F, 0.0F}});
  for (const bool light : {false, true}) {
    davud_ui::theme::LIGHT_THEME = light;
    // Has to follow the theme switch, because line_colour() gives the colour of the theme in
    // force.
    const ImU32 expected = davud_ui::widgets::packed(line_colour());
    std::size_t on_line = 0;
    std::size_t with_colour = 0;
    frames.frame([&] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      // Vertices added earlier in the frame, such as the window's own, are left out of the counts.
      const int before = list->VtxBuffer.Size;
      draw_automation(*list, session, track, AutoParam::volume(), 0.0F, kLane);
      for (int i = before; i < list->VtxBuffer.Size; ++i) {
        const ImDrawVert& v = list->VtxBuffer[i];
        // Vertices at smoothed edges may carry a transparent colour, so the check asks for some
        // matches and not for all.
        if (v.col == expected) ++with_colour;
        if (std::abs(v.pos.y - 64.0F) < 2.0F) ++on_line;
      }
    });
    EXPECT_GT(with_colour, 0U) << light;
    EXPECT_GT(on_line, 0U) << light;
  }
  // The theme is a global that outlives this test and would colour later ones. The loop uses
  // EXPECT, which doesn't return on failure, so this line is still reached.
  davud_ui::theme::LIGHT_THEME = false;
  EXPECT_EQ(line_colour(), davud_ui::widgets::opaque(176, 184, 255));
}

}  // namespace automation_lane_test
