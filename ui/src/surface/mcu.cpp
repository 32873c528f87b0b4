/*
 * Translates between the bytes of the Mackie Control protocol and the surface events and keys of
 * this program. decode() reads one incoming message, and the builders below it make the messages
 * for faders, rings, lights, meters and text. note_keys serves both directions, so a key and its
 * light share one note number. The builders cap their strip, position and level arguments, which
 * keeps a value from spilling into the status or address bits.
 */
#include "davud/ui/surface/mcu.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace davud_ui::surface::mcu {

namespace {

// The notes 40..103, then 113, 114, 115 and 118, with their keys.
struct NoteKey {
  std::uint8_t note;
  Key key;
};

// The size must match the rows added: 64 for notes 40 to 103 and 4 more. One row too many fails to
// compile, while one too few would leave a zeroed row.
constexpr std::array<NoteKey, 68> note_keys = [] {
  std::array<NoteKey, 68> table{};
  std::size_t i = 0;
  auto add = [&](std::uint8_t note, KeyKind kind, std::uint32_t n = 0) { table[i++] = {note, Key{kind, n}}; };
  add(40, KeyKind::AssignTrack);
  add(41, KeyKind::AssignSend);
  add(42, KeyKind::AssignPan);
  add(43, KeyKind::AssignPlugin);
  add(44, KeyKind::AssignEq);
  add(45, KeyKind::AssignInstrument);
  add(46, KeyKind::BankLeft);
  add(47, KeyKind::BankRight);
  add(48, KeyKind::ChannelLeft);
  add(49, KeyKind::ChannelRight);
  add(50, KeyKind::Flip);
  add(51, KeyKind::GlobalView);
  add(52, KeyKind::NameValue);
  add(53, KeyKind::SmpteBeats);
  for (std::uint32_t f = 1; f <= 8; ++f) add(static_cast<std::uint8_t>(53 + f), KeyKind::Function, f);
  for (std::uint32_t v = 0; v <= 7; ++v) add(static_cast<std::uint8_t>(62 + v), KeyKind::View, v);
  const std::array<KeyKind, 32> run{
      KeyKind::Shift,   KeyKind::Option,   KeyKind::Control,  KeyKind::Alt,     KeyKind::AutoRead,
      KeyKind::AutoWrite, KeyKind::AutoTrim, KeyKind::AutoTouch, KeyKind::AutoLatch, KeyKind::Group,
      KeyKind::Save,    KeyKind::Undo,     KeyKind::Cancel,   KeyKind::Enter,   KeyKind::Markers,
      KeyKind::Nudge,   KeyKind::Cycle,    KeyKind::Drop,     KeyKind::Replace, KeyKind::Click,
      KeyKind::SoloClear, KeyKind::Rewind, KeyKind::Forward,  KeyKind::Stop,    KeyKind::Play,
      KeyKind::Record,  KeyKind::Up,       KeyKind::Down,     KeyKind::Left,    KeyKind::Right,
      KeyKind::Zoom,    KeyKind::Scrub};
  for (std::size_t k = 0; k < run.size(); ++k) add(static_cast<std::uint8_t>(70 + k), run[k]);
  add(102, KeyKind::Foot, 1);
  add(103, KeyKind::Foot, 2);
  add(113, KeyKind::SmpteLed);
  add(114, KeyKind::BeatsLed);
  add(115, KeyKind::RudeSolo);
  add(118, KeyKind::RelayClick);
  return table;
}();

// Bit 6 is the sign and the low six bits are the count: 0x03 is 3 clicks, 0x43 is -3.
std::int32_t delta_of(std::uint8_t d2) {
  const auto magnitude = static_cast<std::int32_t>(d2 & 0x3F);
  return d2 < 64 ? magnitude : -magnitude;
}

// Bytes inside a SysEx message must stay below 0x80, so anything but printable ASCII becomes a
// space.
std::uint8_t sevenbit_text(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E ? byte : 0x20; }

// Rounds half away from zero, as every encoder here does.
long rounded(float value) { return std::lround(value); }

}  // namespace

std::optional<SurfaceEvent> decode(std::span<const std::uint8_t> message) {
  if (message.empty()) return std::nullopt;
  const std::uint8_t status = message[0];
  // Bytes missing from a short message read as 0, and the mask keeps the table and strip
  // arithmetic within 0 to 127.
  const std::uint8_t d1 = message.size() > 1 ? message[1] & 0x7F : 0;
  const std::uint8_t d2 = message.size() > 2 ? message[2] & 0x7F : 0;
  switch (status >> 4) {
    case 0x8:
    case 0x9: {
      // A note-on with velocity 0 is a release in MIDI.
      const bool down = (status >> 4) == 0x9 && d2 != 0;
      if (d1 >= 104 && d1 <= 111) return Touched{static_cast<std::uint32_t>(d1 - 104), down};
      if (d1 == 112) return Touched{8, down};
      if (d1 < 40) {
        // Notes 0 to 39 are five rows of eight strips: note 18 is row 2, Mute, on strip 2. The
        // order must agree with the enum values that note_of multiplies by 8.
        static constexpr std::array<KeyKind, 5> strip_keys{KeyKind::Rec, KeyKind::Solo, KeyKind::Mute,
                                                           KeyKind::Select, KeyKind::KnobPush};
        return KeyPressed{Key{strip_keys[d1 / 8], static_cast<std::uint32_t>(d1 % 8)}, down};
      }
      for (const auto& row : note_keys) {
        if (row.note == d1) return KeyPressed{row.key, down};
      }
      return std::nullopt;
    }
    case 0xB:
      if (d1 >= 16 && d1 <= 23) return KnobTurned{static_cast<std::uint32_t>(d1 - 16), delta_of(d2)};
      if (d1 == 60) return JogTurned{delta_of(d2)};
      return std::nullopt;
    case 0xE: {
      const std::uint32_t channel = status & 0x0F;
      if (channel > 8) return std::nullopt;
      // Two 7-bit halves, low one first. Both at 127 give 16383, so full travel is exactly 1.0.
      // Channel 8 is the master fader.
      return FaderMoved{channel, static_cast<float>(d2 * 128 + d1) / 16383.0f};
    }
    default: return std::nullopt;
  }
}

// The reverse of the note lookup in decode(). Keys without a note, such as SendSlot and AutoOff,
// give none, and the caller skips their lights.
std::optional<std::uint8_t> note_of(Key key) {
  switch (key.kind) {
    case KeyKind::Rec:
    case KeyKind::Solo:
    case KeyKind::Mute:
    case KeyKind::Select:
    case KeyKind::KnobPush:
      if (key.n >= 8) return std::nullopt;
      return static_cast<std::uint8_t>(8 * static_cast<unsigned>(key.kind) + key.n);
    default: break;
  }
  for (const auto& row : note_keys) {
    if (row.key == key) return row.note;
  }
  return std::nullopt;
}

Bytes display(std::uint8_t model, std::uint32_t offset, std::string_view text) {
  const std::uint8_t at = static_cast<std::uint8_t>(std::min<std::uint32_t>(offset, 111));
  // The display holds 112 characters, two rows of 56. Text running past the end is cut: at offset
  // 108 only four characters go out.
  const std::size_t count = std::min<std::size_t>(text.size(), 112u - at);
  Bytes out{0xF0, 0x00, 0x00, 0x66, model, 0x12, at};
  out.reserve(out.size() + count + 1);
  for (std::size_t i = 0; i < count; ++i) out.push_back(sevenbit_text(static_cast<std::uint8_t>(text[i])));
  out.push_back(0xF7);
  return out;
}

std::uint16_t fourteen(float value) {
  // std::clamp lets NaN through, and rounding a NaN gives no defined number, so it becomes 0
  // first.
  const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  return static_cast<std::uint16_t>(rounded(clamped * 16383.0f));
}

Bytes fader(std::uint32_t strip, float value) {
  const std::uint16_t v = fourteen(value);
  return {static_cast<std::uint8_t>(0xE0 + std::min<std::uint32_t>(strip, 8)), static_cast<std::uint8_t>(v & 0x7F),
          static_cast<std::uint8_t>(v >> 7)};
}

Bytes ring(std::uint32_t strip, RingStyle style, float value) {
  const float v = std::isnan(value) ? 0.0f : value;
  std::uint8_t data = 0;
  if (style == 0) {
    // Pan runs over 11 positions: -1 gives 1 and +1 gives 11. The centre would be 6 and gets bit
    // 0x40 as well, hence 0x46. Style 1 fills 0 to 11 from the left end of the range, and any
    // other style sends 0.
    const long n = rounded((std::clamp(v, -1.0f, 1.0f) + 1.0f) * 5.0f);
    data = n == 5 ? 0x46 : static_cast<std::uint8_t>(n + 1);
  } else if (style == 1) {
    data = static_cast<std::uint8_t>(0x20 | rounded(std::clamp(v, 0.0f, 1.0f) * 11.0f));
  }
  return {0xB0, static_cast<std::uint8_t>(0x30 + std::min<std::uint32_t>(strip, 7)), data};
}

// Counts the floors reached: -9 dB passes seven of them and gives 7, and 0 dB or more gives 12.
std::uint8_t meter_step(float db) {
  if (std::isnan(db) || db < -60.0f) return 0;
  static constexpr std::array<float, 12> floors{-60, -50, -40, -30, -20, -14, -10, -8, -6, -4, -2, 0};
  std::uint8_t step = 0;
  for (float floor : floors) {
    if (db >= floor) ++step;
  }
  return step;
}

Bytes meter(std::uint32_t strip, std::uint8_t step) {
  const auto s = static_cast<std::uint8_t>(std::min<std::uint32_t>(strip, 7));
  // Strip in the high half, step in the low one: strip 3 at step 7 is 0x37. Capping at 12 keeps
  // the codes above it from being sent.
  return {0xD0, static_cast<std::uint8_t>((s << 4) | std::min<std::uint8_t>(step, 12))};
}

// Letters are raised to capitals and then moved down by 0x40, so 'b' becomes 2; digits and signs
// from 0x20 to 0x3F keep their code. The result stays below 0x40, which leaves that bit free for
// the dot in digit().
std::uint8_t char_code(char character) {
  auto byte = static_cast<std::uint8_t>(character);
  if (byte >= 'a' && byte <= 'z') byte = static_cast<std::uint8_t>(byte - 'a' + 'A');
  if (byte >= 0x20 && byte <= 0x3F) return byte;
  if (byte >= 0x40 && byte <= 0x5F) return static_cast<std::uint8_t>(byte - 0x40);
  return 0x20;
}

Bytes digit(std::uint32_t position, char character, bool dot) {
  const auto code = static_cast<std::uint8_t>(char_code(character) | (dot ? 0x40 : 0));
  return {0xB0, static_cast<std::uint8_t>(0x40 + std::min<std::uint32_t>(position, 9)), code};
}

Bytes assignment(char first, char second) {
  // Two complete messages in one buffer of six bytes; mackie() in out.cpp splits it in the middle.
  return {0xB0, 0x4B, char_code(first), 0xB0, 0x4A, char_code(second)};
}

}  // namespace davud_ui::surface::mcu
