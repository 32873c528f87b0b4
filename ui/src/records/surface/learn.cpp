/*
 * Links MIDI controls to surface actions: incoming bytes are decoded, matched with bindings and
 * read as levels or steps, and values are encoded again to answer the controller. of() produces
 * the Msg that matches() compares, and its raw byte is what relative_step() and guess_reads() work
 * from. picks_up() keeps state between calls so that a fader doesn't make a value jump. The second
 * half stores bindings as JSON, using name tables indexed by the enumerators.
 */
#include "davud/ui/records/surface/learn.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "davud/json/mapping.h"
#include "davud/json/record.h"
#include "davud/midi/names.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/records/surface/actions.h"

namespace davud_ui::surface::learn {

namespace {

// Channels are kept from 0 and shown from 1, so channel 0 reads as 1.
std::string channel_text(std::uint8_t channel) {
  return "  \u00B7  " + std::string(i18n::tr("Ch")) + " " + std::to_string(channel + 1);
}

std::uint8_t seven_bit(float value) {
  // NaN is replaced first, since clamp() would pass it on and lround() has no defined result for
  // it. A value of 0.5 gives 63.5, which rounds to 64.
  const float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  return static_cast<std::uint8_t>(std::lround(v * 127.0f));
}

}  // namespace

std::string Msg::text() const {
  switch (kind) {
    case MsgKind::Cc: return "CC " + std::to_string(number) + channel_text(channel);
    case MsgKind::Note: return davud_midi::names::note_name(number) + channel_text(channel);
    case MsgKind::Bend: return std::string(i18n::tr("Pitch bend")) + channel_text(channel);
    case MsgKind::Program:
      return std::string(i18n::tr("Program")) + " " + std::to_string(number + 1) + channel_text(channel);
  }
  return {};
}

std::optional<std::vector<std::uint8_t>> Msg::answer(float value) const {
  // A channel above 15 would turn the status byte into another message kind
  // (0xB0 + 16 is a program change): such a binding answers nothing.
  if (!hearable()) return std::nullopt;
  switch (kind) {
    case MsgKind::Cc:
      return std::vector<std::uint8_t>{static_cast<std::uint8_t>(0xB0 + channel), number, seven_bit(value)};
    case MsgKind::Note:
      // Sent as a note-on in every case; a value of 0 gives velocity 0, which MIDI treats as a
      // note-off.
      return std::vector<std::uint8_t>{static_cast<std::uint8_t>(0x90 + channel), number, seven_bit(value)};
    case MsgKind::Bend: {
      const float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
      // Bend has fourteen bits, sent low seven first. A value of 0.5 rounds to 8192, giving the
      // data bytes 0 and 64.
      const auto fourteen = static_cast<std::uint16_t>(std::lround(v * 16383.0f));
      return std::vector<std::uint8_t>{static_cast<std::uint8_t>(0xE0 + channel),
                                       static_cast<std::uint8_t>(fourteen & 0x7F),
                                       static_cast<std::uint8_t>(fourteen >> 7)};
    }
    case MsgKind::Program: return std::nullopt;
  }
  return std::nullopt;
}

// Decodes one message that begins with its status byte. Missing data bytes count as 0, and other
// kinds, or a first byte below 0x80, give nullopt.
std::optional<Heard> of(std::span<const std::uint8_t> bytes) noexcept {
  if (bytes.empty()) return std::nullopt;
  const std::uint8_t status = bytes[0];
  const std::uint8_t d1 = bytes.size() > 1 ? bytes[1] & 0x7F : 0;
  const std::uint8_t d2 = bytes.size() > 2 ? bytes[2] & 0x7F : 0;
  const auto channel = static_cast<std::uint8_t>(status & 0x0F);
  switch (status >> 4) {
    // Carries the same Msg as the note-on, so press and release reach the same binding.
    case 0x8: return Heard{Msg{MsgKind::Note, channel, d1}, 0.0f, 0};
    // Velocity 0 is a release. Any other velocity counts as fully on, so how hard the key was
    // struck is dropped.
    case 0x9: return Heard{Msg{MsgKind::Note, channel, d1}, d2 != 0 ? 1.0f : 0.0f, static_cast<std::uint8_t>(d2 != 0 ? 127 : 0)};
    case 0xB: return Heard{Msg{MsgKind::Cc, channel, d1}, static_cast<float>(d2) / 127.0f, d2};
    // A program change has no release, so it is heard as a press each time.
    case 0xC: return Heard{Msg{MsgKind::Program, channel, d1}, 1.0f, 127};
    // The inverse of the split in answer(): bytes 0 and 64 give 8192 / 16383, about 0.5. The
    // number stays 0 so that it equals a stored bend, and the raw byte keeps just the high seven
    // bits.
    case 0xE: return Heard{Msg{MsgKind::Bend, channel, 0}, static_cast<float>(d2 * 128 + d1) / 16383.0f, d2};
    default: return std::nullopt;
  }
}

std::string_view reads_label(Reads reads) {
  // In enumerator order. The lookup has no range check, so a new Reads value needs its label here
  // too.
  static constexpr std::array<std::string_view, 8> labels{
      "Absolute",  "Endless (64 is still)", "Endless (1 and 127)",    "Endless (1 and 65)",
      "Each press switches", "On while held", "As the controller says", "On press"};
  return labels[static_cast<std::size_t>(reads)];
}

std::string Target::label() const {
  // Strips and places are counted from 0 and shown from 1.
  switch (on) {
    case TargetOn::Selected: return std::string(i18n::tr("Selected track"));
    case TargetOn::Floating: return std::string(i18n::tr("Floating fader"));
    case TargetOn::Strip: return std::string(i18n::tr("Bank strip")) + " " + std::to_string(n + 1);
    case TargetOn::Place: return std::string(i18n::tr("Track")) + " " + std::to_string(n + 1);
    case TargetOn::Master: return std::string(i18n::tr("Master track"));
  }
  return {};
}

bool matches(const Binding& binding, std::string_view port, const Msg& msg) {
  // answer() makes the same hearable() test, so a binding that fails it neither matches nor sends.
  return binding.msg.hearable() && binding.port == port && binding.msg == msg;
}

// Turns the raw byte of an endless knob into a signed step. One step back is 127 for RelativeTwos
// (127 - 128), 65 for RelativeSign (64 - 65) and 63 otherwise (63 - 64).
std::int32_t relative_step(Reads reads, std::uint8_t raw) {
  const std::int32_t r = raw;
  switch (reads) {
    case Reads::RelativeTwos: return r < 64 ? r : r - 128;
    case Reads::RelativeSign: return r < 64 ? r : 64 - r;
    default: return r - 64;
  }
}

// Says whether an absolute control may take over the value. It has to come close to the current
// value or pass it first; once caught, it stays so until the value moves away from last_set.
bool picks_up(Kept& kept, float current, float value) {
  // A gap above 0.02 means something else has changed the value, so the control must catch it
  // again. last_set is only read here; keeping it up to date is left to the caller.
  if (kept.last_set && std::fabs(*kept.last_set - current) > 0.02f) kept.caught = false;
  if (!kept.caught) {
    const bool near = std::fabs(value - current) <= 0.035f;
    const auto side = [](float d) { return d >= 0.0f; };
    // Catches fast moves that skip the near range: with the value at 0.5, going from 0.3 to 0.7 is
    // never within 0.035 but changes side. The first call has no last_in and can catch only by
    // being near.
    const bool crossed = kept.last_in && side(value - current) != side(*kept.last_in - current);
    if (near || crossed) kept.caught = true;
  }
  // Stored even when not caught, as the next call needs it to see a crossing.
  kept.last_in = value;
  return kept.caught;
}

// Suggests a reading from the action's kind and the one message heard. An unknown action gives
// nullopt; RelativeSign is never suggested, because 65 is taken as a step around 64.
std::optional<Reads> guess_reads(std::string_view action, const Msg& msg, std::uint8_t raw) {
  const auto row = actions::find(action);
  if (!row) return std::nullopt;
  const bool keyish = msg.kind == MsgKind::Note || msg.kind == MsgKind::Program;
  const bool cc = msg.kind == MsgKind::Cc;
  // A single slow step of an endless knob sends 1 or 127 in one scheme, and 63 or 65 in the other.
  const bool ends = cc && (raw == 1 || raw == 127);
  const bool middles = cc && (raw == 63 || raw == 65);
  switch (row->kind) {
    case actions::ActionKind::Level:
      if (keyish) return Reads::Press;
      if (ends) return Reads::RelativeTwos;
      if (middles) return Reads::Relative64;
      return Reads::Absolute;
    case actions::ActionKind::Switch: return Reads::Toggle;
    case actions::ActionKind::Press: return Reads::Press;
    case actions::ActionKind::Jog:
      if (keyish) return Reads::Press;
      if (middles) return Reads::Relative64;
      // A jog has no absolute position, so any other CC value, and a bend, falls back to steps.
      return Reads::RelativeTwos;
  }
  return std::nullopt;
}

}  // namespace davud_ui::surface::learn

namespace davud_json {

namespace {

using namespace davud_ui::surface::learn;

// Both tables are in enumerator order, since the tags are cast to and from their index.
constexpr std::array<std::string_view, 4> msg_types{"cc", "note", "bend", "program"};
constexpr std::array<std::string_view, 5> target_names{"selected", "floating", "strip", "place", "master"};

// A tag kept as its name; reading it again finds the index the tag was
// already read as.
template <class E, const auto& names>
struct TagName {
  static void write(Writer& writer, E value) { writer.string(names[static_cast<std::size_t>(value)]); }
  static Result<E> read(Reader& reader) {
    auto index = read_unit_variant(reader, names);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<E>(*index);
  }
};

// A bank strip: 0..255.
struct StripNumber {
  static void write(Writer& writer, std::uint16_t n) { write_json(writer, static_cast<std::uint8_t>(n)); }
  static Result<std::uint16_t> read(Reader& reader) {
    auto strip = read_json<std::uint8_t>(reader);
    if (!strip) return std::unexpected(std::move(strip.error()));
    return *strip;
  }
};

// A target without a number accepts only null for one.
struct NoNumber {
  static Result<std::uint16_t> read(Reader& reader) {
    // The null is consumed and the number becomes 0, the same as with_tag() sets.
    if (auto null = reader.read_null("unit"); !null) return std::unexpected(std::move(null.error()));
    return std::uint16_t{0};
  }
};

}  // namespace

// Bend has no number.
template <>
struct Mapping<davud_ui::surface::learn::Msg> {
  using Msg = davud_ui::surface::learn::Msg;
  using MsgKind = davud_ui::surface::learn::MsgKind;
  static constexpr std::string_view tag_key = "type";
  static constexpr const auto& tags = msg_types;
  static constexpr std::string_view expecting = "internally tagged enum Msg";
  static constexpr std::array<std::string_view, 4> tag_expecting{
      "struct variant Msg::Cc", "struct variant Msg::Note", "struct variant Msg::Bend", "struct variant Msg::Program"};
  // map() branches on the kind, so the message starts with its tag's kind already set.
  static Msg with_tag(std::size_t tag) { return Msg{static_cast<MsgKind>(tag), 0, 0}; }
  static void map(auto& io, auto& msg) {
    io.required("type", msg.kind, as<TagName<MsgKind, msg_types>>);
    io.required("channel", msg.channel);
    if (msg.kind != MsgKind::Bend) io.required("number", msg.number);
  }
};

// A strip or a place needs its number in an object; an array may stop
// before it. The other targets take none, and null where one is given.
template <>
struct Mapping<davud_ui::surface::learn::Target> {
  using Target = davud_ui::surface::learn::Target;
  using TargetOn = davud_ui::surface::learn::TargetOn;
  static constexpr std::string_view tag_key = "on";
  static constexpr const auto& tags = target_names;
  static constexpr std::string_view expecting = "internally tagged enum Target";
  static constexpr std::array<std::string_view, 5> tag_expecting{
      "struct variant Target", "struct variant Target", "struct variant Target", "struct variant Target",
      "struct variant Target"};
  static Target with_tag(std::size_t tag) { return Target{static_cast<TargetOn>(tag), 0}; }
  static void map(auto& io, auto& target) {
    constexpr FieldOptions may_stop{.in_array = FieldOptions::InArray::Optional};
    io.required("on", target.on, as<TagName<TargetOn, target_names>>);
    // A strip's number is read as eight bits, while a place is read in the field's own type.
    if (target.on == TargetOn::Strip) {
      io.required("n", target.n, as<StripNumber>, may_stop);
    } else if (target.on == TargetOn::Place) {
      io.required("n", target.n, may_stop);
    } else {
      io.accepted("n", target.n, as<NoNumber>);
    }
  }
};

void Codec<davud_ui::surface::learn::Msg>::write(Writer& writer, const davud_ui::surface::learn::Msg& msg) {
  write_mapped(writer, msg);
}

Result<davud_ui::surface::learn::Msg> Codec<davud_ui::surface::learn::Msg>::read(Reader& reader) {
  return read_tagged_mapped<davud_ui::surface::learn::Msg>(reader);
}

void Codec<davud_ui::surface::learn::Reads>::write(Writer& writer, davud_ui::surface::learn::Reads reads) {
  // The stored word comes from the table that read() searches, so renaming an entry makes bindings
  // saved with the old word unreadable.
  writer.string(davud_ui::surface::learn::reads_names[static_cast<std::size_t>(reads)]);
}

Result<davud_ui::surface::learn::Reads> Codec<davud_ui::surface::learn::Reads>::read(Reader& reader) {
  auto index = read_unit_variant(reader, davud_ui::surface::learn::reads_names);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<davud_ui::surface::learn::Reads>(*index);
}

void Codec<davud_ui::surface::learn::Target>::write(Writer& writer, const davud_ui::surface::learn::Target& target) {
  write_mapped(writer, target);
}

Result<davud_ui::surface::learn::Target> Codec<davud_ui::surface::learn::Target>::read(Reader& reader) {
  return read_tagged_mapped<davud_ui::surface::learn::Target>(reader);
}

template <>
struct Mapping<davud_ui::surface::learn::Binding> {
  static constexpr std::string_view expecting = "struct Binding";
  // The fields are optional at this level, but a msg or target that is given must still have its
  // own required parts, such as the tag.
  static void map(auto& io, auto& binding) {
    io.optional("port", binding.port);
    io.optional("msg", binding.msg);
    io.optional("reads", binding.reads);
    io.optional("action", binding.action);
    io.optional("target", binding.target);
    io.optional("slot", binding.slot);
  }
};

void Codec<davud_ui::surface::learn::Binding>::write(Writer& writer, const davud_ui::surface::learn::Binding& b) {
  write_mapped(writer, b);
}

Result<davud_ui::surface::learn::Binding> Codec<davud_ui::surface::learn::Binding>::read(Reader& reader) {
  return read_mapped<davud_ui::surface::learn::Binding>(reader);
}

}  // namespace davud_json
