/*
 * Checks the HUI wire format in both directions against tables of exact bytes. Runs of incoming
 * messages go through a Reader and must give the listed events, and what the encoders build is
 * compared byte for byte. In between, place_of turns a key into a zone and port, and that place is
 * fed back through a Reader, so lookup and reading have to agree. A Reader keeps state between
 * messages, so the order within a run matters.
 */
#include "davud/ui/surface/hui.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace hui_test_cases {

using davud_ui::surface::FaderMoved;
using davud_ui::surface::JogTurned;
using davud_ui::surface::Key;
using davud_ui::surface::KeyKind;
using davud_ui::surface::KeyPressed;
using davud_ui::surface::KnobTurned;
using davud_ui::surface::Ping;
using davud_ui::surface::SurfaceEvent;
using davud_ui::surface::Touched;
namespace hui = davud_ui::surface::hui;
using Bytes = std::vector<std::uint8_t>;

struct Step {
  Bytes bytes;
  std::optional<SurfaceEvent> event;
};

// Each case is a run of messages through one reader, since HUI spreads a
// button or a fader position over two messages.
TEST(HuiRead, RunsOfMessagesGiveTheirEvents) {
  // The zone stays chosen after a key, so a release needs no second zone message: 0x42 is 0x40 for
  // down plus port 2, and 0x02 is the same port going up. A fader's high part is kept as well:
  // 0x40 and then 0x7F give 64 * 128 + 127 = 8319 of 16383. nullopt covers both a message that
  // only stores such state and one that is ignored.
  const std::vector<std::pair<const char*, std::vector<Step>>> cases{
      {"strip key down and up",
       {{{0xB0, 0x0F, 0x03}, std::nullopt},
        {{0xB0, 0x2F, 0x42}, KeyPressed{{KeyKind::Mute, 3}, true}},
        {{0xB0, 0x2F, 0x02}, KeyPressed{{KeyKind::Mute, 3}, false}}}},
      {"touch", {{{0xB0, 0x0F, 0x05}, std::nullopt}, {{0xB0, 0x2F, 0x40}, Touched{5, true}}, {{0xB0, 0x2F, 0x00}, Touched{5, false}}}},
      {"functions by rule and by table",
       {{{0xB0, 0x0F, 0x1B}, std::nullopt},
        {{0xB0, 0x2F, 0x47}, KeyPressed{{KeyKind::Function, 8}, true}},
        {{0xB0, 0x2F, 0x41}, KeyPressed{{KeyKind::Function, 2}, true}}}},
      {"send A", {{{0xB0, 0x0F, 0x0B}, std::nullopt}, {{0xB0, 0x2F, 0x47}, KeyPressed{{KeyKind::SendSlot, 0}, true}}}},
      {"zone without keys", {{{0xB0, 0x0F, 0x11}, std::nullopt}, {{0xB0, 0x2F, 0x40}, std::nullopt}}},
      {"transport play", {{{0xB0, 0x0F, 0x0E}, std::nullopt}, {{0xB0, 0x2F, 0x44}, KeyPressed{{KeyKind::Play, 0}, true}}}},
      {"fader high then low, then low alone",
       {{{0xB0, 0x02, 0x40}, std::nullopt},
        {{0xB0, 0x22, 0x00}, FaderMoved{2, 8192.0f / 16383.0f}},
        {{0xB0, 0x22, 0x7F}, FaderMoved{2, (64.0f * 128 + 127) / 16383.0f}}}},
      {"knobs and jog",
       {{{0xB0, 0x42, 0x41}, KnobTurned{2, 1}},
        {{0xB0, 0x42, 0x01}, KnobTurned{2, -1}},
        {{0xB0, 0x42, 0x40}, KnobTurned{2, -64}},
        {{0xB0, 0x0D, 0x45}, JogTurned{5}}}},
      {"pings", {{{0x90, 0x00, 0x7F}, Ping{}}, {{0x90, 0x00, 0x00}, Ping{}}, {{0x90, 0x01, 0x7F}, std::nullopt}}},
      {"other messages", {{{0x80, 0x00, 0x00}, std::nullopt}, {{}, std::nullopt}, {{0xB0, 0x50, 0x01}, std::nullopt}}},
  };
  for (const auto& [name, steps] : cases) {
    // A new reader for each case keeps a zone or a fader's high part from leaking into the next
    // one.
    hui::Reader reader;
    for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(reader.read(steps[i].bytes), steps[i].event) << name << " #" << i;
  }
}

TEST(HuiPlaces, KeysHaveTheirZoneAndPort) {
  const std::vector<std::pair<Key, std::optional<hui::Place>>> cases{
      {{KeyKind::Rec, 2}, hui::Place{2, 7}},         {{KeyKind::Function, 6}, hui::Place{0x1B, 5}},
      {{KeyKind::Foot, 2}, hui::Place{0x1D, 1}},     {{KeyKind::Markers, 0}, std::nullopt},
      {{KeyKind::Rec, 9}, std::nullopt},             {{KeyKind::Select, 0}, hui::Place{0, 1}},
      {{KeyKind::SendSlot, 4}, hui::Place{0x0B, 3}}, {{KeyKind::Function, 1}, hui::Place{0x1B, 0}},
  };
  for (const auto& [key, place] : cases) EXPECT_EQ(hui::place_of(key), place) << static_cast<int>(key.kind);
  // Every key with a place reads back as itself from that place.
  for (int kind = 0; kind < davud_ui::surface::key_kind_count; ++kind) {
    // n goes up to 8 because function keys count from 1, while strip keys count from 0.
    for (std::uint32_t n = 0; n < 9; ++n) {
      const Key key{static_cast<KeyKind>(kind), n};
      const auto place = hui::place_of(key);
      if (!place) continue;
      hui::Reader reader;
      // The zone has to go first, since a port means nothing without it. Two keys sharing one
      // place would fail here, as the reader can give back only one of them.
      reader.read(Bytes{0xB0, 0x0F, place->zone});
      EXPECT_EQ(reader.read(Bytes{0xB0, 0x2F, static_cast<std::uint8_t>(0x40 | place->port)}),
                std::optional<SurfaceEvent>(KeyPressed{key, true}))
          << kind << " " << n;
    }
  }
}

TEST(HuiEncode, EncodersGiveTheWireBytes) {
  const Bytes header{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00};
  auto with = [&](Bytes tail) {
    Bytes out = header;
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  };
  // The flag adds 0x10 to a digit, so 3 goes out as 0x13, but the first digit goes out as plain
  // 0x05 even though its flag is set.
  const std::vector<std::pair<std::uint8_t, bool>> digits{{5, true}, {3, true}, {0, false}};
  struct Case {
    const char* name;
    Bytes got;
    Bytes want;
  };
  // Values out of range still give a valid message: strip 12 is named as 8, the ring of strip 9 is
  // sent to 7 (0x17), and a meter level of 13 becomes 0x0C. Names are cut or padded with spaces to
  // a fixed width, and the control character turns into a space.
  const std::vector<Case> cases{
      {"strip name", hui::strip_name(1, "Kick Drum"), with({0x10, 1, 'K', 'i', 'c', 'k', 0xF7})},
      {"short strip name", hui::strip_name(1, "Bs"), with({0x10, 1, 'B', 's', ' ', ' ', 0xF7})},
      {"strip name strip 12", hui::strip_name(12, "\x01"), with({0x10, 8, ' ', ' ', ' ', ' ', 0xF7})},
      {"main display zone 9", hui::main_display(9, "Hi"), with({0x12, 1, 'H', 'i', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0xF7})},
      {"counter", hui::counter(digits), with({0x11, 0x05, 0x13, 0x00, 0xF7})},
      {"empty counter", hui::counter({}), with({0x11, 0xF7})},
      {"ring centre", hui::ring(0, 0, 0.0f), {0xB0, 0x10, 0x06}},
      {"ring half fill", hui::ring(0, 1, 0.5f), {0xB0, 0x10, 0x26}},
      {"ring dark strip 9", hui::ring(9, 5, 0.5f), {0xB0, 0x17, 0x00}},
      {"fader top", hui::fader(0, 1.0f), {0xB0, 0x00, 0x7F, 0xB0, 0x20, 0x7F}},
      {"meter", hui::meter(1, 13, 4), {0xA0, 0x01, 0x0C, 0xA0, 0x01, 0x14}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace hui_test_cases
