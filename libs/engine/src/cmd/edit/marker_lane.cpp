// The marker ruler lanes of the selection: which of the five marker rulers
// the edit selection spans, moved or widened one lane at a time.

#include "davud/engine/cmd/edit/marker_lane.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::edit_more {

namespace {

// Keeps the span of selected marker lanes as two numbers in the edit state's value map, under the
// keys below. Each command reads the stored span, moves or widens it by one lane within the first
// and last lane, and writes it back. The answer gives the new span and the markers on it that the
// edit selection covers.
constexpr const char* kTopKey = "selection.marker_lane.top";
constexpr const char* kBottomKey = "selection.marker_lane.bottom";
constexpr int kFirstLane = 1;
constexpr int kLastLane = 5;

// The stored lane when finite, else the fallback; held to 1..5 and truncated.
int stored_lane(const std::map<std::string, double>& values, const char* key, double fallback) {
  const auto found = values.find(key);
  const double raw = found != values.end() && std::isfinite(found->second) ? found->second : fallback;
  // Clamping before the cast keeps the value within int range: 7.9 gives 5 and 3.7 gives 3.
  return static_cast<int>(std::clamp(raw, double{kFirstLane}, double{kLastLane}));
}

}  // namespace

CommandResult marker_lane(Engine& engine, int direction, bool extend) {
  auto& session = engine.session_mut();
  auto& values = session.edit.values;
  const int top = stored_lane(values, kTopKey, kFirstLane);
  // With no stored bottom the span is the single top lane.
  const int bottom = stored_lane(values, kBottomKey, top);
  const int lowest = std::max(top, bottom);
  int new_top = top;
  int new_bottom = top;
  if (direction < 0) {
    // From lanes 2 to 4, moving up gives lane 1 alone, and extending up gives 1 to 4.
    new_top = std::max(top - 1, kFirstLane);
    new_bottom = extend ? lowest : new_top;
  } else {
    // From lanes 2 to 4, moving down gives lane 5 alone, and extending down gives 2 to 5.
    new_bottom = std::min(lowest + 1, kLastLane);
    new_top = extend ? top : new_bottom;
  }
  values[kTopKey] = new_top;
  values[kBottomKey] = new_bottom;

  const davud_time::Range selection = session.edit.selection;
  auto numbers = nlohmann::ordered_json::array();
  for (const auto& marker : session.markers) {
    const bool on_lane = marker.ruler >= new_top && marker.ruler <= new_bottom;
    // The second test matters when the selection is empty: a marker exactly at its start still
    // counts.
    const bool inside = (selection.start <= marker.start && marker.start < selection.end) ||
                        marker.start == selection.start;
    if (on_lane && inside) numbers.push_back(marker.number);
  }
  return nlohmann::ordered_json{{"lane", {new_top, new_bottom}}, {"markers", std::move(numbers)}};
}

CommandResult marker_lane_move_up(Engine& engine, const nlohmann::ordered_json&) {
  return marker_lane(engine, -1, false);
}

CommandResult marker_lane_move_down(Engine& engine, const nlohmann::ordered_json&) {
  return marker_lane(engine, +1, false);
}

CommandResult marker_lane_extend_up(Engine& engine, const nlohmann::ordered_json&) {
  return marker_lane(engine, -1, true);
}

CommandResult marker_lane_extend_down(Engine& engine, const nlohmann::ordered_json&) {
  return marker_lane(engine, +1, true);
}

}  // namespace davud_engine::cmd::edit_more
