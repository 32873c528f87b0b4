// The curve views' shared rules and the EQ view's mapping between the plot
// and its band parameters.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "davud/dsp/registry.h"
#include "davud/model/insert.h"
#include "davud/ui/panels/processor_window/curve_views.h"
#include "davud/ui/panels/processor_window/eq_view.h"

namespace curve_views_test {

namespace plugins = davud_ui::panels::plugins;
using plugins::ViewKind;

// 14 is the last number with a kind of its own. 15, the first one past it, and 255, the largest a
// std::uint8_t can hold, both give Eq, so a stored number always leads to a view.
TEST(CurveViews, StoredKindsOutsideTheTableShowTheEqView) {
  const std::pair<std::uint8_t, ViewKind> cases[] = {
      {0, ViewKind::Eq},     {1, ViewKind::Dynamics}, {5, ViewKind::Sweep}, {12, ViewKind::LowCut},
      {14, ViewKind::Envelope}, {15, ViewKind::Eq},   {255, ViewKind::Eq},
  };
  // The cast prints a number; a std::uint8_t would go to the stream as a character.
  for (const auto& [stored, kind] : cases) EXPECT_EQ(plugins::view_kind(stored), kind) << int(stored);
}

TEST(CurveViews, ParameterLookupFallsBackToTheDefaultThenZero) {
  const auto& info = *davud_dsp::plugin_info("compressor");
  auto insert = davud_model::mixer::Insert::create("compressor");
  insert.params["threshold"] = -33.0F;
  EXPECT_FLOAT_EQ(plugins::param_value(insert, info, "threshold"), -33.0F);
  EXPECT_FLOAT_EQ(plugins::param_value(insert, info, "ratio"), info.param("ratio")->default_value);
  // An id the processor does not know has no default to fall back on and reads as 0.
  EXPECT_FLOAT_EQ(plugins::param_value(insert, info, "no_such"), 0.0F);
}

TEST(CurveViews, FillMeshHasTwoVerticesPerPointAndTwoTrianglesPerColumnPair) {
  const davud_ui::widgets::Rgba top{100, 100, 100, 100};
  const davud_ui::widgets::Rgba bottom{2, 2, 2, 2};
  // A single point makes one column, so there is no pair to fill and no triangle.
  const auto one = plugins::fill_mesh({{10.0F, 5.0F}}, 50.0F, top, bottom);
  EXPECT_EQ(one.vertices.size(), 2U);
  EXPECT_TRUE(one.indices.empty());
  // Vertices come in pairs, the even one on the curve in the top colour and the odd one below it
  // on the base line at 50 in the bottom colour.
  const auto three = plugins::fill_mesh({{0.0F, 5.0F}, {1.0F, 6.0F}, {2.0F, 7.0F}}, 50.0F, top, bottom);
  ASSERT_EQ(three.vertices.size(), 6U);
  EXPECT_FLOAT_EQ(three.vertices[1].y, 50.0F);
  EXPECT_EQ(three.vertices[0].colour, top);
  EXPECT_EQ(three.vertices[1].colour, bottom);
  // Columns k and k + 1 give the triangles 2k, 2k+1, 2k+2 and 2k+1, 2k+2, 2k+3. Three points
  // therefore need 2 x 2 x 3 = 12 indices.
  const std::vector<std::uint32_t> expected{0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 5};
  EXPECT_EQ(three.indices, expected);
}

TEST(CurveViews, PowerGlyphKeepsAVisibleStrokeAndItsGapAtTheTop) {
  // Half of the full-size stroke of 1.6 would be 0.8; the stroke stops at 1.1 so that a small
  // glyph remains visible.
  EXPECT_FLOAT_EQ(plugins::power_stroke(0.5F), 1.1F);
  EXPECT_FLOAT_EQ(plugins::power_stroke(1.0F), 1.6F);
  const auto arc = plugins::power_arc(0.0F, 0.0F, 1.0F);
  // An odd number of points puts index 12 exactly in the middle of the arc, opposite the gap.
  ASSERT_EQ(arc.size(), 25U);
  // Both ends lie above the centre (y down), symmetric about the vertical.
  EXPECT_LT(arc.front()[1], 0.0F);
  EXPECT_NEAR(arc.front()[0], -arc.back()[0], 1e-4F);
  EXPECT_NEAR(arc.front()[1], arc.back()[1], 1e-4F);
  EXPECT_NEAR(arc[12][1], 6.0F, 1e-3F);  // the middle of the ring is at the bottom
}

TEST(EqView, BandsAndShapeParametersOfBothEqs) {
  ASSERT_EQ(plugins::eq_bands("eq_7band").size(), 5U);
  EXPECT_EQ(plugins::eq_bands("eq_7band")[4].gain, "high_shelf_gain");
  ASSERT_EQ(plugins::eq_bands("eq_1band").size(), 1U);
  ASSERT_EQ(plugins::eq_bands("anything").size(), 1U);
  // The shape parameter's name is the frequency's with its last word, freq, replaced by type, with
  // or without a band in front.
  EXPECT_EQ(plugins::shape_param("low_mid_freq"), "low_mid_type");
  EXPECT_EQ(plugins::shape_param("freq"), "type");
  // Every band parameter the table names is one of the processor's own.
  for (const char* id : {"eq_7band", "eq_1band"}) {
    // The band table holds plain strings, so a parameter renamed in the registry would go
    // unnoticed without this lookup.
    const auto& info = *davud_dsp::plugin_info(id);
    for (const auto& band : plugins::eq_bands(id)) {
      EXPECT_NE(info.param(band.freq), nullptr) << band.freq;
      EXPECT_NE(info.param(band.gain), nullptr) << band.gain;
      EXPECT_NE(info.param(band.q), nullptr) << band.q;
      EXPECT_NE(info.param(plugins::shape_param(band.freq)), nullptr) << band.freq;
    }
  }
  // Stored floats are rounded to the nearest index, 2.5 up to 3. Negative values and NaN give
  // shape 0.
  const std::pair<float, int> shapes[] = {{-2.0F, 0}, {0.4F, 0}, {2.5F, 3}, {5.0F, 5}, {NAN, 0}};
  for (const auto& [stored, index] : shapes) EXPECT_EQ(plugins::shape_index(stored), index) << stored;
}

TEST(EqView, PlotMapsFrequencyAndGainBothWays) {
  // Left, top, right, bottom: x runs from 100 to 340, and y from 0 at +24 dB to 200, with 0 dB at
  // 100.
  const plugins::EqPlot geo{{100.0F, 0.0F, 340.0F, 200.0F}};
  const auto& freq = *davud_dsp::plugin_info("eq_7band")->param("mid_freq");
  const auto& gain = *davud_dsp::plugin_info("eq_7band")->param("mid_gain");
  EXPECT_NEAR(geo.x_of(20.0F), 100.0F, 1e-3F);
  EXPECT_NEAR(geo.x_of(20000.0F), 340.0F, 1e-3F);
  EXPECT_NEAR(geo.y_of(0.0F), 100.0F, 1e-4F);
  EXPECT_NEAR(geo.y_of(24.0F), 0.0F, 1e-4F);
  EXPECT_NEAR(geo.y_of(40.0F), 0.0F, 1e-4F);  // drawn on the edge
  // A drag past either edge pins to 20 Hz or 20 kHz before the parameter's own range.
  EXPECT_FLOAT_EQ(geo.dragged_freq(-500.0F, freq), freq.clamp(20.0F));
  EXPECT_FLOAT_EQ(geo.dragged_freq(9000.0F, freq), freq.clamp(20000.0F));
  EXPECT_NEAR(geo.dragged_freq(geo.x_of(1000.0F), freq), freq.clamp(1000.0F), 0.5F);
  // Half of the way from the 0 dB line at 100 to the top edge is half of 24 dB.
  EXPECT_NEAR(geo.dragged_gain(50.0F, gain), gain.clamp(12.0F), 1e-4F);
  EXPECT_FLOAT_EQ(geo.dragged_gain(-1000.0F, gain), gain.max);  // only the parameter's range limits
}

TEST(EqView, WheelScalesQAndStopsAtItsRange) {
  const auto& q = *davud_dsp::plugin_info("eq_7band")->param("mid_q");
  // 50 units of wheel multiply Q by 1.2; 250 units the other way would take it below its range, so
  // it is held at the minimum.
  EXPECT_NEAR(plugins::wheeled_q(1.0F, 50.0F, q), 1.2F, 1e-5F);
  EXPECT_FLOAT_EQ(plugins::wheeled_q(1.0F, -250.0F, q), q.min);
}

TEST(EqView, ShapeCurvesOfTheBandTypes) {
  struct Case {
    // Across x from 0 to 1, shape 0 is a bell, 1 falls from 1 to 0, 2 rises from 0 to 1, 3 rises
    // from -1 to 0, 4 falls from 0 to -1 and 5 dips to -1 in the middle. A number outside the
    // table, such as 9, draws the bell. The bell is a Gaussian, so its ends come close to 0
    // without reaching it.
    int shape;
    float x;
    float y;
  };
  const Case cases[] = {
      {0, 0.5F, 1.0F},  {0, 0.0F, std::exp(-(0.5F / 0.17F) * (0.5F / 0.17F))},
      {1, 0.0F, 1.0F},  {1, 1.0F, 0.0F},  {1, 0.5F, 0.5F},
      {2, 0.0F, 0.0F},  {2, 1.0F, 1.0F},
      {3, 0.0F, -1.0F}, {3, 1.0F, 0.0F},
      {4, 0.0F, 0.0F},  {4, 1.0F, -1.0F},
      {5, 0.5F, -1.0F}, {9, 0.5F, 1.0F},
  };
  for (const auto& c : cases) EXPECT_NEAR(plugins::shape_curve(c.shape, c.x), c.y, 1e-5F) << c.shape << " " << c.x;
}

TEST(EqView, FrequencyListSpansTheAudibleRange) {
  const auto& f = plugins::eq_frequencies();
  EXPECT_FLOAT_EQ(f.front(), 20.0F);
  EXPECT_NEAR(f.back(), 20000.0F, 0.05F);
  // Equal ratios at both ends of the list mean logarithmic spacing, not equal steps in Hz.
  EXPECT_NEAR(f[1] / f[0], f[239] / f[238], 1e-4F);
}

}  // namespace curve_views_test
