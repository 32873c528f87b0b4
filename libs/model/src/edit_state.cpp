/*
 * Gives tools and edit modes their names and ids, answers questions about the named flags and
 * values of an edit state, and carries the whole state to and from JSON. Writing and reading share
 * one field list in the Mapping, with small adapter structs for the fields that need their own
 * form. Enum values double as positions in the name tables, so tables and enums have to change
 * together. Reading starts from a default record that is adjusted first and then filled from the
 * input.
 */
#include "davud/model/edit_state.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "davud/json/mapping.h"
#include "davud/time/json.h"

namespace davud_model::session {
namespace {

// In the order of the Tool enum: name() uses the enum value as an index without a range check, and
// the JSON reader casts a position back to a Tool. These spellings are the stored ones, so
// changing one makes files holding the old spelling read as the fallback tool.
constexpr std::array<std::string_view, 11> kToolNames = {
    "Zoom", "Trim", "Selector", "HandTool", "ScrubTool", "Pencil",
    "Smart", "Split", "TimePoint", "TimeAnchor", "TimeStretch",
};
// Same order as kToolNames, since tool_from_id() casts the position found here to a Tool. The ids
// must be lower-case, as id_matches() folds only the text it is given.
constexpr std::array<std::string_view, 11> kToolIds = {
    "zoom", "trim", "selector", "hand_tool", "scrub_tool", "pencil",
    "smart", "split", "time_point", "time_anchor", "time_stretch",
};
// In the order of the EditMode enum, for the same reason as the tool names.
constexpr std::array<std::string_view, 5> kEditModeNames = {"Ripple", "FreeMove", "PlaceAt", "Grid", "GridRelative"};

struct ModeId {
  std::string_view id;
  EditMode mode;
};
// Several ids may lead to one mode, so each entry carries its mode instead of relying on its
// position: "grid" and "absolute_grid" both give Grid.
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

bool EditState::flag(std::string_view name) const {
  // Asked many times a frame, mostly with names too long to be held without
  // an allocation: the few names are walked in their order, not looked up
  // through a string made for the lookup.
  for (const std::string& held : flags) {
    const int order = std::string_view(held).compare(name);
    if (order == 0) return true;
    // The set is sorted by the same comparison, so once a held name is greater the wanted one
    // cannot follow. With "a" and "c" held, a search for "b" ends at "c".
    if (order > 0) return false;
  }
  return false;
}

void EditState::set_flag(std::string_view name, bool on) {
  if (on) {
    // Setting a flag that is already held changes nothing, and neither does clearing one that is
    // not.
    flags.emplace(name);
  } else {
    flags.erase(std::string(name));
  }
}

// A stored infinity or NaN counts as no entry, so the caller gets the fallback both before such a
// state is saved and after it is loaded again, when FiniteValues has left the number out.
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

// A tool or mode must be a string; a name outside the table is not an error.
template <class E, std::size_t N>
Result<E> read_lenient_enum(Reader& in, const std::array<std::string_view, N>& names, E fallback) {
  auto text = in.read_str();
  if (!text) return std::unexpected(std::move(text.error()));
  // An unknown name keeps the fallback; an error comes back only when the text itself cannot be
  // read. The comparison is exact, unlike the case-blind match of the ids.
  E out = fallback;
  for (std::size_t i = 0; i < N; ++i) {
    if (*text == names[i]) out = static_cast<E>(i);
  }
  return out;
}

// An unknown tool name reads as Selector, so one strange name does not cost the rest of the state.
struct ToolName {
  static void write(Writer& out, Tool tool) { write_unit_variant(out, davud_model::session::name(tool)); }
  static Result<Tool> read(Reader& in) {
    return read_lenient_enum(in, davud_model::session::kToolNames, Tool::Selector);
  }
};

// An unknown mode name reads as FreeMove.
struct EditModeName {
  static void write(Writer& out, EditMode mode) { write_unit_variant(out, davud_model::session::name(mode)); }
  static Result<EditMode> read(Reader& in) {
    return read_lenient_enum(in, davud_model::session::kEditModeNames, EditMode::FreeMove);
  }
};

// A seconds step that JSON cannot hold is written as the default one second.
struct WritableGrid {
  static void write(Writer& out, const davud_time::grid::GridValue& grid) {
    // Only the Seconds form is tested here; a grid of another form goes to the general writer as
    // it is.
    if (const auto* seconds = grid.get_if<davud_time::grid::Seconds>(); seconds && !std::isfinite(seconds->value)) {
      write_json(out, davud_time::grid::GridValue{davud_time::grid::Seconds{}});
      return;
    }
    write_json(out, grid);
  }
  static Result<davud_time::grid::GridValue> read(Reader& in) { return read_json<davud_time::grid::GridValue>(in); }
};

// Flags are kept as a list of their names.
struct Flags {
  static void write(Writer& out, const std::set<std::string>& flags) {
    out.begin_array();
    // The set yields its names sorted, so equal sets are written as the same list whatever order
    // the flags were set in.
    for (const std::string& flag : flags) out.string(flag);
    out.end_array();
  }
  static Result<std::set<std::string>> read(Reader& in) {
    auto names = read_json<std::vector<std::string>>(in);
    if (!names) return std::unexpected(std::move(names.error()));
    // Names repeated in the list collapse into one. The strings are moved out of the vector, which
    // is not used afterwards.
    return std::set<std::string>(std::make_move_iterator(names->begin()), std::make_move_iterator(names->end()));
  }
};

// A number JSON cannot hold reads the same as no entry at all, so it is left out.
struct FiniteValues {
  static void write(Writer& out, const std::map<std::string, double>& values) {
    out.begin_object();
    for (const auto& [name, number] : values) {
      // The test comes before the key is written; skipping later would leave a key without its
      // value.
      if (!std::isfinite(number)) continue;
      out.key(name);
      out.number(number);
    }
    out.end_object();
  }
  static Result<std::map<std::string, double>> read(Reader& in) {
    if (auto begin = in.begin_object(); !begin) return std::unexpected(std::move(begin.error()));
    std::map<std::string, double> out;
    for (;;) {
      auto key = in.next_key();
      if (!key) return std::unexpected(std::move(key.error()));
      // A successful read that holds no key marks the end of the object, the one way out of the
      // loop without an error.
      if (!*key) return out;
      // The key is copied into a string of its own before the number is read, so the name does not
      // depend on what the reader does next.
      std::string name(**key);
      auto number = in.read_f64();
      if (!number) return std::unexpected(std::move(number.error()));
      // When a name occurs twice, the later number wins.
      out.insert_or_assign(std::move(name), *number);
    }
  }
};

}  // namespace

// Aliases are the names older files gave. The array form may leave off
// `flags` and `values` only.
template <>
struct Mapping<EditState> {
  static constexpr std::string_view expecting = "struct EditState";
  // One list serves both directions. The array form has no names to go by, so the order of these
  // calls matters there: moving a line or inserting one in the middle changes what stored arrays
  // mean.
  static void map(auto& io, auto& edit) {
    io.required("tool", edit.tool, as<ToolName>);
    io.required("edit_mode", edit.edit_mode, as<EditModeName>);
    io.required("selection", edit.selection);
    io.required("selected_tracks", edit.selected_tracks);
    // The object form may omit this field, but the array form may not: a gap in the middle would
    // shift each later element by one place.
    io.optional("selected_clips", edit.selected_clips, {.in_array = FieldOptions::InArray::Required});
    io.optional("selected_sources", edit.selected_sources, {.in_array = FieldOptions::InArray::Required});
    io.required("playhead", edit.playhead);
    io.required("grid", edit.grid, as<WritableGrid>);
    io.required("nudge", edit.nudge, as<WritableGrid>);
    io.optional("grid_follow_main", edit.grid_follow_main, {.in_array = FieldOptions::InArray::Required});
    io.optional("nudge_follow_main", edit.nudge_follow_main, {.in_array = FieldOptions::InArray::Required});
    io.optional("grid_clips_markers", edit.grid_clips_markers, {.in_array = FieldOptions::InArray::Required});
    io.optional("grid_lines", edit.grid_lines, {.in_array = FieldOptions::InArray::Required});
    io.required("main_counter", edit.main_counter);
    io.optional("sub_counter", edit.sub_counter, {.in_array = FieldOptions::InArray::Required});
    io.required("zoom", edit.zoom);
    io.optional("zoom_toggle", edit.zoom_toggle, {.in_array = FieldOptions::InArray::Required});
    io.required("rulers", edit.rulers);
    io.required("link_play_selection", edit.link_play_selection, {.alias = "link_timeline_edit"});
    io.required("link_track_selection", edit.link_track_selection, {.alias = "link_track_edit"});
    io.required("cursor_follows_playback", edit.cursor_follows_playback, {.alias = "insertion_follows_playback"});
    io.required("loop_playback", edit.loop_playback);
    io.required("pre_post_roll", edit.pre_post_roll);
    io.required("pre_roll", edit.pre_roll);
    io.required("post_roll", edit.post_roll);
    io.required("tab_to_attack", edit.tab_to_attack, {.alias = "tab_to_transient"});
    io.required("automation_follows_edit", edit.automation_follows_edit);
    io.required("markers_follow_edit", edit.markers_follow_edit);
    io.required("layered_editing", edit.layered_editing);
    io.required("mirrored_midi", edit.mirrored_midi);
    io.required("click", edit.click);
    io.required("countoff", edit.countoff);
    io.required("countoff_bars", edit.countoff_bars);
    io.required("midi_merge", edit.midi_merge);
    io.required("record_mode", edit.record_mode);
    io.required("loop_record", edit.loop_record);
    io.required("punch_recording", edit.punch_recording);
    io.required("scrolling", edit.scrolling);
    io.required("solo_mode", edit.solo_mode);
    io.required("pre_fader_metering", edit.pre_fader_metering);
    io.required("delay_compensation", edit.delay_compensation);
    io.required("keyboard_focus", edit.keyboard_focus);
    io.required("timeline_selection", edit.timeline_selection);
    // These two stay last because an array can only be cut short at its end. A new field placed
    // after them would have to be optional in arrays as well.
    io.optional("flags", edit.flags, as<Flags>);
    io.optional("values", edit.values, as<FiniteValues>);
  }
};

void Codec<EditState>::write(Writer& out, const EditState& edit) { write_mapped(out, edit); }

Result<EditState> Codec<EditState>::read(Reader& in) {
  // A field that the input leaves out keeps what this record holds, so the adjustments below have
  // to come before the mapped read. After it they would wipe out values just read.
  EditState edit;
  // Reading defaults that differ from a new record's.
  edit.flags.clear();
  // Without this, input lacking a sub counter would get the one a new record starts with instead
  // of none.
  edit.sub_counter.reset();
  if (auto done = read_mapped_into(in, edit); !done) return std::unexpected(std::move(done.error()));
  return edit;
}

}  // namespace davud_json
