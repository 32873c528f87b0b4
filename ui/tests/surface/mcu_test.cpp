/*
 * Pins down the translation between MIDI bytes and surface events in both directions. Incoming
 * messages go through decode, which yields one event or nothing; outgoing faders, rings, meters,
 * digits and display text are compared byte for byte. note_of links the two, since a light is sent
 * under the note its key arrives with. The encoders bring strips, levels, positions and text
 * lengths outside their limits back into range instead of refusing them.
 */
#include "davud/ui/surface/mcu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace mcu_test_cases {

using davud_ui::surface::FaderMoved;
using davud_ui::surface::JogTurned;
using davud_ui::surface::Key;
using davud_ui::surface::KeyKind;
using davud_ui::surface::KeyPressed;
using davud_ui::surface::KnobTurned;
using davud_ui::surface::SurfaceEvent;
using davud_ui::surface::Touched;
namespace mcu = davud_ui::surface::mcu;
using Bytes = std::vector<std::uint8_t>;

// An empty event means that decode finds nothing it knows in the bytes.
struct DecodeCase {
  const char* name;
  Bytes bytes;
  std::optional<SurfaceEvent> event;
};

TEST(McuDecode, MessagesTurnIntoTheirEvents) {
  // Strip keys are a base note plus the strip, so 0x27 is 0x20 + 7. Bit 0x40 of a knob or jog
  // value is the direction and the low six bits the count: 0x41 is -1, 0x7F is -63. A fader sends
  // its low seven bits first, so 0x00 0x40 is 64 * 128 = 8192 of 16383. Missing bytes read as 0,
  // which turns a lone 0x90 into note 0 with velocity 0, the release of Rec 0.
  const std::vector<DecodeCase> cases{
      {"knob push strip 7 down", {0x90, 0x27, 0x7F}, KeyPressed{{KeyKind::KnobPush, 7}, true}},
      {"note off is up", {0x80, 0x27, 0x7F}, KeyPressed{{KeyKind::KnobPush, 7}, false}},
      {"velocity 0 is up", {0x90, 0x27, 0x00}, KeyPressed{{KeyKind::KnobPush, 7}, false}},
      {"touch strip 0", {0x90, 0x68, 0x7F}, Touched{0, true}},
      {"touch master", {0x90, 0x70, 0x7F}, Touched{8, true}},
      {"note 116 is nothing", {0x90, 0x74, 0x7F}, std::nullopt},
      {"note 119 is nothing", {0x90, 0x77, 0x7F}, std::nullopt},
      {"channel is ignored", {0x9F, 0x5E, 0x7F}, KeyPressed{{KeyKind::Play, 0}, true}},
      {"mute strip 3", {0x90, 0x13, 0x7F}, KeyPressed{{KeyKind::Mute, 3}, true}},
      {"function 1", {0x90, 54, 0x7F}, KeyPressed{{KeyKind::Function, 1}, true}},
      {"view 7", {0x90, 69, 0x7F}, KeyPressed{{KeyKind::View, 7}, true}},
      {"shift", {0x90, 70, 0x7F}, KeyPressed{{KeyKind::Shift, 0}, true}},
      {"scrub", {0x90, 101, 0x7F}, KeyPressed{{KeyKind::Scrub, 0}, true}},
      {"foot 2", {0x90, 103, 0x7F}, KeyPressed{{KeyKind::Foot, 2}, true}},
      {"relay click", {0x90, 118, 0x7F}, KeyPressed{{KeyKind::RelayClick, 0}, true}},
      {"knob +1", {0xB0, 0x10, 0x01}, KnobTurned{0, 1}},
      {"knob -1", {0xB0, 0x10, 0x41}, KnobTurned{0, -1}},
      {"knob still", {0xB0, 0x10, 0x40}, KnobTurned{0, 0}},
      {"jog -63", {0xB0, 0x3C, 0x7F}, JogTurned{-63}},
      {"other controller", {0xB0, 0x18, 0x01}, std::nullopt},
      {"master fader top", {0xE8, 0x7F, 0x7F}, FaderMoved{8, 1.0f}},
      {"channel 10 bend", {0xE9, 0x00, 0x40}, std::nullopt},
      {"half fader", {0xE0, 0x00, 0x40}, FaderMoved{0, 8192.0f / 16383.0f}},
      {"one byte", {0x90}, KeyPressed{{KeyKind::Rec, 0}, false}},
      {"sysex", {0xF0, 0x7F, 0x00, 0x06, 0x02, 0xF7}, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(mcu::decode(c.bytes), c.event) << c.name;
}

TEST(McuKeys, NotesOfKeysAndTheirWayBack) {
  // A strip number past 7 has no note, so Rec 8 gives nullopt, and neither do keys this protocol
  // lacks, such as MuteClear. Function counts from 1: note 54 is Function 1, and Function 8 is 53
  // + 8 = 61.
  const std::vector<std::pair<Key, std::optional<std::uint8_t>>> cases{
      {{KeyKind::Rec, 8}, std::nullopt},        {{KeyKind::Rec, 2}, 2},
      {{KeyKind::Select, 7}, 31},               {{KeyKind::Foot, 2}, 103},
      {{KeyKind::MuteClear, 0}, std::nullopt},  {{KeyKind::RelayClick, 0}, 118},
      {{KeyKind::StripAuto, 0}, std::nullopt},  {{KeyKind::Function, 8}, 61},
      {{KeyKind::AssignTrack, 0}, 40},          {{KeyKind::SmpteLed, 0}, 113},
  };
  for (const auto& [key, note] : cases) EXPECT_EQ(mcu::note_of(key), note) << static_cast<int>(key.kind);
  // Every note that decodes to a key leads back to the same note.
  for (std::uint8_t note = 0; note < 128; ++note) {
    const Bytes bytes{0x90, note, 0x7F};
    const auto event = mcu::decode(bytes);
    // Fader touches and notes without a meaning are skipped, as they do not decode to a key that
    // could be turned back into a note.
    if (!event || !std::holds_alternative<KeyPressed>(*event)) continue;
    EXPECT_EQ(mcu::note_of(std::get<KeyPressed>(*event).key), note) << int(note);
  }
}

TEST(McuEncode, EncodersGiveTheWireBytes) {
  struct Case {
    const char* name;
    Bytes got;
    Bytes want;
  };
  // Half a fader is 0.5 * 16383 = 8191.5, rounded up to 8192 and sent as 0x00 0x40. Ring positions
  // run from 1 to 11 with 6 in the centre, where 0x40 is added: 0x46. Strip 12 ends up on fader 8,
  // and ring strip 9 on 7. Letters lose their high bits, so 'P', 0x50, becomes 0x10, and a dot
  // adds 0x40. Text outside ASCII costs one blank per byte, hence two for a two-byte letter.
  const std::vector<Case> cases{
      {"fader half", mcu::fader(3, 0.5f), {0xE3, 0x00, 0x40}},
      {"fader over", mcu::fader(3, 2.0f), {0xE3, 0x7F, 0x7F}},
      {"fader under", mcu::fader(3, -1.0f), {0xE3, 0x00, 0x00}},
      {"fader strip 12", mcu::fader(12, 0.0f), {0xE8, 0x00, 0x00}},
      {"ring centre", mcu::ring(0, 0, 0.0f), {0xB0, 0x30, 0x46}},
      {"ring left", mcu::ring(0, 0, -1.0f), {0xB0, 0x30, 0x01}},
      {"ring right", mcu::ring(0, 0, 1.0f), {0xB0, 0x30, 0x0B}},
      {"ring fill", mcu::ring(0, 1, 1.0f), {0xB0, 0x30, 0x2B}},
      {"ring dark", mcu::ring(0, 2, 1.0f), {0xB0, 0x30, 0x00}},
      {"ring strip 9", mcu::ring(9, 2, 0.0f), {0xB0, 0x37, 0x00}},
      {"meter clamps", mcu::meter(2, 15), {0xD0, 0x2C}},
      {"digit a", mcu::digit(0, 'a', false), {0xB0, 0x40, 0x01}},
      {"digit 5 dot", mcu::digit(0, '5', true), {0xB0, 0x40, 0x75}},
      {"digit tilde", mcu::digit(0, '~', false), {0xB0, 0x40, 0x20}},
      {"digit position 12", mcu::digit(12, ' ', false), {0xB0, 0x49, 0x20}},
      {"assignment", mcu::assignment('P', 'N'), {0xB0, 0x4B, 0x10, 0xB0, 0x4A, 0x0E}},
      {"empty display", mcu::display(mcu::model_extender, 0, ""), {0xF0, 0, 0, 0x66, 0x15, 0x12, 0, 0xF7}},
      {"display two bytes", mcu::display(mcu::model_main, 3, "\xC3\xA9"),
       {0xF0, 0, 0, 0x66, 0x14, 0x12, 3, 0x20, 0x20, 0xF7}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(McuEncode, DisplayKeepsToTheLcd) {
  // The display has 112 cells, so offset 200 is pulled back to 111, the last of them, and a single
  // letter still fits. The seven leading bytes are the header with the offset at index 6, and one
  // byte closes the message.
  const Bytes late = mcu::display(mcu::model_main, 200, "abcdefghij");
  ASSERT_EQ(late.size(), 7u + 1u + 1u);
  EXPECT_EQ(late[6], 111);
  EXPECT_EQ(late[7], 'a');
  const Bytes full = mcu::display(mcu::model_main, 0, std::string(120, 'x'));
  EXPECT_EQ(full.size(), 7u + 112u + 1u);
  EXPECT_EQ(full.back(), 0xF7);
}

TEST(McuEncode, MeterStepsFollowTheScale) {
  // A step starts at its limit: -60 already gives 1 while -60.1 gives 0, and 12 needs a full 0 dB,
  // so -0.001 stays at 11. NaN is shown as silence.
  const std::vector<std::pair<float, int>> cases{
      {-60.0f, 1}, {-60.1f, 0}, {-0.001f, 11}, {0.0f, 12}, {6.0f, 12}, {-50.0f, 2}, {-14.0f, 6},
      {-13.9f, 6}, {-8.0f, 8},  {-2.0f, 11},   {std::nanf(""), 0}, {-200.0f, 0}};
  for (const auto& [db, step] : cases) EXPECT_EQ(mcu::meter_step(db), step) << db;
}

}  // namespace mcu_test_cases
