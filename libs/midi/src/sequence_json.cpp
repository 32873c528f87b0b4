/*
 * Converts notes, controller events and whole sequences to and from JSON. Each record type has one
 * map function that lists its fields for both directions, so the keys written and the keys read
 * cannot drift apart. The controller kind is a variant and is coded by hand through a name table
 * whose positions equal the variant index. The codecs nest: a sequence holds events, and an event
 * holds a kind.
 */
#include "davud/midi/sequence_json.h"

#include <array>
#include <string_view>

#include "davud/json/mapping.h"

namespace davud_json {

namespace {

using namespace davud_midi::sequence;

// In variant order, the order of CtrlKind's alternatives.
constexpr std::array<Variant, 6> kKindVariants = {{{"Cc", VariantShape::Newtype},
                                                   {"PitchBend", VariantShape::Unit},
                                                   {"ChannelPressure", VariantShape::Unit},
                                                   {"PolyPressure", VariantShape::Newtype},
                                                   {"Program", VariantShape::Unit},
                                                   {"Articulation", VariantShape::Unit}}};

}  // namespace

using davud_midi::sequence::CtrlEvent;
using davud_midi::sequence::CtrlKind;
using davud_midi::sequence::Note;
using davud_midi::sequence::Sequence;

// A wrong array length names the record whether the array is short or long.
template <>
struct Mapping<Note> {
  static constexpr std::string_view expecting = "struct Note";
  static constexpr bool too_long_names_record = true;
  // The strings are the stored keys, independent of the member names, so changing one changes the
  // format.
  static void map(auto& io, auto& note) {
    io.required("pitch", note.pitch);
    io.required("velocity", note.velocity);
    io.required("release_velocity", note.release_velocity);
    io.required("channel", note.channel);
    io.required("start", note.start);
    io.required("length", note.length);
  }
};

template <>
struct Mapping<CtrlEvent> {
  static constexpr std::string_view expecting = "struct CtrlEvent";
  static constexpr bool too_long_names_record = true;
  static void map(auto& io, auto& event) {
    io.required("tick", event.tick);
    io.required("channel", event.channel);
    io.required("kind", event.kind);
    // The value stays outside the kind: controller 7 set to 100 has the kind Cc with payload 7 and
    // the value 100.
    io.required("value", event.value);
  }
};

template <>
struct Mapping<Sequence> {
  static constexpr std::string_view expecting = "struct Sequence";
  static constexpr bool too_long_names_record = true;
  static void map(auto& io, auto& sequence) {
    io.required("notes", sequence.notes);
    io.required("ctrls", sequence.ctrls);
  }
};

void Codec<Note>::write(Writer& writer, const Note& note) { write_mapped(writer, note); }

Result<Note> Codec<Note>::read(Reader& reader) { return read_mapped<Note>(reader); }

void Codec<CtrlKind>::write(Writer& writer, const CtrlKind& kind) {
  using namespace davud_midi::sequence;
  // A new alternative of CtrlKind needs an entry at the same position in the table, or this lookup
  // gives a wrong name or runs past the end.
  const std::string_view name = kKindVariants[kind.index()].name;
  // The kinds written with a payload here have to match those marked Newtype in the table, which
  // is also what the reading side is given.
  if (const auto* cc = std::get_if<Cc>(&kind)) {
    write_variant(writer, name, [&](Writer& out) { out.integer(cc->number); });
  } else if (const auto* poly = std::get_if<PolyPressure>(&kind)) {
    write_variant(writer, name, [&](Writer& out) { out.integer(poly->key); });
  } else {
    write_unit_variant(writer, name);
  }
}

Result<CtrlKind> Codec<CtrlKind>::read(Reader& reader) {
  using namespace davud_midi::sequence;
  // Filled by the callback for a kind with a payload; the kinds without one ignore it.
  std::uint8_t number = 0;
  auto index = read_variant(reader, kKindVariants,
                            [&](std::size_t, Reader& in) { return read_into(in, number); });
  if (!index) return std::unexpected(std::move(index.error()));
  // The cases repeat the table's positions: 3 is PolyPressure, so a payload of 60 gives
  // PolyPressure{60}. Reordering the table means changing them too.
  switch (*index) {
    case 0: return CtrlKind{Cc{number}};
    case 1: return CtrlKind{PitchBend{}};
    case 2: return CtrlKind{ChannelPressure{}};
    case 3: return CtrlKind{PolyPressure{number}};
    case 4: return CtrlKind{Program{}};
    default: return CtrlKind{Articulation{}};
  }
}

void Codec<CtrlEvent>::write(Writer& writer, const CtrlEvent& event) { write_mapped(writer, event); }

Result<CtrlEvent> Codec<CtrlEvent>::read(Reader& reader) { return read_mapped<CtrlEvent>(reader); }

void Codec<Sequence>::write(Writer& writer, const Sequence& sequence) { write_mapped(writer, sequence); }

Result<Sequence> Codec<Sequence>::read(Reader& reader) { return read_mapped<Sequence>(reader); }

}  // namespace davud_json
