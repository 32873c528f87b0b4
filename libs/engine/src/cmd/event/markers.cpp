// Marker commands.

#include "davud/engine/cmd/event/markers.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::event {

namespace {

using Json = nlohmann::ordered_json;
using davud_model::markers::MarkerEntry;
using davud_model::markers::MarkerKind;

// Adds, deletes, edits, recalls and steps through the session's markers. Delete, edit and recall
// share marker_index, which turns the caller's number, id or name into a position in the list.
// That position holds only while the list is unchanged, and editing sorts the list again. Recall
// and the next and previous steps move the edit position through locate, which sets the playhead
// and queues a request for the transport; they set the selection themselves beforehand.
constexpr std::string_view kUnknown = "unknown marker (give `number`, `id` or `name`)";

// A non-negative JSON integer under the key, else none.
std::optional<std::uint64_t> whole(const Json& params, std::string_view key) {
  if (!params.is_object()) return std::nullopt;
  const auto found = params.find(key);
  if (found == params.end()) return std::nullopt;
  // The JSON library keeps unsigned and signed integers as separate types, and a non-negative
  // value may arrive as either, so both are tried. A fraction such as 3.0 counts as no value.
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(found->get<std::int64_t>());
  }
  return std::nullopt;
}

// The stable sort keeps markers with the same start in their existing order.
void sort_by_start(std::vector<MarkerEntry>& markers) {
  std::stable_sort(markers.begin(), markers.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
}

// Selection and playhead on the position, and the transport sent there.
void locate(Engine& engine, std::int64_t at) {
  auto& edit = engine.session_mut().edit;
  edit.playhead = at;
  // The transport is not moved here; the request waits in the queue.
  engine.transport_requests().push_back(TransportRequest{TransportRequest::Kind::Locate, at});
}

// The colour a "color" value asks for: none to leave it alone; an error for a bad value.
struct ColorChange {
  // Separates a missing `color`, which leaves the marker's colour alone, from an explicit null,
  // which clears it. In both cases `color` is empty.
  bool change = false;
  std::optional<davud_model::Rgb> color;
};

std::expected<ColorChange, std::string> color_change(const Json& params) {
  if (!params.is_object() || !params.contains("color")) return ColorChange{};
  const Json& value = params.at("color");
  if (value.is_null()) return ColorChange{true, std::nullopt};
  if (!value.is_array() || value.size() != 3) return std::unexpected("`color` must be [r,g,b] or null");
  davud_model::Rgb rgb{};
  for (std::size_t i = 0; i < 3; ++i) {
    const Json& part = value[i];
    // The range test comes before the narrowing to a byte below, so 256 is refused instead of
    // wrapping to 0. Fractions are refused too, even 255.0.
    const bool fits = (part.is_number_unsigned() && part.get<std::uint64_t>() < 256) ||
                      (part.is_number_integer() && part.get<std::int64_t>() >= 0 && part.get<std::int64_t>() < 256);
    if (!fits) return std::unexpected("`color` components must be integers 0..=255");
    rgb[i] = static_cast<std::uint8_t>(part.get<std::int64_t>());
  }
  return ColorChange{true, rgb};
}

}  // namespace

// The first usable key decides, in the order number, id, name, with no fallback to the next: a
// number that matches nothing is an error even if `name` would match. A key of the wrong type is
// passed over, as if absent. Where several markers share a name, the earliest in the list is
// taken.
std::expected<std::size_t, EngineError> marker_index(const davud_model::session::Session& session,
                                                     const nlohmann::ordered_json& params, std::string_view id) {
  const auto& markers = session.markers;
  const auto position_of = [&](auto matches) -> std::expected<std::size_t, EngineError> {
    const auto found = std::ranges::find_if(markers, matches);
    if (found == markers.end()) return std::unexpected(bad(id, std::string(kUnknown)));
    return static_cast<std::size_t>(found - markers.begin());
  };
  if (const auto number = whole(params, "number")) {
    return position_of([&](const MarkerEntry& m) { return m.number == *number; });
  }
  if (const auto marker_id = whole(params, "id")) {
    return position_of([&](const MarkerEntry& m) { return m.id == *marker_id; });
  }
  if (const auto name = str_param(params, "name")) {
    return position_of([&](const MarkerEntry& m) { return m.name == *name; });
  }
  return std::unexpected(bad(id, std::string(kUnknown)));
}

CommandResult add_marker(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "markers.add";
  // The three positions are read before anything is chosen or changed, so an error in `end` stops
  // the command even when `at` would have made it irrelevant. Each result is either an error or an
  // optional position that is empty when none was given.
  const auto at = position_param(engine, kId, params, "at");
  if (!at) return std::unexpected(at.error());
  const auto start = position_param(engine, kId, params, "start");
  if (!start) return std::unexpected(start.error());
  const auto end = position_param(engine, kId, params, "end");
  if (!end) return std::unexpected(end.error());

  const auto kind_text = str_param(params, "kind");
  // A missing or unrecognised kind becomes an ordinary marker.
  const MarkerKind kind = kind_text == "selection" ? MarkerKind::Selection
                          : kind_text == "none"    ? MarkerKind::None
                                                   : MarkerKind::Marker;
  const auto& selection = engine.session().edit.selection;
  std::int64_t s = 0;
  std::int64_t e = 0;
  // The most explicit source wins: `at`, then `start` with an optional `end`, then `end` alone.
  // Without these, a selection marker takes the edit selection, and other kinds take the play
  // position while playing or else the start of the selection.
  if (*at) {
    s = e = **at;
  } else if (*start) {
    s = **start;
    e = end->value_or(s);
  } else if (*end) {
    s = e = **end;
  } else if (kind == MarkerKind::Selection) {
    s = selection.start;
    e = selection.end;
  } else {
    s = e = engine.transport().playing ? engine.transport().position : selection.start;
  }

  auto& session = engine.session_mut();
  // The default name counts the entries present, so with three markers the new one is "Marker 4",
  // whatever their numbers are.
  std::string name = str_param(params, "name").value_or("Marker " + std::to_string(session.markers.size() + 1));
  davud_model::session::truncate_chars(name, davud_model::session::kMaxNameChars);
  // The start is limited first, since the end is then held to it: -500 and -100 become 0 and 0,
  // while 900 and 400 become 900 and 900.
  s = std::max<std::int64_t>(s, 0);
  e = std::max(e, s);
  const std::uint64_t marker_id = session.add_marker(std::move(name), kind, s, e);
  const auto ruler = std::clamp<std::int64_t>(i64_or(params, "ruler", 1), 1, 5);
  // Found by id, so nothing here depends on where add_marker puts the new entry. The iterator is
  // used up to the return, so the list must not grow or be sorted in between.
  auto made = std::ranges::find_if(session.markers, [&](const MarkerEntry& m) { return m.id == marker_id; });
  made->ruler = static_cast<std::uint8_t>(ruler);
  // A marker stored under a number (Ctrl+3 stores marker 3) takes it, so that
  // its digit recalls it; a number in use or out of range keeps the next one.
  if (const auto number = whole(params, "number");
      number && *number >= 1 && *number <= std::numeric_limits<std::uint32_t>::max() &&
      std::ranges::none_of(session.markers, [&](const MarkerEntry& m) { return m.number == *number; })) {
    made->number = static_cast<std::uint32_t>(*number);
  }
  // Answers with the number the marker ended up with, which can differ from the one asked for.
  return Json{{"id", marker_id}, {"number", made->number}};
}

CommandResult delete_marker(Engine& engine, const nlohmann::ordered_json& params) {
  const auto index = marker_index(engine.session(), params, "markers.delete");
  if (!index) return std::unexpected(index.error());
  auto& markers = engine.session_mut().markers;
  markers.erase(markers.begin() + static_cast<std::ptrdiff_t>(*index));
  return nlohmann::ordered_json::object();
}

CommandResult edit_marker(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "markers.edit";
  const auto index = marker_index(engine.session(), params, kId);
  if (!index) return std::unexpected(index.error());
  const auto at = position_param(engine, kId, params, "at");
  if (!at) return std::unexpected(at.error());
  // The colour is checked before any field is written, so a bad one leaves the marker untouched.
  const auto color = color_change(params);
  if (!color) return std::unexpected(bad(kId, color.error()));

  auto& markers = engine.session_mut().markers;
  if (*index >= markers.size()) return std::unexpected(bad(kId, "gone"));
  MarkerEntry& marker = markers[*index];
  if (color->change) marker.color = color->color;
  // `name` can also be the key that found the marker, so `rename` takes precedence: {"name":
  // "Verse", "rename": "Chorus"} finds Verse and renames it. With a number or id as the key,
  // `name` alone sets the new name.
  if (auto rename = str_param(params, "rename")) {
    marker.name = std::move(*rename);
    davud_model::session::truncate_chars(marker.name, davud_model::session::kMaxNameChars);
  } else if (auto name = str_param(params, "name")) {
    marker.name = std::move(*name);
    davud_model::session::truncate_chars(marker.name, davud_model::session::kMaxNameChars);
  }
  if (auto comments = str_param(params, "comments")) {
    marker.comments = std::move(*comments);
    davud_model::session::truncate_chars(marker.comments, davud_model::session::kMaxCommentChars);
  }
  if (*at) {
    const std::int64_t new_start = std::max<std::int64_t>(**at, 0);
    // The length is kept; near the ends of the range the end stays at the limit.
    marker.end = davud_time::sat_add(marker.end, davud_time::sat_sub(new_start, marker.start));
    // Written after the end, which is shifted by the distance from the old start: a marker of 1000
    // to 3000 moved to 5000 ends at 7000.
    marker.start = new_start;
  }
  // Sorting can put another entry at this index, so `marker` must not be used past this point.
  sort_by_start(markers);
  return Json::object();
}

CommandResult recall_marker(Engine& engine, const nlohmann::ordered_json& params) {
  const auto index = marker_index(engine.session(), params, "markers.recall");
  if (!index) return std::unexpected(index.error());
  auto& session = engine.session_mut();
  const MarkerEntry marker = session.markers[*index];
  // A marker of the remaining kind leaves the selection as it is and moves just the playhead and
  // transport.
  if (marker.kind == MarkerKind::Marker) {
    session.edit.selection = davud_time::Range{marker.start, marker.start};
  } else if (marker.kind == MarkerKind::Selection) {
    // Puts the bounds in order, so the selection never runs backwards.
    session.edit.selection = davud_time::Range{std::min(marker.start, marker.end), std::max(marker.start, marker.end)};
  }
  locate(engine, marker.start);
  return Json{{"at", marker.start}};
}

// Looks at every marker for the nearest start on the wanted side, so it does not depend on the
// list being sorted. The comparison is strict, which lets repeated steps move on: with starts at
// 0, 4800 and 9600 and the selection at 4800, next goes to 9600 and previous to 0.
CommandResult step_marker(Engine& engine, int direction) {
  const std::int64_t from = engine.session().edit.selection.start;
  std::optional<std::int64_t> target;
  for (const MarkerEntry& marker : engine.session().markers) {
    if (direction >= 1 ? marker.start > from && (!target || marker.start < *target)
                       : marker.start < from && (!target || marker.start > *target)) {
      target = marker.start;
    }
  }
  if (!target) return Json{{"moved", false}};
  // The next step measures from the selection start, not from the playhead, so without this line
  // repeated steps would find the same marker again.
  engine.session_mut().edit.selection = davud_time::Range{*target, *target};
  locate(engine, *target);
  return Json{{"at", *target}};
}

CommandResult next_marker(Engine& engine, const nlohmann::ordered_json&) { return step_marker(engine, 1); }
CommandResult previous_marker(Engine& engine, const nlohmann::ordered_json&) { return step_marker(engine, -1); }

}  // namespace davud_engine::cmd::event
