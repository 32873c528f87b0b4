// Console snapshot commands.

#include "davud/engine/cmd/snapshots/snapshots.h"

#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../mix/unicode_space.h"
#include "davud/engine/cmd/catalogue.h"
#include "davud/engine/cmd/family_predicates.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/predicates.h"
#include "davud/engine/engine.h"
#include "davud/model/mix_snapshot.h"
#include "davud/model/session.h"
#include "davud/model/text.h"

namespace davud_engine::cmd::snapshots {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kMaxNameChars = 256;
// One more than the 64 snapshots that save allows, so a list within that limit always leaves one
// of these names free.
constexpr int kDefaultNames = 65;

// A code point below 32 or from 127 to 159 (the latter as C2 80..C2 9F in UTF-8).
bool has_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and count
    // as control characters.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 32 || byte == 127) return true;
    // Only C2 as the lead byte makes 80..9F a control character. The same bytes after another lead
    // are ordinary text, such as C3 89 for É.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

bool named(const davud_model::session::Session& session, std::string_view name) {
  for (const auto& snapshot : session.mix_snapshots) {
    if (snapshot.name == name) return true;
  }
  return false;
}

// Takes the lowest free number, so gaps are filled: with "Snapshot 1" and "Snapshot 3" present the
// result is "Snapshot 2".
std::string default_name(const davud_model::session::Session& session) {
  for (int n = 1; n <= kDefaultNames; ++n) {
    std::string name = fmt::format("Snapshot {}", n);
    if (!named(session, name)) return name;
  }
  // Reached only when every candidate is taken; save then replaces the snapshot of this name.
  return "Snapshot 1";
}

std::string_view step_id(bool forward) { return forward ? "mix.snapshot_next" : "mix.snapshot_previous"; }

}  // namespace

// Shared by save and rename. Trimming comes before the cut, so leading spaces do not use up the
// 256 characters. A control character in what remains refuses the name; it is not stripped out.
std::expected<std::string, EngineError> clean_name(std::string_view id, std::string_view text) {
  std::string name = unicode_space::trimmed(text);
  davud_model::session::truncate_chars(name, kMaxNameChars);
  if (name.empty() || has_control(name)) return std::unexpected(bad(id, "a snapshot needs a name"));
  return name;
}

// Finds the snapshot that `index` (from zero) or `name` points at. A usable `index` decides alone:
// if it is out of range the call fails even when `name` would match. A negative, fractional or
// non-numeric `index` is passed over and `name` is tried.
std::expected<std::size_t, EngineError> which(const davud_model::session::Session& session, std::string_view id,
                                              const nlohmann::ordered_json& params) {
  if (params.is_object()) {
    // JSON numbers can be held as signed or unsigned integers, so a non-negative signed value is
    // accepted as well.
    if (const auto index = params.find("index");
        index != params.end() && (index->is_number_unsigned() || (index->is_number_integer() && *index >= 0))) {
      const auto i = index->get<std::uint64_t>();
      // Compared at 64 bits before narrowing to size_t, so a huge index cannot wrap round to a
      // valid one.
      if (i < session.mix_snapshots.size()) return static_cast<std::size_t>(i);
      return std::unexpected(bad(id, fmt::format("there is no snapshot {}", i)));
    }
    if (const auto name = params.find("name"); name != params.end() && name->is_string()) {
      const auto& text = name->get_ref<const std::string&>();
      for (std::size_t i = 0; i < session.mix_snapshots.size(); ++i) {
        // An exact comparison with the text as given, without the trimming that clean_name applies
        // when a name is stored.
        if (session.mix_snapshots[i].name == text) return i;
      }
      return std::unexpected(bad(id, fmt::format("there is no snapshot named `{}`", text)));
    }
  }
  return std::unexpected(bad(id, "give `name` or `index`"));
}

// Finds the snapshot the Console stands on by trial: each stored mixer is recalled onto a copy of
// the track's mixer, and the snapshot matches if no copy changes. Settings that recall leaves
// alone therefore do not count as a difference. Deleted tracks and tracks added since are ignored,
// and the lowest matching index wins.
std::optional<std::size_t> current(const davud_model::session::Session& session) {
  for (std::size_t i = 0; i < session.mix_snapshots.size(); ++i) {
    bool seen = false;
    bool same = true;
    for (const auto& [track, mixer] : session.mix_snapshots[i].tracks) {
      const auto index = session.track_index(track);
      if (!index) continue;
      seen = true;
      auto copy = session.tracks[*index].mixer;
      copy.recall(mixer);
      if (!(copy == session.tracks[*index].mixer)) {
        same = false;
        break;
      }
    }
    // Without `seen`, a snapshot whose tracks have all been deleted would count as a match.
    if (seen && same) return i;
  }
  return std::nullopt;
}

// Stores every track's mixer under one name. A snapshot of that name is replaced in place and
// keeps its index; otherwise the new one goes at the end.
CommandResult save(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "mix.snapshot_save";
  std::string name;
  if (const auto text = str_param(params, "name")) {
    auto cleaned = clean_name(id, *text);
    if (!cleaned) return std::unexpected(cleaned.error());
    name = std::move(*cleaned);
  } else {
    name = default_name(engine.session());
  }

  auto& session = engine.session_mut();
  davud_model::mixer::MixSnapshot snapshot;
  snapshot.name = name;
  // The track id is stored with the mixer because recall and current look tracks up by id, so
  // reordering tracks does no harm.
  for (const auto& track : session.tracks) snapshot.tracks.emplace_back(track.id, track.mixer);
  // The list size means "not found" and is also the index a newly added snapshot will get.
  std::size_t index = session.mix_snapshots.size();
  for (std::size_t i = 0; i < session.mix_snapshots.size(); ++i) {
    if (session.mix_snapshots[i].name == name) {
      index = i;
      break;
    }
  }
  // Replacement is tested before the limit, so an existing snapshot can still be overwritten when
  // the list is full.
  if (index < session.mix_snapshots.size()) {
    session.mix_snapshots[index] = std::move(snapshot);
  } else if (session.mix_snapshots.size() >= davud_model::mixer::kMaxMixSnapshots) {
    return std::unexpected(bad(id, "a project keeps up to 64 snapshots: delete one first"));
  } else {
    session.mix_snapshots.push_back(std::move(snapshot));
  }
  return Json{{"index", index}, {"name", name}, {"tracks", session.tracks.size()}};
}

CommandResult recall(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "mix.snapshot_recall";
  const auto i = which(engine.session(), id, params);
  if (!i) return std::unexpected(i.error());
  auto& session = engine.session_mut();
  const auto snapshot = session.mix_snapshots[*i];
  std::size_t recalled = 0;
  std::size_t gone = 0;
  for (const auto& [track, mixer] : snapshot.tracks) {
    const auto index = session.track_index(track);
    // A track deleted since the save is counted and passed over. A snapshot of 8 tracks with 2
    // deleted replies with 6 in `tracks` and 2 in `gone`.
    if (!index) {
      ++gone;
      continue;
    }
    // current tests with this same recall method, so both agree on which settings belong to a
    // snapshot.
    session.tracks.mut(*index).mixer.recall(mixer);
    ++recalled;
  }
  return nlohmann::ordered_json{{"gone", gone}, {"index", *i}, {"name", snapshot.name}, {"tracks", recalled}};
}

// Works out its position from the Console's state on each call; no "last recalled" index is kept.
// After the Console is edited by hand so that nothing matches, next starts at the first snapshot
// and previous at the last.
CommandResult step(Engine& engine, bool forward) {
  const std::size_t n = engine.session().mix_snapshots.size();
  if (n == 0) return std::unexpected(bad(step_id(forward), "there is no Console snapshot yet"));
  std::size_t target = forward ? 0 : n - 1;
  // Both directions wrap. With three snapshots, next from 2 gives 0, and previous from 0 gives (0
  // + 3 - 1) % 3 = 2; adding n first keeps the unsigned value from dropping below zero.
  if (const auto k = current(engine.session())) target = forward ? (*k + 1) % n : (*k + n - 1) % n;
  return recall(engine, nlohmann::ordered_json{{"index", target}});
}

CommandResult next(Engine& engine, const nlohmann::ordered_json&) { return step(engine, true); }
CommandResult previous(Engine& engine, const nlohmann::ordered_json&) { return step(engine, false); }

CommandResult rename(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "mix.snapshot_rename";
  const auto i = which(engine.session(), id, params);
  if (!i) return std::unexpected(i.error());
  const auto to = str_param(params, "to");
  if (!to) return std::unexpected(bad(id, "`to` required"));
  auto name = clean_name(id, *to);
  if (!name) return std::unexpected(name.error());

  auto& session = engine.session_mut();
  for (std::size_t k = 0; k < session.mix_snapshots.size(); ++k) {
    // Names must stay unique because which and save take the first match. Leaving out the snapshot
    // itself lets it be renamed to the name it already has.
    if (k != *i && session.mix_snapshots[k].name == *name) {
      return std::unexpected(bad(id, fmt::format("there is a snapshot named `{}` already", *name)));
    }
  }
  session.mix_snapshots[*i].name = *name;
  return nlohmann::ordered_json{{"index", *i}, {"name", *name}};
}

CommandResult remove(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "mix.snapshot_delete";
  const auto i = which(engine.session(), id, params);
  if (!i) return std::unexpected(i.error());
  auto& session = engine.session_mut();
  // The name is moved out for the reply before erase destroys the entry. Later snapshots move down
  // one, so indexes held by a caller go stale.
  std::string name = std::move(session.mix_snapshots[*i].name);
  session.mix_snapshots.erase(session.mix_snapshots.begin() + static_cast<std::ptrdiff_t>(*i));
  return nlohmann::ordered_json{{"left", session.mix_snapshots.size()}, {"name", name}};
}

// The position in the reply is the index that the other commands accept. The track count is what
// the snapshot stored, including tracks deleted since.
CommandResult list(Engine& engine, const nlohmann::ordered_json&) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& snapshot : engine.session().mix_snapshots) {
    out.push_back({{"name", snapshot.name}, {"tracks", snapshot.tracks.size()}});
  }
  return out;
}

namespace {

constexpr std::string_view kStudio[] = {"Studio"};

// The three rows placed in a menu can run without parameters. The listing row only reads the
// session, so it sets neither `journaled` nor `undoable`.
const CommandSpec kRows[] = {
    {.id = "mix.snapshot_save", .label = "Save Console Snapshot", .menu = kStudio,
     .params = "{name?}: keeps the Console as it stands under `name` (default: Snapshot N); a snapshot of that name is replaced",
     .enabled = &always, .run = &save, .journaled = true, .undoable = true},
    {.id = "mix.snapshot_recall", .label = "Recall Console Snapshot",
     .params = "{name | index}: puts every channel that is still there back as the snapshot has it (routing and record state stay as they are)",
     .enabled = &has_snapshots, .run = &recall, .journaled = true, .undoable = true},
    {.id = "mix.snapshot_next", .label = "Next Console Snapshot", .menu = kStudio,
     .params = "{}: recalls the snapshot after the one the Console stands on (the first, when it stands on none)",
     .enabled = &has_snapshots, .run = &next, .journaled = true, .undoable = true},
    {.id = "mix.snapshot_previous", .label = "Previous Console Snapshot", .menu = kStudio,
     .params = "{}: recalls the snapshot before the one the Console stands on (the last, when it stands on none)",
     .enabled = &has_snapshots, .run = &previous, .journaled = true, .undoable = true},
    {.id = "mix.snapshot_rename", .label = "Rename Console Snapshot", .params = "{name | index, to}",
     .enabled = &has_snapshots, .run = &rename, .journaled = true, .undoable = true},
    {.id = "mix.snapshot_delete", .label = "Delete Console Snapshot", .params = "{name | index}",
     .enabled = &has_snapshots, .run = &remove, .journaled = true, .undoable = true},
    {.id = "mix.snapshots", .label = "Console Snapshots", .params = "{}: the snapshots, in order: [{name, tracks}]",
     .enabled = &always, .run = &list},
};

}  // namespace

CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::snapshots
