// Click and count-in, the requested audio device and buffer, and the record
// folders of the project and its tracks.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/setup/setup.h"
#include "davud/engine/cmd/util.h"
#include "davud/engine/engine.h"
#include "davud/engine/file_access.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::setup_more {

namespace {

// One number of the click: its parameter, its value key, its range and the value read when none is stored.
struct ClickNumber {
  std::string_view param;
  std::string_view key;
  double min;
  double max;
  double fallback;
};

// The order matters: click_countoff reads these entries by index for its answer, so a new row
// belongs at the end unless those indices are changed too.
constexpr std::array<ClickNumber, 5> kClickNumbers = {{
    {"volume_db", "click.volume_db", -60.0, 12.0, -6.0},
    {"accent_note", "click.accent_note", 0.0, 127.0, 84.0},
    {"normal_note", "click.normal_note", 0.0, 127.0, 72.0},
    {"accent_velocity", "click.accent_velocity", 1.0, 127.0, 127.0},
    {"normal_velocity", "click.normal_velocity", 1.0, 127.0, 100.0},
}};

constexpr std::string_view kOnlyDuringRecord = "click.only_during_record";
constexpr std::string_view kQuarters = "click.quarters";
constexpr std::uint32_t kMaxCountoffBars = 16;

// Compared with the id given to engine_settings, so it has to match the text playback_engine
// passes.
constexpr std::string_view kPlaybackEngineId = "setup.playback_engine";
constexpr std::string_view kBufferKey = "engine.buffer_size";
constexpr std::string_view kDeviceKey = "engine.device";
// The error text in engine_settings spells out both bounds and has to change with them.
constexpr std::int64_t kMinBuffer = 16;
constexpr std::int64_t kMaxBuffer = 8192;

constexpr std::string_view kDiskId = "setup.disk_allocation";
constexpr std::string_view kDiskRoot = "disk.root";
constexpr std::string_view kDefaultRoot = "Audio Files";

// A key holding JSON null gives a pointer to that null, while a missing key gives nullptr.
// engine_settings relies on the difference to tell "clear" from "keep".
const nlohmann::ordered_json* studio_member(const Params& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  const auto found = params.find(key);
  return found == params.end() ? nullptr : &*found;
}

// Missing and mistyped look the same to callers, and both leave the stored setting alone.
std::optional<bool> boolean(const Params& params, std::string_view key) {
  const auto* value = studio_member(params, key);
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

// A non-negative JSON integer as a count, saturating; none for anything else.
std::optional<std::uint64_t> count(const nlohmann::ordered_json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // nlohmann keeps signed and unsigned integers apart, so a non-negative number held as signed
  // needs this second test. A float such as 3.0 matches neither and gives none.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

// Track 7 gives "disk.track.7". Using the id keeps the folder with its track when the track is
// renamed.
std::string track_folder_key(davud_model::TrackId track) { return "disk.track." + std::to_string(track.value); }

// What a buffer_size parameter asks: keep (absent), clear (null) or set.
struct BufferRequest {
  bool given = false;
  // Has meaning only when `given` is true; empty then means clear.
  std::optional<std::int64_t> size;
};

}  // namespace

// Parameters are applied first and the answer is read back from the edit state, so a call without
// parameters reports the current click settings.
CommandResult click_countoff(Engine& engine, const Params& params) {
  auto& edit = engine.session_mut().edit;
  for (const ClickNumber& number : kClickNumbers) {
    more_util::store_value(edit, params, number.param, number.key, number.min, number.max);
  }
  if (const auto on = boolean(params, "click")) edit.click = *on;
  if (const auto on = boolean(params, "countoff")) edit.countoff = *on;
  if (const auto* bars = studio_member(params, "countoff_bars")) {
    if (const auto n = count(*bars)) {
      // 0 becomes 1, 8 stays 8 and 40 becomes 16. The minimum is taken in 64 bits before
      // narrowing, so a huge count cannot wrap round to a small one.
      edit.countoff_bars = *n == 0 ? 1 : static_cast<std::uint32_t>(std::min<std::uint64_t>(*n, kMaxCountoffBars));
    }
  }
  if (const auto on = boolean(params, "only_during_record")) edit.set_flag(kOnlyDuringRecord, *on);
  if (const auto on = boolean(params, "quarters")) edit.set_flag(kQuarters, *on);

  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // The fallback is only reported, never stored: an untouched session answers 84 here.
  out["accent_note"] = edit.value(kClickNumbers[1].key, kClickNumbers[1].fallback);
  out["accent_velocity"] = edit.value(kClickNumbers[3].key, kClickNumbers[3].fallback);
  out["click"] = edit.click;
  out["countoff"] = edit.countoff;
  out["countoff_bars"] = edit.countoff_bars;
  out["normal_note"] = edit.value(kClickNumbers[2].key, kClickNumbers[2].fallback);
  out["normal_velocity"] = edit.value(kClickNumbers[4].key, kClickNumbers[4].fallback);
  out["only_during_record"] = edit.flag(kOnlyDuringRecord);
  out["quarters"] = edit.flag(kQuarters);
  out["volume_db"] = edit.value(kClickNumbers[0].key, kClickNumbers[0].fallback);
  return out;
}

// Shared by the two commands below. `id` labels the errors and also decides whether delay
// compensation may be changed.
CommandResult engine_settings(Engine& engine, const Params& params, std::string_view id) {
  // Both checks come before anything is stored, so one bad value stores nothing.
  BufferRequest buffer;
  if (const auto* value = studio_member(params, "buffer_size")) {
    buffer.given = true;
    if (!value->is_null()) {
      const auto n = count(*value);
      // Both ends are accepted. A negative number or a fraction such as 256.5 has no count and is
      // refused here, not rounded.
      if (!n || *n < static_cast<std::uint64_t>(kMinBuffer) || *n > static_cast<std::uint64_t>(kMaxBuffer)) {
        return std::unexpected(bad(id, "`buffer_size` must be a number in 16..=8192 or null"));
      }
      buffer.size = static_cast<std::int64_t>(*n);
    }
  }
  // Two layers: the outer one says whether the parameter was given, the inner one holds the text
  // or, when empty, asks to clear it.
  std::optional<std::optional<std::string>> device;
  if (const auto* value = studio_member(params, "device")) {
    if (value->is_null()) {
      // emplace fills the outer layer with an empty inner one. Assigning nullopt directly would
      // empty the outer layer and turn "clear" into "keep".
      device.emplace(std::nullopt);
    } else if (value->is_string()) {
      device.emplace(value->get<std::string>());
    } else {
      return std::unexpected(bad(id, "`device` must be a string or null"));
    }
  }

  auto& session = engine.session_mut();
  auto& edit = session.edit;
  // Other ids ignore the parameter, though the answer still reports the current setting.
  if (id == kPlaybackEngineId) {
    if (const auto on = boolean(params, "delay_compensation")) edit.delay_compensation = *on;
  }
  if (buffer.given) {
    if (buffer.size) {
      // Values are stored as doubles, which hold each whole number in this range exactly.
      edit.values[std::string(kBufferKey)] = static_cast<double>(*buffer.size);
    } else {
      edit.values.erase(std::string(kBufferKey));
    }
  }
  if (device) more_util::set_text(edit, kDeviceKey, *device);

  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // A constant: this function only records the request in the session.
  out["applied"] = false;
  out["bit_depth"] = davud_model::session::name(session.bit_depth);
  const auto stored = edit.values.find(std::string(kBufferKey));
  // The map can hold any double, so the number is tested before the cast, as converting one
  // outside the 64-bit range is undefined. The limit lies just under 2^63. 512.0 is reported as
  // 512, while 512.5 is reported as null.
  const bool whole = stored != edit.values.end() && std::isfinite(stored->second) && stored->second >= 0.0 &&
                     stored->second == std::trunc(stored->second) && stored->second < 9.2e18;
  out["buffer_size"] = whole ? nlohmann::ordered_json(static_cast<std::int64_t>(stored->second)) : nlohmann::ordered_json(nullptr);
  out["delay_compensation"] = edit.delay_compensation;
  const auto device_text = more_util::text(edit, kDeviceKey);
  out["device"] = device_text ? nlohmann::ordered_json(*device_text) : nlohmann::ordered_json(nullptr);
  out["sample_rate"] = session.sample_rate.hz;
  return out;
}

CommandResult hardware(Engine& engine, const Params& params) { return engine_settings(engine, params, "setup.hardware"); }

CommandResult playback_engine(Engine& engine, const Params& params) {
  return engine_settings(engine, params, "setup.playback_engine");
}

CommandResult disk_allocation(Engine& engine, const Params& params) {
  // The result has two layers: an error when the lookup fails, and an empty optional when the
  // request is about the project's root folder.
  const auto track = track_param(engine, kDiskId, params, "track");
  if (!track) return std::unexpected(track.error());

  auto& session = engine.session_mut();
  if (const auto path = str_param(params, "path")) {
    const std::string key = *track ? track_folder_key(**track) : std::string(kDiskRoot);
    // Kept so that a refused path can be undone; it is empty when nothing was stored.
    const auto before = more_util::text(session.edit, key);
    // Stored ahead of the check on purpose, since the check needs the text in its stored form.
    more_util::set_text(session.edit, key, *path);
    // Recordings will be written there: the folder as stored (trimmed, cut
    // to length) must lie where the requester may write, as every path does.
    if (const auto stored = more_util::text(session.edit, key)) {
      if (auto allowed = file_access::check_write(*stored); !allowed) {
        // Puts the earlier state back before the error is returned, so a refused folder does not
        // remain in the session.
        more_util::set_text(session.edit, key, before);
        return std::unexpected(EngineError::io(allowed.error().message));
      }
    }
  }
  // Read after the change, so a new root already shows in this answer.
  const std::string root = more_util::text(session.edit, kDiskRoot).value_or(std::string(kDefaultRoot));
  nlohmann::ordered_json tracks = nlohmann::ordered_json::array();
  for (const auto& t : session.tracks) {
    // Only audio tracks are listed.
    if (t.kind != davud_model::track::TrackKind::Audio) continue;
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["name"] = t.name;
    // A track without a folder of its own reports the root, so changing the root moves those
    // tracks along and leaves the ones with their own folder in place.
    entry["path"] = more_util::text(session.edit, track_folder_key(t.id)).value_or(root);
    entry["track"] = t.id.value;
    tracks.push_back(std::move(entry));
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["root"] = root;
  out["tracks"] = std::move(tracks);
  return out;
}

}  // namespace davud_engine::cmd::setup_more
