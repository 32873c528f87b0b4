// The rulers and time displays of the view family: "view.ruler",
// "view.main_counter" and "view.sub_counter". The main display also pulls the
// grid and nudge along when they follow it.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/view_handlers.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/format.h"
#include "view_common.h"
#include "view_grid_values.h"

namespace davud_engine::cmd {

namespace view {

namespace {

// The rulers "view.ruler" knows, in the order it shows them.
constexpr std::array<std::string_view, 10> kViewRulers = {
    "bars_beats", "min_secs", "timecode", "feet_frames", "samples", "tempo", "meter", "markers", "key", "chords",
};

// The place of a ruler; rulers added by other commands come first (-1).
int view_ruler_place(std::string_view id) {
  const auto it = std::find(kViewRulers.begin(), kViewRulers.end(), id);
  return it == kViewRulers.end() ? -1 : static_cast<int>(it - kViewRulers.begin());
}

// Shows or hides one ruler of the view family's ten; showing sorts the list.
CommandResult ruler(Engine& engine, const nlohmann::ordered_json& params) {
  const std::string* id = view_common::text(params, "ruler");
  if (id == nullptr || view_ruler_place(*id) < 0) return std::unexpected(bad("view.ruler", "unknown ruler"));
  auto& rulers = engine.session_mut().edit.rulers;
  const bool shown = std::find(rulers.begin(), rulers.end(), *id) != rulers.end();
  const bool visible = view_common::boolean(params, "visible").value_or(!shown);
  std::erase(rulers, *id);
  if (visible) {
    rulers.push_back(*id);
    std::stable_sort(rulers.begin(), rulers.end(), [](const std::string& a, const std::string& b) {
      return view_ruler_place(a) < view_ruler_place(b);
    });
  }
  return nlohmann::ordered_json{{"ruler", *id}, {"visible", visible}};
}

}  // namespace

}  // namespace view

CommandResult view_ruler(Engine& engine, const nlohmann::ordered_json& params) { return view::ruler(engine, params); }

CommandResult view_main_counter(Engine& engine, const nlohmann::ordered_json& params) {
  using davud_time::format::TimeFormat;
  const std::string* text = view_common::text(params, "format");
  const auto format = text ? davud_time::format::from_id<TimeFormat>(*text) : std::nullopt;
  if (!format) return std::unexpected(bad("view.main_counter", "unknown format"));
  auto& edit = engine.session_mut().edit;
  edit.main_counter = *format;
  const auto scale = view_grid_values::scale_of(*format);
  if (edit.grid_follow_main) {
    edit.grid_clips_markers = false;
    if (edit.grid.scale() != scale) edit.grid = view_grid_values::default_value(scale);
  }
  if (edit.nudge_follow_main && edit.nudge.scale() != scale) edit.nudge = view_grid_values::default_value(scale);
  return nlohmann::ordered_json{{"format", davud_time::format::name(*format)}};
}

CommandResult view_sub_counter(Engine& engine, const nlohmann::ordered_json& params) {
  using davud_time::format::TimeFormat;
  const std::string* text = view_common::text(params, "format");
  const auto format = text ? davud_time::format::from_id<TimeFormat>(*text) : std::nullopt;
  engine.session_mut().edit.sub_counter = format;
  nlohmann::ordered_json out;
  out["format"] = format ? nlohmann::ordered_json(davud_time::format::name(*format)) : nlohmann::ordered_json(nullptr);
  return out;
}

}  // namespace davud_engine::cmd
