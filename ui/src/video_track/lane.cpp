/*
 * Draws the video clips of a track as a strip of thumbnails. For each visible clip draw_lane shows
 * either a message saying why there is no picture or the tiles that tiles_of lists, with a dark
 * box where the pool has no thumbnail yet. Tiles are counted from the clip's own left edge, so
 * scrolling shifts them along with the clip.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/video_track/keys.h"
#include "davud/ui/video_track/lane.h"
#include "davud/ui/video_track/pool.h"
#include "davud/ui/video_track/timing.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::video_track {

namespace {

ImVec2 at(float x, float y) { return {x, y}; }

const davud_model::clip::VideoContent* video_of(const davud_model::clip::Clip& clip) {
  return std::get_if<davud_model::clip::VideoContent>(&clip.content);
}

std::int64_t clip_end(const davud_model::clip::Clip& clip) {
  std::int64_t out = 0;
  // A clip reaching past the integer range ends at the largest value.
  if (__builtin_add_overflow(clip.start, clip.length, &out)) return std::numeric_limits<std::int64_t>::max();
  return out;
}

void message(ImDrawList& painter, float left, float right, const Strip& strip, widgets::Rgba colour,
             std::string_view text) {
  widgets::draw_text(painter, widgets::Family::Proportional, 10.0F, (left + right) / 2.0F,
                     (strip.top + strip.bottom) / 2.0F, widgets::Anchor::Center, colour, text);
}

}  // namespace

std::optional<Strip> strip_of(const Rect& lane, float pixels_per_point, bool names_shown) {
  // Room for the clip's name, kept only in lanes at least 40 points high. A lane from 0 to 60 then
  // has its strip from 15 to 58.
  const float band = lane.height() >= 40.0F && names_shown ? 13.0F : 0.0F;
  const float top = std::clamp(lane.top + 2.0F + band, lane.top, lane.bottom);
  const float bottom = std::clamp(lane.bottom - 2.0F, lane.top, lane.bottom);
  // Too thin to show a picture; draw_lane then draws nothing for this track.
  if (bottom - top < 6.0F) return std::nullopt;
  // Rounded up to a multiple of 16 pixels, so small changes in lane height keep asking for the
  // same thumbnails. 43 points at 2 pixels each are 86 pixels and become 96.
  const double raw = std::ceil(static_cast<double>(pixels_per_point) * (bottom - top) / 16.0) * 16.0;
  const auto height = static_cast<std::uint32_t>(std::clamp(raw, 16.0, 256.0));
  return Strip{top, bottom, height};
}

float picture_ratio(const davud_model::source::VideoSource& source, const davud_video::movie::MovieInfo* info) {
  float ratio = kDefaultRatio;
  if (source.width != 0 && source.height != 0) ratio = static_cast<float>(source.width) / static_cast<float>(source.height);
  // What the opened movie reports outranks the size stored in the project, and it takes pixels
  // that are not square into account.
  if (info != nullptr) {
    ratio = info->height == 0 ? kDefaultRatio
                               : static_cast<float>(info->width * info->pixel_aspect / info->height);
  }
  return ratio;
}

std::vector<Tile> tiles_of(const davud_model::session::Session& session, const davud_model::clip::Clip& clip,
                           std::int64_t offset, const LaneView& view, float inner_left, float inner_right,
                           float visible_left, float visible_right, float tile_width) {
  std::vector<Tile> tiles;
  // Begins with the tile that visible_left falls in. With inner_left 10, tiles 80 wide and
  // visible_left 260, that is tile 3, starting at 250.
  const double first = std::floor((visible_left - inner_left) / tile_width);
  const std::int64_t j0 = std::max<std::int64_t>(saturate(first), 0);
  // Keeps j0 + 400 from overflowing; the loop makes at most 401 tiles.
  if (j0 > std::numeric_limits<std::int64_t>::max() - 400) return tiles;
  for (std::int64_t j = j0; j <= j0 + 400; ++j) {
    const float x = inner_left + static_cast<float>(j) * tile_width;
    if (x > visible_right) break;
    // Turns the tile's x back into a sample position, the reverse of x_of in draw_lane.
    const double into = std::round(static_cast<double>(x - view.origin_x) * view.samples_per_point);
    std::int64_t p = 0;
    if (__builtin_add_overflow(view.left_edge, saturate(into), &p)) {
      // On overflow the sign of into tells which end of the range was passed.
      p = into > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    p = std::max(p, clip.start);
    const double seconds = std::max(movie_secs(session, clip.start, offset, p), 0.0);
    const float right = std::min(x + tile_width, inner_right);
    // The last number is the share of the picture to show. A last tile cut to 30 of 80 points gets
    // 0.375, so it is cropped and not squeezed.
    tiles.push_back({x, right, seconds, std::clamp((right - x) / tile_width, 0.0F, 1.0F)});
  }
  return tiles;
}

void draw_lane(VideoPool& video, ImDrawList& painter, const davud_model::session::Session& session,
               const davud_model::track::Track& track, float origin_x, const Rect& lane) {
  const auto& clips = track.clips();
  // A track without video leaves before the pool is polled.
  if (std::none_of(clips.begin(), clips.end(), [](const auto& c) { return video_of(c) != nullptr; })) return;
  const double now = ImGui::GetTime();
  video.poll(now);
  const bool offline = !online(session);
  const float ppp = ImGui::GetIO().DisplayFramebufferScale.x;
  const auto strip = strip_of(lane, ppp > 0.0F ? ppp : 1.0F, session.edit.flag("view.clip.name"));
  if (!strip) return;
  // The lower limit matters because x_of divides by it.
  const LaneView view{origin_x, session.edit.zoom.scroll, std::max(session.edit.zoom.samples_per_px, 0.01)};

  for (const auto& clip : clips) {
    const auto* content = video_of(clip);
    if (content == nullptr) continue;
    const auto x_of = [&](std::int64_t s) {
      return origin_x + static_cast<float>(static_cast<double>(s - view.left_edge) / view.samples_per_point);
    };
    const float inner_left = x_of(clip.start) + 1.0F;
    const float inner_right = std::max(x_of(clip_end(clip)), inner_left) - 1.0F;
    const float left = std::max(inner_left, lane.left);
    const float right = std::min(inner_right, lane.right);
    if (right - left < 2.0F) continue;

    // Each push needs its pop, also on the path that leaves early with a message.
    painter.PushClipRect(at(left, strip->top), at(right, strip->bottom), true);
    const auto* source = session.video(content->source.value);
    const MovieKey key = source != nullptr ? MovieKey::of(content->source, source->path) : MovieKey{};
    // Null means no answer about this movie yet; otherwise it holds the movie's info or an error.
    const auto* known = source != nullptr ? video.info(key) : nullptr;
    std::optional<std::pair<widgets::Rgba, std::string>> note;
    // Must be tested first, as the later branches read source. Past the note, source is set and
    // known is either null or holds info, which the ratio below relies on.
    if (source == nullptr) {
      note = {widgets::opaque(220, 120, 120), std::string(i18n::tr("movie missing from project"))};
    } else if (offline) {
      note = {widgets::opaque(170, 170, 170), std::string(i18n::tr("Video Track Offline"))};
    } else if (source->offline) {
      note = {widgets::opaque(220, 120, 120), "media offline: " + *source->offline};
    } else if (known != nullptr && !known->has_value()) {
      note = {widgets::opaque(220, 120, 120), "media offline: " + known->error()};
    }
    if (note) {
      message(painter, left, right, *strip, note->first, note->second);
      painter.PopClipRect();
      continue;
    }
    const float ratio = picture_ratio(*source, known != nullptr ? &**known : nullptr);
    // The limits keep an extreme ratio from giving slivers or one enormous tile.
    const float tile_width = std::clamp(ratio * (strip->bottom - strip->top), 8.0F, 600.0F);
    for (const Tile& tile :
         tiles_of(session, clip, content->offset, view, inner_left, inner_right, left, right, tile_width)) {
      if (auto texture = video.thumb(now, key, source->path, tile.seconds, strip->thumb_height)) {
        ImTextureRef ref;
        ref._TexData = (*texture)->data();
        painter.AddImage(ref, at(tile.left, strip->top), at(tile.right, strip->bottom), at(0, 0), at(tile.u, 1));
      } else {
        painter.AddRectFilled(at(tile.left + 1, strip->top + 1), at(tile.right - 1, strip->bottom - 1),
                              IM_COL32(24, 24, 26, 255));
      }
      painter.AddLine(at(tile.left, strip->top), at(tile.left, strip->bottom), IM_COL32(0, 0, 0, 160), 1.0F);
    }
    painter.PopClipRect();
  }
}

}  // namespace davud_ui::video_track
