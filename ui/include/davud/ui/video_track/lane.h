#pragma once
// Film strips on Video track lanes: thumbnails of the movie laid along each
// video clip at the movie times the clip plays at those points.

#include <cstdint>
#include <optional>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/video/movie.h"

struct ImDrawList;

namespace davud_ui::video_track {

class VideoPool;

using Rect = edit_window::layout::Rect;

inline constexpr float kDefaultRatio = 16.0F / 9.0F;

// The band of the lane the thumbnails fill, and their height in pixels.
struct Strip {
  float top = 0.0F;
  float bottom = 0.0F;
  std::uint32_t thumb_height = 16;
};
// None when the strip would be under 6 points tall.
std::optional<Strip> strip_of(const Rect& lane, float pixels_per_point, bool names_shown);

// Width over height of the pictures: the movie's own when known, else the
// source's size, else 16:9.
float picture_ratio(const davud_model::source::VideoSource& source, const davud_video::movie::MovieInfo* info);

// Where the edit view puts timeline samples.
struct LaneView {
  float origin_x = 0.0F;        // screen x of the left edge sample
  std::int64_t left_edge = 0;   // timeline sample at origin_x
  double samples_per_point = 1.0;
};

struct Tile {
  float left = 0.0F;
  float right = 0.0F;  // cut at the clip's inner right
  double seconds = 0.0;
  float u = 1.0F;      // right texture coordinate: a cut tile shows the picture's left part
};
// The tiles of one clip that show between `visible_left` and `visible_right`,
// anchored at the clip's inner left edge `inner_left`; at most 401.
std::vector<Tile> tiles_of(const davud_model::session::Session& session, const davud_model::clip::Clip& clip,
                           std::int64_t offset, const LaneView& view, float inner_left, float inner_right,
                           float visible_left, float visible_right, float tile_width);

// Paints the track's film strips into the lane from the pictures `video`
// holds or fetches; returns at once for a track without video clips.
void draw_lane(VideoPool& video, ImDrawList& painter, const davud_model::session::Session& session,
               const davud_model::track::Track& track, float origin_x, const Rect& lane);

}  // namespace davud_ui::video_track
