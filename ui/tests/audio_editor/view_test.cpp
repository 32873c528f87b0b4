// The editor's per-clip view: the mapping between samples and screen x, the
// default zoom and its limits, wheel zoom and scroll, the view memory, and
// which clip the editor may open on.

#include "davud/ui/audio_editor/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "davud/ui/docking/main_area.h"
#include "editor_fixture.h"

namespace view_test {

namespace ae = davud_ui::audio_editor;
using ae::View;
using editor_fixture::EditorTest;
using editor_fixture::Json;
// The limits at which conversions from floating point to samples are expected to stop, so that
// far-out values never wrap around to the other sign.
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

// Fractions are dropped toward zero and NaN becomes 0, so the result is defined for every double.
TEST(SaturatingTrunc, NanAndOverflowSaturate) {
  struct Case {
    double value;
    std::int64_t expected;
  };
  // 9223372036854775808.0 is 2^63, one more than kMax, and kMax itself rounds to it as a double. A
  // plain greater-than check against the converted limit would miss it, and casting it is
  // undefined. The negative counterpart is exactly kMin and fits.
  for (const Case c : {Case{std::nan(""), 0}, Case{2.9, 2}, Case{-2.9, -2}, Case{1e30, kMax}, Case{-1e30, kMin},
                       Case{9223372036854775808.0, kMax}, Case{-9223372036854775808.0, kMin},
                       Case{std::numeric_limits<double>::infinity(), kMax}}) {
    EXPECT_EQ(ae::saturating_trunc(c.value), c.expected) << c.value;
  }
}

// The two functions undo each other: x is left + (sample - left_sample) / spp. With 1,000 at the
// left edge, 10 samples a point and left 12, sample 2,000 lies at 12 + 100 = 112. Samples before
// the left edge work too: 47,000 against 48,000 gives 12 - 10 = 2.
TEST(SampleMapping, XAndSampleAgree) {
  struct Case {
    std::int64_t left_sample;
    double spp;
    float left;
    std::int64_t sample;
    float x;
  };
  for (const Case c : {Case{0, 1.0, 0.0F, 10, 10.0F}, Case{1'000, 10.0, 12.0F, 2'000, 112.0F},
                       Case{-500, 0.5, 100.0F, 0, 1'100.0F}, Case{48'000, 100.0, 12.0F, 47'000, 2.0F},
                       Case{0, 0.05, 0.0F, 3, 60.0F}}) {
    const View view{std::nullopt, c.spp, c.left_sample};
    EXPECT_FLOAT_EQ(ae::x_of(view, c.left, c.sample), c.x) << c.sample;
    EXPECT_EQ(ae::sample_at(view, c.left, c.x), c.sample) << c.x;
  }
  // Fractions are cut toward zero; a huge zoom saturates instead of wrapping.
  EXPECT_EQ(ae::sample_at(View{std::nullopt, 10.0, 0}, 0.0F, 0.35F), 3);
  // -3.5 becomes -3; rounding down would give -4.
  EXPECT_EQ(ae::sample_at(View{std::nullopt, 10.0, 0}, 0.0F, -0.35F), -3);
  // The offset alone is already at the limit, so adding the left sample 5 has to saturate as well.
  EXPECT_EQ(ae::sample_at(View{std::nullopt, 1e300, 5}, 0.0F, 1.0F), kMax);
  // A NaN offset counts as 0, which leaves just the left sample.
  EXPECT_EQ(ae::sample_at(View{std::nullopt, std::nan(""), 5}, 0.0F, 1.0F), 5);
  EXPECT_EQ(ae::clamp_to(-5, {0, 100}), 0);
  EXPECT_EQ(ae::clamp_to(500, {0, 100}), 100);
}

// Ten points stay free on each side, so the zoom is length / (width - 20), never below 0.05, and
// the left sample is the start minus ten points. For 48,000 samples on 1,220 points that is 48,000
// / 1,200 = 40 and 48,000 - 400 = 47,600.
TEST(DefaultView, FitsTheClipWithAMargin) {
  struct Case {
    std::int64_t start;
    std::int64_t length;
    float width;
    double spp;
    std::int64_t left_sample;
  };
  for (const Case c : {
           Case{48'000, 48'000, 1'220.0F, 40.0, 47'600},
           Case{0, 1, 1'000.0F, 1.0 / 980.0 < 0.05 ? 0.05 : 1.0 / 980.0, 0},
           Case{0, 0, 1'000.0F, 0.05, 0},
           Case{100, 3'000, 20.0F, 100.0, -900},  // narrower than 50 counts as 50
           Case{0, 1'000'000, 50.0F, 1'000'000.0 / 30.0, -333'333},
       }) {
    const View view = ae::usable_view(std::nullopt, {c.start, c.start + c.length}, c.length, c.width);
    EXPECT_DOUBLE_EQ(view.samples_per_point, c.spp) << c.length << " " << c.width;
    EXPECT_EQ(view.left_sample, c.left_sample) << c.length << " " << c.width;
    EXPECT_FALSE(view.anchor);
  }
  const View stored{7, 3.0, 11};
  // A usable stored view comes back unchanged, even though it does not fit the clip or the width.
  EXPECT_EQ(ae::usable_view(stored, {0, 100}, 100, 500.0F), stored);
  // A stored zoom that is not positive is replaced; the drag's anchor stays.
  const View broken = ae::usable_view(View{9, 0.0, 11}, {0, 4'800}, 4'800, 500.0F);
  EXPECT_EQ(broken.anchor, 9);
  // 4,800 / (500 - 20), the same default as for a clip without a stored view.
  EXPECT_DOUBLE_EQ(broken.samples_per_point, 10.0);
}

// The upper limit is length / 40 but at least 1, so even an empty clip keeps it above the lower
// limit of 0.05: 39 samples would give 0.975 and get 1, while 80 get 2.
TEST(ZoomLimits, FortyPointsWideAndOneSamplePerPoint) {
  struct Case {
    std::int64_t length;
    double highest;
  };
  for (const Case c : {Case{0, 1.0}, Case{1, 1.0}, Case{39, 1.0}, Case{80, 2.0}, Case{48'000, 1'200.0}}) {
    const auto limits = ae::zoom_limits(c.length);
    EXPECT_DOUBLE_EQ(limits.lowest, 0.05);
    EXPECT_DOUBLE_EQ(limits.highest, c.highest) << c.length;
  }
}

TEST(WheelZoom, KeepsTheSampleUnderThePointerAndStopsAtTheLimits) {
  const float left = 12.0F;
  const View start{std::nullopt, 100.0, 10'000};
  struct Case {
    const char* name;
    ae::WheelInput input;
    double spp;
    std::int64_t left_sample;
  };
  // Forty units of wheel scale the zoom by exp(-0.16), about 0.852. The sample under x 212 is
  // 10,000 + 200 * 100 = 30,000, so the new left sample is 30,000 minus 200 points at the new
  // zoom, about 12,958.
  const double in = 100.0 * std::exp(-0.004 * 40.0);
  const Case cases[] = {
      {"ctrl wheel up zooms in", {1.0F, 0.0F, 40.0F, true, 212.0F}, in,
       10'000 + 20'000 - ae::saturating_trunc(200.0 * in)},
      {"plain wheel scrolls", {1.0F, 0.0F, 40.0F, false, 212.0F}, 100.0, 10'000 - 4'000},
      {"horizontal wins over vertical", {1.0F, -3.0F, 40.0F, false, 212.0F}, 100.0, 10'000 + 300},
      {"pinch zooms without ctrl", {2.0F, 0.0F, 0.0F, false, 12.0F}, 50.0, 10'000},
      {"zoom out stops at the clip 40 points wide", {0.001F, 0.0F, 0.0F, false, 12.0F}, 1'200.0, 10'000},
      {"zoom in stops at 0.05", {1.0F, 0.0F, 4'000.0F, true, 12.0F}, 0.05, 10'000},
      {"nothing moves without input", {1.0F, 0.0F, 0.0F, true, 112.0F}, 100.0, 10'000},
  };
  for (const Case& c : cases) {
    // The clip length of 48,000 sets the upper limit of 1,200 used in the cases. Pointers at x 12
    // sit on the left edge, where zooming leaves the left sample as it was.
    const View after = ae::zoom_and_scroll(start, c.input, left, 48'000);
    EXPECT_DOUBLE_EQ(after.samples_per_point, c.spp) << c.name;
    EXPECT_EQ(after.left_sample, c.left_sample) << c.name;
  }
  // The sample under the pointer stays there within one sample.
  const View zoomed = ae::zoom_and_scroll(start, {1.0F, 0.0F, 120.0F, true, 512.0F}, left, 48'000);
  // One sample of tolerance is needed because both the new left sample and the mapping back drop
  // fractions.
  EXPECT_NEAR(static_cast<double>(ae::sample_at(zoomed, left, 512.0F)),
              static_cast<double>(ae::sample_at(start, left, 512.0F)), 1.0);
}

// Opens no clip by itself, so tests can also see the state before the editor was ever opened.
class EditorView : public EditorTest {};

TEST_F(EditorView, EachClipKeepsItsOwnViewForTheRun) {
  auto& memory = davud_ui::docking::kit_context(app.core).memory();
  EXPECT_NE(ae::view_id(editor_fixture::kEdited), 0U);
  // Views share one memory and are told apart by this id alone; equal ids would let the second
  // store below overwrite the first.
  EXPECT_NE(ae::view_id(editor_fixture::kEdited), ae::view_id(editor_fixture::kNeighbour));
  EXPECT_FALSE(ae::load_view(memory, editor_fixture::kEdited));
  ae::store_view(memory, editor_fixture::kEdited, View{std::nullopt, 3.0, 5});
  ae::store_view(memory, editor_fixture::kNeighbour, View{std::nullopt, 8.0, -2});
  EXPECT_EQ(ae::load_view(memory, editor_fixture::kEdited), (View{std::nullopt, 3.0, 5}));
  EXPECT_EQ(ae::load_view(memory, editor_fixture::kNeighbour), (View{std::nullopt, 8.0, -2}));
}

// open accepts an id without judging it; open_clip looks it up again on every call and returns
// nothing when it is not an audio clip in its track's active clip set. A clip can therefore stop
// being editable while the editor's state still names it.
TEST_F(EditorView, OpensOnlyOnAudioClipsOfActiveClipSets) {
  EXPECT_FALSE(ae::open_clip(app.core));
  ae::open(app.core, editor_fixture::kEdited);
  const auto found = ae::open_clip(app.core);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->clip.id, editor_fixture::kEdited);
  EXPECT_EQ(found->track, track(0));
  EXPECT_TRUE(ae::open_on(app.core, track(0)));
  EXPECT_FALSE(ae::open_on(app.core, track(1)));

  ae::open(app.core, editor_fixture::kNotes);
  EXPECT_FALSE(ae::open_clip(app.core));
  ae::open(app.core, davud_model::ClipId{999});
  EXPECT_FALSE(ae::open_clip(app.core));

  // A clip left on a version that is not in use cannot be edited.
  ae::open(app.core, editor_fixture::kEdited);
  auto& voice = app.engine.session_mut().tracks.mut(0);
  voice.clipsets.push_back(davud_model::track::Clipset::create("B"));
  voice.active_clipset = 1;
  EXPECT_FALSE(ae::open_clip(app.core));
  // An index behind the last clip set must be treated as having no active set, not used to read
  // one.
  voice.active_clipset = 7;
  EXPECT_FALSE(ae::open_clip(app.core));
}

TEST_F(EditorView, OpeningWhilePlayingStopsTheTransportFirst) {
  app.engine.transport().playing = true;
  ae::open(app.core, editor_fixture::kEdited);
  EXPECT_FALSE(app.engine.transport().playing);
  // The state holds the plain number, not a ClipId.
  EXPECT_EQ(app.state.audio_editor_clip, editor_fixture::kEdited.value);
  // Stopped: no command runs.
  const auto journal = journal_size();
  // Journal and revision together show that opening on a stopped transport sends nothing to the
  // engine; only a running one needs the stop.
  const auto revision = app.engine.revision();
  ae::open(app.core, editor_fixture::kNeighbour);
  EXPECT_EQ(journal_size(), journal);
  EXPECT_EQ(app.engine.revision(), revision);
}

// Opening by command must stop the transport just as the direct call does.
TEST_F(EditorView, TheUiCommandStopsAndOpens) {
  app.engine.transport().playing = true;
  EXPECT_TRUE(app.run("ui.audio_editor", Json{{"clip", editor_fixture::kEdited.value}}).has_value());
  EXPECT_FALSE(app.engine.transport().playing);
  EXPECT_EQ(app.state.audio_editor_clip, editor_fixture::kEdited.value);
}

}  // namespace view_test
