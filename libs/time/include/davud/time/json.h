#pragma once
// The stored JSON forms of the time library's values, as specialisations of
// davud_json::Codec:
//   SampleRate    a bare integer (any u32; the range is checked by repair)
//   Range         {"start": i64, "end": i64}
//   TempoEvent    {"tick": i64, "bpm": f64}
//   MeterEvent    {"tick": i64, "numerator": u32, "denominator": u32}
//   TempoMap      {"tempos": [...], "meters": [...]} (the index is rebuilt, not stored)
//   FrameRate     its name, "Fps25", "Fps29_97Drop", ...
// Records read from an object (unknown keys skipped) or an array of values.

#include "davud/json/codec.h"
#include "davud/time/tempo.h"
#include "davud/time/timecode.h"
#include "davud/time/units.h"

namespace davud_json {

template <>
struct Codec<davud_time::SampleRate> {
  static void write(Writer& writer, const davud_time::SampleRate& value);
  static Result<davud_time::SampleRate> read(Reader& reader);
};

template <>
struct Codec<davud_time::Range> {
  static void write(Writer& writer, const davud_time::Range& value);
  static Result<davud_time::Range> read(Reader& reader);
};

template <>
struct Codec<davud_time::tempo::TempoEvent> {
  static void write(Writer& writer, const davud_time::tempo::TempoEvent& value);
  static Result<davud_time::tempo::TempoEvent> read(Reader& reader);
};

template <>
struct Codec<davud_time::tempo::MeterEvent> {
  static void write(Writer& writer, const davud_time::tempo::MeterEvent& value);
  static Result<davud_time::tempo::MeterEvent> read(Reader& reader);
};

template <>
struct Codec<davud_time::tempo::TempoMapData> {
  static void write(Writer& writer, const davud_time::tempo::TempoMapData& value);
  static Result<davud_time::tempo::TempoMapData> read(Reader& reader);
};

// Read as TempoMapData and converted: lists as stored, index rebuilt, no repair.
template <>
struct Codec<davud_time::tempo::TempoMap> {
  static void write(Writer& writer, const davud_time::tempo::TempoMap& value);
  static Result<davud_time::tempo::TempoMap> read(Reader& reader);
};

template <>
struct Codec<davud_time::timecode::FrameRate> {
  static void write(Writer& writer, davud_time::timecode::FrameRate value);
  static Result<davud_time::timecode::FrameRate> read(Reader& reader);
};

}  // namespace davud_json
