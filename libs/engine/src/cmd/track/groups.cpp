// Track groups. Group colours come from the track palette; the quick group's
// colour is drawn reproducibly from the session's id counter.

#include "davud/engine/cmd/track/groups.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/markers.h"
#include "davud/model/session.h"
#include "davud/model/text.h"

namespace davud_engine::cmd::track {

namespace {

using davud_model::Rgb;
using davud_model::TrackId;
using davud_model::markers::Group;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;

// Creates, changes and removes the track groups held in the session, answering each command with a
// small JSON object. Commands first resolve their tracks or group from the parameters and return
// any error before the session is touched. Both creating commands end in add_group, which gives
// out the id, letter and name; they differ in how they pick the colour. Commands on an existing
// group go through find_group and then look the group up again by id in the mutable session.
constexpr std::array<Rgb, 16> kGroupPalette = {{
    {98, 120, 211},  {106, 155, 211}, {90, 188, 185},  {107, 185, 115}, {151, 193, 87},  {218, 217, 85},
    {225, 180, 76},  {218, 136, 85},  {211, 94, 100},  {194, 97, 153},  {171, 109, 204}, {137, 116, 212},
    {137, 149, 172}, {178, 155, 118}, {127, 171, 152}, {190, 129, 145},
}};
constexpr std::size_t kMaxGroupName = 256;

// Returns a view into the caller's text, so that text must outlive it. For " Bass " the first
// non-blank is at 1 and the last at 4, giving a length of 4 - 1 + 1 = 4. Blank text gives an empty
// view, which add_group replaces with a default name and modify_group refuses.
std::string_view trimmed_name(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Takes the first letter from a to y that no group carries: with a and c in use it gives b. Once
// those are all taken it answers z without a test, so several groups can share z.
std::string free_letter(const Session& session) {
  for (char letter = 'a'; letter < 'z'; ++letter) {
    const bool taken = std::any_of(session.groups.begin(), session.groups.end(),
                                   [&](const Group& g) { return g.letter == std::string(1, letter); });
    if (!taken) return std::string(1, letter);
  }
  return "z";
}

// Counts up from 1 and fills gaps: with "Group 1" and "Group 3" present it gives "Group 2". The
// loop needs no bound because a finite list of groups cannot use up the numbers.
std::string default_name(const Session& session) {
  for (std::uint64_t n = 1;; ++n) {
    const std::string candidate = "Group " + std::to_string(n);
    const bool taken = std::any_of(session.groups.begin(), session.groups.end(),
                                   [&](const Group& g) { return g.name == candidate; });
    if (!taken) return candidate;
  }
}

// The pointer leads into session.groups itself, so use it before groups are added or removed.
// Callers dereference it without a null test because find_group has just confirmed the id.
Group* group_mut(Session& session, std::uint64_t id) {
  for (Group& g : session.groups) {
    if (g.id == id) return &g;
  }
  return nullptr;
}

// Keeps the first occurrence and the given order: 4, 2, 4 becomes 4, 2.
std::vector<TrackId> once_each(const std::vector<TrackId>& ids) {
  std::vector<TrackId> out;
  for (const TrackId id : ids) {
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  }
  return out;
}

}  // namespace

// Depends on the seed alone, so equal seeds give equal palette positions. The unsigned products
// wrap around by definition, and that wrapping is part of the mixing.
std::size_t quick_group_start(std::uint64_t seed) {
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  // The mask leaves 0 to 15, which matches the 16 palette entries; quick_group indexes the palette
  // with it directly, so the two sizes must change together.
  return static_cast<std::size_t>(z & 0xF);
}

nlohmann::ordered_json add_group(Engine& engine, const nlohmann::ordered_json& params,
                                 std::span<const davud_model::TrackId> members, davud_model::Rgb colour) {
  Session& session = engine.session_mut();
  Group made;
  made.id = session.alloc();
  // The letter and default name are picked while the new group is still outside session.groups, so
  // only existing groups count as taken.
  made.letter = free_letter(session);
  const auto given = str_param(params, "name");
  const std::string_view name = given ? trimmed_name(*given) : std::string_view();
  made.name = name.empty() ? default_name(session) : std::string(name);
  // Cutting comes after trimming, so surrounding blanks use up none of the limit.
  davud_model::session::truncate_chars(made.name, kMaxGroupName);
  made.members.assign(members.begin(), members.end());
  made.edit = bool_or(params, "edit", true);
  made.mix = bool_or(params, "mix", true);
  made.active = true;
  made.color = colour;
  made.attributes = {"volume", "mute", "solo", "record"};
  const std::uint64_t id = made.id;
  session.groups.push_back(std::move(made));
  return Json{{"group", id}};
}

std::expected<std::uint64_t, EngineError> find_group(const davud_model::session::Session& session,
                                                     const nlohmann::ordered_json& params, std::string_view id) {
  const Json* given = params.is_object() && params.contains("group") ? &params["group"] : nullptr;
  // A signed integer must be at least 0 before it is read as unsigned; otherwise -1 would wrap to
  // a huge id. Fractions such as 2.0 are not integers here and end in the error.
  if (given != nullptr && given->is_number_integer() && (given->is_number_unsigned() || given->get<std::int64_t>() >= 0)) {
    const auto wanted = given->get<std::uint64_t>();
    if (session.group(wanted) != nullptr) return wanted;
  } else if (given != nullptr && given->is_string()) {
    const auto& text = given->get_ref<const std::string&>();
    // Text is compared with names and letters but not with ids, so "3" finds only a group so
    // named. The first match in list order wins.
    for (const Group& g : session.groups) {
      if (g.name == text || g.letter == text) return g.id;
    }
  }
  return std::unexpected(bad(id, "unknown `group`"));
}

CommandResult group(Engine& engine, const nlohmann::ordered_json& params) {
  const auto targets = tracks_required(engine, "track.group", params);
  if (!targets) return std::unexpected(targets.error());
  const auto& tracks = engine.session().tracks;
  const auto others = std::count_if(tracks.begin(), tracks.end(), [](const davud_model::track::Track& t) {
    return t.kind != davud_model::track::TrackKind::Master;
  });
  // The count of tracks other than masters picks the colour, wrapping at the palette's end: 18
  // such tracks give 18 % 16 = 2, the third entry.
  return add_group(engine, params, *targets, kGroupPalette[static_cast<std::size_t>(others) % kGroupPalette.size()]);
}

CommandResult quick_group(Engine& engine, const nlohmann::ordered_json& params) {
  const auto targets = tracks_required(engine, "track.group_quick", params);
  if (!targets) return std::unexpected(targets.error());
  const std::vector<TrackId> members = once_each(*targets);
  const Session& session = engine.session();
  std::vector<Rgb> in_use;
  for (const TrackId id : members) {
    if (const auto* t = session.track(id)) in_use.push_back(t->color);
  }
  // The newest group's colour is barred too, so two quick groups made in a row differ while a free
  // colour remains.
  if (!session.groups.empty()) in_use.push_back(session.groups.back().color);
  // Read before add_group allocates an id, so the seed is the counter as this command found it.
  const std::size_t start = quick_group_start(session.next_id);
  Rgb colour = kGroupPalette[start];
  // Walks the palette once from start and wraps: from 14, with 14 and 15 in use, it tries 14, 15,
  // then 0. If all entries are in use, the colour at start stays.
  for (std::size_t step = 0; step < kGroupPalette.size(); ++step) {
    const Rgb candidate = kGroupPalette[(start + step) % kGroupPalette.size()];
    if (std::find(in_use.begin(), in_use.end(), candidate) == in_use.end()) {
      colour = candidate;
      break;
    }
  }
  // An empty object stands in for the parameters, so the group gets a default name and both edit
  // and mix set to true.
  Json result = add_group(engine, Json::object(), members, colour);
  Session& changed = engine.session_mut();
  for (const TrackId id : members) {
    if (const auto index = changed.track_index(id)) changed.tracks.mut(*index).color = colour;
  }
  return result;
}

CommandResult leave_groups(Engine& engine, const nlohmann::ordered_json& params) {
  const auto targets = tracks_required(engine, "track.leave_groups", params);
  if (!targets) return std::unexpected(targets.error());
  Session& session = engine.session_mut();
  std::size_t changed = 0;
  for (Group& g : session.groups) {
    const auto gone = std::erase_if(g.members, [&](TrackId id) {
      return std::find(targets->begin(), targets->end(), id) != targets->end();
    });
    // Counts groups that lost a member, including those deleted next. Taking track 2 out of {1, 2}
    // and {2} reports 2 changed and 1 deleted.
    if (gone > 0) ++changed;
  }
  const auto deleted = std::erase_if(session.groups, [](const Group& g) { return g.members.empty(); });
  return Json{{"groups_changed", changed}, {"groups_deleted", deleted}};
}

CommandResult delete_group(Engine& engine, const nlohmann::ordered_json& params) {
  const auto found = find_group(engine.session(), params, "track.ungroup");
  if (!found) return std::unexpected(found.error());
  std::erase_if(engine.session_mut().groups, [&](const Group& g) { return g.id == *found; });
  return Json::object();
}

CommandResult toggle_group(Engine& engine, const nlohmann::ordered_json& params) {
  const auto found = find_group(engine.session(), params, "track.group_toggle");
  if (!found) return std::unexpected(found.error());
  Group& g = *group_mut(engine.session_mut(), *found);
  g.active = !g.active;
  return Json{{"active", g.active}};
}

CommandResult modify_group(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.group_modify";
  const auto found = find_group(engine.session(), params, kId);
  if (!found) return std::unexpected(found.error());
  std::optional<std::vector<TrackId>> members;
  // Everything that can be refused is checked into local optionals first, so an error leaves the
  // group as it was. An absent key leaves its optional empty and the field unchanged.
  if (params.contains("tracks")) {
    if (!params["tracks"].is_array()) return std::unexpected(bad(kId, "`tracks` must be an array of track ids or names"));
    auto read = tracks_param(engine, kId, params);
    if (!read) return std::unexpected(read.error());
    members = once_each(*read);
    if (members->empty()) return std::unexpected(bad(kId, "a group needs at least one track"));
  }
  std::optional<std::string> name;
  if (const auto given = str_param(params, "name")) {
    std::string text(trimmed_name(*given));
    if (text.empty()) return std::unexpected(bad(kId, "`name` must not be empty"));
    for (const Group& other : engine.session().groups) {
      // The group itself is passed over, so sending its present name again is accepted.
      if (other.id != *found && other.name == text) {
        return std::unexpected(bad(kId, "a group named `" + text + "` already exists"));
      }
    }
    davud_model::session::truncate_chars(text, kMaxGroupName);
    name = std::move(text);
  }
  Group& g = *group_mut(engine.session_mut(), *found);
  if (name) g.name = *name;
  if (members) g.members = *members;
  // A value that is not a boolean is ignored rather than refused.
  if (params.contains("edit") && params["edit"].is_boolean()) g.edit = params["edit"].get<bool>();
  if (params.contains("mix") && params["mix"].is_boolean()) g.mix = params["mix"].get<bool>();
  Json ids = Json::array();
  for (const TrackId id : g.members) ids.push_back(id.value);
  return Json{{"edit", g.edit}, {"group", g.id}, {"mix", g.mix}, {"name", g.name}, {"tracks", std::move(ids)}};
}

}  // namespace davud_engine::cmd::track
