#pragma once
// The video window (the picture under the playhead, with messages, the
// light-copy progress and a timecode burn-in) and the "Video Overview"
// window (thumbnails of the first Video track over the whole session, where
// a click or drag moves the playhead).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "davud/engine/file_access.h"
#include "davud/model/session.h"
#include "davud/video/movie.h"
#include "davud/ui/app_core.h"
#include "davud/ui/video_track/timing.h"

namespace davud_kit::ui {
class Context;
}
namespace davud_video::movie {
struct MovieInfo;
}

namespace davud_ui {
class Window;
}
namespace davud_ui::video_track {
class VideoPool;
}

namespace davud_ui::panels::video_window {

inline constexpr float kDefaultRatio = 1.7777778F;

// What the video window shows in one frame.
struct View {
  std::optional<video_track::PictureAt> picture;
  std::string timecode;
  std::optional<float> light_copy;
  float ratio = kDefaultRatio;
  bool online = true;
  bool no_video = false;
};

struct Box {
  float left = 0.0F;
  float top = 0.0F;
  float width = 0.0F;
  float height = 0.0F;

  friend bool operator==(const Box&, const Box&) = default;
};

// True when some Video track's active version holds a clip.
bool has_video(const davud_model::session::Session& session);
// The ratio to show: the movie's when known, else the session's first video
// source's, else 16:9; clamped to 0.2 ..= 5.
float view_ratio(const davud_model::session::Session& session, const std::optional<video_track::PictureAt>& picture,
                  const davud_video::movie::MovieInfo* info);
// The largest box of the ratio inside the area, centred.
Box picture_box(const Box& area, float ratio);
// Pixels to decode for a box: rounded, width 160 ..= 3840, height 90 ..= 2160.
std::pair<std::uint32_t, std::uint32_t> decode_size(const Box& picture, float pixels_per_point);
// The timecode's text size for a picture height: height / 12 within 10 ..= 36.
float burn_in_size(float picture_height);
// The label of a light copy being written, progress 0..1.
std::string light_copy_label(float progress);
// The sample position under x on the overview strip, not before `floor`.
std::int64_t strip_position(float x, float left, float width, std::int64_t length, std::int64_t floor);
// The session length the overview strip spans: content end, at least 10 s.
std::int64_t strip_length(const davud_model::session::Session& session);

// ---- the video window as an OS window of its own ----
// Its viewport is named by this text ("###" keeps the title out of the id).
inline constexpr std::string_view kViewportName = "###davud.video";

// Whether full screen is on offer: only in the OS window of its own.
enum class Screen : std::uint8_t { Windowed, Full, NotAvailable };
enum class ScreenAsk : std::uint8_t { None, Enter, Leave };

// What the face asks of the window: the button, a double click on the
// picture or the menu entry turn full screen the other way; nothing where
// full screen is not on offer.
ScreenAsk screen_ask(Screen screen, bool key_clicked, bool double_clicked, bool menu_clicked);
// The state after the face's request and an Escape in full screen (which wins).
ScreenAsk with_escape(Screen screen, ScreenAsk asked, bool escape_pressed);

// A position and size in points.
struct Placement {
  float x = 0.0F;
  float y = 0.0F;
  float w = 0.0F;
  float h = 0.0F;
  friend bool operator==(const Placement&, const Placement&) = default;
};
struct Spawned {
  Placement at;
  std::uint64_t frame = 0;
  friend bool operator==(const Spawned&, const Spawned&) = default;
};

// Where the own window is asked to be this frame: the placement it spawned
// with while that is at most 2 frames old, else the last one seen windowed,
// else 640 wide at the ratio, centred on the main window. A position that is
// not finite or 20000 points or more away becomes the main window's corner.
Placement own_placement(const std::optional<Spawned>& spawn, const std::optional<Placement>& last,
                        std::uint64_t frame, float ratio, const Placement& main);
// The inner size an OS window may take: 160 x 90 ..= 6000 x 6000.
Placement clamped_size(Placement p);

// What the video windows use of the application besides its core.
struct Host {
  AppCore& core;
  // Movie thumbnails and pictures, and the video threads behind them.
  video_track::VideoPool& video;
  // The pixel size the video window draws its picture at, once it has drawn.
  std::optional<std::pair<std::uint32_t, std::uint32_t>>& picture_px;
  // Where light copies may be written while a program drives the window
  // through the control server; null when none does.
  davud_engine::file_access::SharedRoots write_roots;
};

// Both windows, once a frame; `window` turns the own window's full screen.
void show(const Host& host, davud_kit::ui::Context& kit, Window& window);

}  // namespace davud_ui::panels::video_window
