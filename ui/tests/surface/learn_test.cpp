/*
 * Covers learned controllers from the raw MIDI message to the stored binding. Raw bytes become a
 * message with a value, which is matched against a binding's port and message, then read as a
 * level, a step or a press. Further tests cover the pick-up rule that keeps a knob from making a
 * level jump, the reading suggested for a caught message, and the JSON form of a binding. The
 * tests share no state, and most of them are tables of input and expected result.
 */
#include "davud/ui/records/surface/learn.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/json/value_codec.h"

namespace learn_test_cases {

namespace learn = davud_ui::surface::learn;
using learn::Heard;
using learn::Msg;
using learn::MsgKind;
using learn::Reads;
using learn::Target;
using learn::TargetOn;
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

TEST(LearnMsg, RawMessagesReadAsLearnedMessages) {
  // A note counts as a switch, so velocity 1 already gives 1.0 and 127, and a program change reads
  // as a press. A bend's value uses all 14 bits, while its raw byte is just the high part, 64.
  // Data bytes keep seven bits, so 200 reads as 200 - 128 = 72, and a missing last byte reads as
  // 0.
  const std::vector<std::pair<Bytes, std::optional<Heard>>> cases{
      {{144, 60, 0}, Heard{{MsgKind::Note, 0, 60}, 0.0f, 0}},
      {{144, 60, 1}, Heard{{MsgKind::Note, 0, 60}, 1.0f, 127}},
      {{0x83, 60, 99}, Heard{{MsgKind::Note, 3, 60}, 0.0f, 0}},
      {{192, 5}, Heard{{MsgKind::Program, 0, 5}, 1.0f, 127}},
      {{224, 0, 64}, Heard{{MsgKind::Bend, 0, 0}, 8192.0f / 16383.0f, 64}},
      {{176, 7, 200}, Heard{{MsgKind::Cc, 0, 7}, 72.0f / 127.0f, 72}},
      {{0xBF, 1}, Heard{{MsgKind::Cc, 15, 1}, 0.0f, 0}},
      {{160, 60, 10}, std::nullopt},
      {{208, 10}, std::nullopt},
      {{240, 1, 247}, std::nullopt},
      {{60}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& [bytes, heard] : cases) {
    const auto got = learn::of(bytes);
    // Stops the test on a mismatch, since the lines below read through both optionals. The message
    // avoids bytes[0] when the input is empty.
    ASSERT_EQ(got.has_value(), heard.has_value()) << int(bytes.empty() ? 0 : bytes[0]);
    if (!got) continue;
    EXPECT_EQ(got->msg.kind, heard->msg.kind);
    EXPECT_EQ(got->msg.channel, heard->msg.channel);
    EXPECT_EQ(got->msg.number, heard->msg.number);
    EXPECT_FLOAT_EQ(got->value, heard->value);
    EXPECT_EQ(got->raw, heard->raw);
  }
}

TEST(LearnMsg, TextsAndAnswers) {
  const std::string sep = "  \u00B7  ";
  // Channels and programs are shown counting from 1, controllers from 0. A note's octave is number
  // / 12 - 2, so 60 is C3, and 127 is 10 octaves and 7 semitones, or G8.
  const std::vector<std::pair<Msg, std::string>> texts{
      {{MsgKind::Cc, 0, 7}, "CC 7" + sep + "Ch 1"},
      {{MsgKind::Note, 9, 60}, "C3" + sep + "Ch 10"},
      {{MsgKind::Note, 0, 0}, "C-2" + sep + "Ch 1"},
      {{MsgKind::Note, 0, 127}, "G8" + sep + "Ch 1"},
      {{MsgKind::Bend, 15, 0}, "Pitch bend" + sep + "Ch 16"},
      {{MsgKind::Program, 0, 0}, "Program 1" + sep + "Ch 1"},
  };
  for (const auto& [msg, text] : texts) EXPECT_EQ(msg.text(), text);

  struct Answer {
    Msg msg;
    float value;
    std::optional<Bytes> bytes;
  };
  // Values are held to 0..1 and then rounded: 0.5 is 63.5 of 127 and becomes 64, and on a bend it
  // is 8191.5 of 16383 and becomes 8192, sent low part first as 0x00, 0x40.
  const std::vector<Answer> answers{
      {{MsgKind::Cc, 2, 7}, 0.5f, Bytes{0xB2, 7, 64}},
      {{MsgKind::Cc, 0, 7}, 2.0f, Bytes{0xB0, 7, 127}},
      {{MsgKind::Cc, 0, 7}, -1.0f, Bytes{0xB0, 7, 0}},
      {{MsgKind::Note, 1, 60}, 0.0f, Bytes{0x91, 60, 0}},
      {{MsgKind::Bend, 0, 0}, 0.5f, Bytes{0xE0, 0x00, 0x40}},
      {{MsgKind::Bend, 0, 0}, 1.0f, Bytes{0xE0, 0x7F, 0x7F}},
      {{MsgKind::Program, 0, 3}, 1.0f, std::nullopt},
      // Stored by hand out of MIDI's range: 0xB0 + 16 would be a program change.
      {{MsgKind::Cc, 16, 7}, 1.0f, std::nullopt},
      {{MsgKind::Note, 0, 200}, 1.0f, std::nullopt},
      {{MsgKind::Bend, 16, 0}, 1.0f, std::nullopt},
  };
  for (const auto& a : answers) EXPECT_EQ(a.msg.answer(a.value), a.bytes) << a.msg.text();
}

TEST(LearnMatch, OnlyTheSamePortAndMessageMatch) {
  learn::Binding cc7{.port = "Keys", .msg = {MsgKind::Cc, 0, 7}};
  learn::Binding bend{.port = "Keys", .msg = {MsgKind::Bend, 2, 0}};
  // These two can't come from a real message. Channel 16 must not wrap round to channel 0 nor pass
  // as the program change 0xB0 + 16 = 0xC0, and note 128 must not match note 0.
  learn::Binding wide{.port = "Keys", .msg = {MsgKind::Cc, 16, 7}};
  learn::Binding high{.port = "Keys", .msg = {MsgKind::Note, 0, 128}};
  struct Case {
    const learn::Binding* binding;
    const char* port;
    Bytes bytes;
    bool matches;
  };
  const std::vector<Case> cases{
      {&cc7, "Keys", {0xB0, 7, 10}, true},   {&cc7, "keys", {0xB0, 7, 10}, false},
      {&cc7, "Keys", {0xB0, 8, 10}, false},  {&cc7, "Keys", {0xB1, 7, 10}, false},
      {&bend, "Keys", {0xE2, 5, 9}, true},   {&bend, "Keys", {0xE3, 5, 9}, false},
      {&wide, "Keys", {0xB0, 7, 10}, false}, {&wide, "Keys", {0xC0, 7}, false},
      {&high, "Keys", {0x90, 0, 1}, false},
  };
  for (const auto& c : cases) {
    const auto heard = learn::of(c.bytes);
    ASSERT_TRUE(heard);
    EXPECT_EQ(learn::matches(*c.binding, c.port, heard->msg), c.matches) << c.binding->msg.text() << " " << c.port;
  }
}

TEST(LearnTarget, LabelsAndEquality) {
  EXPECT_EQ((Target{TargetOn::Strip, 0}).label(), "Bank strip 1");
  EXPECT_EQ((Target{TargetOn::Place, 11}).label(), "Track 12");
  EXPECT_EQ((Target{TargetOn::Master, 0}).label(), "Master track");
  // The number counts only where the target uses one, so a leftover 3 on the selected track makes
  // no difference.
  EXPECT_EQ((Target{TargetOn::Selected, 3}), (Target{TargetOn::Selected, 0}));
  EXPECT_NE((Target{TargetOn::Strip, 3}), (Target{TargetOn::Strip, 0}));
}

TEST(LearnSteps, RelativeEncodings) {
  // Twos takes 128 off from 0x40 upwards: 0x7E is 126 - 128 = -2. Sign uses 0x40 as a minus and
  // the lower bits as the amount, so 0x40 alone is no step. Relative64 counts from the middle, 62
  // - 64 = -2, and Absolute gives the same difference here.
  const std::vector<std::tuple<Reads, std::uint8_t, std::int32_t>> cases{
      {Reads::RelativeTwos, 0x7E, -2}, {Reads::RelativeTwos, 0x01, 1}, {Reads::RelativeTwos, 0x40, -64},
      {Reads::RelativeSign, 0x42, -2}, {Reads::RelativeSign, 0x02, 2}, {Reads::RelativeSign, 0x40, 0},
      {Reads::Relative64, 0x3E, -2},   {Reads::Relative64, 0x41, 1},   {Reads::Absolute, 0x7F, 63},
  };
  for (const auto& [reads, raw, step] : cases) EXPECT_EQ(learn::relative_step(reads, raw), step) << int(raw);
}

TEST(LearnPickUp, AKnobCatchesTheLevelBeforeMovingIt) {
  // The level sits at 0.3 and the knob starts at 0.9.
  learn::Kept kept;
  struct Move {
    float current;
    float value;
    bool sets;
  };
  const std::vector<Move> moves{
      {0.30f, 0.90f, false},  // far above
      {0.30f, 0.60f, false},  // still above
      {0.30f, 0.32f, true},   // within 0.035
      {0.32f, 0.50f, true},   // caught: moves directly
  };
  for (const auto& m : moves) {
    EXPECT_EQ(learn::picks_up(kept, m.current, m.value), m.sets) << m.value;
    // The caller records what it set. A later call compares this with the current level to tell
    // whether something else has moved it.
    if (m.sets) kept.last_set = m.value;
  }
  // The on-screen fader moved the level by more than 0.02: pick up again.
  EXPECT_FALSE(learn::picks_up(kept, 0.10f, 0.52f));
  // Passing the level from above catches it.
  EXPECT_TRUE(learn::picks_up(kept, 0.10f, 0.05f));

  learn::Kept from_below;
  EXPECT_FALSE(learn::picks_up(from_below, 0.5f, 0.2f));
  // 0.8 is far outside the reach of 0.035, so it is the crossing from 0.2 that catches here.
  EXPECT_TRUE(learn::picks_up(from_below, 0.5f, 0.5f + 0.3f)) << "crossing from below";
  learn::Kept exact;
  EXPECT_FALSE(learn::picks_up(exact, 0.5f, 0.9f));
  EXPECT_FALSE(learn::picks_up(exact, 0.5f, 0.6f)) << "both above the level";
}

TEST(LearnGuess, CaughtMessagesSuggestAReading) {
  const Msg cc{MsgKind::Cc, 0, 1};
  const Msg note{MsgKind::Note, 0, 60};
  const Msg program{MsgKind::Program, 0, 1};
  const Msg bend{MsgKind::Bend, 0, 0};
  struct Case {
    const char* action;
    Msg msg;
    std::uint8_t raw;
    std::optional<Reads> reads;
  };
  // For a level, a controller's first value decides: exactly 64 is taken as a position, its
  // neighbours 63 and 65 as steps around the middle, and 1 or 127 as two's complement steps.
  // Switches toggle whatever the message, a jog never reads as a position in these cases, and an
  // unknown action gets no suggestion.
  const std::vector<Case> cases{
      {"volume", cc, 64, Reads::Absolute},      {"volume", cc, 65, Reads::Relative64},
      {"volume", cc, 63, Reads::Relative64},    {"volume", cc, 127, Reads::RelativeTwos},
      {"volume", cc, 1, Reads::RelativeTwos},   {"volume", note, 127, Reads::Press},
      {"pan", program, 127, Reads::Press},      {"send", bend, 64, Reads::Absolute},
      {"mute", note, 127, Reads::Toggle},       {"loop", bend, 3, Reads::Toggle},
      {"play", cc, 1, Reads::Press},            {"menu:File > Save", cc, 65, Reads::Press},
      {"jog", cc, 65, Reads::Relative64},       {"jog", cc, 20, Reads::RelativeTwos},
      {"jog", bend, 64, Reads::RelativeTwos},   {"jog", note, 127, Reads::Press},
      {"dance", cc, 1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(learn::guess_reads(c.action, c.msg, c.raw), c.reads) << c.action << int(c.raw);
}

TEST(LearnStored, BindingsReadWithDefaultsAndWriteInOrder) {
  // The ordered JSON type keeps keys as they were written, so the dumps below also check the order
  // of the fields.
  auto read = [](const char* text) { return davud_json::from_value<learn::Binding>(Json::parse(text)); };
  const auto empty = read("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, learn::Binding{});
  EXPECT_EQ(davud_json::to_value(*empty).dump(),
            R"({"port":"","msg":{"type":"cc","channel":0,"number":0},"reads":"absolute","action":"volume",)"
            R"("target":{"on":"selected"},"slot":0})");

  // A list fills the fields by position and leaves the rest at their defaults. Inside the message
  // the order of keys is free and an unknown key is ignored.
  const auto two = read(R"(["Keys", {"channel": 3, "type": "note", "number": 60, "extra": 1}])");
  ASSERT_TRUE(two) << two.error().text();
  EXPECT_EQ(two->port, "Keys");
  EXPECT_EQ(two->msg, (Msg{MsgKind::Note, 3, 60}));
  EXPECT_EQ(two->action, "volume");

  // A bend has no number, so the 99 is not written out, and the round trip must still compare
  // equal.
  const auto full = read(R"({"slot": 2, "target": {"n": 3, "on": "strip"}, "reads": "relative_twos",
                              "msg": {"type": "bend", "channel": 1, "number": 99}, "action": "send", "port": "P"})");
  ASSERT_TRUE(full) << full.error().text();
  EXPECT_EQ(davud_json::to_value(*full).dump(),
            R"({"port":"P","msg":{"type":"bend","channel":1},"reads":"relative_twos","action":"send",)"
            R"("target":{"on":"strip","n":3},"slot":2})");
  EXPECT_EQ(davud_json::from_value<learn::Binding>(davud_json::to_value(*full)), full);

  // A place may go past 255, unlike a strip, for which 256 is refused.
  const auto place = read(R"({"target": {"on": "place", "n": 300}, "msg": {"type": "program", "channel": 2, "number": 5}})");
  ASSERT_TRUE(place) << place.error().text();
  EXPECT_EQ(place->target, (Target{TargetOn::Place, 300}));
  EXPECT_EQ(davud_json::to_value(place->target).dump(), R"({"on":"place","n":300})");
  EXPECT_TRUE(read(R"({"target": {"on": "selected", "n": null}})"));
}

TEST(LearnStored, WrongFormsFail) {
  // Each text is valid JSON, as parse would throw otherwise, and has one wrong part that must fail
  // the whole binding instead of falling back to a default. A missing port is fine, for example,
  // but a null one is not, and a list may hold at most the six fields.
  const std::vector<std::pair<const char*, const char*>> cases{
      {"cc without number", R"({"msg": {"type": "cc", "channel": 0}})"},
      {"msg without channel", R"({"msg": {"type": "note", "number": 1}})"},
      {"msg without type", R"({"msg": {"channel": 0, "number": 1}})"},
      {"unknown type", R"({"msg": {"type": "sysex", "channel": 0}})"},
      {"channel 300", R"({"msg": {"type": "cc", "channel": 300, "number": 1}})"},
      {"msg as text", R"({"msg": "cc"})"},
      {"unknown reads", R"({"reads": "Absolute"})"},
      {"strip without n", R"({"target": {"on": "strip"}})"},
      {"strip 256", R"({"target": {"on": "strip", "n": 256}})"},
      {"selected with n", R"({"target": {"on": "selected", "n": 2}})"},
      {"target without on", R"({"target": {"n": 2}})"},
      {"slot -1", R"({"slot": -1})"},
      {"port null", R"({"port": null})"},
      {"seven values", R"(["", {"type":"cc","channel":0,"number":0}, "absolute", "volume", {"on":"selected"}, 0, 1])"},
      {"a number", "5"},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_FALSE(davud_json::from_value<learn::Binding>(Json::parse(text))) << name;
  }
}

}  // namespace learn_test_cases
