#include "davud/time/json.h"

#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "davud/json/record.h"

namespace davud_json {

namespace time_json_detail {

using davud_time::tempo::MeterEvent;
using davud_time::tempo::TempoEvent;
using davud_time::tempo::TempoMapData;

constexpr Field kRangeFields[] = {{"start"}, {"end"}};
constexpr Field kTempoEventFields[] = {{"tick"}, {"bpm"}};
constexpr Field kMeterEventFields[] = {{"tick"}, {"numerator"}, {"denominator"}};
constexpr Field kTempoMapFields[] = {{"tempos"}, {"meters"}};

void write_tempo_lists(Writer& writer, const std::vector<TempoEvent>& tempos,
                       const std::vector<MeterEvent>& meters) {
  writer.begin_object();
  write_field(writer, "tempos", tempos);
  write_field(writer, "meters", meters);
  writer.end_object();
}

}  // namespace time_json_detail

void Codec<davud_time::SampleRate>::write(Writer& writer, const davud_time::SampleRate& value) {
  writer.integer(value.hz);
}

Result<davud_time::SampleRate> Codec<davud_time::SampleRate>::read(Reader& reader) {
  auto hz = reader.read_int<std::uint32_t>();
  if (!hz) return std::unexpected(std::move(hz.error()));
  return davud_time::SampleRate{*hz};
}

void Codec<davud_time::Range>::write(Writer& writer, const davud_time::Range& value) {
  writer.begin_object();
  write_field(writer, "start", value.start);
  write_field(writer, "end", value.end);
  writer.end_object();
}

Result<davud_time::Range> Codec<davud_time::Range>::read(Reader& reader) {
  davud_time::Range out;
  auto done = read_record(reader, "struct Range", time_json_detail::kRangeFields,
                          [&](std::size_t index, Reader& r) -> Result<void> {
                            return index == 0 ? read_into(r, out.start) : read_into(r, out.end);
                          });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

void Codec<davud_time::tempo::TempoEvent>::write(Writer& writer, const davud_time::tempo::TempoEvent& value) {
  writer.begin_object();
  write_field(writer, "tick", value.tick);
  // JSON has no non-finite numbers: such a bpm is written as the default
  // tempo so the file still opens (repair would drop the event anyway).
  write_field(writer, "bpm", std::isfinite(value.bpm) ? value.bpm : davud_time::tempo::kDefaultBpm);
  writer.end_object();
}

Result<davud_time::tempo::TempoEvent> Codec<davud_time::tempo::TempoEvent>::read(Reader& reader) {
  davud_time::tempo::TempoEvent out;
  auto done = read_record(reader, "struct TempoEvent", time_json_detail::kTempoEventFields,
                          [&](std::size_t index, Reader& r) -> Result<void> {
                            return index == 0 ? read_into(r, out.tick) : read_into(r, out.bpm);
                          });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

void Codec<davud_time::tempo::MeterEvent>::write(Writer& writer, const davud_time::tempo::MeterEvent& value) {
  writer.begin_object();
  write_field(writer, "tick", value.tick);
  write_field(writer, "numerator", value.numerator);
  write_field(writer, "denominator", value.denominator);
  writer.end_object();
}

Result<davud_time::tempo::MeterEvent> Codec<davud_time::tempo::MeterEvent>::read(Reader& reader) {
  davud_time::tempo::MeterEvent out;
  auto done = read_record(reader, "struct MeterEvent", time_json_detail::kMeterEventFields,
                          [&](std::size_t index, Reader& r) -> Result<void> {
                            switch (index) {
                              case 0: return read_into(r, out.tick);
                              case 1: return read_into(r, out.numerator);
                              default: return read_into(r, out.denominator);
                            }
                          });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

void Codec<davud_time::tempo::TempoMapData>::write(Writer& writer,
                                                   const davud_time::tempo::TempoMapData& value) {
  time_json_detail::write_tempo_lists(writer, value.tempos, value.meters);
}

Result<davud_time::tempo::TempoMapData> Codec<davud_time::tempo::TempoMapData>::read(Reader& reader) {
  davud_time::tempo::TempoMapData out;
  auto done = read_record(reader, "struct TempoMapData", time_json_detail::kTempoMapFields,
                          [&](std::size_t index, Reader& r) -> Result<void> {
                            return index == 0 ? read_into(r, out.tempos) : read_into(r, out.meters);
                          });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

void Codec<davud_time::tempo::TempoMap>::write(Writer& writer, const davud_time::tempo::TempoMap& value) {
  time_json_detail::write_tempo_lists(writer, value.tempos, value.meters);
}

Result<davud_time::tempo::TempoMap> Codec<davud_time::tempo::TempoMap>::read(Reader& reader) {
  auto data = Codec<davud_time::tempo::TempoMapData>::read(reader);
  if (!data) return std::unexpected(std::move(data.error()));
  return davud_time::tempo::TempoMap(std::move(*data));
}

void Codec<davud_time::timecode::FrameRate>::write(Writer& writer, davud_time::timecode::FrameRate value) {
  write_unit_variant(writer, davud_time::timecode::name(value));
}

Result<davud_time::timecode::FrameRate> Codec<davud_time::timecode::FrameRate>::read(Reader& reader) {
  using davud_time::timecode::kAllFrameRates;
  std::array<std::string_view, kAllFrameRates.size()> names;
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = davud_time::timecode::name(kAllFrameRates[i]);
  auto index = read_unit_variant(reader, names);
  if (!index) return std::unexpected(std::move(index.error()));
  return kAllFrameRates[*index];
}

}  // namespace davud_json
