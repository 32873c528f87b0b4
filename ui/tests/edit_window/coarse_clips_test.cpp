/*
 * Checks how the visible clips of a lane become the pieces that are painted: clips at least one
 * device pixel wide stay single, and narrower neighbours with the same look merge into blocks made
 * of whole pixel columns. Each test builds a one-track session, points a paint context at it and
 * splits the visible clips with lane_pieces. The first tests look at the pieces themselves; the
 * last draws them through ImGui and compares the vertices with those of painting clip by clip. The
 * context holds bare pointers into the session, so the session has to outlive it.
 */
#include "davud/ui/edit_window/coarse_clips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "../widgets/widget_harness.h"
#include "davud/ui/edit_window/lane_paint.h"

namespace coarse_clips_test {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::clip::Clip;
using davud_model::session::Session;
using davud_ui::edit_window::layout::Rect;
namespace clips = davud_ui::edit_window::clips;
namespace lanes = davud_ui::edit_window::lanes;

constexpr Rect kTimeline{100.0F, 0.0F, 1100.0F, 300.0F};
constexpr Rect kLane{100.0F, 20.0F, 1100.0F, 100.0F};
constexpr std::int64_t kLength = 24'000;

// One track of `count` clips end to end from 0, each `kLength` long; `colour_of`
// gives a clip its own colour (none: the track's).
Session lane_session(int count, double samples_per_px,
                     const std::function<std::optional<davud_model::Rgb>(int)>& colour_of = {}) {
  Session session = Session::create("coarse", 48'000);
  session.edit.zoom.samples_per_px = samples_per_px;
  session.edit.zoom.scroll = 0;
  auto track = davud_model::track::Track::create(davud_model::TrackId{1}, "t", davud_model::track::TrackKind::Audio,
                                                 davud_model::mixer::ChannelFormat::mono(), {90, 140, 220});
  for (int i = 0; i < count; ++i) {
    // Ids start at 10, so the clip at index i has id 10 + i. The tests below pick clips by this
    // rule: id 60 is index 50.
    Clip clip = Clip::audio(ClipId{static_cast<std::uint64_t>(10 + i)}, "c", SourceId{1}, 0, i * kLength, kLength);
    if (colour_of) clip.color = colour_of(i);
    track.clipsets[0].clips.push_back(clip);
  }
  session.tracks.push_back(std::move(track));
  davud_audio_io::AudioBuffer buffer;
  buffer.sample_rate = 48'000;
  std::vector<float> samples(48'000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5F * std::sin(0.05F * static_cast<float>(i));
  buffer.channels.push_back(std::move(samples));
  session.pool.insert(SourceId{1}, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
  return session;
}

// Keeps the addresses of the session and of its first track, so a temporary session passed here
// would leave them dangling. The painter is not set: splitting into pieces does without it, and
// painted() fills it in before anything is drawn.
clips::ClipPaint paint_of(const Session& session, float pixels_per_point = 1.0F) {
  clips::ClipPaint context;
  context.session = &session;
  context.track = &session.tracks[0];
  context.timeline = kTimeline;
  context.lane = kLane;
  context.pixels_per_point = pixels_per_point;
  return context;
}

std::vector<const Clip*> shown(const clips::ClipPaint& context) {
  return lanes::visible_clips(*context.session, context.track->clips(), context.timeline, true);
}

std::vector<clips::CoarseBlock> blocks(const std::vector<clips::LanePiece>& pieces) {
  std::vector<clips::CoarseBlock> out;
  for (const auto& piece : pieces) {
    if (const auto* b = std::get_if<clips::CoarseBlock>(&piece)) out.push_back(*b);
  }
  return out;
}

TEST(CoarseClips, ClipsAPixelWideOrMoreArePaintedOneByOne) {
  const struct {
    const char* name;
    double samples_per_px;
    float pixels_per_point;
  } cases[] = {
      {"240 points a clip", 100.0, 1.0F},
      {"exactly one point a clip", 24'000.0, 1.0F},
      {"under a point but two device pixels", 30'000.0, 2.0F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The widths come out as 24,000 / 100 = 240 points, 24,000 / 24,000 = 1 point, and 24,000 /
    // 30,000 = 0.8 points, which at 2 pixels a point is 1.6 device pixels. The limit is thus one
    // device pixel, itself included, and not one point.
    const Session session = lane_session(40, c.samples_per_px);
    const auto context = paint_of(session, c.pixels_per_point);
    const auto visible = shown(context);
    const auto pieces = clips::lane_pieces(context, visible, false);
    ASSERT_EQ(pieces.size(), visible.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      ASSERT_TRUE(std::holds_alternative<const Clip*>(pieces[i]));
      EXPECT_EQ(std::get<const Clip*>(pieces[i]), visible[i]);
    }
  }
}

TEST(CoarseClips, NarrowClipsMergeIntoOneBlockPerRunOfColumns) {
  // 27,000 samples a point: every clip is 0.89 points wide; 1,000 clips reach 888.9 points.
  const Session plain = lane_session(1'000, 27'000.0);
  const auto context = paint_of(plain);
  const auto pieces = clips::lane_pieces(context, shown(context), false);
  ASSERT_EQ(pieces.size(), 1U);
  const auto& block = std::get<clips::CoarseBlock>(pieces[0]);
  EXPECT_FLOAT_EQ(block.left, 100.0F);
  // The last clip starts at 999 x 24,000 / 27,000 = 888.0 points in: column 988.
  EXPECT_FLOAT_EQ(block.right, 989.0F);
  EXPECT_EQ(block.clips, 1'000U);
  EXPECT_EQ(block.fill, clips::clip_look(plain, plain.tracks[0], plain.tracks[0].clips()[0], false).fill);

  // Colours changing every 100 clips: a block for each, the first clip in a column deciding it.
  const Session striped = lane_session(1'000, 27'000.0, [](int i) -> std::optional<davud_model::Rgb> {
    // Clips 0 to 99 keep the track's colour, 100 to 199 get their own, and so on for ten stripes.
    // Clip 99 starts 88.0 points in and clip 100 at 88.9, so both fall in column 188, which goes
    // to clip 99's colour. Clip 100 must still be counted, or the total below would miss 1,000.
    if ((i / 100) % 2 == 0) return std::nullopt;
    return davud_model::Rgb{220, 80, 60};
  });
  const auto striped_context = paint_of(striped);
  const auto striped_blocks = blocks(clips::lane_pieces(striped_context, shown(striped_context), false));
  ASSERT_EQ(striped_blocks.size(), 10U);
  std::size_t total = 0;
  for (std::size_t i = 0; i + 1 < striped_blocks.size(); ++i) {
    EXPECT_FLOAT_EQ(striped_blocks[i].right, striped_blocks[i + 1].left) << i;  // no column twice, none skipped
    EXPECT_NE(striped_blocks[i].fill, striped_blocks[i + 1].fill) << i;
  }
  for (const auto& b : striped_blocks) total += b.clips;
  EXPECT_EQ(total, 1'000U);
}

TEST(CoarseClips, WideClipsSelectionAndPreviewsBreakRuns) {
  // Clip 50 is a hundred times longer: a piece of its own between two blocks.
  Session session = lane_session(100, 27'000.0);
  auto& set = session.tracks.mut(0).clipsets[0];
  // Index 50 now covers 50 to 150 clip lengths, which is 88.9 points. The clips after it move by
  // 99 lengths, clip 51 from 51 to 150, so the lane stays end to end and only the width can break
  // the run. Indices 51 to 99 are the 49 clips of the last block.
  set.clip_mut(ClipId{60})->length = kLength * 100;
  for (int i = 51; i < 100; ++i) set.clip_mut(ClipId{static_cast<std::uint64_t>(10 + i)})->start += kLength * 99;
  const auto context = paint_of(session);
  const auto pieces = clips::lane_pieces(context, shown(context), false);
  ASSERT_EQ(pieces.size(), 3U);
  EXPECT_TRUE(std::holds_alternative<clips::CoarseBlock>(pieces[0]));
  EXPECT_EQ(std::get<const Clip*>(pieces[1])->id, ClipId{60});
  EXPECT_EQ(std::get<clips::CoarseBlock>(pieces[2]).clips, 49U);

  // Selected clips in the middle of a run: a selected block of their own.
  Session selected = lane_session(300, 27'000.0);
  // These are indices 100 to 199. All clips share the track's colour, so nothing but the selection
  // can split the run.
  for (int i = 100; i < 200; ++i) selected.edit.selected_clips.push_back(ClipId{static_cast<std::uint64_t>(10 + i)});
  const auto selected_context = paint_of(selected);
  const auto selected_blocks = blocks(clips::lane_pieces(selected_context, shown(selected_context), false));
  ASSERT_EQ(selected_blocks.size(), 3U);
  EXPECT_EQ((std::vector<bool>{selected_blocks[0].selected, selected_blocks[1].selected, selected_blocks[2].selected}),
            (std::vector<bool>{false, true, false}));

  // A trim preview may widen any clip: no merging while it runs.
  auto trimming = paint_of(session);
  trimming.trim = clips::TrimPreview{ClipId{10}, {}, 0, true};
  EXPECT_TRUE(blocks(clips::lane_pieces(trimming, shown(trimming), false)).empty());
}

// Draws the lane's pieces as the lane painting does; returns the vertices.
std::vector<ImDrawVert> painted(widgets_test::Frames& frames, clips::ClipPaint context, bool merged) {
  std::vector<ImDrawVert> out;
  frames.frame([&] {
    ImDrawList* list = ImGui::GetWindowDrawList();
    context.painter = list;
    // The window's draw list can already hold vertices, so only those added from here on are
    // copied. The copy is made inside the frame, since ImGui reuses the list for the next one.
    const int before = list->VtxBuffer.Size;
    const auto visible = shown(context);
    if (merged) {
      for (const auto& piece : clips::lane_pieces(context, visible, false)) {
        if (const auto* clip = std::get_if<const Clip*>(&piece)) {
          clips::draw_clip(context, **clip, false);
        } else {
          clips::draw_block(context, std::get<clips::CoarseBlock>(piece));
        }
      }
    } else {
      for (const Clip* clip : visible) clips::draw_clip(context, *clip, false);
    }
    out.assign(list->VtxBuffer.begin() + before, list->VtxBuffer.end());
  });
  return out;
}

// Positions and colours are compared exactly, without a tolerance, because both ways of painting
// should make the same draw calls at these zooms. Texture coordinates are not compared.
bool same(const std::vector<ImDrawVert>& a, const std::vector<ImDrawVert>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].pos.x != b[i].pos.x || a[i].pos.y != b[i].pos.y || a[i].col != b[i].col) return false;
  }
  return true;
}

TEST(CoarseClips, PicturesAtWorkingZoomsAreUnchangedAndTheWidestIsSmall) {
  widgets_test::Frames frames;
  for (const double spp : {50.0, 2'000.0}) {
    SCOPED_TRACE(spp);
    const Session session = lane_session(200, spp);
    const auto context = paint_of(session);
    const auto each = painted(frames, context, false);
    // Two empty pictures would compare equal, so the next check needs this one to mean anything.
    EXPECT_FALSE(each.empty());
    EXPECT_TRUE(same(painted(frames, context, true), each));
  }
  const Session widest = lane_session(1'000, 27'000.0);
  const auto context = paint_of(widest);
  const auto each = painted(frames, context, false);
  const auto merged = painted(frames, context, true);
  // No vertices at all would also pass the hundredfold comparison below.
  EXPECT_FALSE(merged.empty());
  EXPECT_LT(merged.size() * 100, each.size());
}

}  // namespace coarse_clips_test
