#pragma once
// The one JSON form of sequences, shared by the session file, clip group
// files, command results and inspection. Every field is written, in
// declaration order; reading accepts an object (any key order, unknown keys
// skipped, every field required) or the array of the field values. A kind is
// its variant name, or {"Cc": n} / {"PolyPressure": key}.

#include "davud/json/codec.h"
#include "davud/midi/sequence.h"

namespace davud_json {

template <>
struct Codec<davud_midi::sequence::Note> {
  static void write(Writer& writer, const davud_midi::sequence::Note& note);
  static Result<davud_midi::sequence::Note> read(Reader& reader);
};

template <>
struct Codec<davud_midi::sequence::CtrlKind> {
  static void write(Writer& writer, const davud_midi::sequence::CtrlKind& kind);
  static Result<davud_midi::sequence::CtrlKind> read(Reader& reader);
};

template <>
struct Codec<davud_midi::sequence::CtrlEvent> {
  static void write(Writer& writer, const davud_midi::sequence::CtrlEvent& event);
  static Result<davud_midi::sequence::CtrlEvent> read(Reader& reader);
};

template <>
struct Codec<davud_midi::sequence::Sequence> {
  static void write(Writer& writer, const davud_midi::sequence::Sequence& sequence);
  static Result<davud_midi::sequence::Sequence> read(Reader& reader);
};

}  // namespace davud_json
