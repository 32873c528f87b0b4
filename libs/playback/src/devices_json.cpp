#include "davud/playback/devices_json.h"

#include "davud/json/mapping.h"

namespace davud_json {

using davud_playback::devices::AudioConfig;
using davud_playback::devices::AudioSystem;
using davud_playback::devices::DeviceInfo;

// Every choice may be left out: the system picks it.
template <>
struct Mapping<AudioConfig> {
  static constexpr std::string_view expecting = "struct AudioConfig";
  static void map(auto& io, auto& config) {
    io.optional("system", config.system);
    io.optional("output", config.output);
    io.optional("input", config.input);
    io.optional("sample_rate", config.sample_rate);
    io.optional("buffer_size", config.buffer_size);
  }
};

template <>
struct Mapping<DeviceInfo> {
  static void map(auto& io, auto& info) {
    io.required("name", info.name);
    io.required("is_default", info.is_default);
    io.required("max_channels", info.max_channels);
    io.required("sample_rates", info.sample_rates);
    io.required("buffer_min", info.buffer_min);
    io.required("buffer_max", info.buffer_max);
  }
};

template <>
struct Mapping<AudioSystem> {
  static void map(auto& io, auto& system) {
    io.required("name", system.name);
    io.required("is_default", system.is_default);
    io.required("outputs", system.outputs);
    io.required("inputs", system.inputs);
  }
};

void Codec<AudioConfig>::write(Writer& writer, const AudioConfig& config) { write_mapped(writer, config); }

Result<AudioConfig> Codec<AudioConfig>::read(Reader& reader) { return read_mapped<AudioConfig>(reader); }

void Codec<DeviceInfo>::write(Writer& writer, const DeviceInfo& info) { write_mapped(writer, info); }

void Codec<AudioSystem>::write(Writer& writer, const AudioSystem& system) { write_mapped(writer, system); }

}  // namespace davud_json
