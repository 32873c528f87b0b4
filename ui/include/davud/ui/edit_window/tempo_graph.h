#pragma once
// The BPM editor's arithmetic: the scale of the step graph, the pencil's
// tick spacing, pointer to (tick, BPM) and back, the nearest tempo point,
// the pencil stroke and the one "event.tempo_edit" command a drag becomes.

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/session.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/state/edit_scroll.h"

namespace davud_ui::edit_window::rulers {

inline constexpr double kScaleFloorBpm = 20.0;
inline constexpr double kScaleCeilingBpm = 400.0;
// The fastest tempo the edit command writes; a scale widened to a very fast
// map stops here so that nothing drawn on it is refused.
inline constexpr double kMaxWrittenBpm = 999.0;
inline constexpr float kPointReach = 8.0F;  // points: how close a pointer must be to grab a tempo point

struct TempoScale {
  double low = 90.0;
  double high = 150.0;

  friend bool operator==(const TempoScale&, const TempoScale&) = default;
};

// The map's range with 15 BPM of room, in tens, at least 60 BPM tall, kept
// within 20 .. 400 BPM — widened above 400 when the map itself is faster,
// so that the top never falls below the bottom.
TempoScale tempo_scale(const davud_time::tempo::TempoMap& map);
// The smallest of 240, 480, ... 61440 ticks at least 6 points wide at the
// start of the song.
std::uint32_t tempo_step(const davud_model::session::Session& session);

struct TempoGraph {
  const davud_model::session::Session* session = nullptr;
  layout::Rect timeline;
  layout::Rect graph;  // the editor row from the timeline's left to its right
  TempoScale scale;
  std::uint32_t step = 240;

  float x_of_tick(std::int64_t tick) const noexcept;
  float y_of(double bpm) const noexcept;
  // The step tick and the 0.5-BPM value under a pointer (not clamped).
  std::pair<std::int64_t, double> at(float x, float y) const noexcept;
  // The tick of the tempo point within 8 points of (x, y), the nearest one;
  // on a tie the earlier.
  std::optional<std::int64_t> near(float x, float y) const noexcept;
};

// A drag on the editor: moving one grabbed tempo point, or a pencil stroke.
struct TempoStroke {
  std::optional<std::int64_t> grabbed;
  std::optional<std::pair<std::int64_t, double>> moved_to;
  std::optional<std::pair<std::int64_t, double>> last;
  std::map<std::int64_t, double> points;
  TempoScale scale;  // kept for the whole drag
};

// Adds the pencil points from the last one to (tick, bpm), every step ticks,
// linear between them and rounded to 0.5 BPM; the new end point exactly.
void extend_stroke(TempoStroke& stroke, std::uint32_t step, std::int64_t tick, double bpm);
// The staircase of a list of (tick, BPM): each tempo holds until the next.
std::vector<scroll::Point> tempo_line(const TempoGraph& graph, const std::vector<std::pair<std::int64_t, double>>& points,
                                      float right);
// The parameters of "event.tempo_edit" a finished drag runs, or none.
std::optional<nlohmann::ordered_json> stroke_command(const TempoStroke& stroke);

}  // namespace davud_ui::edit_window::rulers
