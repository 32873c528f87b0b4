#include "davud/ui/edit_window/height_edge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace davud_ui::edit_window::header {

namespace height_edge_detail {

constexpr std::array<float, 7> kPresets = {16, 24, 46, 88, 132, 220, 440};

// |a - b| * 10 truncated: distances compare at a tenth of a point.
std::int64_t tenths(float a, float b) noexcept {
  return static_cast<std::int64_t>(std::trunc(static_cast<double>(std::abs(a - b)) * 10.0));
}

}  // namespace height_edge_detail

layout::Rect height_edge_rect(const layout::Rect& header) noexcept {
  return layout::Rect{header.left, header.bottom - 4.0F, header.right, header.bottom + 2.0F};
}

TrackHeight dragged_height(float h, bool command) noexcept {
  using namespace height_edge_detail;
  if (command) return TrackHeight::from_points(h);
  std::size_t best = 0;
  for (std::size_t i = 1; i < kPresets.size(); ++i) {
    if (tenths(kPresets[i], h) < tenths(kPresets[best], h)) best = i;
  }
  return TrackHeight::size(static_cast<int>(best) + 1);
}

bool height_drag_step(davud_engine::Engine& engine, TrackId track, std::optional<TrackHeight> start, float press_y,
                      float pointer_y, const tracks::Modifiers& modifiers) {
  if (pointer_y == press_y) return false;
  const Session& session = engine.session();
  const auto* dragged = session.track(track);
  float base = 0.0F;
  if (start) {
    base = start->points();
  } else if (dragged != nullptr) {
    base = dragged->height.points();
  } else {
    return false;
  }
  const TrackHeight height = dragged_height(base + (pointer_y - press_y), modifiers.command);
  const auto targets = tracks::height_targets(session, modifiers, {track});
  const bool all_there = std::all_of(targets.begin(), targets.end(), [&](TrackId id) {
    const auto* t = session.track(id);
    return t != nullptr && t->height == height;
  });
  if (all_there) return false;
  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  for (const TrackId id : targets) ids.push_back(id.value);
  (void)engine.execute_merged("track.height", {{"tracks", std::move(ids)}, {"height", height.points()}},
                              "track_height:" + std::to_string(track.value));
  return true;
}

float drop_line_y(const Rows& rows, float py) noexcept {
  using namespace height_edge_detail;
  if (rows.empty()) return py;
  float best = rows.front().second.top;
  for (const auto& [id, rect] : rows) {
    if (tenths(rect.top, py) < tenths(best, py)) best = rect.top;
  }
  const float last_bottom = rows.back().second.bottom;
  if (tenths(last_bottom, py) < tenths(best, py)) best = last_bottom;
  return best;
}

std::optional<std::size_t> reorder_target(const Session& session, const Rows& rows, TrackId dragged, float py) {
  const std::size_t count = session.tracks.size();
  std::size_t t = count;
  for (const auto& [id, rect] : rows) {
    if ((rect.top + rect.bottom) / 2.0F > py) {
      t = session.track_index(id).value_or(count);
      break;
    }
  }
  const std::size_t c = session.track_index(dragged).value_or(0);
  if (c < t) --t;
  if (t == c) return std::nullopt;
  return t;
}

void reorder_release(GestureHost& host, const Rows& rows, TrackId dragged, float py) {
  const auto to = reorder_target(host.engine().session(), rows, dragged, py);
  if (!to) return;
  (void)host.run("track.move", {{"track", dragged.value}, {"to", *to}});
}

}  // namespace davud_ui::edit_window::header
