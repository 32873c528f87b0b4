/*
 * Checks the helpers that read and write records and enum variants, using a small `Take` record
 * and a three-way `Content` enum. Most cases pair a JSON text with the exact outcome, either a
 * value or the error's full wording. Many run twice, once over the text and once over a parsed
 * value, where the same message is expected without its line and column. The last test runs a text
 * reader beside a wrapper that forwards to another one, and expects equal results for whole and
 * cut texts.
 */
#include "davud/json/record.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "davud/json/value_codec.h"

namespace davud_json {
namespace record_test_detail {

using Value = nlohmann::ordered_json;

// A record with required, optional and aliased fields; in an array the first
// three values are required.
struct Take {
  std::uint64_t id = 0;
  std::string name;
  std::int64_t start = 0;
  float gain = 0.75F;  // optional: keeps this default when absent
  std::optional<std::int64_t> snap;
  friend bool operator==(const Take&, const Take&) = default;
};

}  // namespace record_test_detail
using namespace record_test_detail;

// Stands in `davud_json` itself, because a specialisation must be declared in a namespace that
// encloses its template. That is why the inner namespace is closed above and opened again below.
template <>
struct Codec<Take> {
  // A field's position here is the index `read` switches on and its place in an array, so a new
  // field needs a matching case. `false` marks a field that an object may leave out. The last name
  // is an alias that shares the index, so either spelling lands in `snap`.
  static constexpr std::array<Field, 5> fields{{
      {"id"}, {"name"}, {"start"}, {"gain", false}, {"snap_point", false, "sync_point"}}};

  static void write(Writer& w, const Take& take) {
    w.begin_object();
    write_field(w, "id", take.id);
    write_field(w, "name", take.name);
    write_field(w, "start", take.start);
    write_field(w, "gain", take.gain);
    write_field(w, "snap_point", take.snap);
    w.end_object();
  }

  static Result<Take> read(Reader& reader) {
    Take take;
    // `read_record` finds the field and calls back with its index, and the callback only has to
    // read the value. The closing 3 is the number of leading array values that must be there:
    // `[1,"a",5]` reads, while `[1,"a"]` fails with length 2.
    auto read = read_record(reader, "struct Take", fields, [&](std::size_t index, Reader& r) -> Result<void> {
      switch (index) {
        case 0: return read_into(r, take.id);
        case 1: return read_into(r, take.name);
        case 2: return read_into(r, take.start);
        case 3: return read_into(r, take.gain);
        // Stands for index 4, the only one left in a table of five fields.
        default: return read_into(r, take.snap);
      }
    }, 3);
    // A failure part way returns the error alone, and the half-filled `take` is dropped.
    if (!read) return std::unexpected(std::move(read.error()));
    return take;
  }
};

namespace record_test_detail {

struct RecordCase {
  std::string text;
  std::string outcome;      // the error text, or "ok"
  bool value_form = true;   // also read through a value (false where a text
                            // form cannot survive parsing, e.g. repeated keys)
};

// Says only whether the read worked. That the values are right is checked in the tests that
// compare whole takes.
std::string outcome_of(const Result<Take>& take) { return take ? "ok" : take.error().text(); }

// The message without its place, as a value read reports it.
std::string without_place(const std::string& text) {
  // Cuts from the first " at line " onwards. A text without it, such as "ok", comes back
  // unchanged.
  const auto at = text.find(" at line ");
  return at == std::string::npos ? text : text.substr(0, at);
}

TEST(ReadRecord, ObjectAndArrayForms) {
  // The columns show when each fault is noticed. A repeated key is reported at its closing quote,
  // before its value is read. A missing field can only be known at the closing brace, so
  // `{"name":"a"}` fails at column 12; it lacks both `id` and `start`, and the first in table
  // order is named. Too long an array is counted to its end, which is why seven values give
  // "length 7" and not 6.
  const RecordCase cases[] = {
      {R"({"id":1,"name":"a","start":5})", "ok"},
      {R"({"start":5,"name":"a","id":1})", "ok"},
      {R"({"id":1,"other":{"deep":[1,{"x":null}]},"name":"a","start":5,"more":"x"})", "ok"},
      {R"({"id":1,"name":"a","start":5,"id":2})", "duplicate field `id` at line 1 column 33", false},
      {R"({"id":1,"name":"a","start":5,"snap_point":1,"sync_point":2})",
       "duplicate field `snap_point` at line 1 column 56", false},
      {R"({"id":1,"name":"a","start":5,"sync_point":1,"snap_point":2})",
       "duplicate field `snap_point` at line 1 column 56", false},
      {R"({"name":"a"})", "missing field `id` at line 1 column 12"},
      {R"({"start":1})", "missing field `id` at line 1 column 11"},
      {R"({"id":1,"start":1})", "missing field `name` at line 1 column 18"},
      {"{\n  \"id\": 1,\n  \"name\": \"a\"\n}", "missing field `start` at line 4 column 1"},
      {R"([1,"a",5])", "ok"},
      {R"([1,"a",5,0.5,7])", "ok"},
      {R"([1,"a"])", "invalid length 2, expected struct Take with 5 elements at line 1 column 7"},
      {R"([])", "invalid length 0, expected struct Take with 5 elements at line 1 column 2"},
      {R"([1,"a",5,0.5,7,8,9])", "invalid length 7, expected fewer elements in array at line 1 column 19"},
      {R"("x")", "invalid type: string \"x\", expected struct Take at line 1 column 3"},
      {R"(5)", "invalid type: integer `5`, expected struct Take at line 1 column 1"},
      {R"(null)", "invalid type: null, expected struct Take at line 1 column 4"},
      {R"({"id":"1","name":"a","start":5})", "invalid type: string \"1\", expected u64 at line 1 column 9"},
      {R"({"id":-1,"name":"a","start":5})", "invalid value: integer `-1`, expected u64 at line 1 column 8"},
      {R"({"id":1.5,"name":"a","start":5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 9"},
      {R"({"id":1,"name":"a","start":5,"gain":null})", "invalid type: null, expected f32 at line 1 column 40"},
      {R"([1,"a",true])", "invalid type: boolean `true`, expected i64 at line 1 column 11"},
      // A malformed value under an unknown key still fails the read.
      {R"({"id":1,"junk":[1 2],"name":"a","start":5})", "expected `,` or `]` at line 1 column 19", false},
  };
  for (const RecordCase& c : cases) {
    EXPECT_EQ(outcome_of(from_text<Take>(c.text)), c.outcome) << c.text;
    // Some texts have no equal among parsed values: `Value::parse` throws on `[1 2]`, and an
    // object keeps one `id` where the text had two.
    if (!c.value_form) continue;
    const Value value = Value::parse(c.text);
    EXPECT_EQ(outcome_of(from_value<Take>(value)), without_place(c.outcome)) << c.text;
  }
}

TEST(ReadRecord, OptionalFieldsKeepTheirDefaults) {
  // -3.5 has an exact 32-bit form, so the whole takes can be compared with `==`.
  const Take full{1, "a", 5, -3.5F, 480};
  EXPECT_EQ(from_text<Take>(R"({"id":1,"name":"a","start":5,"gain":-3.5,"sync_point":480})").value(), full);
  EXPECT_EQ(from_text<Take>(R"([1,"a",5,-3.5,480])").value(), full);

  // `snap_point` may be absent or null with the same result, as its type is an optional. `gain`
  // may only be absent; the case table above shows its null being refused.
  const Take defaults{1, "a", 5, 0.75F, std::nullopt};
  EXPECT_EQ(from_text<Take>(R"({"id":1,"name":"a","start":5})").value(), defaults);
  EXPECT_EQ(from_text<Take>(R"({"id":1,"name":"a","start":5,"snap_point":null})").value(), defaults);
  EXPECT_EQ(from_text<Take>(R"([1,"a",5])").value(), defaults);
}

TEST(ReadRecord, WrittenRecordsReadBack) {
  // 0.35 has no exact binary form and the name holds quotes, so this take tests shortest float
  // text and escaping together.
  const Take take{7, "take \"7\"", -1024, 0.35F, 96};
  // `gain` is written with the fewest digits that give the same `float` back, not with the digits
  // of its 64-bit widening.
  EXPECT_EQ(to_text(take),
            "{\n  \"id\": 7,\n  \"name\": \"take \\\"7\\\"\",\n  \"start\": -1024,\n  \"gain\": 0.35,\n"
            "  \"snap_point\": 96\n}");
  EXPECT_EQ(from_text<Take>(to_text(take)).value(), take);
  EXPECT_EQ(from_text<Take>(to_text(take, Layout::Compact)).value(), take);
  EXPECT_EQ(from_value<Take>(to_value(take)).value(), take);
  // A parsed value holds 64-bit floats, so the same `gain` shows as 0.3499999940395355 here.
  // Sorted order puts `gain` before `id`, while the codec writes `id` first.
  EXPECT_EQ(to_value(take, KeyOrder::Sorted).dump(),
            R"({"gain":0.3499999940395355,"id":7,"name":"take \"7\"","snap_point":96,"start":-1024})");
}

TEST(ReadRecord, RecordFormOptions) {
  constexpr std::array<Field, 2> fields{{{"side"}, {"size", false}}};
  auto read = [&](std::string_view text, const Record& form) {
    TextReader reader(text);
    // Skips each value unread, so the outcomes depend only on the form of the record around them.
    auto result = read_record(reader, form, [](std::size_t, Reader& r) { return r.skip_value(); });
    return result ? std::string("ok") : result.error().text();
  };
  // With the array form off, a sequence counts as a wrong type. That message uses the shorter
  // `type_expecting` wording and not `expecting`. It is placed at column 0 because the bracket has
  // not been taken yet.
  const Record objects_only{.expecting = "struct variant Target::At", .fields = fields, .array_form = false,
                            .type_expecting = "struct variant"};
  EXPECT_EQ(read(R"({"side":1})", objects_only), "ok");
  EXPECT_EQ(read(R"([1,2])", objects_only), "invalid type: sequence, expected struct variant at line 1 column 0");
  EXPECT_EQ(read("null", objects_only), "invalid type: null, expected struct variant at line 1 column 4");

  // No count of leading values is given, so an array must hold both. `[1]` fails although `size`
  // may be left out of an object. `too_long` replaces the usual ending about fewer elements.
  const Record in_sequence{.expecting = "struct variant Target::At", .fields = fields,
                           .too_long = "2 elements in sequence"};
  EXPECT_EQ(read("[1]", in_sequence), "invalid length 1, expected struct variant Target::At with 2 elements at line 1 column 3");
  EXPECT_EQ(read("[1,2,3]", in_sequence), "invalid length 3, expected 2 elements in sequence at line 1 column 7");
}

constexpr std::array<std::string_view, 3> rates{"Fps24", "Fps25", "Fps30"};

// Turns the index back into a name through `rates`, so a wrong index shows up as a wrong name.
// `finish` is needed to notice anything left after the variant.
std::string unit_outcome(std::string_view text) {
  TextReader reader(text);
  auto index = read_unit_variant(reader, rates);
  if (!index) return index.error().text();
  if (auto end = reader.finish(); !end) return end.error().text();
  return std::string(rates[*index]);
}

TEST(UnitVariants, NamesAndOneKeyObjects) {
  // A variant without data is either its bare name or an object with that name as the only key and
  // null as the value. Names are compared with their case. An unknown name is reported at the
  // key's closing quote, before its value is looked at, and a second key is refused at its own
  // closing quote, column 23 in the case here.
  const std::pair<const char*, const char*> cases[] = {
      {R"("Fps25")", "Fps25"},
      {R"({"Fps30": null})", "Fps30"},
      {R"("fps25")", "unknown variant `fps25`, expected one of `Fps24`, `Fps25`, `Fps30` at line 1 column 7"},
      {R"({"Fps99": null})", "unknown variant `Fps99`, expected one of `Fps24`, `Fps25`, `Fps30` at line 1 column 8"},
      {R"({"Fps25": 1})", "invalid type: integer `1`, expected unit at line 1 column 11"},
      {R"({})", "invalid value: map, expected map with a single key at line 1 column 2"},
      {R"({"Fps25": null, "Fps24": null})", "invalid value: map, expected map with a single key at line 1 column 23"},
      {R"(5)", "invalid type: integer `5`, expected string or map at line 1 column 1"},
      {R"([])", "invalid type: sequence, expected string or map at line 1 column 0"},
  };
  for (const auto& [text, outcome] : cases) EXPECT_EQ(unit_outcome(text), outcome) << text;

  TextReader two("\"x\"");
  constexpr std::array<std::string_view, 2> sides{"Start", "End"};
  // Two choices are joined by "or", while the lists of three above use "one of" with commas.
  // `message` is the wording without the place.
  EXPECT_EQ(read_unit_variant(two, sides).error().message, "unknown variant `x`, expected `Start` or `End`");
}

// An enum with data: Audio { source, offset }, Midi { sequence }, None.
struct Content {
  // An index into `content_variants`. Members the chosen variant does not use stay zero, which is
  // why Midi prints as "Midi 4 0".
  std::size_t variant = 0;
  std::uint64_t source = 0;
  std::int64_t offset = 0;
};

// The order gives the numbers the callback below tests, so moving an entry would send payloads to
// the wrong branch.
constexpr std::array<Variant, 3> content_variants{{
    {"Audio", VariantShape::Struct}, {"Midi", VariantShape::Newtype}, {"None", VariantShape::Unit}}};

std::string content_outcome(const Value& value, bool as_value) {
  // The text is the value dumped again, so both readers see the same content even where the case
  // is spelled differently.
  const std::string text = value.is_discarded() ? std::string() : value.dump();
  auto read = [](Reader& reader) -> Result<Content> {
    Content content;
    constexpr std::array<Field, 2> audio_fields{{{"source"}, {"offset"}}};
    // Called for a variant that has a payload: 1 is Midi, and anything else is taken as Audio.
    // None does not come here, as its null would fail to read as a record. The payload's reader
    // decides which forms it accepts, so Audio may be an object or an array.
    auto index = read_variant(reader, content_variants, [&](std::size_t variant, Reader& r) -> Result<void> {
      // Midi's single value is kept in `source`, so one struct serves all the variants.
      if (variant == 1) return read_into(r, content.source);
      // No count of leading values is passed, so the array form needs both fields: `[3]` fails
      // with length 1.
      return read_record(r, "struct variant ClipContent::Audio", audio_fields,
                         [&](std::size_t field, Reader& fr) -> Result<void> {
                           return field == 0 ? read_into(fr, content.source) : read_into(fr, content.offset);
                         });
    });
    if (!index) return std::unexpected(std::move(index.error()));
    content.variant = *index;
    return content;
  };
  Result<Content> content;
  if (as_value) {
    ValueReader reader(value);
    content = read(reader);
  } else {
    TextReader reader(text);
    content = read(reader);
  }
  // A value read has no line or column to report, so the place is cut from text errors too and one
  // expected string serves both readers.
  if (!content) return without_place(content.error().text());
  return std::string(content_variants[content->variant].name) + " " + std::to_string(content->source) + " " +
         std::to_string(content->offset);
}

TEST(DataVariants, PayloadsAndErrors) {
  // A name alone is enough only for None. "Audio" or "Midi" without a payload is a wrong type, and
  // the message tells a struct variant from a newtype variant. Once the payload is being read, the
  // errors are those of the record itself, such as the missing `offset`.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"Audio":{"source":3,"offset":-9}})", "Audio 3 -9"},
      {R"({"Audio":[3,-9]})", "Audio 3 -9"},
      {R"({"Midi":4})", "Midi 4 0"},
      {R"("None")", "None 0 0"},
      {R"({"None":null})", "None 0 0"},
      {R"("Audio")", "invalid type: unit variant, expected struct variant"},
      {R"("Midi")", "invalid type: unit variant, expected newtype variant"},
      {R"({"Audio":[3]})", "invalid length 1, expected struct variant ClipContent::Audio with 2 elements"},
      {R"({"Audio":5})", "invalid type: integer `5`, expected struct variant ClipContent::Audio"},
      {R"({"Audio":{"source":3}})", "missing field `offset`"},
      {R"({"Video":{}})", "unknown variant `Video`, expected one of `Audio`, `Midi`, `None`"},
      {R"({"audio":{}})", "unknown variant `audio`, expected one of `Audio`, `Midi`, `None`"},
      {R"({"Audio":{"source":3,"offset":1},"Midi":1})", "invalid value: map, expected map with a single key"},
      {R"(7)", "invalid type: integer `7`, expected string or map"},
  };
  for (const auto& [text, outcome] : cases) {
    const Value value = Value::parse(text);
    EXPECT_EQ(content_outcome(value, false), outcome) << text;
    EXPECT_EQ(content_outcome(value, true), outcome) << text;
  }
}

TEST(DataVariants, Writing) {
  std::string out;
  StringSink sink(out);
  {
    // The block ends the writer's life before `out` is compared, as nothing here calls `flush`.
    TextWriter writer(sink, Layout::Compact);
    writer.begin_array();
    write_unit_variant(writer, "None");
    // A variant with data becomes an object with one key, and the callback writes its value. One
    // without data is just a string.
    write_variant(writer, "Midi", [](Writer& w) { w.integer(4); });
    writer.end_array();
  }
  EXPECT_EQ(out, R"(["None",{"Midi":4}])");
}

// The text reader finds a member's field straight from the text; any other
// reader reads the key and looks it up. This one forwards every read to a text
// reader but keeps the general lookup, so the two ways can be set side by side.
class KeyByKeyReader final : public Reader {
public:
  // Keeps a reference only, so the text reader must outlive this one.
  explicit KeyByKeyReader(TextReader& text) : text_(text) {}
  Result<Kind> peek() override { return text_.peek(); }
  Result<void> read_null(std::string_view expected) override { return text_.read_null(expected); }
  Result<bool> read_bool(std::string_view expected) override { return text_.read_bool(expected); }
  Result<Number> read_number(std::string_view expected) override { return text_.read_number(expected); }
  Result<std::string_view> read_str(std::string_view expected) override { return text_.read_str(expected); }
  Result<float> read_f32(std::string_view expected) override { return text_.read_f32(expected); }
  Result<void> begin_object(std::string_view expected) override { return text_.begin_object(expected); }
  // Hands over the key already decoded, so the spelling in the text no longer matters when it is
  // looked up.
  Result<std::optional<std::string_view>> next_key() override { return text_.next_key(); }
  Result<void> begin_array(std::string_view expected) override { return text_.begin_array(expected); }
  Result<bool> next_element() override { return text_.next_element(); }
  Result<void> skip_value() override { return text_.skip_value(); }
  Error unexpected_value(std::string_view expected) override { return text_.unexpected_value(expected); }
  // Forwarded as well, because only the text reader knows the line and column. Without it the two
  // ways would differ in the place they report.
  Error fail(Error error) override { return text_.fail(std::move(error)); }

private:
  TextReader& text_;
};

// A list of takes read to the end of the text: the takes, or the error's text with its place.
std::string outcome_of(Reader& reader, TextReader& text) {
  // The vector codec reads through whichever reader is given, so the code for `Take` is the same
  // in both runs and only the way of finding a field differs.
  auto takes = Codec<std::vector<Take>>::read(reader);
  if (!takes) return "error: " + reader.fail(std::move(takes.error())).text();
  // Asked of the text reader, because the wrapper has no `finish`. In the direct run both
  // parameters are the same object.
  if (auto end = text.finish(); !end) return "error: " + end.error().text();
  // Writing the takes out again compares their values, not just the fact that both reads worked.
  return to_text(*takes, Layout::Compact);
}

TEST(ReadRecord, KeysFoundInTheTextReadAsKeysLookedUp) {
  const std::string texts[] = {
      R"([{"id": 1, "name": "a", "start": 2, "gain": 0.5, "snap_point": 3}])",
      R"([{"snap_point": 3, "gain": 0.5, "start": 2, "name": "a", "id": 1}])",
      R"([{"id": 1, "name": "a", "start": 2, "sync_point": 4}, {"id": 2, "name": "b", "start": 5}])",
      // Escaped spellings, near names and names cut short or run on.
      R"([{"i\u0064": 1, "n\"ame": "x", "name": "a", "st\u0061rt": 2}])",
      R"([{"id": 1, "nam": 0, "names": 0, "name": "a", "start ": 0, "start": 2, "": 0, "gain\n": 1}])",
      R"([{"id": 1, "name": "a", "start": 2, "start": 3}])",
      R"([{"id": 1, "name": "a", "sync_point": 2, "snap_point": 3, "start": 4}])",
      R"([{"id": 1, "name": "a"}])",
      "[{\"id\": 1, \"na\xC3\xA9me\": 0, \"name\": \"a\", \"start\": 2, \"\xFF\": 0}]",
      "[{\"id\": 1, \"name\": \"a\", \"start\": 2, \"gain\x01\": 0}]",
      R"([{"id": 1 "name": "a"}, {"id": 2,}, {"id": 3, name: 1}])",
      R"([[1, "a", 2], {"id": 1, "name": "a", "start": 2, "gain": "loud"}])",
  };
  for (const std::string& full : texts) {
    // Every cut of the text too: an end of text at each place of a key.
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
      const std::string text = full.substr(0, cut);
      TextReader direct(text);
      // The wrapper needs a text reader of its own, since reading moves it forward and the direct
      // run uses up the first.
      TextReader general_text(text);
      KeyByKeyReader general(general_text);
      // The two runs are held against each other and not against a written answer. What the
      // answers should be is settled by the tests above.
      EXPECT_EQ(outcome_of(direct, direct), outcome_of(general, general_text)) << text;
    }
  }
}

}  // namespace record_test_detail
}  // namespace davud_json
