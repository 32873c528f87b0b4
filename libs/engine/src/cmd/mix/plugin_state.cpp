/*
 * Reads and writes the processor in a track's insert slot or instrument slot: its stored state,
 * its parameters and its preset name. Both commands resolve the track, then the slot, then the
 * `state` text, and open the session for writing only after these have passed. The insert holds
 * its state as base64 text, while requests are compared and counted as decoded bytes.
 * store_states() does not write by itself but runs `mix.insert_state` through the engine for each
 * held state.
 */
#include "davud/engine/cmd/mix/plugin_state.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/catalogue.h"
#include "davud/engine/cmd/mix/inserts.h"
#include "davud/engine/cmd/predicates.h"
#include "davud/engine/cmd/mix/readers.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/b64.h"
#include "davud/model/insert.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::plugin_state {

namespace {

using davud_model::TrackId;
using davud_model::mixer::Insert;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// Slots run from 0 to 9. The letter test 'a' to 'j' in slot_param is written out by hand and must
// change along with this number.
constexpr std::size_t kSlots = 10;

std::expected<TrackId, EngineError> required_track(const Engine& engine, const Json& params, std::string_view id) {
  auto found = track_param(engine, id, params, "track");
  if (!found) return std::unexpected(found.error());
  // track_param can succeed and still hold no track. That becomes an error here, so the caller
  // gets either a track or a message.
  if (!*found) return std::unexpected(bad(id, "`track` required"));
  return **found;
}

// What a request asks of the stored state.
struct StateChange {
  // Keep leaves the stored state alone, Clear removes it and Store replaces it with `bytes`, which
  // stay empty for the other two.
  enum class Kind { Keep, Clear, Store } kind = Kind::Keep;
  Bytes bytes;
};

// "state": absent gives `absent`, null clears, a text is decoded.
std::expected<StateChange, EngineError> state_param(const Json& params, std::string_view id, StateChange::Kind absent) {
  const auto found = params.find("state");
  if (found == params.end()) return StateChange{absent, {}};
  if (found->is_null()) return StateChange{StateChange::Kind::Clear, {}};
  if (!found->is_string()) return std::unexpected(bad(id, "`state` must be a base64 string or null"));
  auto bytes = davud_model::b64::decode(found->get_ref<const std::string&>());
  if (!bytes) return std::unexpected(bad(id, "`state` is not valid base64 (or is too large)"));
  return StateChange{StateChange::Kind::Store, std::move(*bytes)};
}

// Null stands alike for a missing track, an index past the end of the inserts and a slot without a
// processor. The insert list may be shorter than kSlots, so index 7 on a track with three entries
// counts as empty.
const Insert* processor(const Session& session, TrackId track, const ProcessorSlot& slot) {
  const auto* found = session.track(track);
  if (found == nullptr) return nullptr;
  if (std::holds_alternative<InstrumentSlot>(slot)) return found->instrument ? &*found->instrument : nullptr;
  const std::size_t index = std::get<std::size_t>(slot);
  if (index >= found->mixer.inserts.size() || !found->mixer.inserts[index]) return nullptr;
  return &*found->mixer.inserts[index];
}

// The processor for writing: "no track" or "empty slot" when there is none.
std::expected<Insert*, EngineError> processor_mut(Session& session, TrackId track, const ProcessorSlot& slot,
                                                  std::string_view id) {
  const auto index = session.track_index(track);
  if (!index) return std::unexpected(bad(id, "no track"));
  // The const lookup runs first, so the track is not opened for writing when the slot is empty.
  // The dereferences below rely on it having found a processor.
  if (processor(session, track, slot) == nullptr) return std::unexpected(bad(id, "empty slot"));
  auto& owner = session.tracks.mut(*index);
  if (std::holds_alternative<InstrumentSlot>(slot)) return &*owner.instrument;
  return &*owner.mixer.inserts[std::get<std::size_t>(slot)];
}

void apply(Insert& insert, const StateChange& change) {
  if (change.kind == StateChange::Kind::Clear) insert.state.reset();
  if (change.kind == StateChange::Kind::Store) insert.set_state_bytes(change.bytes);
}

// Whether storing `change` would leave the insert's state as it is.
bool same_state(const Insert& insert, const StateChange& change) {
  // The comparison is on decoded bytes, not on the base64 text.
  const auto stored = insert.state ? davud_model::b64::decode(*insert.state) : std::nullopt;
  // Storing zero bytes is treated as asking for no state, like Clear. Keep would fall in here too,
  // but insert_state never passes it, since its absent `state` means Clear.
  const bool asked_empty = change.kind != StateChange::Kind::Store || change.bytes.empty();
  if (asked_empty) return !stored.has_value();
  return stored.has_value() && *stored == change.bytes;
}

}  // namespace

// Accepts 3, "3", "+3", "d" and " D " for index 3, and "instrument" in any ASCII case for the
// instrument slot. A negative or fractional number is reported as the wrong type, while 10 or "k"
// is reported as out of range.
std::expected<ProcessorSlot, EngineError> slot_param(const nlohmann::ordered_json& params, std::string_view id) {
  if (!params.is_object() || !params.contains("slot")) return std::unexpected(bad(id, "`slot` required"));
  const Json& value = params["slot"];
  const auto out_of_range = [&] { return std::unexpected(bad(id, "slot out of range")); };
  if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    const auto index = value.get<std::uint64_t>();
    if (index >= kSlots) return out_of_range();
    return ProcessorSlot{static_cast<std::size_t>(index)};
  }
  if (!value.is_string()) return std::unexpected(bad(id, "`slot` must be a number or a letter"));
  // Copied into a string because the trimmed view points into the JSON value and the text is
  // lowered in place.
  std::string text(mix::trim_space(value.get_ref<const std::string&>()));
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (text.size() == 1 && text[0] >= 'a' && text[0] <= 'j') return ProcessorSlot{static_cast<std::size_t>(text[0] - 'a')};
  if (text == "instrument") return ProcessorSlot{InstrumentSlot{}};
  std::string_view digits = text;
  // std::from_chars takes no leading plus, so one is removed by hand. The test on `end` below
  // refuses trailing text: "3x" stops at the x and is out of range.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::uint64_t index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || index >= kSlots) {
    return out_of_range();
  }
  return ProcessorSlot{static_cast<std::size_t>(index)};
}

// A request without `state` clears, the same as null. The answer gives the number of decoded
// bytes, which is 0 for a clear.
CommandResult insert_state(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "mix.insert_state";
  auto track = required_track(engine, params, kId);
  if (!track) return std::unexpected(track.error());
  auto slot = slot_param(params, kId);
  if (!slot) return std::unexpected(slot.error());
  auto change = state_param(params, kId, StateChange::Kind::Clear);
  if (!change) return std::unexpected(change.error());
  const Json answer{{"bytes", change->bytes.size()}};
  // A request that would change nothing returns here without calling session_mut(). A missing
  // track or an empty slot gives null and goes on to processor_mut, which words the error.
  if (const Insert* current = processor(engine.session(), *track, *slot); current && same_state(*current, *change)) {
    return answer;
  }
  auto found = processor_mut(engine.session_mut(), *track, *slot, kId);
  if (!found) return std::unexpected(found.error());
  apply(**found, *change);
  return answer;
}

// A failure is collected and the states after it still run, so one bad slot does not hold back the
// rest. An empty result means that no state was refused.
std::vector<EngineError> store_states(Engine& engine, std::span<const HeldState> states) {
  std::vector<EngineError> failed;
  for (const HeldState& held : states) {
    Json slot;
    if (std::holds_alternative<InstrumentSlot>(held.slot)) {
      slot = "instrument";
    } else {
      slot = std::get<std::size_t>(held.slot);
    }
    // Run as the command's own row, in the text form the document stores,
    // so that undo, the dirty state and a merged gesture take it as they
    // take the command.
    const Json params{{"track", held.track.value},
                      {"slot", std::move(slot)},
                      {"state", davud_model::b64::encode(held.bytes)}};
    const auto stored = engine.merge_key() ? engine.execute_merged("mix.insert_state", params, *engine.merge_key())
                                           : engine.execute("mix.insert_state", params);
    if (!stored) failed.push_back(stored.error());
  }
  return failed;
}

// The error returns all lie before the first write to the insert, so a refused call leaves its
// parameters, name and state as they were. A missing `state` keeps the stored one, while a missing
// `preset` empties the name.
CommandResult plugin_preset(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "mix.plugin_preset";
  auto track = required_track(engine, params, kId);
  if (!track) return std::unexpected(track.error());
  auto slot = slot_param(params, kId);
  if (!slot) return std::unexpected(slot.error());
  // `values` is a reference, so its fallback must outlive the statement that binds it. With
  // `params` missing or not an object, the loop below runs over this empty object and writes
  // nothing.
  static const Json kNoEntries = Json::object();
  const auto values_found = params.find("params");
  const Json& values = values_found != params.end() && values_found->is_object() ? *values_found : kNoEntries;
  const std::string preset = str_param(params, "preset").value_or(std::string());
  auto change = state_param(params, kId, StateChange::Kind::Keep);
  if (!change) return std::unexpected(change.error());
  auto found = processor_mut(engine.session_mut(), *track, *slot, kId);
  if (!found) return std::unexpected(found.error());
  Insert& insert = **found;
  const auto info = clap::plugin_info(insert.plugin);
  if (!info) return std::unexpected(bad(kId, "unknown plugin"));
  std::size_t written = 0;
  for (const auto& [key, value] : values.items()) {
    const auto* param = info->param(key);
    // Unknown ids and values that are not numbers are skipped and not counted: three entries with
    // one unknown id answer {set: 2}.
    if (param == nullptr || !value.is_number()) continue;
    insert.params[key] = mix::clamp_param(*param, value);
    ++written;
  }
  insert.preset = preset;
  apply(insert, *change);
  return Json{{"set", written}};
}

namespace {

// store_states() runs `mix.insert_state` by its text, so a rename here must be made there as well.
constexpr CommandSpec kRows[] = {
    {.id = "mix.plugin_preset", .label = "Load Plugin Preset",
     .params = "{track, slot: 0..9 | \"a\"..\"j\" | \"instrument\", params: {id: value}, preset: name, state?: base64 | null}: a preset on the plugin: its parameters, its name and (for a hosted plug-in) its own state, as one undo step. Parameters the plugin doesn't have are left out. Not journaled (states can be large).",
     .enabled = &has_tracks, .run = &plugin_preset, .undoable = true},
    {.id = "mix.insert_state", .label = "Store Plugin State",
     .params = "{track, slot: 0..9 | \"a\"..\"j\" | \"instrument\", state: base64 | null} → {bytes}. Not undoable and not journaled (states can be large).",
     .enabled = &has_tracks, .run = &insert_state},
};

}  // namespace

CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::plugin_state
