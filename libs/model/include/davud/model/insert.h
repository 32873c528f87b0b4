#pragma once
// One processor of a channel strip: an insert slot, the strip's curve
// equalizer or a track's instrument. It holds the processor id, parameter
// values by id, its switches, the preset name, a hosted plug-in's saved state,
// the source a sampler plays and the track feeding its side-chain.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "davud/json/codec.h"
#include "davud/model/ids.h"

namespace davud_model::mixer {

inline constexpr std::size_t kInsertSlots = 10;

struct Insert {
  std::string plugin;                   // processor id: "eq_7band", "vst3:...", "clap:..."
  std::map<std::string, float> params;  // by parameter id, in byte order; every value finite
  bool bypass = false;
  bool active = true;                   // the engine runs it when active and not bypassed
  std::string preset;                   // the preset last loaded
  std::optional<std::string> state;     // a hosted plug-in's state, Base64
  std::optional<SourceId> sample;       // the source a sampler plays
  std::optional<TrackId> key;           // the track feeding the side-chain

  // Active, not bypassed, preset "<factory default>", no parameters, no state.
  static Insert create(std::string plugin);

  // The bytes of `state`; none without state, or when the text is not
  // Base64 or decodes to more than 64 MiB.
  std::optional<std::vector<std::uint8_t>> state_bytes() const;
  // Stores `bytes` as Base64; no bytes removes the state.
  void set_state_bytes(std::span<const std::uint8_t> bytes);

  friend bool operator==(const Insert&, const Insert&) = default;
};

// The parameters as read from a "params" object of numbers or nulls: a
// repeated id takes the later value; nulls and values beyond the 32-bit
// range are dropped. Anything but a number or null fails.
davud_json::Result<std::map<std::string, float>> finite_params(davud_json::Reader& in);

}  // namespace davud_model::mixer

// "plugin", "params", "bypass", "active", "preset", then "state", "sample"
// and "key" when present. Reading needs only "plugin"; a missing "preset" is
// the empty text. A parameter that is not finite is written as null, which
// reads back as absent.
template <>
struct davud_json::Codec<davud_model::mixer::Insert> {
  static void write(Writer& out, const davud_model::mixer::Insert& value);
  static Result<davud_model::mixer::Insert> read(Reader& in);
};
