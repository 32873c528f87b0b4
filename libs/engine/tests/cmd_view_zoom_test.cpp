// Zoom, scroll and waveform magnification through Engine::execute, and the
// view trail that the view path feeds.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd_view_fixture.h"

namespace cmd_view_test {
namespace cmd_view_zoom_test_detail {

// One row of the table: the view before, a command with its parameters, then the view and the
// reply expected afterwards.
struct ZoomCase {
  std::string name;
  double samples_per_px;  // before
  std::int64_t scroll;    // before
  // Its start is the insertion point that `view.zoom_in` and `view.zoom_out` hold in place;
  // `view.zoom_to_selection` fits the range itself.
  davud_time::Range selection;
  std::string id;
  std::string params;
  double want_samples_per_px;
  std::int64_t want_scroll;
  // JSON text, parsed before comparing, so spacing does not matter.
  std::string want_result;
};

class ZoomTable : public CmdView, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomTable, SetsZoomAndScroll) {
  const ZoomCase& c = GetParam();
  // Written straight to the session rather than by a command, so the setup leaves nothing in the
  // journal that is checked at the end.
  auto& zoom = engine.zoom_mut();
  zoom.samples_per_px = c.samples_per_px;
  zoom.scroll = c.scroll;
  edit_mut().selection = c.selection;
  const Json result = run(c.id, c.params);
  // The local `zoom` hides the fixture's method, hence `this->`. The fit row expects 1,260: 30 s
  // are 1,440,000 samples, which over 1,200 px make 1,200 per pixel, plus 5 percent of room.
  EXPECT_DOUBLE_EQ(this->zoom().samples_per_px, c.want_samples_per_px);
  // `by_px` is scaled by the current zoom: 10 px at 1,024 samples each take a scroll of 100 to
  // 10,340.
  EXPECT_EQ(this->zoom().scroll, c.want_scroll);
  EXPECT_EQ(result, Json::parse(c.want_result));
  EXPECT_TRUE(engine.journal().entries().empty()) << "view-only rows are not journaled";
}

// Zooming keeps a sample on its pixel. At 1,000 samples per pixel and scroll 0, insertion point
// 1,000,000 is at pixel 1,000; at 500 the scroll must be 1,000,000 - 1,000 * 500 = 500,000. A
// point off screen, which includes pixel 4,000, is brought to pixel 500 instead: 1,000,000 - 500 *
// 500 = 750,000. For `view.zoom_by` the pixel is `x`: sample 10,000 + 100 * 1,024 = 112,400 less
// 100 * 256 gives 86,800.
INSTANTIATE_TEST_SUITE_P(
    Rows, ZoomTable,
    ::testing::Values(
        ZoomCase{"InStopsAtQuarterSample",
                 0.4,
                 0,
                 {},
                 "view.zoom_in",
                 "{}",
                 0.25,
                 0,
                 R"({"samples_per_px": 0.25, "scroll": 0})"},
        ZoomCase{"OutStopsAtAMillion",
                 800'000,
                 0,
                 {},
                 "view.zoom_out",
                 "{}",
                 1'000'000,
                 0,
                 R"({"samples_per_px": 1000000.0, "scroll": 0})"},
        ZoomCase{"InKeepsInsertionPointPixel",
                 1000,
                 0,
                 {1'000'000, 1'000'000},
                 "view.zoom_in",
                 "{}",
                 500,
                 500'000,
                 R"({"samples_per_px": 500.0, "scroll": 500000})"},
        ZoomCase{"InsertionLeftOfViewLandsAt500Px",
                 1000,
                 2'000'000,
                 {1'000'000, 1'000'000},
                 "view.zoom_in",
                 "{}",
                 500,
                 750'000,
                 R"({"samples_per_px": 500.0, "scroll": 750000})"},
        ZoomCase{"InsertionAt4000PxCountsAsOffScreen",
                 1000,
                 0,
                 {4'000'000, 4'000'000},
                 "view.zoom_in",
                 "{}",
                 500,
                 3'750'000,
                 R"({"samples_per_px": 500.0, "scroll": 3750000})"},
        ZoomCase{"OffScreenScrollNotBelowZero",
                 1000,
                 2'000'000,
                 {1000, 1000},
                 "view.zoom_out",
                 "{}",
                 2000,
                 0,
                 R"({"samples_per_px": 2000.0, "scroll": 0})"},
        ZoomCase{"ByHoldsThePixelX",
                 1024,
                 10'000,
                 {},
                 "view.zoom_by",
                 R"({"factor": 4, "x": 100})",
                 256,
                 86'800,
                 R"({"samples_per_px": 256.0, "scroll": 86800})"},
        ZoomCase{"SetWithoutValueIs1024", 10, 77, {}, "view.zoom_set", "{}", 1024, 77, R"({"samples_per_px": 1024.0})"},
        ZoomCase{"SetIsClamped",
                 10,
                 0,
                 {},
                 "view.zoom_set",
                 R"({"samples_per_px": 0.1})",
                 0.25,
                 0,
                 R"({"samples_per_px": 0.25})"},
        ZoomCase{"PresetAboveFiveIsFive",
                 10,
                 0,
                 {},
                 "view.zoom_preset",
                 R"({"preset": 9})",
                 16384,
                 0,
                 R"({"samples_per_px": 16384.0})"},
        ZoomCase{
            "PresetZeroIsOne", 10, 0, {}, "view.zoom_preset", R"({"preset": 0})", 64, 0, R"({"samples_per_px": 64.0})"},
        ZoomCase{"PresetRoundsHalfUp",
                 10,
                 5,
                 {},
                 "view.zoom_preset",
                 R"({"preset": 2.5})",
                 1024,
                 5,
                 R"({"samples_per_px": 1024.0})"},
        ZoomCase{"PresetOfNonObjectIsOne", 10, 0, {}, "view.zoom_preset", "[3]", 64, 0, R"({"samples_per_px": 64.0})"},
        ZoomCase{"ToEmptySelectionChangesNothing", 10, 5, {300, 300}, "view.zoom_to_selection", "{}", 10, 5, "{}"},
        ZoomCase{
            "ToSelectionAtDefaultWidth", 10, 5, {0, 1000}, "view.zoom_to_selection", "{}", 1000.0 / 1200.0, 0, "{}"},
        ZoomCase{"ToSelectionWidthAtLeast100",
                 10,
                 5,
                 {48'000, 148'000},
                 "view.zoom_to_selection",
                 R"({"width_px": 20})",
                 1000,
                 48'000,
                 "{}"},
        ZoomCase{"FitEmptyProjectShows30Seconds", 10, 5, {}, "view.zoom_fit", "{}", 1260, 0, "{}"},
        ZoomCase{"ScrollNotBelowZero", 1024, 0, {}, "view.scroll", R"({"by_px": -100})", 1024, 0, R"({"scroll": 0})"},
        ZoomCase{"ScrollToWinsOverBy",
                 1024,
                 0,
                 {},
                 "view.scroll",
                 R"({"to": 5000, "by_px": 100})",
                 1024,
                 5000,
                 R"({"scroll": 5000})"},
        ZoomCase{
            "ScrollByPixels", 1024, 100, {}, "view.scroll", R"({"by_px": 10})", 1024, 10'340, R"({"scroll": 10340})"},
        ZoomCase{"ScrollToSeconds",
                 1024,
                 0,
                 {},
                 "view.scroll",
                 R"({"to": {"seconds": 1.5}})",
                 1024,
                 72'000,
                 R"({"scroll": 72000})"},
        ZoomCase{"ScrollNotBeyond2To40",
                 1024,
                 0,
                 {},
                 "view.scroll",
                 R"({"to": 1e20})",
                 1024,
                 std::int64_t{1} << 40,
                 R"({"scroll": 1099511627776})"}),
    [](const auto& info) { return info.param.name; });

// With `store` the command works the other way round: the current zoom goes into the preset and
// the view stays.
TEST_F(CmdView, PresetStoreKeepsTheView) {
  engine.zoom_mut().samples_per_px = 500;
  EXPECT_EQ(run("view.zoom_preset", R"({"preset": 2, "store": true})"), Json::parse(R"({"samples_per_px": 500.0})"));
  // Presets are numbered from 1 in the command but from 0 in the array.
  EXPECT_EQ(zoom().presets[1], 500);
  EXPECT_EQ(zoom().samples_per_px, 500);
}

TEST_F(CmdView, WaveformZoom) {
  struct Case {
    float before;
    const char* params;
    float want;
  };
  // Without usable parameters the magnification doubles, which is also what the text "3" leads to.
  // Results are held between 0.25 and 64, but 1e300 does not fit a float and gives 1.0 instead of
  // the upper limit.
  for (const Case& c : {Case{1.0F, "{}", 2.0F}, Case{1.0F, R"({"value": 100})", 64.0F},
                        Case{1.0F, R"({"factor": 0.001})", 0.25F}, Case{3.0F, R"({"value": 1e300})", 1.0F},
                        Case{2.0F, R"({"factor": "3"})", 4.0F}, Case{2.0F, R"({"factor": 1.5})", 3.0F}}) {
    engine.zoom_mut().waveform_zoom = c.before;
    const Json result = run("view.waveform_zoom", c.params);
    EXPECT_EQ(zoom().waveform_zoom, c.want) << c.params;
    EXPECT_EQ(result["waveform_zoom"].get<float>(), c.want) << c.params;
  }
}

TEST_F(CmdView, RefusedZoomFactorChangesNothing) {
  engine.zoom_mut().samples_per_px = 333;
  // A missing factor is refused as well: unlike `view.waveform_zoom`, this command has no default
  // to fall back on, and a number given as text does not count.
  for (const char* params : {R"({"factor": 0})", R"({"factor": -2})", R"({"factor": "2"})", "{}"}) {
    EXPECT_EQ(fail("view.zoom_by", params), "bad parameters for `view.zoom_by`: factor must be a positive number");
  }
  EXPECT_EQ(zoom().samples_per_px, 333);
  EXPECT_EQ(fail("view.scroll", R"({"to": null})"),
            "bad parameters for `view.scroll`: `to` must be samples, {seconds}, or a time string");
  // Refused calls must not record a trail step, or `view.back` would appear to do nothing.
  EXPECT_TRUE(engine.view_trail().back().empty());
}

// View commands still mark the engine as touched, although the document's revision and its undo
// list stay the same.
TEST_F(CmdView, ViewRowsLeaveTheRevisionAndUndoAlone) {
  const auto revision = engine.revision();
  run("view.zoom_in");
  run("view.scroll", R"({"by_px": 5})");
  run("view.zoom_fit");
  EXPECT_EQ(engine.revision(), revision);
  EXPECT_TRUE(engine.undo_list().empty());
  EXPECT_TRUE(engine.touched());
}

// ---- the view trail ----

TEST_F(CmdView, ARunOfZoomStepsIsOneTrailStep) {
  // The view before the run, which `view.back` has to bring back in one go.
  const double start = zoom().samples_per_px;
  run("view.zoom_in");
  run("view.zoom_in");
  // A scroll between two zoom steps does not break the run: the four calls together leave one
  // entry.
  run("view.scroll", R"({"by_px": 50})");
  run("view.zoom_in");
  const double after_spp = zoom().samples_per_px;
  const std::int64_t after_scroll = zoom().scroll;
  ASSERT_EQ(engine.view_trail().back().size(), 1U);

  // Going back skips the views in between and restores the scroll along with the zoom.
  EXPECT_EQ(run("view.back"), Json::parse(R"({"moved": true, "samples_per_px": 1024.0, "scroll": 0})"));
  EXPECT_EQ(zoom().samples_per_px, start);
  const Json forward = run("view.forward");
  EXPECT_EQ(forward["samples_per_px"].get<double>(), after_spp);
  EXPECT_EQ(zoom().scroll, after_scroll);
  // Stepping forward moves the entry back to the other list, so back and forward can be repeated
  // without losing a view.
  EXPECT_EQ(engine.view_trail().back().size(), 1U);
  EXPECT_TRUE(engine.view_trail().forward().empty());
}

TEST_F(CmdView, OtherViewRowsAndEditsEndTheRun) {
  run("view.zoom_in");
  // `view.zoom_set` records a step of its own and also ends the run before it, so the next zoom
  // step begins a new one: three entries for three calls.
  run("view.zoom_set", R"({"samples_per_px": 100})");
  run("view.zoom_in");
  EXPECT_EQ(engine.view_trail().back().size(), 3U);

  // Without this call the next zoom step would join the run above and the count would stay at 3.
  run("options.click");  // a document change in between
  run("view.zoom_in");
  EXPECT_EQ(engine.view_trail().back().size(), 4U);
}

TEST_F(CmdView, TrailKeepsTheNewest32AndAStepEmptiesForward) {
  // Setting the zoom does not merge into runs, so 40 calls record 40 views: the initial 1,024,
  // then 100 to 138. Dropping the oldest eight, 1,024 and 100 to 106, leaves 107 at the front.
  for (int i = 0; i < 40; ++i) run("view.zoom_set", "{\"samples_per_px\": " + std::to_string(100 + i) + "}");
  const auto& back = engine.view_trail().back();
  ASSERT_EQ(back.size(), 32U);
  EXPECT_EQ(back.front().samples_per_px, 107);  // the views before the 9th to the 40th call
  run("view.back");
  EXPECT_EQ(engine.view_trail().forward().size(), 1U);
  // A new step after going back starts another branch, so the view waiting in the forward list is
  // dropped.
  run("view.zoom_out");
  EXPECT_TRUE(engine.view_trail().forward().empty());
}

TEST_F(CmdView, SteppingAnEmptyTrailMovesNothing) {
  EXPECT_EQ(run("view.back"), Json::parse(R"({"moved": false})"));
  EXPECT_EQ(run("view.forward"), Json::parse(R"({"moved": false})"));
  // A step that goes nowhere must not count as a change of view, whereas a real zoom or scroll
  // does.
  EXPECT_FALSE(engine.touched());
}

}  // namespace cmd_view_zoom_test_detail
}  // namespace cmd_view_test
