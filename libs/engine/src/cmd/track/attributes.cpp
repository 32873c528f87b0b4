// Track attributes: each command reads and checks all its parameters first,
// then takes the session for change only when something is to be set.

#include "davud/engine/cmd/track/attributes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/track/create.h"
#include "davud/engine/engine.h"
#include "davud/json/value_codec.h"
#include "davud/model/automation_param.h"
#include "davud/model/color.h"
#include "davud/model/session.h"
#include "davud/model/text.h"
#include "davud/model/track_height.h"

namespace davud_engine::cmd::track {

namespace {

using davud_model::Rgb;
using davud_model::TrackId;
using davud_model::session::Session;
using davud_model::track::Track;
using davud_model::track::TrackHeight;
using Json = nlohmann::ordered_json;

// The track palette, shared with the colours new tracks get.
constexpr std::array<std::array<std::uint8_t, 3>, 16> kPalette = {{
    {98, 120, 211},  {106, 155, 211}, {90, 188, 185},  {107, 185, 115}, {151, 193, 87},  {218, 217, 85},
    {225, 180, 76},  {218, 136, 85},  {211, 94, 100},  {194, 97, 153},  {171, 109, 204}, {137, 116, 212},
    {137, 149, 172}, {178, 155, 118}, {127, 171, 152}, {190, 129, 145},
}};
// Sizes outside these two bounds are pulled in by note_style rather than refused: 30 is stored as
// 24 and 2 as 8.
constexpr float kMinNoteSize = 8.0F;
constexpr float kMaxNoteSize = 24.0F;

// The one track under "track", required.
std::expected<TrackId, EngineError> one_track(const Engine& engine, std::string_view id, const Json& params) {
  // The lookup answers in two layers: an error when it fails, and an empty optional inside a good
  // result when there is no track to return. Both become errors here, so callers have one check to
  // make.
  auto found = track_param(engine, id, params, "track");
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::unexpected(bad(id, "`track` required"));
  return **found;
}

// The index is used without a check, so the id must name a track of this very session. Commands
// get their ids from the parameter readers before they come here.
Track& track_mut(Session& session, TrackId id) { return session.tracks.mut(*session.track_index(id)); }

// The result is a view into the argument, so the text passed in must outlive it. For "  Bass " the
// first kept character is at 2 and the last at 5, which gives a length of 5 - 2 + 1 = 4. Text made
// up of blanks alone gives an empty view.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A non-negative integer clamped to 255, or none.
std::optional<std::uint8_t> byte_of(const Json& value) {
  // An integer may be held as unsigned or as signed, so both forms are tried. The clamp comes
  // before the narrowing cast, because a bare cast would wrap 300 to 44 instead of giving 255.
  // Negative numbers, fractions and other types fall through to none.
  if (value.is_number_unsigned()) return static_cast<std::uint8_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), 255));
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint8_t>(std::min<std::int64_t>(value.get<std::int64_t>(), 255));
  }
  return std::nullopt;
}

Json rgb_json(const Rgb& c) { return Json::array({c[0], c[1], c[2]}); }

// What a flag command sets: the first decisive key's boolean, else none (toggle).
std::optional<bool> wanted_flag(const Json& params) {
  if (!params.is_object()) return std::nullopt;
  // The order of the keys matters, since the search ends at the first one present. With {"hidden":
  // 1, "value": true} the number under "hidden" ends it with none, and "value" is not looked at.
  for (const char* key : {"inactive", "hidden", "value", "ticks"}) {
    const auto it = params.find(key);
    if (it == params.end()) continue;
    if (it->is_boolean()) return it->get<bool>();
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// Renames one track and, for a folder fed by an existing bus, that bus as well. Every refusal
// happens on the read-only session. It is taken for change only if the track name or the bus name
// would differ.
CommandResult rename(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.rename";
  const auto target = one_track(engine, kId, params);
  if (!target) return std::unexpected(target.error());
  const auto given = str_param(params, "name");
  // This view points into `given`, so `given` has to stay alive until the name is copied below. A
  // missing name and a blank one both end up empty and get the same refusal.
  const std::string_view cut_from = given ? trimmed(*given) : std::string_view();
  if (cut_from.empty()) return std::unexpected(bad(kId, "`name` required"));
  std::string name(cut_from);
  // The cut comes before the search for duplicates, so that names are compared in the form in
  // which they are stored. Two long names that differ only past the limit therefore count as
  // equal.
  davud_model::session::truncate_chars(name, kTrackNameLimit);
  const Session& session = engine.session();
  for (const Track& other : session.tracks) {
    // The track itself is skipped, so giving a track its present name succeeds.
    if (other.id != *target && other.name == name) {
      return std::unexpected(bad(kId, "a track named `" + name + "` already exists"));
    }
  }
  const Track& current = *session.track(*target);
  std::optional<davud_model::BusId> own_bus;
  std::string bus_name;
  if (current.kind == davud_model::track::TrackKind::Folder) {
    if (const auto* route = std::get_if<davud_model::mixer::Route::Bus>(&current.mixer.input.target)) {
      // The bus is noted only if it still exists, which is what lets the comparison further down
      // dereference the lookup.
      if (session.bus(route->id) != nullptr) {
        own_bus = route->id;
        // The folder's own bus is left out of the search, or its present name would count as
        // taken. If another bus is already called "Drums Bus", renaming the folder to "Drums"
        // gives its bus the name "Drums Bus 2".
        bus_name = unique_folder_bus_name(session.busses, name + " Bus", own_bus);
      }
    }
  }
  const bool bus_same = !own_bus || session.bus(*own_bus)->name == bus_name;
  if (current.name != name || !bus_same) {
    Session& changed = engine.session_mut();
    track_mut(changed, *target).name = name;
    if (own_bus) {
      for (auto& bus : changed.busses) {
        if (bus.id == *own_bus) bus.name = bus_name;
      }
    }
  }
  // The answer carries the name after trimming and cutting, which may differ from the one sent.
  return Json{{"name", name}};
}

// Replaces the notes of one track as a whole. A missing `comments` counts as empty text and so
// clears them.
CommandResult comments(Engine& engine, const nlohmann::ordered_json& params) {
  const auto target = one_track(engine, "track.comments", params);
  if (!target) return std::unexpected(target.error());
  // Cut as the project file keeps them, so the notes read back as written.
  std::string notes = str_param(params, "comments").value_or("");
  davud_model::session::truncate_chars(notes, davud_model::session::kMaxCommentChars);
  track_mut(engine.session_mut(), *target).comments = std::move(notes);
  return Json::object();
}

CommandResult note_style(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.note_style";
  const auto target = one_track(engine, kId, params);
  if (!target) return std::unexpected(target.error());
  // The outer optional tells whether the key was given, the inner one what it asks for. An empty
  // outer leaves the field alone, while a set outer with an empty inner comes from null and clears
  // it. Flattening the two would lose that difference.
  std::optional<std::optional<Rgb>> color;
  std::optional<std::optional<float>> size;
  if (const auto it = params.find("color"); it != params.end()) {
    if (it->is_null()) {
      color.emplace();
    } else if (it->is_array() && it->size() == 3) {
      std::array<std::uint8_t, 3> bytes{};
      for (std::size_t i = 0; i < 3; ++i) {
        const auto b = byte_of((*it)[i]);
        // A negative, fractional or non-numeric part refuses the whole command, whereas 300 is
        // accepted as 255. Nothing has been written yet, because the session is taken for change
        // after both keys have been read.
        if (!b) return std::unexpected(bad(kId, "`color` takes three numbers 0-255"));
        bytes[i] = *b;
      }
      color.emplace(Rgb{bytes[0], bytes[1], bytes[2]});
    } else {
      return std::unexpected(bad(kId, "`color` takes [r,g,b] or null"));
    }
  }
  if (const auto it = params.find("size"); it != params.end()) {
    if (it->is_null()) {
      size.emplace();
    } else if (it->is_number()) {
      size.emplace(static_cast<float>(std::clamp(it->get<double>(), double{kMinNoteSize}, double{kMaxNoteSize})));
    } else {
      return std::unexpected(bad(kId, "`size` takes a number of points or null"));
    }
  }
  Track& t = track_mut(engine.session_mut(), *target);
  if (color) t.note_color = *color;
  if (size) t.note_size = *size;
  return Json::object();
}

CommandResult color(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.color";
  const auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  // The `contains` test has to come first, because indexing a constant JSON object with a missing
  // key is undefined behaviour. Without a colour `given` is null, which matches neither accepted
  // form and is refused below.
  const Json given = params.is_object() && params.contains("color") ? params["color"] : Json();
  Rgb chosen{};
  // Negative integers are kept out here, as reading one as unsigned would turn it into a huge
  // index.
  if (given.is_number_integer() && (given.is_number_unsigned() || given.get<std::int64_t>() >= 0)) {
    // The index wraps around the 16 entries, so 17 picks entry 1, which is {106, 155, 211}.
    const auto& entry = kPalette[given.get<std::uint64_t>() % kPalette.size()];
    chosen = Rgb{entry[0], entry[1], entry[2]};
  } else if (given.is_array() && given.size() == 3) {
    std::array<std::uint8_t, 3> bytes{};
    // Unlike note_style, a part that is no usable number becomes 0 instead of refusing the
    // command: [300, -5, 90] gives 255, 0, 90.
    for (std::size_t i = 0; i < 3; ++i) bytes[i] = byte_of(given[i]).value_or(0);
    chosen = Rgb{bytes[0], bytes[1], bytes[2]};
  } else {
    return std::unexpected(bad(kId, "`color` must be [r,g,b] or a palette index"));
  }
  Session& session = engine.session_mut();
  for (const TrackId id : *targets) track_mut(session, id).color = chosen;
  return Json{{"color", rgb_json(chosen)}};
}

CommandResult height(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.height";
  const auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  const Json given = params.is_object() && params.contains("height") ? params["height"] : Json();
  // Stays empty when the parameter is missing or is neither a number nor a string, and the check
  // below then refuses the command before any track is touched.
  std::optional<TrackHeight> chosen;
  if (given.is_number()) {
    chosen = TrackHeight::from_points(static_cast<float>(given.get<double>()));
  } else if (given.is_string()) {
    chosen = TrackHeight::from_id(given.get<std::string>());
  }
  if (!chosen) return std::unexpected(bad(kId, "unknown height"));
  Session& session = engine.session_mut();
  for (const TrackId id : *targets) track_mut(session, id).height = *chosen;
  return Json{{"height", davud_json::to_value(*chosen, davud_json::KeyOrder::Sorted)}};
}

// Shared by height_up and height_down, which differ in direction and in the id passed on for error
// messages. The new heights are worked out on the read-only session first and written in a second
// pass.
CommandResult height_step(Engine& engine, const nlohmann::ordered_json& params, std::string_view id, bool taller) {
  const auto targets = tracks_required(engine, id, params);
  if (!targets) return std::unexpected(targets.error());
  std::vector<std::pair<TrackId, TrackHeight>> changes;
  for (const TrackId target : *targets) {
    const TrackHeight now = engine.session().track(target)->height;
    const TrackHeight next = now.step(taller);
    // A step that leads back to the same height is dropped. If this holds for every target, the
    // session is never taken for change. With three targets of which one cannot move, the answer
    // is `changed` 2.
    if (!(next == now)) changes.emplace_back(target, next);
  }
  if (!changes.empty()) {
    Session& session = engine.session_mut();
    for (const auto& [target, next] : changes) track_mut(session, target).height = next;
  }
  return Json{{"changed", changes.size()}};
}

CommandResult height_up(Engine& engine, const nlohmann::ordered_json& params) {
  return height_step(engine, params, "track.height_up", true);
}

CommandResult height_down(Engine& engine, const nlohmann::ordered_json& params) {
  return height_step(engine, params, "track.height_down", false);
}

CommandResult view(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.view";
  const auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  auto text = str_param(params, "view");
  if (!text) return std::unexpected(bad(kId, "`view` required"));
  // "regions" is accepted as another word for "notes". It is replaced before the check, so "notes"
  // is what gets stored and returned.
  if (*text == "regions") *text = "notes";
  constexpr std::array<std::string_view, 5> kLaneViews = {"notes", "blocks", "waveform", "clipsets", "clip_level"};
  const bool lane = std::find(kLaneViews.begin(), kLaneViews.end(), *text) != kLaneViews.end();
  // A view is either one of the lane views above or a text that parses as an automation parameter.
  if (!lane && !davud_model::automation::AutoParam::parse(*text)) {
    return std::unexpected(bad(kId, "unknown view `" + *text + "`"));
  }
  Session& session = engine.session_mut();
  for (const TrackId id : *targets) track_mut(session, id).view = *text;
  return Json{{"view", *text}};
}

// The common body of the on/off commands below. `field` is a pointer to the Track member to write,
// so a new flag command needs just an id and a member.
CommandResult flag(Engine& engine, const nlohmann::ordered_json& params, std::string_view id, TrackFlag field) {
  const auto targets = tracks_required(engine, id, params);
  if (!targets) return std::unexpected(targets.error());
  bool value = false;
  if (const auto wanted = wanted_flag(params)) {
    value = *wanted;
  } else {
    // Without a decisive boolean the targets are switched together: off if all of them are on,
    // otherwise on. One on and one off gives on for both, and the next call turns both off. The
    // value is settled before the first write, since deciding track by track would merely swap a
    // mixed selection.
    value = !std::all_of(targets->begin(), targets->end(),
                         [&](TrackId t) { return engine.session().track(t)->*field; });
  }
  Session& session = engine.session_mut();
  Json ids = Json::array();
  for (const TrackId target : *targets) {
    track_mut(session, target).*field = value;
    ids.push_back(target.value);
  }
  return Json{{"tracks", std::move(ids)}, {"value", value}};
}

CommandResult make_inactive(Engine& engine, const nlohmann::ordered_json& params) {
  return flag(engine, params, "track.make_inactive", &davud_model::track::Track::inactive);
}
CommandResult hide(Engine& engine, const nlohmann::ordered_json& params) {
  return flag(engine, params, "track.hide", &davud_model::track::Track::hidden);
}
CommandResult pin(Engine& engine, const nlohmann::ordered_json& params) {
  return flag(engine, params, "track.pin", &davud_model::track::Track::pinned);
}
CommandResult freeze(Engine& engine, const nlohmann::ordered_json& params) {
  return flag(engine, params, "track.freeze", &davud_model::track::Track::frozen);
}
// True stands for a timebase in ticks, so the `ticks` key that wanted_flag looks for fits this
// command.
CommandResult timebase(Engine& engine, const nlohmann::ordered_json& params) {
  return flag(engine, params, "track.timebase", &davud_model::track::Track::ticks_timebase);
}

CommandResult stretch_mode(Engine& engine, const nlohmann::ordered_json& params) {
  const auto targets = tracks_required(engine, "track.stretch_mode", params);
  if (!targets) return std::unexpected(targets.error());
  std::optional<std::string> algorithm = str_param(params, "algorithm");
  // "none" and a missing parameter mean the same: the track's setting is cleared and the answer
  // holds null. Comparing an empty optional with text is simply false, so no test is needed first.
  if (algorithm == "none") algorithm.reset();
  Session& session = engine.session_mut();
  for (const TrackId id : *targets) track_mut(session, id).stretch_mode = algorithm;
  return Json{{"algorithm", algorithm ? Json(*algorithm) : Json()}};
}

CommandResult set_record_to_input_only(Engine& engine, const nlohmann::ordered_json&) {
  // Positions are collected on the read-only session, so that with no armed track nothing is taken
  // for change. They stay valid for the second loop because no track is added or removed in
  // between.
  std::vector<std::size_t> armed;
  const Session& session = engine.session();
  for (std::size_t i = 0; i < session.tracks.size(); ++i) {
    if (session.tracks[i].mixer.record_arm) armed.push_back(i);
  }
  if (!armed.empty()) {
    Session& live = engine.runtime_session_mut();
    for (const std::size_t i : armed) live.tracks.mut(i).mixer.input_monitor = true;
  }
  // Counts the armed tracks, including those whose input monitoring was already on.
  return Json{{"tracks", armed.size()}};
}

CommandResult scroll_to(Engine& engine, const nlohmann::ordered_json& params) {
  const auto target = one_track(engine, "track.scroll_to", params);
  if (!target) return std::unexpected(target.error());
  // The request is carried out through the selection, which is replaced as a whole by this one
  // track.
  engine.session_mut().edit.selected_tracks = {*target};
  return Json{{"track", target->value}};
}

CommandResult clear_clip_indicators(Engine&, const nlohmann::ordered_json&) {
  return nlohmann::ordered_json{{"cleared", true}};
}

}  // namespace davud_engine::cmd::track
