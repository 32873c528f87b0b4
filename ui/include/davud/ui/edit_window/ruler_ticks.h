#pragma once
// What the rulers above the lanes show: which rows, how tall, and where the
// ticks of the time-format rows fall with their labels. The tick lists cover
// only the visible range and are bounded at any zoom.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "davud/model/session.h"
#include "davud/time/format.h"
#include "davud/ui/state/edit_layout.h"

namespace davud_ui::edit_window::rulers {

inline constexpr float kRulerRowHeight = 17.0F;
inline constexpr float kTempoEditorHeight = 120.0F;
inline constexpr float kStripPadding = 3.0F;  // above the first and below the last row
inline constexpr std::size_t kMaxBarTicks = 401;
inline constexpr std::size_t kMaxTimeTicks = 400;

// The rows to draw, top to bottom: the stored list without the rows this
// window never shows, the first marker ruler after the time row when any
// marker lies on it, and the BPM editor under the tempo row when switched on.
std::vector<std::string> shown_rulers(const davud_model::session::Session& session);
// The English name in the row's name column (empty for unknown ids).
std::string_view ruler_name(std::string_view id) noexcept;
// 17 points, 120 for the BPM editor.
float ruler_height(std::string_view id) noexcept;
// The rulers' heights plus 3 points above and below.
float ruler_band_height(const std::vector<std::string>& shown) noexcept;

// Timeline x of a position and the position under an x (rounded half away
// from zero, saturating; NaN gives 0), for the session's zoom.
float x_of(const davud_model::session::ZoomState& zoom, float timeline_left, std::int64_t position) noexcept;
std::int64_t position_at(const davud_model::session::ZoomState& zoom, float timeline_left, float x) noexcept;

// The visible range of the timeline: never before 0.
struct VisibleRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
};
VisibleRange visible_range(const davud_model::session::ZoomState& zoom, const layout::Rect& timeline) noexcept;

struct Tick {
  std::int64_t position = 0;
  bool major = true;

  friend bool operator==(const Tick&, const Tick&) = default;
};

// Bars: a labelled bar every 1, 2, 4, ... 256 bars so that labels are at
// least 60 points apart; beat ticks once a labelled span is 240 points wide.
std::vector<Tick> bar_ticks(const davud_model::session::Session& session, VisibleRange range,
                            double samples_per_px);
// Minutes and seconds, timecode and feet+frames: a step of 1 ms to 30 min at
// least 70 points wide, with three minor ticks when a quarter step is wider
// than 8 points.
std::int64_t time_step(std::uint32_t sample_rate, double samples_per_px) noexcept;
std::vector<Tick> time_ticks(std::uint32_t sample_rate, VisibleRange range, double samples_per_px);
// Samples: a step of 1, 2, 10, 20, 100, ... at least 90 points wide.
std::int64_t sample_step(double samples_per_px) noexcept;
std::vector<Tick> sample_ticks(VisibleRange range, double samples_per_px);
// Every tick of one time-format row.
std::vector<Tick> format_ticks(const davud_model::session::Session& session, davud_time::format::TimeFormat format,
                               VisibleRange range);

// The label of a major tick: the bar number; minutes and two-digit seconds
// at whole seconds of the Time row; the session's position text otherwise.
std::string tick_label(const davud_model::session::Session& session, davud_time::format::TimeFormat format,
                       std::int64_t position);

}  // namespace davud_ui::edit_window::rulers
