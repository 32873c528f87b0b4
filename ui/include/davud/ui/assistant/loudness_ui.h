#pragma once
// The Loudness window: what the playback loudness meter measured on the
// program's output (integrated in large figures, momentary and short-term as
// bars, range and true peak), held against a delivery target the user picks.
// The meter runs on the audio side; the window reads it and sends it two
// requests (start over, and whether playback starts it over).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::loudness_ui {

struct Reading {
  float momentary = -144.0F;   // LUFS
  float short_term = -144.0F;  // LUFS
  float integrated = -144.0F;  // LUFS
  float range = 0.0F;          // LU
  float true_peak = -144.0F;   // dBTP
};

struct TargetRow {
  std::string_view label;
  std::optional<float> target;
};
// The targets offered, in menu order.
const std::array<TargetRow, 7>& targets();
// The row whose target equals `target` exactly; "No Target" (row 0) otherwise.
std::size_t target_row(std::optional<float> target);

Reading reading(const AppCore& core);
// "--.-" at -99 and below or when not finite, else one decimal.
std::string figure(float value);
// The difference to the target ("+1.5 LU") and its colour: green within
// 1 LU, amber above, dim below.
std::pair<std::string, widgets::Rgba> against(float value, float target);
// How much of a bar's track a value fills: -42 LUFS empty, 0 LUFS full.
float bar_fill(float value);

// The per-frame entry: sends the restart-on-play setting, then draws the
// window while it is open.
void window(AppCore& core, widgets::Kit& kit);

}  // namespace davud_ui::loudness_ui
