#include "davud/model/edit_state.h"

#include <array>
#include <cmath>

#include "davud/time/json.h"
#include "json_support.h"

namespace davud_model::session {
namespace {

constexpr std::array<std::string_view, 11> kToolNames = {
    "Zoom", "Trim", "Selector", "HandTool", "ScrubTool", "Pencil",
    "Smart", "Split", "TimePoint", "TimeAnchor", "TimeStretch",
};
constexpr std::array<std::string_view, 11> kToolIds = {
    "zoom", "trim", "selector", "hand_tool", "scrub_tool", "pencil",
    "smart", "split", "time_point", "time_anchor", "time_stretch",
};
constexpr std::array<std::string_view, 5> kEditModeNames = {"Ripple", "FreeMove", "PlaceAt", "Grid", "GridRelative"};

struct ModeId {
  std::string_view id;
  EditMode mode;
};
constexpr std::array<ModeId, 8> kEditModeIds = {{
    {"ripple", EditMode::Ripple},
    {"free_move", EditMode::FreeMove},
    {"place_at", EditMode::PlaceAt},
    {"grid", EditMode::Grid},
    {"absolute_grid", EditMode::Grid},
    {"grid_relative", EditMode::GridRelative},
    {"relative_grid", EditMode::GridRelative},
    {"rel_grid", EditMode::GridRelative},
}};

// True when id, lower-cased in ASCII only, equals the (lower-case) expected id.
bool id_matches(std::string_view id, std::string_view expected) {
  if (id.size() != expected.size()) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    char c = id[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != expected[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view name(Tool tool) noexcept { return kToolNames[static_cast<std::size_t>(tool)]; }

std::string_view name(EditMode mode) noexcept { return kEditModeNames[static_cast<std::size_t>(mode)]; }

std::optional<Tool> tool_from_id(std::string_view id) noexcept {
  if (id.empty()) return std::nullopt;
  for (std::size_t i = 0; i < kToolIds.size(); ++i) {
    if (id_matches(id, kToolIds[i])) return static_cast<Tool>(i);
  }
  return std::nullopt;
}

std::optional<EditMode> edit_mode_from_id(std::string_view id) noexcept {
  if (id.empty()) return std::nullopt;
  for (const ModeId& entry : kEditModeIds) {
    if (id_matches(id, entry.id)) return entry.mode;
  }
  return std::nullopt;
}

bool is_retime(Tool tool) noexcept {
  return tool == Tool::TimePoint || tool == Tool::TimeAnchor || tool == Tool::TimeStretch;
}

bool EditState::flag(std::string_view name) const { return flags.find(std::string(name)) != flags.end(); }

void EditState::set_flag(std::string_view name, bool on) {
  if (on) {
    flags.emplace(name);
  } else {
    flags.erase(std::string(name));
  }
}

double EditState::value(std::string_view name, double fallback) const {
  const auto it = values.find(std::string(name));
  if (it == values.end() || !std::isfinite(it->second)) return fallback;
  return it->second;
}

}  // namespace davud_model::session

namespace davud_json {

using davud_model::session::EditMode;
using davud_model::session::EditState;
using davud_model::session::Tool;

namespace {

constexpr std::array<Field, 45> kEditStateFields = {{
    {"tool"},
    {"edit_mode"},
    {"selection"},
    {"selected_tracks"},
    {"selected_clips", false},
    {"selected_sources", false},
    {"playhead"},
    {"grid"},
    {"nudge"},
    {"grid_follow_main", false},
    {"nudge_follow_main", false},
    {"grid_clips_markers", false},
    {"grid_lines", false},
    {"main_counter"},
    {"sub_counter", false},
    {"zoom"},
    {"zoom_toggle", false},
    {"rulers"},
    {"link_play_selection", true, "link_timeline_edit"},
    {"link_track_selection", true, "link_track_edit"},
    {"cursor_follows_playback", true, "insertion_follows_playback"},
    {"loop_playback"},
    {"pre_post_roll"},
    {"pre_roll"},
    {"post_roll"},
    {"tab_to_attack", true, "tab_to_transient"},
    {"automation_follows_edit"},
    {"markers_follow_edit"},
    {"layered_editing"},
    {"mirrored_midi"},
    {"click"},
    {"countoff"},
    {"countoff_bars"},
    {"midi_merge"},
    {"record_mode"},
    {"loop_record"},
    {"punch_recording"},
    {"scrolling"},
    {"solo_mode"},
    {"pre_fader_metering"},
    {"delay_compensation"},
    {"keyboard_focus"},
    {"timeline_selection"},
    {"flags", false},
    {"values", false},
}};

// The array form may leave off `flags` and `values`.
constexpr std::size_t kEditStateMinArray = 43;

// A tool or mode must be a string; a name outside the table is not an error.
template <class E, std::size_t N>
Result<void> read_lenient_enum(Reader& in, const std::array<std::string_view, N>& names, E fallback, E& out) {
  auto text = in.read_str();
  if (!text) return std::unexpected(std::move(text.error()));
  out = fallback;
  for (std::size_t i = 0; i < N; ++i) {
    if (*text == names[i]) out = static_cast<E>(i);
  }
  return {};
}

// A seconds step that JSON cannot hold is written as the default one second.
davud_time::grid::GridValue writable_grid(const davud_time::grid::GridValue& grid) {
  if (const auto* seconds = grid.get_if<davud_time::grid::Seconds>(); seconds && !std::isfinite(seconds->value)) {
    return davud_time::grid::Seconds{};
  }
  return grid;
}

Result<void> read_flags(Reader& in, std::set<std::string>& out) {
  auto names = read_json<std::vector<std::string>>(in);
  if (!names) return std::unexpected(std::move(names.error()));
  out = std::set<std::string>(std::make_move_iterator(names->begin()), std::make_move_iterator(names->end()));
  return {};
}

Result<void> read_values(Reader& in, std::map<std::string, double>& out) {
  if (auto begin = in.begin_object(); !begin) return std::unexpected(std::move(begin.error()));
  out.clear();
  for (;;) {
    auto key = in.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) return {};
    std::string name(**key);
    auto number = in.read_f64();
    if (!number) return std::unexpected(std::move(number.error()));
    out.insert_or_assign(std::move(name), *number);
  }
}

}  // namespace

void Codec<EditState>::write(Writer& out, const EditState& e) {
  out.begin_object();
  out.key("tool");
  write_unit_variant(out, davud_model::session::name(e.tool));
  out.key("edit_mode");
  write_unit_variant(out, davud_model::session::name(e.edit_mode));
  write_field(out, "selection", e.selection);
  write_field(out, "selected_tracks", e.selected_tracks);
  write_field(out, "selected_clips", e.selected_clips);
  write_field(out, "selected_sources", e.selected_sources);
  write_field(out, "playhead", e.playhead);
  write_field(out, "grid", writable_grid(e.grid));
  write_field(out, "nudge", writable_grid(e.nudge));
  write_field(out, "grid_follow_main", e.grid_follow_main);
  write_field(out, "nudge_follow_main", e.nudge_follow_main);
  write_field(out, "grid_clips_markers", e.grid_clips_markers);
  write_field(out, "grid_lines", e.grid_lines);
  write_field(out, "main_counter", e.main_counter);
  write_field(out, "sub_counter", e.sub_counter);
  write_field(out, "zoom", e.zoom);
  write_field(out, "zoom_toggle", e.zoom_toggle);
  write_field(out, "rulers", e.rulers);
  write_field(out, "link_play_selection", e.link_play_selection);
  write_field(out, "link_track_selection", e.link_track_selection);
  write_field(out, "cursor_follows_playback", e.cursor_follows_playback);
  write_field(out, "loop_playback", e.loop_playback);
  write_field(out, "pre_post_roll", e.pre_post_roll);
  write_field(out, "pre_roll", e.pre_roll);
  write_field(out, "post_roll", e.post_roll);
  write_field(out, "tab_to_attack", e.tab_to_attack);
  write_field(out, "automation_follows_edit", e.automation_follows_edit);
  write_field(out, "markers_follow_edit", e.markers_follow_edit);
  write_field(out, "layered_editing", e.layered_editing);
  write_field(out, "mirrored_midi", e.mirrored_midi);
  write_field(out, "click", e.click);
  write_field(out, "countoff", e.countoff);
  write_field(out, "countoff_bars", e.countoff_bars);
  write_field(out, "midi_merge", e.midi_merge);
  write_field(out, "record_mode", e.record_mode);
  write_field(out, "loop_record", e.loop_record);
  write_field(out, "punch_recording", e.punch_recording);
  write_field(out, "scrolling", e.scrolling);
  write_field(out, "solo_mode", e.solo_mode);
  write_field(out, "pre_fader_metering", e.pre_fader_metering);
  write_field(out, "delay_compensation", e.delay_compensation);
  write_field(out, "keyboard_focus", e.keyboard_focus);
  write_field(out, "timeline_selection", e.timeline_selection);
  out.key("flags");
  out.begin_array();
  for (const std::string& flag : e.flags) out.string(flag);
  out.end_array();
  out.key("values");
  out.begin_object();
  for (const auto& [name, number] : e.values) {
    // A number JSON cannot hold reads the same as no entry at all.
    if (!std::isfinite(number)) continue;
    out.key(name);
    out.number(number);
  }
  out.end_object();
  out.end_object();
}

Result<EditState> Codec<EditState>::read(Reader& in) {
  using davud_model::session::kEditModeNames;
  using davud_model::session::kToolNames;
  EditState e;
  // Reading defaults that differ from a new record's.
  e.flags.clear();
  e.sub_counter.reset();
  auto done = read_record(
      in, "struct EditState", kEditStateFields,
      [&](std::size_t field, Reader& r) -> Result<void> {
        switch (field) {
          case 0: return read_lenient_enum(r, kToolNames, Tool::Selector, e.tool);
          case 1: return read_lenient_enum(r, kEditModeNames, EditMode::FreeMove, e.edit_mode);
          case 2: return read_into(r, e.selection);
          case 3: return read_into(r, e.selected_tracks);
          case 4: return read_into(r, e.selected_clips);
          case 5: return read_into(r, e.selected_sources);
          case 6: return read_into(r, e.playhead);
          case 7: return read_into(r, e.grid);
          case 8: return read_into(r, e.nudge);
          case 9: return read_into(r, e.grid_follow_main);
          case 10: return read_into(r, e.nudge_follow_main);
          case 11: return read_into(r, e.grid_clips_markers);
          case 12: return read_into(r, e.grid_lines);
          case 13: return read_into(r, e.main_counter);
          case 14: return read_into(r, e.sub_counter);
          case 15: return read_into(r, e.zoom);
          case 16: return read_into(r, e.zoom_toggle);
          case 17: return read_into(r, e.rulers);
          case 18: return read_into(r, e.link_play_selection);
          case 19: return read_into(r, e.link_track_selection);
          case 20: return read_into(r, e.cursor_follows_playback);
          case 21: return read_into(r, e.loop_playback);
          case 22: return read_into(r, e.pre_post_roll);
          case 23: return read_into(r, e.pre_roll);
          case 24: return read_into(r, e.post_roll);
          case 25: return read_into(r, e.tab_to_attack);
          case 26: return read_into(r, e.automation_follows_edit);
          case 27: return read_into(r, e.markers_follow_edit);
          case 28: return read_into(r, e.layered_editing);
          case 29: return read_into(r, e.mirrored_midi);
          case 30: return read_into(r, e.click);
          case 31: return read_into(r, e.countoff);
          case 32: return read_into(r, e.countoff_bars);
          case 33: return read_into(r, e.midi_merge);
          case 34: return read_into(r, e.record_mode);
          case 35: return read_into(r, e.loop_record);
          case 36: return read_into(r, e.punch_recording);
          case 37: return read_into(r, e.scrolling);
          case 38: return read_into(r, e.solo_mode);
          case 39: return read_into(r, e.pre_fader_metering);
          case 40: return read_into(r, e.delay_compensation);
          case 41: return read_into(r, e.keyboard_focus);
          case 42: return read_into(r, e.timeline_selection);
          case 43: return read_flags(r, e.flags);
          default: return read_values(r, e.values);
        }
      },
      kEditStateMinArray);
  if (!done) return std::unexpected(std::move(done.error()));
  return e;
}

}  // namespace davud_json
