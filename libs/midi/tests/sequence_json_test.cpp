/*
 * Pins the JSON form of Sequence, Note, CtrlEvent and CtrlKind in both directions. Writing is
 * compared as exact compact text, reading goes through from_text with several spellings of the
 * same data, and the refusal tables compare whole error messages. middle_c() is the note that the
 * accepted note spellings must decode to. The last test sends seeded random sequences through
 * pretty text, compact text and the generic value form and relies on Sequence equality to find a
 * loss.
 */
#include "davud/midi/sequence_json.h"

#include <gtest/gtest.h>

#include <random>

#include "davud/json/value_codec.h"

namespace davud_midi::sequence {
namespace sequence_json_test_detail {

using davud_json::from_text;
using davud_json::Layout;
using davud_json::to_text;

// Apart from channel and start, which are both 0, the values differ from one another, so a swap of
// two other fields in the positional array form shows up as a mismatch.
Note middle_c() {
  return Note{.pitch = 60, .velocity = 100, .release_velocity = 64, .channel = 0, .start = 0, .length = 960};
}

TEST(SequenceJson, WritesEveryFieldInDeclarationOrder) {
  // Empty lists are still written as keys. The reader refuses an object without `ctrls`, so
  // leaving an empty list out would break the round trip.
  EXPECT_EQ(to_text(Sequence{}, Layout::Compact), R"({"notes":[],"ctrls":[]})");
  EXPECT_EQ(to_text(middle_c(), Layout::Compact),
            R"({"pitch":60,"velocity":100,"release_velocity":64,"channel":0,"start":0,"length":960})");

  Sequence s;
  // The values count up in declaration order, so a key paired with the wrong member changes the
  // text. The negative start shows that the sign is written.
  s.notes = {Note{.pitch = 1, .velocity = 2, .release_velocity = 3, .channel = 4, .start = -5, .length = 6}};
  // One event of each kind. A kind that carries a number becomes an object with one key, such as
  // {"Cc":1}; the others become a bare string.
  s.ctrls = {{-7, 1, Cc{1}, 64},           {0, 2, PitchBend{}, -8192}, {1, 3, ChannelPressure{}, 5},
             {2, 4, PolyPressure{61}, 6}, {3, 5, Program{}, 7},       {4, 6, Articulation{}, 2}};
  EXPECT_EQ(to_text(s, Layout::Compact),
            R"({"notes":[{"pitch":1,"velocity":2,"release_velocity":3,"channel":4,"start":-5,"length":6}],)"
            R"("ctrls":[{"tick":-7,"channel":1,"kind":{"Cc":1},"value":64},)"
            R"({"tick":0,"channel":2,"kind":"PitchBend","value":-8192},)"
            R"({"tick":1,"channel":3,"kind":"ChannelPressure","value":5},)"
            R"({"tick":2,"channel":4,"kind":{"PolyPressure":61},"value":6},)"
            R"({"tick":3,"channel":5,"kind":"Program","value":7},)"
            R"({"tick":4,"channel":6,"kind":"Articulation","value":2}]})");
  // No layout is passed here, so the default layout of to_text has to read back as well.
  auto back = from_text<Sequence>(to_text(s));
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, s);
}

TEST(SequenceJson, ReadsObjectsAndArrays) {
  struct Case {
    const char* name;
    const char* text;
  };
  // All four texts mean middle_c(). An unknown key is passed over together with its whole nested
  // value, and the array form gives the fields by position in declaration order.
  const Case cases[] = {
      {"object", R"({"pitch":60,"velocity":100,"release_velocity":64,"channel":0,"start":0,"length":960})"},
      {"any key order", R"({"length":960,"start":0,"channel":0,"release_velocity":64,"velocity":100,"pitch":60})"},
      {"unknown keys skipped",
       R"({"pitch":60,"x":{"deep":[1,2,{"y":null}]},"velocity":100,"release_velocity":64,"channel":0,"start":0,"length":960,"z":"s"})"},
      {"array of six values", "[60, 100, 64, 0, 0, 960]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto note = from_text<Note>(c.text);
    ASSERT_TRUE(note.has_value()) << note.error().text();
    EXPECT_EQ(*note, middle_c());
  }

  // The positional form works at each level: the outer array holds notes, then ctrls, and an event
  // is tick, channel, kind, value. The kind keeps its own object or string spelling inside the
  // array.
  auto sequence = from_text<Sequence>(R"([[[60,100,64,0,0,960]], [[5, 0, {"Cc": 7}, 100], [6, 1, "Program", 3]]])");
  ASSERT_TRUE(sequence.has_value()) << sequence.error().text();
  EXPECT_EQ(sequence->notes, std::vector<Note>{middle_c()});
  EXPECT_EQ(sequence->ctrls, (std::vector<CtrlEvent>{{5, 0, Cc{7}, 100}, {6, 1, Program{}, 3}}));

  // Mixes an outer object with inner arrays. Tick 9 stands before tick 1 and must stay there:
  // reading does not sort, so a caller that needs order has to call sort() itself.
  auto unsorted = from_text<Sequence>(R"({"ctrls":[[9,0,"Program",1],[1,0,"Program",2]],"notes":[]})");
  ASSERT_TRUE(unsorted.has_value());
  EXPECT_EQ(unsorted->ctrls[0].tick, 9) << "the stored order is kept";
}

TEST(SequenceJson, ReadsKinds) {
  struct Case {
    const char* text;
    CtrlKind kind;
  };
  // Kinds without a number accept two spellings, the bare name and an object holding null. Kinds
  // with a number need the object, and the number is limited by u8 alone: 255 passes here, while
  // 300 is among the refusals further down.
  const Case cases[] = {
      {R"({"Cc": 1})", Cc{1}},
      {R"({"Cc": 255})", Cc{255}},  // no 0..127 check here
      {R"({"PolyPressure": 0})", PolyPressure{0}},
      {R"("PitchBend")", PitchBend{}},
      {R"({"PitchBend": null})", PitchBend{}},
      {R"("ChannelPressure")", ChannelPressure{}},
      {R"({"Program": null})", Program{}},
      {R"("Articulation")", Articulation{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto kind = from_text<CtrlKind>(c.text);
    ASSERT_TRUE(kind.has_value()) << kind.error().text();
    EXPECT_EQ(*kind, c.kind);
  }
}

// `message` is compared as a whole, so a change of wording in the reader fails the tables that use
// this type.
struct RefusalCase {
  const char* name;
  const char* text;
  std::string message;  // without the place
};

// T cannot be deduced from the cases, so the caller names the type to read into. The error must
// carry a position, but its line and column numbers are not compared.
template <typename T>
void expect_refusals(std::span<const RefusalCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = from_text<T>(c.text);
    // A text that is accepted by mistake ends the table at this case, because error() may be used
    // only when there is no value.
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error().message, c.message);
    EXPECT_TRUE(value.error().position.has_value()) << "text errors carry line and column";
  }
}

TEST(SequenceJson, RefusesBadNotes) {
  // With several fields missing, the first in declaration order is named: {"length":1} reports
  // `pitch`. A duplicate wins over missing fields, since the second `pitch` is refused while five
  // others are absent. Numbers are judged by spelling before range: 60.0 and 1e3 are floating
  // point and so of the wrong type, while 256 and -1 are integers and so a wrong value.
  const RefusalCase cases[] = {
      {"missing field", R"({"pitch":60,"velocity":100,"channel":0,"start":0,"length":960})",
       "missing field `release_velocity`"},
      {"first missing in field order", R"({"length":1})", "missing field `pitch`"},
      {"duplicate field", R"({"pitch":60,"pitch":61})", "duplicate field `pitch`"},
      {"array too short", "[60, 100]", "invalid length 2, expected struct Note with 6 elements"},
      {"array too long", "[60, 100, 64, 0, 0, 960, 1]", "invalid length 7, expected struct Note with 6 elements"},
      {"string", R"("note")", R"(invalid type: string "note", expected struct Note)"},
      {"number", "5", "invalid type: integer `5`, expected struct Note"},
      {"fraction", "[60.0, 100, 64, 0, 0, 960]", "invalid type: floating point `60.0`, expected u8"},
      {"velocity as text", R"([60, "100", 64, 0, 0, 960])", R"(invalid type: string "100", expected u8)"},
      {"null", "[60, 100, null, 0, 0, 960]", "invalid type: null, expected u8"},
      {"out of u8", "[256, 100, 64, 0, 0, 960]", "invalid value: integer `256`, expected u8"},
      {"negative u8", "[-1, 100, 64, 0, 0, 960]", "invalid value: integer `-1`, expected u8"},
      {"exponent", "[60, 100, 64, 0, 0, 1e3]", "invalid type: floating point `1000.0`, expected i64"},
      {"beyond i64", "[60, 100, 64, 0, 9223372036854775808, 1]",
       "invalid value: integer `9223372036854775808`, expected i64"},
  };
  expect_refusals<Note>(cases);

  // Both ends of i64 are accepted, while one above the top is refused in the table. Channel 255
  // passes too, as reading applies no MIDI range.
  auto extreme = from_text<Note>("[0, 0, 0, 255, -9223372036854775808, 9223372036854775807]");
  ASSERT_TRUE(extreme.has_value()) << extreme.error().text();
  EXPECT_EQ(extreme->start, std::numeric_limits<std::int64_t>::min());
}

TEST(SequenceJson, RefusesBadKindsEventsAndSequences) {
  // An object must have exactly one key, so zero keys and two keys give the same message. Names
  // are case sensitive, and an unknown name is answered with the six known ones in a fixed order.
  const RefusalCase kinds[] = {
      {"Cc without number", R"("Cc")", "invalid type: unit variant, expected newtype variant"},
      {"PolyPressure without number", R"("PolyPressure")", "invalid type: unit variant, expected newtype variant"},
      {"number above 255", R"({"Cc": 300})", "invalid value: integer `300`, expected u8"},
      {"lower case", R"("pitchbend")",
       "unknown variant `pitchbend`, expected one of `Cc`, `PitchBend`, `ChannelPressure`, `PolyPressure`, "
       "`Program`, `Articulation`"},
      {"unknown key", R"({"Aftertouch": null})",
       "unknown variant `Aftertouch`, expected one of `Cc`, `PitchBend`, `ChannelPressure`, `PolyPressure`, "
       "`Program`, `Articulation`"},
      {"empty object", "{}", "invalid value: map, expected map with a single key"},
      {"second key", R"({"Cc": 1, "Program": null})", "invalid value: map, expected map with a single key"},
      {"number", "7", "invalid type: integer `7`, expected string or map"},
  };
  expect_refusals<CtrlKind>(kinds);
  // Just the failure is checked, which leaves the wording for a payload other than null open.
  EXPECT_FALSE(from_text<CtrlKind>(R"({"PitchBend": 1})").has_value()) << "unit variants hold null only";

  // 2147483648 is one more than the largest i32. An array of three values is refused as a whole:
  // the missing `value` gets no default.
  const RefusalCase events[] = {
      {"array too short", "[1, 0, \"Program\"]", "invalid length 3, expected struct CtrlEvent with 4 elements"},
      {"value beyond i32", "[1, 0, \"Program\", 2147483648]", "invalid value: integer `2147483648`, expected i32"},
      {"missing kind", R"({"tick":1,"channel":0,"value":3})", "missing field `kind`"},
      {"bool", "true", "invalid type: boolean `true`, expected struct CtrlEvent"},
  };
  expect_refusals<CtrlEvent>(events);

  // An error inside a list keeps the message of the innermost type: the second note, [1], is
  // reported as a short Note and not as a bad Sequence. In "expected a sequence" the word means a
  // list, not the struct.
  const RefusalCase sequences[] = {
      {"missing ctrls", R"({"notes":[]})", "missing field `ctrls`"},
      {"array of one", "[[]]", "invalid length 1, expected struct Sequence with 2 elements"},
      {"array of three", "[[], [], []]", "invalid length 3, expected struct Sequence with 2 elements"},
      {"null", "null", "invalid type: null, expected struct Sequence"},
      {"notes not a list", R"({"notes":{},"ctrls":[]})", "invalid type: map, expected a sequence"},
      {"bad element deep inside", R"({"notes":[[60,100,64,0,0,960],[1]],"ctrls":[]})",
       "invalid length 1, expected struct Note with 6 elements"},
  };
  expect_refusals<Sequence>(sequences);
}

TEST(SequenceJson, GenericValuesCarryTheSixKeys) {
  // Sorted gives alphabetical keys, unlike the declaration order of to_text. from_value must find
  // the fields by key, so the other order does no harm.
  const auto value = davud_json::to_value(middle_c(), davud_json::KeyOrder::Sorted);
  EXPECT_EQ(value.dump(), R"({"channel":0,"length":960,"pitch":60,"release_velocity":64,"start":0,"velocity":100})");
  const std::vector<Note> notes = {middle_c(), middle_c()};
  EXPECT_EQ(davud_json::to_value(notes).size(), 2u);
  auto back = davud_json::from_value<Note>(value);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, middle_c());
}

TEST(SequenceJson, RandomSequencesRoundTripInEveryForm) {
  // The fixed seed makes each run draw the same sequences, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (int round = 0; round < 50; ++round) {
    Sequence s;
    for (int i = 0; i < 20; ++i) {
      // The casts keep the low bits of a draw, so a field covers the full range of its type,
      // including channels above 15 and negative lengths. Braces evaluate their elements left to
      // right, which keeps the order of the draws fixed.
      s.notes.push_back(Note{.pitch = static_cast<std::uint8_t>(rng()),
                             .velocity = static_cast<std::uint8_t>(rng()),
                             .release_velocity = static_cast<std::uint8_t>(rng()),
                             .channel = static_cast<std::uint8_t>(rng()),
                             .start = static_cast<std::int64_t>(rng()),
                             .length = static_cast<std::int64_t>(rng())});
      // Both numbers are drawn even when another kind is picked. Making a draw conditional would
      // change all data that follows for this seed.
      const CtrlKind kinds[] = {Cc{static_cast<std::uint8_t>(rng())}, PitchBend{}, ChannelPressure{},
                                PolyPressure{static_cast<std::uint8_t>(rng())}, Program{}, Articulation{}};
      s.ctrls.push_back(CtrlEvent{static_cast<std::int64_t>(rng()), static_cast<std::uint8_t>(rng()),
                                  kinds[rng() % 6], static_cast<std::int32_t>(rng())});
    }
    for (Layout layout : {Layout::Pretty, Layout::Compact}) {
      const std::string text = to_text(s, layout);
      // text_len has to agree with the text that to_text really makes, in both layouts.
      EXPECT_EQ(davud_json::text_len(s, layout), text.size());
      auto back = from_text<Sequence>(text);
      ASSERT_TRUE(back.has_value()) << back.error().text();
      EXPECT_EQ(*back, s);
    }
    auto from_value = davud_json::from_value<Sequence>(davud_json::to_value(s));
    ASSERT_TRUE(from_value.has_value());
    EXPECT_EQ(*from_value, s);
  }
}

}  // namespace sequence_json_test_detail
}  // namespace davud_midi::sequence
