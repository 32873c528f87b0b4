#include "davud/ui/edit_window/retime_marks.h"

#include <gtest/gtest.h>

#include <functional>

#include "../widgets/widget_harness.h"
#include "davud/ui/look/theme.h"

namespace retime_marks_test {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::clip::Clip;
using davud_model::session::Session;
using davud_ui::edit_window::layout::Rect;
namespace clips = davud_ui::edit_window::clips;
namespace rt = davud_ui::edit_window::retime;
namespace gesture = davud_ui::gesture;

constexpr Rect kTimeline{0.0F, 0.0F, 1000.0F, 300.0F};
constexpr Rect kLane{0.0F, 10.0F, 1000.0F, 90.0F};

// An audio clip of source 1 at 20,000 whose map has points 1, 2, 3 at 10,000,
// 20,000 and 30,000 into the clip; at 100 samples a point they lie at x 300, 400, 500.
Clip retimed(SourceId plays, std::int64_t length = 96'000) {
  Clip clip = Clip::audio(ClipId{5}, "r", SourceId{1}, 0, 20'000, length);
  auto map = davud_model::retime::Retime::plain(SourceId{1}, 96'000);
  map.audio = plays;
  for (const std::int64_t at : {10'000, 20'000, 30'000}) EXPECT_TRUE(map.add(at, at, false));
  clip.retime = map;
  return clip;
}

// A session in re-time mode whose one track holds the clip, with a one-channel source of 0.5.
Session session_with(const Clip& clip, bool retime_mode = true) {
  Session session = Session::create("marks", 48'000);
  session.edit.zoom.samples_per_px = 100.0;
  session.edit.zoom.scroll = 0;
  if (retime_mode) session.edit.flags.insert("edit.retime");
  auto track = davud_model::track::Track::create(davud_model::TrackId{1}, "t", davud_model::track::TrackKind::Audio,
                                                 davud_model::mixer::ChannelFormat::mono(), {90, 140, 220});
  track.clipsets[0].clips.push_back(clip);
  session.tracks.push_back(std::move(track));
  davud_audio_io::AudioBuffer buffer;
  buffer.sample_rate = 48'000;
  buffer.channels.push_back(std::vector<float>(96'000, 0.5F));
  session.pool.insert(SourceId{1}, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
  return session;
}

// A drag of the listed points by `delta` timeline samples.
gesture::Retime drag_of(const Clip& clip, std::vector<std::uint32_t> points, std::int64_t delta,
                        std::uint8_t edge = 2) {
  gesture::Retime g;
  g.points = std::move(points);
  g.base = *clip.retime;
  g.clip = clip.id;
  g.delta = delta;
  g.edge = edge;
  return g;
}

// The lane's painting context with a frame read from the slot and the pick.
struct Painting {
  Session session;
  std::optional<davud_ui::Gesture> slot;
  std::optional<rt::RetimePick> pick;
  rt::RetimeFrame frame;
  clips::ClipPaint context;

  explicit Painting(Session s, std::optional<davud_ui::Gesture> g = {}, std::optional<rt::RetimePick> p = {})
      : session(std::move(s)), slot(std::move(g)), pick(std::move(p)) {
    frame = rt::retime_frame(slot, pick, session.tracks[0]);
    context.session = &session;
    context.track = &session.tracks[0];
    context.timeline = kTimeline;
    context.lane = kLane;
    context.retime = &frame;
  }
  const Clip& clip() const { return session.tracks[0].clips()[0]; }
};

std::vector<float> xs(const std::vector<rt::PointMark>& marks) {
  std::vector<float> out;
  for (const auto& m : marks) out.push_back(m.x);
  return out;
}

TEST(RetimeMarks, PointsShownOnlyInRetimeModeForAMapTheClipPlays) {
  struct Row {
    const char* name;
    Clip clip;
    bool mode;
    std::optional<gesture::Retime> drag;
    std::vector<float> marks;
  };
  const Clip plays = retimed(SourceId{1});
  const std::vector<Row> rows{
      {"all three points", plays, true, {}, {300.0F, 400.0F, 500.0F}},
      {"re-time mode off", plays, false, {}, {}},
      {"a map of an older rendering", retimed(SourceId{2}), true, {}, {}},
      {"the clip ends before the third point", retimed(SourceId{1}, 25'000), true, {}, {300.0F, 400.0F}},
      {"a running drag shows its moved point", plays, true, drag_of(plays, {2}, 5'000), {300.0F, 450.0F, 500.0F}},
      // The next segment may shrink to a quarter (2,500 samples) and no further.
      {"a drag past its neighbour stops at the shortest segment", plays, true, drag_of(plays, {2}, 50'000),
       {300.0F, 475.0F, 500.0F}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<davud_ui::Gesture> slot;
    if (row.drag) slot = *row.drag;
    const Painting painting(session_with(row.clip, row.mode), slot);
    EXPECT_EQ(xs(rt::point_marks(painting.context, painting.clip())), row.marks);
  }
  const Clip plain = Clip::audio(ClipId{6}, "p", SourceId{1}, 0, 0, 96'000);
  const Painting none(session_with(plain));
  EXPECT_TRUE(rt::point_marks(none.context, none.clip()).empty());
}

TEST(RetimeMarks, NewSpeedsOfTheSegmentsADragChanges) {
  const Clip clip = retimed(SourceId{1});
  struct Row {
    const char* name;
    gesture::Retime drag;
    std::vector<rt::SpeedLabel> labels;
  };
  const std::vector<Row> rows{
      {"no offset yet", drag_of(clip, {2}, 0), {}},
      {"point 2 moved right: one segment longer, the next shorter", drag_of(clip, {2}, 5'000),
       {{375.0F, "150%"}, {475.0F, "50%"}}},
      // The shorter segment is 39 points wide: too narrow for its label.
      {"a segment 39 points wide", drag_of(clip, {2}, 6'100), {{380.5F, "161%"}}},
      // Points 1 and 2 move together; the segment between them keeps its length.
      {"a segment only moved", drag_of(clip, {1, 2}, 1'000), {{255.0F, "110%"}, {455.0F, "90%"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Painting painting(session_with(clip), davud_ui::Gesture{row.drag});
    EXPECT_EQ(rt::speed_labels(painting.context, painting.clip()), row.labels);
  }
}

TEST(RetimeMarks, HeldWaveformLaysEachSegmentWhereTheDragPutsIt) {
  const Clip clip = retimed(SourceId{1});
  const Rect wave{200.0F, 10.0F, 1000.0F, 80.0F};
  const Painting painting(session_with(clip), davud_ui::Gesture{drag_of(clip, {2}, 5'000)});
  const auto strips = rt::held_strips(painting.context, painting.clip(), wave);
  struct Want {
    float left, right;
    double start, offset, rate;
  };
  const std::vector<Want> want{
      {200.0F, 300.0F, 20'000.0, 0.0, 1.0},
      {300.0F, 450.0F, 30'000.0, 10'000.0, 1.5},  // 10,000 samples spread over 15,000
      {450.0F, 500.0F, 45'000.0, 20'000.0, 0.5},
      {500.0F, 1000.0F, 50'000.0, 30'000.0, 1.0},  // cut at the waveform's right edge
  };
  ASSERT_EQ(strips.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(strips[i].left, want[i].left);
    EXPECT_FLOAT_EQ(strips[i].right, want[i].right);
    EXPECT_DOUBLE_EQ(strips[i].span.start, want[i].start);
    EXPECT_DOUBLE_EQ(strips[i].span.offset, want[i].offset);
    EXPECT_DOUBLE_EQ(strips[i].span.rate, want[i].rate);
  }

  // A stretched clip: the segments sit twice as far apart and play at twice the rate.
  Clip slow = clip;
  slow.stretch = 2.0;
  const Painting stretched(session_with(slow), davud_ui::Gesture{drag_of(slow, {2}, 10'000)});
  const auto slow_strips = rt::held_strips(stretched.context, stretched.clip(), {200.0F, 10.0F, 5000.0F, 80.0F});
  ASSERT_GE(slow_strips.size(), 3U);
  EXPECT_FLOAT_EQ(slow_strips[1].left, 400.0F);
  EXPECT_FLOAT_EQ(slow_strips[1].right, 700.0F);
  EXPECT_DOUBLE_EQ(slow_strips[1].span.rate, 3.0);
}

// The vertices one call adds and how far right they reach.
struct Added {
  int vertices = 0;
  float right = -1e9F;
};
Added added(widgets_test::Frames& frames, const std::function<void(ImDrawList&)>& call) {
  Added out;
  frames.frame([&] {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const int before = list->VtxBuffer.Size;
    call(*list);
    out.vertices = list->VtxBuffer.Size - before;
    for (int i = before; i < list->VtxBuffer.Size; ++i) out.right = std::max(out.right, list->VtxBuffer[i].pos.x);
  });
  return out;
}

TEST(RetimeMarks, HeldWaveformReplacesTheNormalOneOnlyWhileTheDragHasMoved) {
  widgets_test::Frames frames;
  const Clip clip = retimed(SourceId{1});
  const Rect wave{200.0F, 10.0F, 1000.0F, 80.0F};
  const auto run = [&](std::optional<davud_ui::Gesture> slot, bool mode) {
    Painting painting(session_with(clip, mode), std::move(slot));
    bool drew = false;
    const Added a = added(frames, [&](ImDrawList& list) {
      painting.context.painter = &list;
      drew = rt::draw_held(painting.context, painting.clip(), *painting.session.pool.get(SourceId{1}), wave,
                           davud_ui::widgets::opaque(200, 200, 200));
    });
    return std::pair{drew, a.vertices};
  };
  EXPECT_EQ(run(std::nullopt, true), (std::pair{false, 0}));
  EXPECT_EQ(run(davud_ui::Gesture{drag_of(clip, {2}, 0)}, true), (std::pair{false, 0}));
  const auto [drew, vertices] = run(davud_ui::Gesture{drag_of(clip, {2}, 5'000)}, true);
  EXPECT_TRUE(drew);
  EXPECT_GT(vertices, 0);
  // The preview does not ask for re-time mode.
  EXPECT_TRUE(run(davud_ui::Gesture{drag_of(clip, {2}, 5'000)}, false).first);
  // A drag on another clip leaves this one's waveform alone.
  gesture::Retime elsewhere = drag_of(clip, {2}, 5'000);
  elsewhere.clip = ClipId{99};
  EXPECT_FALSE(run(davud_ui::Gesture{elsewhere}, true).first);
}

TEST(RetimeMarks, HoverPickBandAndModeInTheDrawing) {
  widgets_test::Frames frames;
  davud_ui::theme::VIVID_LOOK = true;
  // The clip ends at 45,000: points 1 and 2 (x 300, 400) lie in it, point 3 does not.
  const Clip clip = retimed(SourceId{1}, 25'000);
  const Rect body{200.0F, 11.0F, 450.0F, 89.0F};
  const auto draw = [&](bool mode, std::vector<std::uint32_t> picked, std::optional<float> hover_x) {
    std::optional<rt::RetimePick> pick;
    if (!picked.empty()) pick = rt::RetimePick::only(clip.id, std::move(picked));
    Painting painting(session_with(clip, mode), std::nullopt, pick);
    if (hover_x) painting.context.hover = davud_ui::edit_window::scroll::Point{*hover_x, 50.0F};
    return added(frames, [&](ImDrawList& list) {
      painting.context.painter = &list;
      rt::draw_points(painting.context, painting.clip(), body, body, davud_ui::widgets::opaque(90, 140, 220));
    });
  };
  EXPECT_EQ(draw(false, {}, std::nullopt).vertices, 0);
  EXPECT_GT(draw(true, {}, std::nullopt).vertices, 0);

  // Only the point at 400 can be hovered (the one at 300 is far); the circle grows when it is.
  const Added near = draw(true, {}, 406.0F);
  const Added far = draw(true, {}, 406.5F);
  EXPECT_GT(near.right, far.right + 0.5F);
  EXPECT_EQ(draw(true, {}, 394.0F).right, near.right);

  // Two picked points inside the clip draw a band; a picked point past the clip's end does not count.
  const int one = draw(true, {1}, std::nullopt).vertices;
  EXPECT_GT(draw(true, {1, 2}, std::nullopt).vertices, one);
  EXPECT_EQ(draw(true, {1, 3}, std::nullopt).vertices, one);
}

TEST(RetimeMarks, LightClipsOnlyInTheVividLook) {
  const davud_ui::theme::LookHeld restore(davud_ui::theme::VIVID_LOOK);
  const struct {
    bool vivid;
    davud_ui::widgets::Rgba body;
    bool light;
  } cases[] = {
      {true, davud_ui::widgets::opaque(200, 200, 200), true},
      {true, davud_ui::widgets::opaque(140, 140, 140), false},  // luma exactly 140
      {false, davud_ui::widgets::opaque(200, 200, 200), false},
  };
  for (const auto& c : cases) {
    davud_ui::theme::VIVID_LOOK = c.vivid;
    EXPECT_EQ(rt::light_clip(c.body), c.light) << c.vivid << " " << int(c.body.r);
  }
}

}  // namespace retime_marks_test
