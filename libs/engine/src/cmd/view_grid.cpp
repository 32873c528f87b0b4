// The grid and nudge rows of the view family: "view.grid", "view.grid_lines"
// and "view.nudge", with the reading of a requested grid value.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/view_handlers.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "view_common.h"
#include "view_grid_values.h"

namespace davud_engine::cmd {

namespace view_grid_values {

using namespace davud_time::grid;

namespace {

// At most this many ladder steps per request.
constexpr std::uint64_t kMaxSteps = 16;

// The result points into the argument, so the caller's text must stay alive.
std::string_view trim_blank(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

void erase_all(std::string& s, std::string_view word) {
  // Each search starts again at the front, so a word formed by joining the pieces around a removal
  // goes too. The word must not be empty, since an empty one would be found forever.
  for (auto at = s.find(word); at != std::string::npos; at = s.find(word)) s.erase(at, word.size());
}

// A JSON integer that fits a signed 64-bit value.
std::optional<std::int64_t> json_i64(const nlohmann::ordered_json& value) {
  // The unsigned case comes first because nlohmann's is_number_integer is also true for unsigned
  // numbers, and a large one would turn negative when read as signed.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// Any JSON integer, saturated into the signed 64-bit range.
std::optional<std::int64_t> json_i64_saturated(const nlohmann::ordered_json& value) {
  // Only an unsigned number can be too large here, so the upper limit is the only one needed.
  if (value.is_number_unsigned() && !json_i64(value)) return std::numeric_limits<std::int64_t>::max();
  return json_i64(value);
}

// The first of the object's keys, in this fixed order, present with its type.
std::optional<GridValue> value_object(const nlohmann::ordered_json& value) {
  // A key with the wrong type is passed over and the next one is tried.
  if (const auto it = value.find("seconds"); it != value.end() && it->is_number()) {
    return GridValue(Seconds{std::clamp(it->get<double>(), 0.00001, 3600.0)});
  }
  if (const auto it = value.find("frames"); it != value.end()) {
    // Out-of-range counts are pulled to the nearest limit instead of refused: 0 frames becomes 1.
    if (const auto n = json_i64_saturated(*it)) return GridValue(Frames{std::clamp<std::int64_t>(*n, 1, 100'000)});
  }
  if (const auto it = value.find("timecode"); it != value.end() && it->is_string()) {
    const auto unit = from_id<TimecodeValue>(it->get_ref<const std::string&>());
    // An unknown unit name ends the lookup, even if a later key would be usable.
    if (!unit) return std::nullopt;
    return GridValue(Timecode{*unit});
  }
  if (const auto it = value.find("feet_frames"); it != value.end() && it->is_string()) {
    const auto unit = from_id<FeetFramesValue>(it->get_ref<const std::string&>());
    if (!unit) return std::nullopt;
    return GridValue(FeetFrames{*unit});
  }
  if (const auto it = value.find("samples"); it != value.end()) {
    if (const auto n = json_i64_saturated(*it)) {
      return GridValue(Samples{std::clamp<std::int64_t>(*n, 1, 4'294'967'295)});
    }
  }
  return std::nullopt;
}

}  // namespace

// Used when a request changes the scale without naming a value.
GridValue default_value(GridScale scale) {
  switch (scale) {
    case GridScale::MinSecs:
      return Seconds{1.0};
    case GridScale::Timecode:
      return Timecode{TimecodeValue::Frame};
    case GridScale::FeetFrames:
      return FeetFrames{FeetFramesValue::Frame};
    case GridScale::Samples:
      return Samples{100};
    // Clips/Markers has no value of its own and shares the sixteenth note with Bars/Beats.
    case GridScale::BarsBeats:
    case GridScale::ClipsMarkers:
      break;
  }
  return Note{NoteValue::Sixteenth, false, false};
}

// Accepts a note name with optional triplet or dotted marks, ignoring case and outer blanks. "1/8
// Triplet" is lowered, marked as triplet, stripped to "1/8" and found as an eighth; "1/4." becomes
// a dotted quarter.
std::optional<GridValue> note_value(std::string_view raw) {
  std::string text(trim_blank(raw));
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool triplet = false;
  bool dotted = false;
  // A final 't' covers both the short form "1/8t" and the written word "triplet".
  if (!text.empty() && text.back() == 't') {
    triplet = true;
    dotted = text.find("dotted") != std::string::npos;
  } else {
    triplet = text.find("triplet") != std::string::npos;
    dotted = (!text.empty() && text.back() == '.') || text.find("dotted") != std::string::npos;
  }
  erase_all(text, "triplet");
  erase_all(text, "dotted");
  // The words are gone by now; the loop below drops the short marks. No name in the table ends in
  // 't' or '.', so this can't damage a valid one.
  std::string_view rest = trim_blank(text);
  while (!rest.empty() && (rest.back() == 't' || rest.back() == '.')) rest.remove_suffix(1);
  rest = trim_blank(rest);

  struct Name {
    std::string_view text;
    NoteValue value;
  };
  static constexpr Name kNames[] = {
      {"1", NoteValue::Bar},          {"1/1", NoteValue::Bar},           {"bar", NoteValue::Bar},
      {"1 bar", NoteValue::Bar},      {"whole", NoteValue::Whole},       {"whole note", NoteValue::Whole},
      {"1/2", NoteValue::Half},       {"1/4", NoteValue::Quarter},       {"1/8", NoteValue::Eighth},
      {"1/16", NoteValue::Sixteenth}, {"1/32", NoteValue::ThirtySecond}, {"1/64", NoteValue::SixtyFourth},
  };
  for (const Name& name : kNames) {
    // The remainder must equal a name exactly, so "1/3" is refused.
    if (rest == name.text) return GridValue(Note{name.value, dotted, triplet});
  }
  return std::nullopt;
}

// Works out the value a request asks for without storing it. An integer step wins over a value,
// and a format counts only if neither key is present. An empty optional means the request can't be
// understood, and both callers answer it with an error.
std::optional<GridValue> requested(const nlohmann::ordered_json& params, const GridValue& current) {
  if (!params.is_object() || params.empty()) return std::nullopt;
  const auto value = params.find("value");
  const auto step = params.find("step");
  if (value == params.end() && step == params.end()) {
    if (const std::string* format = view_common::text(params, "format")) {
      if (const auto scale = from_id<GridScale>(*format)) {
        // Choosing the scale already in use keeps the present value instead of resetting it to the
        // default. Clips/Markers also keeps it, as that mode is stored in a separate flag.
        if (*scale == GridScale::ClipsMarkers || *scale == current.scale()) return current;
        return default_value(*scale);
      }
    }
    // These keys don't alter the value, but a request made of them alone is still valid, so the
    // current value is handed back.
    if (params.contains("follow_main") || params.contains("lines")) return current;
    return std::nullopt;
  }
  if (step != params.end()) {
    // A step that isn't a 64-bit integer is ignored, and the value is tried instead.
    if (const auto n = json_i64(*step)) {
      const bool coarser = *n > 0;
      // The magnitude is unsigned, so even the lowest 64-bit number has one. A step of -3 takes
      // three finer steps, 40 takes 16 coarser ones and 0 returns the current value.
      const std::uint64_t count = std::min(davud_time::magnitude(*n), kMaxSteps);
      GridValue out = current;
      for (std::uint64_t i = 0; i < count; ++i) out = out.stepped(coarser);
      return out;
    }
  }
  if (value == params.end()) return std::nullopt;
  if (value->is_object()) return value_object(*value);
  if (value->is_string()) return note_value(value->get_ref<const std::string&>());
  // Bare numbers, booleans and arrays aren't grid values.
  return std::nullopt;
}

}  // namespace view_grid_values

namespace {

using davud_time::grid::GridScale;
using davud_time::grid::GridValue;

// A follow_main of true puts r on the main display's format.
GridValue following_main(const davud_model::session::EditState& edit, GridValue r, std::optional<bool> follow_main) {
  const GridScale main = view_grid_values::scale_of(edit.main_counter);
  // A value already on the main scale is kept. An absent or false follow_main compares unequal to
  // true and changes nothing.
  if (follow_main == true && r.scale() != main) return view_grid_values::default_value(main);
  return r;
}

}  // namespace

CommandResult view_grid(Engine& engine, const nlohmann::ordered_json& params) {
  const std::string* format_text = view_common::text(params, "format");
  const auto format = format_text ? davud_time::grid::from_id<GridScale>(*format_text) : std::nullopt;
  // Evaluated before the session is opened for writing, so a refused request changes nothing.
  // Success also proves that params is an object, on which the contains calls below rely.
  auto requested = view_grid_values::requested(params, engine.session().edit.grid);
  if (!requested) return std::unexpected(bad("view.grid", "unknown grid value or format"));
  const auto lines = view_common::boolean(params, "lines");
  const auto follow_main = view_common::boolean(params, "follow_main");
  const GridValue r = following_main(engine.session().edit, *requested, follow_main);

  auto& edit = engine.session_mut().edit;
  edit.grid = r;
  // The order of these three lines sets the priority: a value or step leaves Clips/Markers mode,
  // an explicit format then decides for itself, and following the main display overrules both.
  if (params.contains("value") || params.contains("step")) edit.grid_clips_markers = false;
  if (format) edit.grid_clips_markers = *format == GridScale::ClipsMarkers;
  if (follow_main == true) edit.grid_clips_markers = false;
  if (follow_main) {
    edit.grid_follow_main = *follow_main;
  } else {
    // Without an explicit choice, following can only be kept or lost, never gained. It ends when
    // Clips/Markers is on or the new value's scale differs from the main counter's.
    edit.grid_follow_main =
        edit.grid_follow_main && !edit.grid_clips_markers && view_grid_values::scale_of(edit.main_counter) == r.scale();
  }
  if (lines) edit.grid_lines = *lines;
  // The answer names Clips/Markers while that mode is on, although the grid value underneath keeps
  // its own scale.
  const GridScale shown = edit.grid_clips_markers ? GridScale::ClipsMarkers : r.scale();
  return nlohmann::ordered_json{
      {"follow_main", edit.grid_follow_main}, {"format", davud_time::grid::id(shown)}, {"grid", r.label()}};
}

CommandResult view_grid_lines(Engine& engine, const nlohmann::ordered_json& params) {
  auto& edit = engine.session_mut().edit;
  // Without a boolean "value" the lines are toggled.
  edit.grid_lines = view_common::boolean(params, "value").value_or(!edit.grid_lines);
  return nlohmann::ordered_json{{"value", edit.grid_lines}};
}

CommandResult view_nudge(Engine& engine, const nlohmann::ordered_json& params) {
  if (const std::string* format = view_common::text(params, "format")) {
    // This must be tested before requested(), which would accept the format and return the current
    // value, making the request look successful.
    if (davud_time::grid::from_id<GridScale>(*format) == GridScale::ClipsMarkers) {
      return std::unexpected(bad("view.nudge", "Clips/Markers is available only for Grid"));
    }
  }
  auto requested = view_grid_values::requested(params, engine.session().edit.nudge);
  if (!requested) return std::unexpected(bad("view.nudge", "unknown nudge value or format"));
  const auto follow_main = view_common::boolean(params, "follow_main");
  const GridValue r = following_main(engine.session().edit, *requested, follow_main);

  auto& edit = engine.session_mut().edit;
  edit.nudge = r;
  if (follow_main) {
    edit.nudge_follow_main = *follow_main;
  } else {
    // The same rule as for the grid, but without a Clips/Markers condition, since nudge has no
    // such mode.
    edit.nudge_follow_main = edit.nudge_follow_main && view_grid_values::scale_of(edit.main_counter) == r.scale();
  }
  return nlohmann::ordered_json{
      {"follow_main", edit.nudge_follow_main}, {"format", davud_time::grid::id(r.scale())}, {"nudge", r.label()}};
}

}  // namespace davud_engine::cmd
