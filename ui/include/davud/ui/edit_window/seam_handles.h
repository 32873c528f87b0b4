#pragma once
// Two families of small handles over a clip lane, tried before the lane's
// other hit tests:
// - a handle at the top of every seam where one clip ends exactly where the
//   next begins: dragged down, it makes a crossfade of the dragged length
//   centred on the seam ("edit.fades_create");
// - while Ctrl is held, the edges of audio clips: dragged, they squeeze or
//   stretch the clip in time with the other edge kept ("clip.time_compress").
// The pure rules first; the toolkit glue returns true when one of its
// handles has the pointer this frame, so the lane's own handling ends.

#include <cstdint>
#include <string>
#include <utility>

#include "davud/model/clip.h"
#include "davud/model/ids.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::edit_window::input {

// Half the crossfade: the downward drag in points times samples per point,
// truncated; 0 for an upward drag or a value that is not a number.
std::int64_t seam_length(float origin_y, float pointer_y, double samples_per_px) noexcept;
// The whole crossfade's duration, "12 ms".
std::string crossfade_text(std::int64_t length, std::uint32_t rate);
// The accent at n percent opacity, premultiplied.
widgets::Rgba accent_at(widgets::Rgba accent, int percent) noexcept;

namespace stretch_edges {

// The edge being dragged, kept until the drag is committed.
struct Held {
  davud_model::ClipId clip;
  bool side = true;  // true: the start edge
};

// A time-compressed clip stays within a tenth (at least one sample) and ten
// times its length.
std::pair<std::int64_t, std::int64_t> length_bounds(std::int64_t length) noexcept;
// The new length with the dragged edge at `at` and the other edge kept.
std::int64_t compressed_length(const davud_model::clip::Clip& clip, std::int64_t at, bool start_side) noexcept;
// " 150.00% ".
std::string percent_text(std::int64_t new_length, std::int64_t length);

}  // namespace stretch_edges

// The toolkit glue; `area` is the lanes' id.
bool seam_handles(AppCore& core, std::uint32_t area, const davud_model::track::Track& track, const layout::Rect& lane,
                  const layout::Rect& timeline);
bool time_compress_edges(AppCore& core, std::uint32_t area, const davud_model::track::Track& track,
                         const layout::Rect& lane, const layout::Rect& timeline);

}  // namespace davud_ui::edit_window::input
