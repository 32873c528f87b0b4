#include "davud/ui/edit_window/clip_fades.h"

#include <gtest/gtest.h>

#include <functional>

#include "../widgets/widget_harness.h"

namespace clip_fades_test {

using davud_model::ClipId;
using davud_model::clip::Clip;
using davud_model::clip::Fade;
using davud_model::clip::FadeShape;
using davud_model::session::Session;
using davud_model::track::Track;
using davud_ui::edit_window::layout::Rect;
using davud_ui::widgets::Rgba;
using davud_ui::widgets::opaque;
using namespace davud_ui::edit_window::clips;

constexpr Rect kTimeline{0.0F, 0.0F, 2000.0F, 400.0F};
constexpr Rect kLane{0.0F, 100.0F, 2000.0F, 200.0F};

// A fades out over B's start (a crossfade from x 400 to 600); C stands alone
// from x 1100 with a fade-in of 100 points.
Session fades_session() {
  Session session = Session::create("fades", 48'000);
  session.edit.zoom.samples_per_px = 100.0;
  session.edit.zoom.scroll = 0;
  session.edit.set_flag("view.clip.name", false);  // the content fills the body
  Track track = Track::create(davud_model::TrackId{1}, "t", davud_model::track::TrackKind::Audio,
                              davud_model::mixer::ChannelFormat::mono(), {60, 140, 220});
  Clip a = Clip::audio(ClipId{1}, "a", davud_model::SourceId{1}, 0, 10'000, 50'000);
  a.fade_out = Fade{20'000, FadeShape::EqualPower, 0.0F};
  Clip b = Clip::audio(ClipId{2}, "b", davud_model::SourceId{1}, 0, 40'000, 60'000);
  b.fade_in = Fade{20'000, FadeShape::EqualPower, 0.0F};
  Clip c = Clip::audio(ClipId{3}, "c", davud_model::SourceId{1}, 0, 110'000, 30'000);
  c.fade_in = Fade{10'000, FadeShape::Linear, 0.0F};
  for (Clip* clip : {&a, &b, &c}) track.clipsets[0].clips.push_back(*clip);
  session.tracks.push_back(std::move(track));
  return session;
}

struct Setup {
  std::optional<PickedFade> picked;
  std::optional<std::pair<float, float>> hover;
  bool alt = false;
  davud_model::session::Tool tool = davud_model::session::Tool::Smart;
};

// The vertices painting one clip of the session adds.
std::vector<ImDrawVert> paint(widgets_test::Frames& frames, std::size_t index, const Setup& setup) {
  Session session = fades_session();
  session.edit.tool = setup.tool;
  std::vector<ImDrawVert> out;
  frames.frame([&] {
    ClipPaint context;
    context.session = &session;
    context.track = &session.tracks[0];
    context.timeline = kTimeline;
    context.lane = kLane;
    context.picked_fade = setup.picked;
    if (setup.hover) context.hover = davud_ui::edit_window::scroll::Point{setup.hover->first, setup.hover->second};
    context.alt = setup.alt;
    context.painter = ImGui::GetWindowDrawList();
    const int before = context.painter->VtxBuffer.Size;
    paint_clip(context, session.tracks[0].clips()[index], false);
    for (int i = before; i < context.painter->VtxBuffer.Size; ++i) out.push_back(context.painter->VtxBuffer[i]);
  });
  return out;
}

std::size_t count(const std::vector<ImDrawVert>& vertices, Rgba colour, float x_from = -1e9F, float x_to = 1e9F) {
  const ImU32 packed = davud_ui::widgets::packed(colour);
  return static_cast<std::size_t>(std::count_if(vertices.begin(), vertices.end(), [&](const ImDrawVert& v) {
    return v.col == packed && v.pos.x >= x_from && v.pos.x <= x_to;
  }));
}

TEST(ClipFades, HandlesFollowTheToolHoverAndCrossfades) {
  davud_ui::theme::VIVID_LOOK = false;
  widgets_test::Frames frames;
  const Rgba resting{215, 215, 215, 215};  // the clip ink at alpha 215 on a dark fill
  const Rgba lit = davud_ui::widgets::white;
  const Session session = fades_session();
  ASSERT_EQ(session.tracks[0].clips()[2].id, ClipId{3});
  // C's handle sits in the middle of its fade, at the curve's midpoint gain.
  const Rect content{1100.0F, 101.0F, 1400.0F, 199.0F};
  const auto handle = fade_control_position(session.tracks[0].clips()[2].fade_in, 1100.0F, 1200.0F, content);
  EXPECT_GT(count(paint(frames, 2, {}), resting, 1140.0F, 1160.0F), 0U);
  EXPECT_EQ(count(paint(frames, 2, {.tool = davud_model::session::Tool::Selector}), resting, 1140.0F, 1160.0F), 0U);
  const auto hovered = paint(frames, 2, {.hover = std::pair{handle.x + 10.0F, handle.y - 10.0F}});
  EXPECT_EQ(count(hovered, resting, 1140.0F, 1160.0F), 0U);
  EXPECT_GT(count(hovered, lit, 1140.0F, 1160.0F), 0U);
  // B's fade-in is one side of a crossfade: the crossfade's handle shows in
  // the overlap instead, and Alt brings the fade's own handle back instead of it.
  EXPECT_GT(count(paint(frames, 1, {}), resting, 400.0F, 600.0F), 0U);
  EXPECT_GT(count(paint(frames, 1, {.alt = true}), resting, 400.0F, 600.0F), 0U);
}

TEST(ClipFades, BoundariesMarkFadeEndsAndTheCrossfade) {
  davud_ui::theme::VIVID_LOOK = false;
  widgets_test::Frames frames;
  const Rgba edge = opaque(6, 7, 9);
  // A plain fade ends in a line at its end; the body's own fill lies elsewhere.
  EXPECT_GT(count(paint(frames, 2, {}), edge, 1198.5F, 1200.5F), 0U);
  // The crossfade's two lines, at its start and end.
  const auto b = paint(frames, 1, {});
  EXPECT_GT(count(b, edge, 399.5F, 402.0F), 0U);
  EXPECT_GT(count(b, edge, 598.0F, 600.5F), 0U);
}

TEST(ClipFades, PickedFadeIsHighlightedOnBothSidesOfACrossfade) {
  davud_ui::theme::VIVID_LOOK = false;
  widgets_test::Frames frames;
  const Rgba highlight{88, 88, 90, 128};
  const struct {
    std::size_t painted;
    PickedFade picked;
    bool lit;
  } cases[] = {
      {2, {ClipId{3}, true}, true},
      {2, {ClipId{3}, false}, false},  // C has no fade-out
      {1, {ClipId{2}, true}, true},
      {1, {ClipId{1}, false}, true},   // A's fade-out is the other side of B's fade-in
      {1, {ClipId{1}, true}, false},
      {1, {ClipId{3}, true}, false},
  };
  for (const auto& c : cases) {
    const auto vertices = paint(frames, c.painted, {.picked = c.picked});
    EXPECT_EQ(count(vertices, highlight) > 0, c.lit) << c.painted << " " << c.picked.clip.value << c.picked.fade_in;
  }
}

}  // namespace clip_fades_test
