/*
 * Translates between HUI messages and the surface's own events and keys, in both directions.
 * Reader turns incoming bytes into events and holds state between calls, because a button or a
 * fader move takes two messages: the first is stored and the second yields the event. The other
 * functions build the bytes to send, limiting strip numbers and values so that they fit the
 * message. Button lookups in both directions share the same tables, so a press and its light stay
 * in step.
 */
#include "davud/ui/surface/hui.h"

#include <algorithm>
#include <cmath>

#include "davud/ui/surface/mcu.h"

namespace davud_ui::surface::hui {

namespace {

// Zone and port together address a button; n tells apart buttons of the same kind, such as the
// send slots.
struct Row {
  std::uint8_t zone;
  std::uint8_t port;
  KeyKind kind;
  std::uint32_t n = 0;
};

// The buttons outside the channel strips, searched in this order.
constexpr std::array<Row, 79> rows{{
    {0x08, 0, KeyKind::Control},      {0x08, 1, KeyKind::Shift},        {0x08, 2, KeyKind::EditMode},
    {0x08, 3, KeyKind::Undo},         {0x08, 4, KeyKind::Alt},          {0x08, 5, KeyKind::Option},
    {0x08, 6, KeyKind::EditTool},     {0x08, 7, KeyKind::Save},         {0x09, 0, KeyKind::Window, 0},
    {0x09, 1, KeyKind::Window, 1},    {0x09, 2, KeyKind::Window, 2},    {0x09, 3, KeyKind::Window, 3},
    {0x09, 4, KeyKind::Window, 4},    {0x09, 5, KeyKind::Window, 5},    {0x0A, 0, KeyKind::ChannelLeft},
    {0x0A, 1, KeyKind::BankLeft},     {0x0A, 2, KeyKind::ChannelRight}, {0x0A, 3, KeyKind::BankRight},
    {0x0B, 0, KeyKind::AssignOutput}, {0x0B, 1, KeyKind::AssignInput},  {0x0B, 2, KeyKind::AssignPan},
    {0x0B, 3, KeyKind::SendSlot, 4},  {0x0B, 4, KeyKind::SendSlot, 3},  {0x0B, 5, KeyKind::SendSlot, 2},
    {0x0B, 6, KeyKind::SendSlot, 1},  {0x0B, 7, KeyKind::SendSlot, 0},  {0x0C, 0, KeyKind::AssignTrack},
    {0x0C, 1, KeyKind::Default},      {0x0C, 2, KeyKind::Suspend},      {0x0C, 3, KeyKind::Flip},
    {0x0C, 4, KeyKind::MuteClear},    {0x0C, 5, KeyKind::Bypass},       {0x0C, 6, KeyKind::RecordReadyAll},
    {0x0D, 0, KeyKind::Down},         {0x0D, 1, KeyKind::Left},         {0x0D, 2, KeyKind::Zoom},
    {0x0D, 3, KeyKind::Right},        {0x0D, 4, KeyKind::Up},           {0x0D, 5, KeyKind::Scrub},
    {0x0D, 6, KeyKind::Shuttle},      {0x0E, 0, KeyKind::Talkback},     {0x0E, 1, KeyKind::Rewind},
    {0x0E, 2, KeyKind::Forward},      {0x0E, 3, KeyKind::Stop},         {0x0E, 4, KeyKind::Play},
    {0x0E, 5, KeyKind::Record},       {0x0F, 0, KeyKind::ReturnToZero}, {0x0F, 1, KeyKind::End},
    {0x0F, 2, KeyKind::Online},       {0x0F, 3, KeyKind::Cycle},        {0x0F, 4, KeyKind::Drop},
    {0x10, 0, KeyKind::Audition},     {0x10, 1, KeyKind::PreRoll},      {0x10, 2, KeyKind::PunchIn},
    {0x10, 3, KeyKind::PunchOut},     {0x10, 4, KeyKind::PostRoll},     {0x12, 3, KeyKind::Dim},
    {0x12, 4, KeyKind::Mono},         {0x16, 0, KeyKind::SmpteLed},     {0x16, 2, KeyKind::BeatsLed},
    {0x16, 3, KeyKind::RudeSolo},     {0x18, 0, KeyKind::AutoTrim},     {0x18, 1, KeyKind::AutoLatch},
    {0x18, 2, KeyKind::AutoRead},     {0x18, 3, KeyKind::AutoOff},      {0x18, 4, KeyKind::AutoWrite},
    {0x18, 5, KeyKind::AutoTouch},    {0x19, 5, KeyKind::Group},        {0x1A, 0, KeyKind::Paste},
    {0x1A, 1, KeyKind::Cut},          {0x1A, 2, KeyKind::Capture},      {0x1A, 3, KeyKind::Delete},
    {0x1A, 4, KeyKind::Copy},         {0x1A, 5, KeyKind::Separate},     {0x1B, 0, KeyKind::Function, 1},
    {0x1B, 1, KeyKind::Function, 2},  {0x1B, 2, KeyKind::Function, 3},  {0x1D, 0, KeyKind::Foot, 1},
    {0x1D, 1, KeyKind::Foot, 2},
}};

// Ports 1..7 of a strip zone; port 0 is the touch sensor.
constexpr std::array<KeyKind, 8> strip_ports{KeyKind::Rec,      KeyKind::Select,    KeyKind::Mute,
                                             KeyKind::Solo,     KeyKind::StripAuto, KeyKind::KnobPush,
                                             KeyKind::StripInsert, KeyKind::Rec};

// Bit 0x40 marks the positive direction and the rest is the amount: 3 gives -3, and 67 gives 3.
std::int32_t delta_of(std::uint8_t d2) { return d2 <= 64 ? -static_cast<std::int32_t>(d2) : d2 - 64; }

const std::array<std::uint8_t, 6> header{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00};

// Here reserve counts the payload bytes; the extra two are the command and the closing 0xF7, which
// the caller must append.
Bytes sysex(std::uint8_t command, std::size_t reserve) {
  Bytes out(header.begin(), header.end());
  out.reserve(header.size() + reserve + 2);
  out.push_back(command);
  return out;
}

// Writes exactly count bytes, padding short text with spaces. Bytes outside printable ASCII become
// spaces too, since SysEx data must stay below 0x80; a two-byte UTF-8 letter therefore shows as
// two blanks.
void put_chars(Bytes& out, std::string_view text, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{0x20};
    out.push_back(byte >= 0x20 && byte <= 0x7E ? byte : 0x20);
  }
}

}  // namespace

// Must see the messages of one surface in their order, as zone_ and high_ carry over from call to
// call. The channel in the low half of the status is ignored, and missing data bytes count as 0.
std::optional<SurfaceEvent> Reader::read(std::span<const std::uint8_t> message) {
  if (message.empty()) return std::nullopt;
  const std::uint8_t status = message[0];
  const std::uint8_t d1 = message.size() > 1 ? message[1] & 0x7F : 0;
  const std::uint8_t d2 = message.size() > 2 ? message[2] & 0x7F : 0;
  switch (status >> 4) {
    case 0x9:
      // The velocity is not looked at, so a note-on for note 0 is a ping whatever its third byte.
      if (d1 == 0) return Ping{};
      return std::nullopt;
    case 0xB: {
      if (d1 == 0x0D) return JogTurned{delta_of(d2)};
      if (d1 == 0x0F) {
        // Selects the zone for the button messages that follow and stays in force until another
        // zone arrives.
        zone_ = d2;
        return std::nullopt;
      }
      if (d1 == 0x2F) {
        // The low three bits are the port and bit 0x40 means pressed. After zone 3, the value 0x42
        // is port 2 going down, which is Mute on strip 3.
        const std::uint8_t port = d2 & 7;
        const bool down = d2 >= 64;
        if (zone_ < 8 && port == 0) return Touched{zone_, down};
        if (zone_ < 8) return KeyPressed{Key{strip_ports[port], zone_}, down};
        // Ports 3 to 7 of this zone are function keys 4 to 8; the first three ports are found in
        // the table.
        if (zone_ == 0x1B && port >= 3) return KeyPressed{Key{KeyKind::Function, port + 1u}, down};
        for (const auto& row : rows) {
          if (row.zone == zone_ && row.port == port) return KeyPressed{Key{row.kind, row.n}, down};
        }
        return std::nullopt;
      }
      if (d1 <= 0x07) {
        // Only stored: the upper seven bits mean nothing until the lower seven arrive on
        // controller d1 + 0x20.
        high_[d1] = d2;
        return std::nullopt;
      }
      if (d1 >= 0x20 && d1 <= 0x27) {
        const std::uint32_t strip = d1 - 0x20u;
        // Joins both halves into 0 to 16383 and scales to 0 to 1. A high part of 64 and a low part
        // of 0 give 8192 / 16383, just over one half.
        return FaderMoved{strip, static_cast<float>(high_[strip] * 128 + d2) / 16383.0f};
      }
      if (d1 >= 0x40 && d1 <= 0x47) return KnobTurned{d1 - 0x40u, delta_of(d2)};
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

// The reverse of the button lookup in Reader::read; nullopt means that the surface has no such
// button.
std::optional<Place> place_of(Key key) {
  if (is_strip_key(key.kind)) {
    if (key.n >= 8) return std::nullopt;
    // Starts at 1 because entry 0 is a filler that also says Rec; starting at 0 would place Rec on
    // the touch sensor.
    for (std::uint8_t port = 1; port < 8; ++port) {
      if (strip_ports[port] == key.kind) return Place{static_cast<std::uint8_t>(key.n), port};
    }
    return std::nullopt;
  }
  if (key.kind == KeyKind::Function && key.n >= 4 && key.n <= 8) {
    // Undoes the port + 1 of the reader: function key 4 goes to port 3, key 8 to port 7.
    return Place{0x1B, static_cast<std::uint8_t>(key.n - 1)};
  }
  for (const auto& row : rows) {
    if (row.kind == key.kind && row.n == key.n) return Place{row.zone, row.port};
  }
  return std::nullopt;
}

Bytes strip_name(std::uint32_t strip, std::string_view text) {
  Bytes out = sysex(0x10, 5);
  // The limit is 8 here, so this message can address nine displays, while rings, faders and meters
  // stop at 7.
  out.push_back(static_cast<std::uint8_t>(std::min<std::uint32_t>(strip, 8)));
  put_chars(out, text, 4);
  out.push_back(0xF7);
  return out;
}

Bytes main_display(std::uint32_t zone, std::string_view text) {
  Bytes out = sysex(0x12, 11);
  // Zones wrap instead of being capped: 9 becomes 1.
  out.push_back(static_cast<std::uint8_t>(zone & 7));
  put_chars(out, text, 10);
  out.push_back(0xF7);
  return out;
}

Bytes counter(std::span<const std::pair<std::uint8_t, bool>> digits) {
  const std::size_t count = std::min<std::size_t>(digits.size(), 8);
  Bytes out = sysex(0x11, count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& [digit, dot] = digits[i];
    // The digit sits in the low four bits and the dot in bit 0x10, so 5 with a dot is sent as
    // 0x15. A dot on the first digit is dropped.
    out.push_back(static_cast<std::uint8_t>((digit & 0x0F) | (dot && i > 0 ? 0x10 : 0)));
  }
  out.push_back(0xF7);
  return out;
}

Bytes ring(std::uint32_t strip, RingStyle style, float value) {
  // NaN would pass through clamp, and rounding it gives no defined number.
  const float v = std::isnan(value) ? 0.0f : value;
  std::uint8_t data = 0;
  if (style == 0) {
    // Maps -1 to 1 onto positions 1 to 11, with 0 in the middle at 6.
    data = static_cast<std::uint8_t>(std::lround((std::clamp(v, -1.0f, 1.0f) + 1.0f) * 5.0f) + 1);
  } else if (style == 1) {
    // Maps 0 to 1 onto 0x20 to 0x2B; 0.5 gives 5.5, rounded to 6, so 0x26. Other styles leave data
    // at 0.
    data = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 11.0f) + 0x20);
  }
  return {0xB0, static_cast<std::uint8_t>(0x10 + std::min<std::uint32_t>(strip, 7)), data};
}

Bytes fader(std::uint32_t strip, float value) {
  const std::uint16_t v = mcu::fourteen(value);
  const auto s = static_cast<std::uint8_t>(std::min<std::uint32_t>(strip, 7));
  // The high half goes first, matching the order in which Reader expects a fader move.
  return {0xB0, s, static_cast<std::uint8_t>(v >> 7), 0xB0, static_cast<std::uint8_t>(0x20 + s),
          static_cast<std::uint8_t>(v & 0x7F)};
}

Bytes meter(std::uint32_t strip, std::uint8_t left, std::uint8_t right) {
  const auto s = static_cast<std::uint8_t>(std::min<std::uint32_t>(strip, 7));
  // Both sides use the same strip number, with bit 0x10 marking the right one. Levels stop at 12,
  // so they cannot spill into that bit.
  return {0xA0, s, std::min<std::uint8_t>(left, 12), 0xA0, s,
          static_cast<std::uint8_t>(0x10 | std::min<std::uint8_t>(right, 12))};
}

}  // namespace davud_ui::surface::hui
