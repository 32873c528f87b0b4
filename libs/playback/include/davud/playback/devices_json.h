#pragma once
// JSON forms of the device records: objects keyed by field name in field
// order, absent values as null. Only AudioConfig is read back ("struct
// AudioConfig": every key optional, or an array of at most five values).

#include "davud/json/codec.h"
#include "davud/playback/devices.h"

namespace davud_json {

template <>
struct Codec<davud_playback::devices::AudioConfig> {
  static void write(Writer& writer, const davud_playback::devices::AudioConfig& config);
  static Result<davud_playback::devices::AudioConfig> read(Reader& reader);
};

template <>
struct Codec<davud_playback::devices::DeviceInfo> {
  static void write(Writer& writer, const davud_playback::devices::DeviceInfo& info);
};

template <>
struct Codec<davud_playback::devices::AudioSystem> {
  static void write(Writer& writer, const davud_playback::devices::AudioSystem& system);
};

}  // namespace davud_json
