#include "davud/midi/sequence_json.h"

#include <array>
#include <string_view>

#include "davud/json/record.h"

namespace davud_json {

namespace midi_json_detail {

using namespace davud_midi::sequence;

// A wrong array length names the record whether the array is short or long.
Record record_form(std::string_view expecting, std::string_view with_count, std::span<const Field> fields) {
  return Record{.expecting = expecting, .fields = fields, .too_long = with_count};
}

constexpr std::array<Field, 6> kNoteFields = {{{"pitch"},
                                               {"velocity"},
                                               {"release_velocity"},
                                               {"channel"},
                                               {"start"},
                                               {"length"}}};
constexpr std::array<Field, 4> kCtrlFields = {{{"tick"}, {"channel"}, {"kind"}, {"value"}}};
constexpr std::array<Field, 2> kSequenceFields = {{{"notes"}, {"ctrls"}}};

// In variant order, the order of CtrlKind's alternatives.
constexpr std::array<Variant, 6> kKindVariants = {{{"Cc", VariantShape::Newtype},
                                                   {"PitchBend", VariantShape::Unit},
                                                   {"ChannelPressure", VariantShape::Unit},
                                                   {"PolyPressure", VariantShape::Newtype},
                                                   {"Program", VariantShape::Unit},
                                                   {"Articulation", VariantShape::Unit}}};

}  // namespace midi_json_detail

using davud_midi::sequence::CtrlEvent;
using davud_midi::sequence::CtrlKind;
using davud_midi::sequence::Note;
using davud_midi::sequence::Sequence;

void Codec<Note>::write(Writer& writer, const Note& note) {
  writer.begin_object();
  write_field(writer, "pitch", note.pitch);
  write_field(writer, "velocity", note.velocity);
  write_field(writer, "release_velocity", note.release_velocity);
  write_field(writer, "channel", note.channel);
  write_field(writer, "start", note.start);
  write_field(writer, "length", note.length);
  writer.end_object();
}

Result<Note> Codec<Note>::read(Reader& reader) {
  using namespace midi_json_detail;
  Note note;
  auto read = read_record(reader, record_form("struct Note", "struct Note with 6 elements", kNoteFields),
                          [&](std::size_t index, Reader& in) -> Result<void> {
                            switch (index) {
                              case 0: return read_into(in, note.pitch);
                              case 1: return read_into(in, note.velocity);
                              case 2: return read_into(in, note.release_velocity);
                              case 3: return read_into(in, note.channel);
                              case 4: return read_into(in, note.start);
                              default: return read_into(in, note.length);
                            }
                          });
  if (!read) return std::unexpected(std::move(read.error()));
  return note;
}

void Codec<CtrlKind>::write(Writer& writer, const CtrlKind& kind) {
  using namespace davud_midi::sequence;
  const std::string_view name = midi_json_detail::kKindVariants[kind.index()].name;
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
  std::uint8_t number = 0;
  auto index = read_variant(reader, midi_json_detail::kKindVariants,
                            [&](std::size_t, Reader& in) { return read_into(in, number); });
  if (!index) return std::unexpected(std::move(index.error()));
  switch (*index) {
    case 0: return CtrlKind{Cc{number}};
    case 1: return CtrlKind{PitchBend{}};
    case 2: return CtrlKind{ChannelPressure{}};
    case 3: return CtrlKind{PolyPressure{number}};
    case 4: return CtrlKind{Program{}};
    default: return CtrlKind{Articulation{}};
  }
}

void Codec<CtrlEvent>::write(Writer& writer, const CtrlEvent& event) {
  writer.begin_object();
  write_field(writer, "tick", event.tick);
  write_field(writer, "channel", event.channel);
  write_field(writer, "kind", event.kind);
  write_field(writer, "value", event.value);
  writer.end_object();
}

Result<CtrlEvent> Codec<CtrlEvent>::read(Reader& reader) {
  using namespace midi_json_detail;
  CtrlEvent event;
  auto read = read_record(reader, record_form("struct CtrlEvent", "struct CtrlEvent with 4 elements", kCtrlFields),
                          [&](std::size_t index, Reader& in) -> Result<void> {
                            switch (index) {
                              case 0: return read_into(in, event.tick);
                              case 1: return read_into(in, event.channel);
                              case 2: return read_into(in, event.kind);
                              default: return read_into(in, event.value);
                            }
                          });
  if (!read) return std::unexpected(std::move(read.error()));
  return event;
}

void Codec<Sequence>::write(Writer& writer, const Sequence& sequence) {
  writer.begin_object();
  write_field(writer, "notes", sequence.notes);
  write_field(writer, "ctrls", sequence.ctrls);
  writer.end_object();
}

Result<Sequence> Codec<Sequence>::read(Reader& reader) {
  using namespace midi_json_detail;
  Sequence sequence;
  auto read =
      read_record(reader, record_form("struct Sequence", "struct Sequence with 2 elements", kSequenceFields),
                  [&](std::size_t index, Reader& in) -> Result<void> {
                    return index == 0 ? read_into(in, sequence.notes) : read_into(in, sequence.ctrls);
                  });
  if (!read) return std::unexpected(std::move(read.error()));
  return sequence;
}

}  // namespace davud_json
