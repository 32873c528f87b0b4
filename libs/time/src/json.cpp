/*
 * Gives the time types their JSON form. Each Mapping lists the fields of one struct once, and the
 * matching Codec hands that list to write_mapped or read_mapped, so writing and reading share the
 * same keys. Three types leave that path: SampleRate is a bare integer, FrameRate is a variant
 * name, and TempoMap is read as TempoMapData first and then built through its constructor. Read
 * errors are passed up unchanged as the unexpected value.
 */
#include "davud/time/json.h"

#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "davud/json/mapping.h"

namespace davud_json {

template <>
struct Mapping<davud_time::Range> {
  static constexpr std::string_view expecting = "struct Range";
  static void map(auto& io, auto& range) {
    io.required("start", range.start);
    io.required("end", range.end);
  }
};

template <>
struct Mapping<davud_time::tempo::TempoEvent> {
  static constexpr std::string_view expecting = "struct TempoEvent";
  static void map(auto& io, auto& event) {
    io.required("tick", event.tick);
    // JSON has no non-finite numbers: such a bpm is written as the default
    // tempo so the file still opens (repair would drop the event anyway).
    io.required("bpm", event.bpm, fallback(davud_time::tempo::kDefaultBpm));
  }
};

template <>
struct Mapping<davud_time::tempo::MeterEvent> {
  static constexpr std::string_view expecting = "struct MeterEvent";
  static void map(auto& io, auto& event) {
    io.required("tick", event.tick);
    io.required("numerator", event.numerator);
    io.required("denominator", event.denominator);
  }
};

// TempoMap is written with the same two lists.
template <>
struct Mapping<davud_time::tempo::TempoMapData> {
  static constexpr std::string_view expecting = "struct TempoMapData";
  static void map(auto& io, auto& map) {
    io.required("tempos", map.tempos);
    io.required("meters", map.meters);
  }
};

// Inherits the field list, so a TempoMap is written with its tempos and meters alone. The derived
// elapsed table stays out of the JSON.
template <>
struct Mapping<davud_time::tempo::TempoMap> : Mapping<davud_time::tempo::TempoMapData> {};

void Codec<davud_time::SampleRate>::write(Writer& writer, const davud_time::SampleRate& value) {
  writer.integer(value.hz);
}

Result<davud_time::SampleRate> Codec<davud_time::SampleRate>::read(Reader& reader) {
  // The JSON form is the plain hz number, not an object with a key.
  auto hz = reader.read_int<std::uint32_t>();
  if (!hz) return std::unexpected(std::move(hz.error()));
  return davud_time::SampleRate{*hz};
}

void Codec<davud_time::Range>::write(Writer& writer, const davud_time::Range& value) { write_mapped(writer, value); }

Result<davud_time::Range> Codec<davud_time::Range>::read(Reader& reader) {
  return read_mapped<davud_time::Range>(reader);
}

void Codec<davud_time::tempo::TempoEvent>::write(Writer& writer, const davud_time::tempo::TempoEvent& value) {
  write_mapped(writer, value);
}

Result<davud_time::tempo::TempoEvent> Codec<davud_time::tempo::TempoEvent>::read(Reader& reader) {
  return read_mapped<davud_time::tempo::TempoEvent>(reader);
}

void Codec<davud_time::tempo::MeterEvent>::write(Writer& writer, const davud_time::tempo::MeterEvent& value) {
  write_mapped(writer, value);
}

Result<davud_time::tempo::MeterEvent> Codec<davud_time::tempo::MeterEvent>::read(Reader& reader) {
  return read_mapped<davud_time::tempo::MeterEvent>(reader);
}

void Codec<davud_time::tempo::TempoMapData>::write(Writer& writer,
                                                   const davud_time::tempo::TempoMapData& value) {
  write_mapped(writer, value);
}

Result<davud_time::tempo::TempoMapData> Codec<davud_time::tempo::TempoMapData>::read(Reader& reader) {
  return read_mapped<davud_time::tempo::TempoMapData>(reader);
}

void Codec<davud_time::tempo::TempoMap>::write(Writer& writer, const davud_time::tempo::TempoMap& value) {
  write_mapped(writer, value);
}

Result<davud_time::tempo::TempoMap> Codec<davud_time::tempo::TempoMap>::read(Reader& reader) {
  // Reading goes through the plain lists because the TempoMap constructor has to compute elapsed
  // from them; filling the two lists of an existing map would leave that table out of step. The
  // constructor keeps the events as they come, and sorting and dropping them is the work of
  // sanitize.
  auto data = Codec<davud_time::tempo::TempoMapData>::read(reader);
  if (!data) return std::unexpected(std::move(data.error()));
  return davud_time::tempo::TempoMap(std::move(*data));
}

void Codec<davud_time::timecode::FrameRate>::write(Writer& writer, davud_time::timecode::FrameRate value) {
  write_unit_variant(writer, davud_time::timecode::name(value));
}

Result<davud_time::timecode::FrameRate> Codec<davud_time::timecode::FrameRate>::read(Reader& reader) {
  using davud_time::timecode::kAllFrameRates;
  // The table follows the order of kAllFrameRates, because the index that read_unit_variant
  // returns is used to look up that array below. The texts come from timecode::name, the same
  // function the writer uses, so a written name matches on reading.
  std::array<std::string_view, kAllFrameRates.size()> names;
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = davud_time::timecode::name(kAllFrameRates[i]);
  auto index = read_unit_variant(reader, names);
  if (!index) return std::unexpected(std::move(index.error()));
  return kAllFrameRates[*index];
}

}  // namespace davud_json
