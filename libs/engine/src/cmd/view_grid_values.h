#pragma once
// Grid and nudge values as the view commands read them from parameters: the
// default value of each format and the requested value of "view.grid" and
// "view.nudge".

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "davud/time/format.h"
#include "davud/time/grid.h"

namespace davud_engine::cmd::view_grid_values {

using davud_time::grid::GridScale;
using davud_time::grid::GridValue;

// The grid family of a time display format (the two enums share their order).
inline GridScale scale_of(davud_time::format::TimeFormat format) {
  return static_cast<GridScale>(static_cast<unsigned>(format));
}

// The value a format starts from: a sixteenth note, one second, one timecode
// frame, one film frame, 100 samples. Clips/markers has no step: a sixteenth.
GridValue default_value(GridScale scale);

// A note value text: "1/8T", "1/4 dotted", "bar", "whole note" (any case); none otherwise.
std::optional<GridValue> note_value(std::string_view text);

// The grid or nudge value the parameters ask for, starting from `current`;
// none when they ask for nothing that can be read.
std::optional<GridValue> requested(const nlohmann::ordered_json& params, const GridValue& current);

}  // namespace davud_engine::cmd::view_grid_values
