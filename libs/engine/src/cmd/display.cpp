// The display toggles of the edit window (the view_more family): header
// columns, extra rulers, clip decorations, waveform style, expanded sends and
// track numbers, each a named flag of the edit state or an entry of its ruler
// list, and "view.flags", which reports them.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/util.h"
#include "davud/engine/cmd/view_handlers.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/format.h"
#include "view_common.h"

namespace davud_engine::cmd::view_more {

namespace {

// Every ruler the edit window knows, in its display order; others go last.
constexpr std::array<std::string_view, 15> kRulerPlaces = {
    "bars_beats", "min_secs", "timecode", "timecode2", "feet_frames", "samples",  "tempo",    "meter",
    "key",        "chords",   "markers",  "markers2",  "markers3",    "markers4", "markers5",
};

constexpr std::array<std::string_view, 5> kMarkerRulers = {"markers", "markers2", "markers3", "markers4", "markers5"};

std::size_t ruler_place(std::string_view name) {
  return static_cast<std::size_t>(std::find(kRulerPlaces.begin(), kRulerPlaces.end(), name) - kRulerPlaces.begin());
}

bool has_ruler(const std::vector<std::string>& rulers, std::string_view name) {
  return std::find(rulers.begin(), rulers.end(), name) != rulers.end();
}

// Shows (sorted by place, repeats dropped) or hides one ruler.
void show_ruler(std::vector<std::string>& rulers, std::string_view name, bool visible) {
  std::erase(rulers, name);
  if (!visible) return;
  rulers.emplace_back(name);
  std::stable_sort(rulers.begin(), rulers.end(),
                   [](const std::string& a, const std::string& b) { return ruler_place(a) < ruler_place(b); });
  rulers.erase(std::unique(rulers.begin(), rulers.end()), rulers.end());
}

nlohmann::ordered_json rulers_json(const std::vector<std::string>& rulers) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& r : rulers) out.push_back(r);
  return out;
}

constexpr std::array<std::string_view, 14> kColumnFlags = {
    "edit_view.comments",      "edit_view.mic_preamps",
    "edit_view.instruments",   "edit_view.inserts_ae",
    "edit_view.inserts_fj",    "edit_view.sends_ae",
    "edit_view.sends_fj",      "edit_view.io",
    "edit_view.object",        "edit_view.realtime_properties",
    "edit_view.track_color",   "edit_view.marker_controls",
    "edit_view.pinned_tracks", "edit_view.track_number",
};
constexpr std::array<std::string_view, 10> kExpandedSendFlags = {
    "expanded_send.a", "expanded_send.b", "expanded_send.c", "expanded_send.d", "expanded_send.e",
    "expanded_send.f", "expanded_send.g", "expanded_send.h", "expanded_send.i", "expanded_send.j",
};
constexpr std::array<std::string_view, 2> kWaveformStyles = {"waveform.peak", "waveform.power"};
constexpr std::array<std::string_view, 4> kClipTimeStamps = {"view.clip.time.current", "view.clip.time.original",
                                                             "view.clip.time.user", "view.clip.time.none"};

// A flag group as the flag utilities take it.
template <std::size_t N>
std::vector<std::string_view> group(const std::array<std::string_view, N>& names) {
  return {names.begin(), names.end()};
}

// Rows 15 to 19: one extra ruler, shown or hidden by "visible", else toggled.
CommandResult toggle_ruler(Engine& engine, const nlohmann::ordered_json& params, std::string_view name) {
  auto& rulers = engine.session_mut().edit.rulers;
  const bool visible = view_common::boolean(params, "visible").value_or(!has_ruler(rulers, name));
  show_ruler(rulers, name, visible);
  return nlohmann::ordered_json{{"ruler", name}, {"visible", visible}};
}

CommandResult all_marker_rulers(Engine& engine, const nlohmann::ordered_json& params) {
  auto& rulers = engine.session_mut().edit.rulers;
  const bool all_shown = std::all_of(kMarkerRulers.begin(), kMarkerRulers.end(),
                                     [&](std::string_view name) { return has_ruler(rulers, name); });
  const bool visible = view_common::boolean(params, "visible").value_or(!all_shown);
  for (const auto name : kMarkerRulers) show_ruler(rulers, name, visible);
  return nlohmann::ordered_json{{"rulers", rulers_json(rulers)}};
}

CommandResult all_rulers(Engine& engine) {
  auto& rulers = engine.session_mut().edit.rulers;
  rulers.assign(kRulerPlaces.begin(), kRulerPlaces.end());
  return nlohmann::ordered_json{{"rulers", rulers_json(rulers)}};
}

// The main counter's ruler, then the markers.
CommandResult minimal_rulers(Engine& engine) {
  auto& edit = engine.session_mut().edit;
  edit.rulers = {std::string(davud_time::format::id(edit.main_counter)), "markers"};
  return nlohmann::ordered_json{{"rulers", rulers_json(edit.rulers)}};
}

CommandResult flags(const Engine& engine, const nlohmann::ordered_json& params) {
  const std::string* given = view_common::text(params, "prefix");
  const std::string_view prefix = given ? std::string_view(*given) : std::string_view();
  const auto& edit = engine.session().edit;
  nlohmann::ordered_json on = nlohmann::ordered_json::array();
  for (const auto& flag : edit.flags) {
    if (std::string_view(flag).starts_with(prefix)) on.push_back(flag);
  }
  return nlohmann::ordered_json{{"flags", std::move(on)}, {"rulers", rulers_json(edit.rulers)}};
}

}  // namespace

}  // namespace davud_engine::cmd::view_more

namespace davud_engine::cmd {

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

// The rows that toggle one flag or one extra ruler name it as their datum.
CommandResult view_toggle_flag(Engine& engine, const Json& params, std::string_view flag) {
  return more_util::toggle_flag(engine, params, flag);
}
CommandResult view_toggle_ruler(Engine& engine, const Json& params, std::string_view ruler) {
  return view_more::toggle_ruler(engine, params, ruler);
}

// The rows that choose one flag of its group (a clip time stamp, a waveform
// style) name it as their datum.
CommandResult view_choose_flag(Engine& engine, const Json&, std::string_view flag) {
  const auto& stamps = view_more::kClipTimeStamps;
  const bool stamp = std::find(stamps.begin(), stamps.end(), flag) != stamps.end();
  return more_util::exclusive_flag(engine, flag, stamp ? view_more::group(stamps)
                                                       : view_more::group(view_more::kWaveformStyles));
}

// ---- header columns ----
CommandResult view_edit_all(Engine& e, const Json&) {
  return more_util::set_flags(e, view_more::group(view_more::kColumnFlags), true);
}
CommandResult view_edit_minimal(Engine& e, const Json&) {
  return more_util::set_flags(e, view_more::group(view_more::kColumnFlags), false);
}

// ---- rulers ----
CommandResult view_ruler_all_markers(Engine& e, const Json& p) { return view_more::all_marker_rulers(e, p); }
CommandResult view_ruler_all(Engine& e, const Json&) { return view_more::all_rulers(e); }
CommandResult view_ruler_minimal(Engine& e, const Json&) { return view_more::minimal_rulers(e); }

// ---- expanded sends ----
CommandResult view_expanded_sends_all(Engine& e, const Json&) {
  return more_util::set_flags(e, view_more::group(view_more::kExpandedSendFlags), true);
}
CommandResult view_expanded_sends_none(Engine& e, const Json&) {
  return more_util::set_flags(e, view_more::group(view_more::kExpandedSendFlags), false);
}

CommandResult view_flags(Engine& e, const Json& p) { return view_more::flags(e, p); }

}  // namespace davud_engine::cmd
