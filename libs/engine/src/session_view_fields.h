/*
 * Probes model records at compile time for optional members and hands what it finds to the JSON
 * and text views as optional values. Each accessor is a template whose `if constexpr (requires
 * ...)` picks one branch per record type, so a record without the member still compiles. The tests
 * have to stay inside templates, since elsewhere an unmet requirement is an error and not simply
 * false. fade_in and fade_out share fade_length, and sends uses surround for its own panner.
 */
#pragma once
// Model fields that the views show but that the track, clip and mixer
// records do not all carry yet (heights, activity, sends, automation modes,
// surround panners, clip levels, fades and locks). Each accessor answers
// none while its record lacks the field, and the view then leaves the key
// out; once the record has the field, the key appears.

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/json/value_codec.h"
#include "davud/model/track.h"

namespace davud_engine::inspect::fields_detail {

using Json = nlohmann::ordered_json;

// A 32-bit float widened exactly; null when not finite.
inline Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// The template is unconstrained, so `requires { sorted_value(x); }` in the accessors below only
// proves that x exists. A type that the codec cannot convert still stops the build here, in the
// body.
template <class T>
Json sorted_value(const T& value) {
  return davud_json::to_value(value, davud_json::KeyOrder::Sorted);
}

// The numeric value of `kind` is the index, so kNames must keep the order of the enumerators: 0
// gives "custom", 3 gives "3" and 8 gives "fit". From 9 up the answer is none.
template <class Track>
std::optional<std::string> height_text(const Track& track) {
  if constexpr (requires { track.height.kind; }) {
    static constexpr const char* kNames[] = {"custom", "1", "2", "3", "4", "5", "6", "7", "fit"};
    const auto index = static_cast<std::size_t>(track.height.kind);
    return index < std::size(kNames) ? std::optional<std::string>(kNames[index]) : std::nullopt;
  } else {
    return std::nullopt;
  }
}

template <class Track>
std::optional<bool> inactive(const Track& track) {
  if constexpr (requires { { track.inactive } -> std::convertible_to<bool>; }) {
    return static_cast<bool>(track.inactive);
  } else {
    return std::nullopt;
  }
}

// Works like height_text: 4 gives "touch/latch", and 7 or more gives none instead of reading past
// the table.
template <class Mixer>
std::optional<std::string> automation_mode(const Mixer& mixer) {
  if constexpr (requires { static_cast<std::size_t>(mixer.automation_mode); }) {
    static constexpr const char* kNames[] = {"off", "read", "touch", "latch", "touch/latch", "write", "trim"};
    const auto index = static_cast<std::size_t>(mixer.automation_mode);
    return index < std::size(kNames) ? std::optional<std::string>(kNames[index]) : std::nullopt;
  } else {
    return std::nullopt;
  }
}

// Three outcomes: none when the type has no such member, a JSON null when the member exists but is
// unset, and otherwise the value. A view can therefore tell an unset panner (key present, null)
// from an unsupported one (key absent).
template <class Holder>
std::optional<Json> surround(const Holder& holder) {
  if constexpr (requires { holder.surround.has_value(); sorted_value(*holder.surround); }) {
    return holder.surround ? sorted_value(*holder.surround) : Json(nullptr);
  } else {
    return std::nullopt;
  }
}

template <class Mixer>
std::optional<Json> sends(const Mixer& mixer) {
  if constexpr (requires { mixer.sends.size(); mixer.sends[0].has_value(); }) {
    Json out = Json::array();
    for (std::size_t slot = 0; slot < mixer.sends.size(); ++slot) {
      // Empty slots are skipped, but `slot` keeps the real index: sends in slots 0 and 3 give two
      // items with slot 0 and slot 3. With no sends at all the result is an empty array, not none.
      if (!mixer.sends[slot]) continue;
      const auto& send = *mixer.sends[slot];
      Json item = Json::object();
      if constexpr (requires { static_cast<double>(send.level_db); }) item["level_db"] = number(send.level_db);
      if constexpr (requires { static_cast<bool>(send.mute); }) item["mute"] = static_cast<bool>(send.mute);
      if constexpr (requires { static_cast<double>(send.pan); }) item["pan"] = number(send.pan);
      if constexpr (requires { static_cast<bool>(send.pre_fader); }) item["pre_fader"] = static_cast<bool>(send.pre_fader);
      item["slot"] = slot;
      if (auto panner = surround(send)) item["surround"] = std::move(*panner);
      if constexpr (requires { sorted_value(send.target); }) item["target"] = sorted_value(send.target);
      out.push_back(std::move(item));
    }
    return out;
  } else {
    return std::nullopt;
  }
}

template <class Lane>
std::optional<std::string> lane_label(const Lane& lane) {
  if constexpr (requires { { lane.param.label() } -> std::convertible_to<std::string>; }) {
    return std::string(lane.param.label());
  } else {
    return std::nullopt;
  }
}

// The raw value is returned even when it is not finite; clip_json passes it through number, which
// makes it null there.
template <class Clip>
std::optional<double> gain_db(const Clip& clip) {
  if constexpr (requires { static_cast<double>(clip.gain_db); }) {
    return static_cast<double>(clip.gain_db);
  } else {
    return std::nullopt;
  }
}

// [[position, gain], ...] when the clip has envelope points.
template <class Clip>
std::optional<Json> gain_envelope(const Clip& clip) {
  if constexpr (requires { clip.gain_env.size(); static_cast<std::int64_t>(clip.gain_env[0].first);
                           static_cast<double>(clip.gain_env[0].second); }) {
    // An empty envelope counts as none, so the key is left out, unlike sends, which gives an empty
    // array.
    if (clip.gain_env.empty()) return std::nullopt;
    Json out = Json::array();
    for (const auto& [at, gain] : clip.gain_env) out.push_back(Json::array({static_cast<std::int64_t>(at), number(gain)}));
    return out;
  } else {
    return std::nullopt;
  }
}

// Accepts a record with `len`, a record with `length`, or a plain number, tested in that order, so
// `len` wins when a type has both.
template <class Fade>
std::optional<std::int64_t> fade_length(const Fade& fade) {
  if constexpr (requires { static_cast<std::int64_t>(fade.len); }) {
    return static_cast<std::int64_t>(fade.len);
  } else if constexpr (requires { static_cast<std::int64_t>(fade.length); }) {
    return static_cast<std::int64_t>(fade.length);
  } else if constexpr (requires { static_cast<std::int64_t>(fade); }) {
    return static_cast<std::int64_t>(fade);
  } else {
    return std::nullopt;
  }
}

template <class Clip>
std::optional<std::int64_t> fade_in(const Clip& clip) {
  if constexpr (requires { clip.fade_in; }) {
    return fade_length(clip.fade_in);
  } else {
    return std::nullopt;
  }
}

template <class Clip>
std::optional<std::int64_t> fade_out(const Clip& clip) {
  if constexpr (requires { clip.fade_out; }) {
    return fade_length(clip.fade_out);
  } else {
    return std::nullopt;
  }
}

template <class Clip>
std::optional<bool> muted(const Clip& clip) {
  if constexpr (requires { static_cast<bool>(clip.muted); }) {
    return static_cast<bool>(clip.muted);
  } else {
    return std::nullopt;
  }
}

// Both flags must exist for an answer, and either one being set gives true: edit_locked false with
// time_locked true reads as locked.
template <class Clip>
std::optional<bool> locked(const Clip& clip) {
  if constexpr (requires { static_cast<bool>(clip.edit_locked); static_cast<bool>(clip.time_locked); }) {
    return static_cast<bool>(clip.edit_locked) || static_cast<bool>(clip.time_locked);
  } else {
    return std::nullopt;
  }
}

}  // namespace davud_engine::inspect::fields_detail
