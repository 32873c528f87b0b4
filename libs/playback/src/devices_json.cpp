#include "davud/playback/devices_json.h"

#include <array>

#include "davud/json/record.h"

namespace davud_json {

using davud_playback::devices::AudioConfig;
using davud_playback::devices::AudioSystem;
using davud_playback::devices::DeviceInfo;

namespace devices_json_detail {
constexpr std::array<Field, 5> kConfigFields{{{"system", false},
                                              {"output", false},
                                              {"input", false},
                                              {"sample_rate", false},
                                              {"buffer_size", false}}};
}

void Codec<AudioConfig>::write(Writer& writer, const AudioConfig& config) {
  writer.begin_object();
  write_field(writer, "system", config.system);
  write_field(writer, "output", config.output);
  write_field(writer, "input", config.input);
  write_field(writer, "sample_rate", config.sample_rate);
  write_field(writer, "buffer_size", config.buffer_size);
  writer.end_object();
}

Result<AudioConfig> Codec<AudioConfig>::read(Reader& reader) {
  AudioConfig config;
  auto read = read_record(reader, "struct AudioConfig", devices_json_detail::kConfigFields,
                          [&](std::size_t index, Reader& field) -> Result<void> {
                            switch (index) {
                              case 0: return read_into(field, config.system);
                              case 1: return read_into(field, config.output);
                              case 2: return read_into(field, config.input);
                              case 3: return read_into(field, config.sample_rate);
                              default: return read_into(field, config.buffer_size);
                            }
                          },
                          0);
  if (!read) return std::unexpected(std::move(read.error()));
  return config;
}

void Codec<DeviceInfo>::write(Writer& writer, const DeviceInfo& info) {
  writer.begin_object();
  write_field(writer, "name", info.name);
  write_field(writer, "is_default", info.is_default);
  write_field(writer, "max_channels", info.max_channels);
  write_field(writer, "sample_rates", info.sample_rates);
  write_field(writer, "buffer_min", info.buffer_min);
  write_field(writer, "buffer_max", info.buffer_max);
  writer.end_object();
}

void Codec<AudioSystem>::write(Writer& writer, const AudioSystem& system) {
  writer.begin_object();
  write_field(writer, "name", system.name);
  write_field(writer, "is_default", system.is_default);
  write_field(writer, "outputs", system.outputs);
  write_field(writer, "inputs", system.inputs);
  writer.end_object();
}

}  // namespace davud_json
