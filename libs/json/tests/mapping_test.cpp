/*
 * Exercises records whose JSON form is described once, by a Mapping whose map function names the
 * fields, and used for both reading and writing. Small sample records each bring one feature:
 * aliases, fallbacks, omissible fields, forms of their own, tags, many fields or values behind a
 * pointer. Their Codec specializations forward to the mapped functions, which lets from_text,
 * to_text and the value functions use them, also inside containers. The tests then compare written
 * text, read records and exact error messages, in the object form as well as the array form.
 */
#include "davud/json/mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "davud/json/value_codec.h"

namespace davud_json {
namespace mapping_test_detail {

using Value = nlohmann::ordered_json;

// Required, optional, aliased, fallback and omissible fields; `snap` may be
// left out of an object but not off an array, as a hand-written form would
// say with its field table and minimum array length.
struct Cue {
  std::uint64_t id = 0;
  std::string name;
  std::optional<std::int64_t> snap;
  float gain = 0.0F;   // read as 0.75 when absent: the mapping's fallback
  bool muted = false;
  std::vector<std::int64_t> marks;  // written only when there are some
  double rate = 1.0;
  // Floats compare by value, so a Cue holding NaN is not even equal to itself; tests with such a
  // Cue compare against another record.
  friend bool operator==(const Cue&, const Cue&) = default;
};

// A record whose optional field stands before a required one in an array.
struct Span {
  std::int64_t start = 0;
  std::int64_t len = 1;
  std::int64_t end = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// Optional in an object, but every field in an array.
struct Pass {
  std::int64_t start = 0;
  std::optional<std::int64_t> length;
  std::uint32_t rate = 0;
  friend bool operator==(const Pass&, const Pass&) = default;
};

// A field in a form of its own: levels in tenths, written as whole numbers.
struct Meter {
  std::string name;
  std::vector<float> levels;
  friend bool operator==(const Meter&, const Meter&) = default;
};

// A form is a type with its own write and read, attached to one field by as<Tenths>, so the same
// vector can be written differently elsewhere.
struct Tenths {
  static void write(Writer& writer, const std::vector<float>& levels) {
    writer.begin_array();
    // Rounding to the nearest tenth loses finer detail: 0.5 becomes 5 and comes back exactly, but
    // 0.52 also becomes 5 and reads as 0.5.
    for (float level : levels) writer.integer(static_cast<std::int64_t>(std::lround(level * 10.0F)));
    writer.end_array();
  }
  static Result<std::vector<float>> read(Reader& reader) {
    // Reading as integers first makes a level such as 0.5 in the text a type error instead of
    // silently a twentieth.
    auto tenths = read_json<std::vector<std::int64_t>>(reader);
    if (!tenths) return std::unexpected(std::move(tenths.error()));
    std::vector<float> levels;
    for (std::int64_t tenth : *tenths) levels.push_back(static_cast<float>(tenth) / 10.0F);
    return levels;
  }
};

// Items of which only those named in `kept` are written: writing the one
// field needs another. Levels in tenths, left out while there are none.
struct Shelf {
  std::vector<std::int64_t> kept;
  std::vector<std::int64_t> items;
  std::vector<float> levels;
  friend bool operator==(const Shelf&, const Shelf&) = default;
};

// Unlike Tenths, this form carries state, so it is passed as an object through with, made from the
// record at hand. Only its write looks at that state.
class KeptItems {
public:
  explicit KeptItems(const Shelf& shelf) : kept_(shelf.kept) {}
  void write(Writer& writer, const std::vector<std::int64_t>& items) const {
    writer.begin_array();
    for (std::int64_t item : items) {
      // The output follows the order of the items, not of kept, and a repeated item is written
      // each time. A kept number that is no item adds nothing.
      if (std::find(kept_.begin(), kept_.end(), item) != kept_.end()) writer.integer(item);
    }
    writer.end_array();
  }
  static Result<std::vector<std::int64_t>> read(Reader& reader) { return read_json<std::vector<std::int64_t>>(reader); }

private:
  // A reference, not a copy: the Shelf has to outlive the form and must not be moved while it is
  // in use.
  const std::vector<std::int64_t>& kept_;
};

// Contents read from an array only where a read asks for it; an over-long
// array counts the fields.
struct Step {
  std::int64_t at = 0;
  std::optional<std::int64_t> by;
  friend bool operator==(const Step&, const Step&) = default;
};

// A record whose fields depend on its tag: a line has a length, a dot none
// (a length given to a dot must be null, and is never written).
enum class ShapeKind : std::uint8_t { Dot, Line };

constexpr std::array<std::string_view, 2> kShapeTags{"dot", "line"};

struct Shape {
  ShapeKind kind = ShapeKind::Dot;
  std::int64_t x = 0;
  std::int64_t len = 0;
};

struct ShapeTag {
  static void write(Writer& writer, ShapeKind kind) { writer.string(kShapeTags[static_cast<std::size_t>(kind)]); }
  // The name is looked up in the tag list and its index cast back to the kind; the cast holds
  // because the list has one name per enumerator, in the same order.
  static Result<ShapeKind> read(Reader& reader) {
    auto index = read_unit_variant(reader, kShapeTags);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<ShapeKind>(*index);
  }
};

// There is no write here: the form is used with accepted, whose field is read but never written.
struct NullOnly {
  static Result<std::int64_t> read(Reader& reader) {
    if (auto null = reader.read_null("unit"); !null) return std::unexpected(std::move(null.error()));
    // After a null the length becomes 0, the same as its default, so a dot reads alike with or
    // without the field.
    return 0;
  }
};

// More fields than a record's reading keeps on the stack.
struct Wide {
  std::array<std::int32_t, 40> values{};
  friend bool operator==(const Wide&, const Wide&) = default;
};

// Names are built at compile time and have static storage, so views of them stay valid after map
// returns. Index 35 gives 'v', '3', '5' and a closing zero; two digits would suffice up to 100
// fields.
constexpr auto kWideNames = [] {
  std::array<std::array<char, 4>, 40> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = {'v', char('0' + i / 10), char('0' + i % 10), 0};
  return names;
}();

// A value kept outside the record itself, behind a pointer of its own.
struct Boxed {
  std::string name;
  // The pointer is never null in a newly made record, which map relies on when it dereferences it.
  // A moved-from Boxed has a null pointer and must not be mapped.
  std::unique_ptr<std::int64_t> size = std::make_unique<std::int64_t>(0);
};

}  // namespace mapping_test_detail
using namespace mapping_test_detail;

// Specializations have to stand in a namespace enclosing the primary template, so the detail
// namespace is closed before them and opened again for the tests.
template <>
struct Mapping<Boxed> {
  static constexpr std::string_view expecting = "struct Boxed";
  // The auto parameters let one body take different kinds of io and both const and mutable
  // records, which keeps reading and writing from drifting apart.
  static void map(auto& io, auto& boxed) {
    io.required("name", boxed.name);
    // The field is bound to the number behind the pointer, whose address differs from record to
    // record and is not at a fixed offset within Boxed.
    io.required("size", *boxed.size);
  }
};

template <>
struct Codec<Boxed> {
  static void write(Writer& writer, const Boxed& boxed) { write_mapped(writer, boxed); }
  static Result<Boxed> read(Reader& reader) { return read_mapped<Boxed>(reader); }
};

template <>
struct Mapping<Wide> {
  static constexpr std::string_view expecting = "struct Wide";
  static void map(auto& io, auto& wide) {
    for (std::size_t i = 0; i < wide.values.size(); ++i) {
      // The length of 3 leaves the closing zero out of the key.
      const std::string_view name(kWideNames[i].data(), 3);
      // Even fields are required and odd ones fall back to -1, a value the tests never write, so a
      // fallback is easy to tell from a read value.
      if (i % 2 == 0) {
        io.required(name, wide.values[i]);
      } else {
        io.optional(name, wide.values[i], fallback(-1));
      }
    }
  }
};

template <>
struct Codec<Wide> {
  static void write(Writer& writer, const Wide& wide) { write_mapped(writer, wide); }
  static Result<Wide> read(Reader& reader) { return read_mapped<Wide>(reader); }
};

template <>
struct Mapping<Pass> {
  static constexpr std::string_view expecting = "struct Pass";
  // In an array the optional length must be present, as null if there is none: [1,null,3] reads,
  // while an object may simply leave the key out.
  static constexpr bool array_needs_every_field = true;
  static void map(auto& io, auto& pass) {
    io.required("start", pass.start);
    io.optional("length", pass.length);
    io.required("rate", pass.rate);
  }
};

template <>
struct Codec<Pass> {
  static void write(Writer& writer, const Pass& pass) { write_mapped(writer, pass); }
  static Result<Pass> read(Reader& reader) { return read_mapped<Pass>(reader); }
};

template <>
struct Mapping<Meter> {
  static constexpr std::string_view expecting = "struct Meter";
  static void map(auto& io, auto& meter) {
    io.required("name", meter.name);
    // Being optional, levels may be absent when read, giving an empty vector, but it is written
    // even when empty.
    io.optional("levels", meter.levels, as<Tenths>);
  }
};

template <>
struct Codec<Meter> {
  static void write(Writer& writer, const Meter& meter) { write_mapped(writer, meter); }
  static Result<Meter> read(Reader& reader) { return read_mapped<Meter>(reader); }
};

template <>
struct Mapping<Cue> {
  static constexpr std::string_view expecting = "struct Cue";
  // The order of these calls is the order of the written keys and of the array positions, so
  // moving one changes both forms.
  static void map(auto& io, auto& cue) {
    io.required("id", cue.id);
    io.required("name", cue.name);
    // Either key is read, but snap_point is the one written. Required in an array means that an
    // array must reach at least this third position, even if only with null.
    io.optional("snap_point", cue.snap, {.alias = "sync_point", .in_array = FieldOptions::InArray::Required});
    // This fallback is separate from the member's initial 0.0: an absent gain reads as 0.75. The
    // field is still written when it equals the fallback.
    io.optional("gain", cue.gain, fallback(0.75F));
    io.optional("muted", cue.muted);
    io.omissible("marks", cue.marks);
    // Omissible fields are left out when they equal their default, here 1.0; marks above, with no
    // fallback given, is left out when empty.
    io.omissible("rate", cue.rate, fallback(1.0));
  }
};

template <>
struct Codec<Cue> {
  static void write(Writer& writer, const Cue& cue) { write_mapped(writer, cue); }
  static Result<Cue> read(Reader& reader) { return read_mapped<Cue>(reader); }
};

template <>
struct Mapping<Shelf> {
  static constexpr std::string_view expecting = "struct Shelf";
  static void map(auto& io, auto& shelf) {
    io.required("kept", shelf.kept);
    // The form is built anew from the record being mapped, so it sees that record's own kept list.
    // Reading takes all items, so writing and reading back may yield fewer than the record held.
    io.required("items", shelf.items, with(KeptItems(shelf)));
    io.omissible("levels", shelf.levels, as<Tenths>);
  }
};

template <>
struct Mapping<Step> {
  static constexpr std::string_view expecting = "struct variant Move::Step";
  // Used when the JSON value is of the wrong kind, while the longer expecting text above serves
  // for a wrong length.
  static constexpr std::string_view type_expecting = "struct variant";
  // Arrays are refused by default; a caller can still ask for them through ReadForm.
  static constexpr bool array_form = false;
  // An array that is too long is then told "2 elements in sequence", the field count, instead of
  // "fewer elements in array".
  static constexpr bool too_long_counts_fields = true;
  static void map(auto& io, auto& step) {
    io.required("at", step.at);
    io.optional("by", step.by);
  }
};

template <>
struct Codec<Shelf> {
  static void write(Writer& writer, const Shelf& shelf) { write_mapped(writer, shelf); }
  static Result<Shelf> read(Reader& reader) { return read_mapped<Shelf>(reader); }
};

template <>
struct Codec<Step> {
  static void write(Writer& writer, const Step& step) { write_mapped(writer, step); }
  static Result<Step> read(Reader& reader) { return read_mapped<Step>(reader); }
};

template <>
struct Mapping<Shape> {
  static constexpr std::string_view tag_key = "kind";
  static constexpr const auto& tags = kShapeTags;
  static constexpr std::string_view expecting = "internally tagged enum Shape";
  // Chosen by tag index, so a line that is too short is reported as Shape::Line and not as the
  // whole enum.
  static constexpr std::array<std::string_view, 2> tag_expecting{"struct variant Shape::Dot",
                                                                 "struct variant Shape::Line"};
  // The record starts with its kind already set, because map branches on it to decide which fields
  // exist.
  static Shape with_tag(std::size_t tag) { return Shape{static_cast<ShapeKind>(tag)}; }
  static void map(auto& io, auto& shape) {
    io.required("kind", shape.kind, as<ShapeTag>);
    io.required("x", shape.x);
    // A line must have a length. For a dot the key is still known, so null passes, another value
    // is a type error, and writing leaves it out.
    if (shape.kind == ShapeKind::Line) {
      io.required("len", shape.len);
    } else {
      io.accepted("len", shape.len, as<NullOnly>);
    }
  }
};

template <>
struct Codec<Shape> {
  static void write(Writer& writer, const Shape& shape) { write_mapped(writer, shape); }
  // The tag has to be known before the fields can be mapped, so the tagged reader is needed here:
  // the tag may stand anywhere in an object.
  static Result<Shape> read(Reader& reader) { return read_tagged_mapped<Shape>(reader); }
};

template <>
struct Mapping<Span> {
  static constexpr std::string_view expecting = "struct Span";
  // An array that is too long then names the record and its field count in the error.
  static constexpr bool too_long_names_record = true;
  static void map(auto& io, auto& span) {
    io.required("start", span.start);
    // The option turns the usual case round: an object must have len, while its position in an
    // array is not itself demanded.
    io.required("len", span.len, {.in_array = FieldOptions::InArray::Optional});
    io.required("end", span.end);
  }
};

template <>
struct Codec<Span> {
  static void write(Writer& writer, const Span& span) { write_mapped(writer, span); }
  static Result<Span> read(Reader& reader) { return read_mapped<Span>(reader); }
};

namespace mapping_test_detail {

// The value is dropped on success, so this serves tests about errors; what was read needs a
// comparison of its own.
template <class T>
std::string outcome_of(const Result<T>& read) {
  return read ? "ok" : read.error().text();
}

// The same record read by a hand-written field table: what the mapping must
// derive, error for error.
Result<void> read_cue_by_hand(Reader& reader) {
  constexpr std::array<Field, 7> fields{{{"id"},
                                         {"name"},
                                         {"snap_point", false, "sync_point"},
                                         {"gain", false},
                                         {"muted", false},
                                         {"marks", false},
                                         {"rate", false}}};
  // Values are skipped unread, so this shows errors of keys and lengths but not of types; the
  // texts compared with it need values of the right types. The 3 is the shortest array allowed:
  // id, name and snap_point.
  return read_record(reader, "struct Cue", fields, [](std::size_t, Reader& r) { return r.skip_value(); }, 3);
}

TEST(Mapping, ReadsAsTheFieldTableItNames) {
  const std::string texts[] = {
      R"({"id":1,"name":"a"})",
      R"({"name":"a","junk":[1,{"x":2}],"id":1,"sync_point":4})",
      R"({"id":1,"name":"a","snap_point":1,"sync_point":2})",
      R"({"id":1,"name":"a","id":2})",
      R"({"name":"a"})",
      R"({"id":1})",
      R"([1,"a",null])",
      R"([1,"a"])",
      R"([1,"a",null,0.5,true,[1],2.0])",
      R"([1,"a",null,0.5,true,[1],2.0,9])",
      R"([])",
      R"("x")",
      R"(null)",
  };
  for (const std::string& text : texts) {
    TextReader by_hand(text);
    auto expected = read_cue_by_hand(by_hand);
    // The hand-written read has no from_text around it, so the reader itself completes the error
    // with its place before the texts can match.
    const std::string want = expected ? "ok" : by_hand.fail(std::move(expected.error())).text();
    EXPECT_EQ(outcome_of(from_text<Cue>(text)), want) << text;
  }
}

TEST(Mapping, ErrorsOfTheArrayForm) {
  // With [1], start is read, len may be missing, and end is the first field truly due. It stands
  // at index 2, so the reported length is 2 although one element was given.
  const std::pair<const char*, const char*> cases[] = {
      {R"([1,2,3])", "ok"},
      // The length it may be left off at is passed over to the next field due.
      {R"([1])", "invalid length 2, expected struct Span with 3 elements at line 1 column 3"},
      {R"([1,2])", "invalid length 2, expected struct Span with 3 elements at line 1 column 5"},
      {R"([1,2,3,4])", "invalid length 4, expected struct Span with 3 elements at line 1 column 9"},
      {R"({"start":1,"end":3})", "missing field `len` at line 1 column 19"},
      {R"({"start":1,"len":"2","end":3})", "invalid type: string \"2\", expected i64 at line 1 column 20"},
  };
  for (const auto& [text, outcome] : cases) EXPECT_EQ(outcome_of(from_text<Span>(text)), outcome) << text;

  // Here nothing is passed over: after [1] the optional length is already due, so the reported
  // length is 1.
  const std::pair<const char*, const char*> every_field[] = {
      {R"({"start":1,"rate":3})", "ok"},
      {R"([1,null,3])", "ok"},
      {R"([1])", "invalid length 1, expected struct Pass with 3 elements at line 1 column 3"},
      {R"([1,2,3,4])", "invalid length 4, expected fewer elements in array at line 1 column 9"},
  };
  for (const auto& [text, outcome] : every_field) EXPECT_EQ(outcome_of(from_text<Pass>(text)), outcome) << text;
}

TEST(Mapping, AbsentFieldsTakeTheirDefaults) {
  const Cue read = from_text<Cue>(R"({"id":3,"name":"b"})").value();
  EXPECT_EQ(read, (Cue{3, "b", std::nullopt, 0.75F, false, {}, 1.0}));
  // The array stops after snap_point, and the remaining four fields take the same defaults as in
  // an object.
  EXPECT_EQ(from_text<Cue>(R"([3,"b",7])").value(), (Cue{3, "b", 7, 0.75F, false, {}, 1.0}));
  EXPECT_EQ(from_value<Cue>(Value::parse(R"({"id":3,"name":"b","sync_point":7,"gain":0.5})")).value(),
            (Cue{3, "b", 7, 0.5F, false, {}, 1.0}));
  // A value already parsed has no lines or columns, so the same error carries no place.
  EXPECT_EQ(outcome_of(from_value<Cue>(Value::parse(R"({"id":3})"))), "missing field `name`");
}

TEST(Mapping, WritesEveryFieldInOrderAndReadsItBack) {
  // Each field differs from its default, so all seven are written. The quotes in the name test
  // escaping, and 0.35F would show as 0.3499999940395355 if it were widened to 64 bits.
  const Cue cue{9, "cue \"9\"", -480, 0.35F, true, {1, 2}, 0.5};
  EXPECT_EQ(to_text(cue, Layout::Compact),
            R"({"id":9,"name":"cue \"9\"","snap_point":-480,"gain":0.35,"muted":true,"marks":[1,2],"rate":0.5})");
  EXPECT_EQ(from_text<Cue>(to_text(cue)).value(), cue);
  // The same mapping also has to work through a JSON value, with no text in between.
  EXPECT_EQ(from_value<Cue>(to_value(cue)).value(), cue);
  EXPECT_EQ(text_len(cue), to_text(cue).size());
}

TEST(Mapping, DefaultsLeaveOmissibleFieldsOutAndStandInForNonFiniteValues) {
  const Cue plain{1, "a", std::nullopt, 0.75F, false, {}, 1.0};
  EXPECT_EQ(to_text(plain, Layout::Compact), R"({"id":1,"name":"a","snap_point":null,"gain":0.75,"muted":false})");

  Cue broken = plain;
  // JSON has no NaN or infinity, so the fallback is written in their place: gain shows as 0.75,
  // while rate counts as 1.0 and is therefore left out.
  broken.gain = std::numeric_limits<float>::quiet_NaN();
  broken.rate = std::numeric_limits<double>::infinity();
  EXPECT_EQ(to_text(broken, Layout::Compact), to_text(plain, Layout::Compact));
  EXPECT_EQ(from_text<Cue>(to_text(broken)).value(), plain);
}

TEST(Mapping, FieldsInAFormOfTheirOwn) {
  const Meter meter{"in", {0.5F, -1.0F}};
  EXPECT_EQ(to_text(meter, Layout::Compact), R"({"name":"in","levels":[5,-10]})");
  EXPECT_EQ(from_text<Meter>(to_text(meter)).value(), meter);
  EXPECT_EQ(from_text<Meter>(R"({"name":"in"})").value(), (Meter{"in", {}}));
  // The error comes from inside the form and keeps its own place, the end of 0.5 in column 26.
  EXPECT_EQ(outcome_of(from_text<Meter>(R"({"name":"in","levels":[0.5]})")),
            "invalid type: floating point `0.5`, expected i64 at line 1 column 26");
}

TEST(Mapping, RecordsOfManyFields) {
  Wide wide;
  // Multiples of three give each field a different value, so two swapped fields would be noticed.
  for (std::size_t i = 0; i < wide.values.size(); ++i) wide.values[i] = static_cast<std::int32_t>(i * 3);
  EXPECT_EQ(from_text<Wide>(to_text(wide)).value(), wide);

  // Only the required (even) fields given: the odd ones read as their fallback.
  std::string evens = "{";
  for (std::size_t i = 0; i < 40; i += 2) {
    evens += (i == 0 ? "\"v" : ",\"v") + std::to_string(i / 10) + std::to_string(i % 10) + "\":7";
  }
  evens += "}";
  const Wide read = from_text<Wide>(evens).value();
  for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(read.values[i], i % 2 == 0 ? 7 : -1) << i;
  // v00 is given and v01 may be absent, so v02 is the first required field missing. That is found
  // at the closing brace, in column 17.
  EXPECT_EQ(outcome_of(from_text<Wide>(R"({"v00":1,"v35":2})")), "missing field `v02` at line 1 column 17");
  // A duplicate is refused as soon as its key is read, at column 22, before missing fields such as
  // v02 are looked for.
  EXPECT_EQ(outcome_of(from_text<Wide>(R"({"v00":1,"v38":2,"v38":3})")), "duplicate field `v38` at line 1 column 22");
}

// Each record's values are found afresh where they lie, not where the first
// record read held them.
TEST(Mapping, ValuesOutsideTheRecordGoWhereEachRecordKeepsThem) {
  // The three records use keys in order, keys reversed and the array form, so each way of finding
  // a field must follow the new record's pointer.
  const auto read = from_text<std::vector<Boxed>>(R"([{"name":"a","size":1},{"size":2,"name":"b"},["c",3]])");
  // The checks below dereference the result, so the test has to stop here if reading failed.
  ASSERT_TRUE(read) << read.error().text();
  ASSERT_EQ(read->size(), 3U);
  for (std::size_t i = 0; i < read->size(); ++i) {
    EXPECT_EQ((*read)[i].name, std::string(1, char('a' + i)));
    EXPECT_EQ(*(*read)[i].size, static_cast<std::int64_t>(i + 1));
  }
  EXPECT_EQ(to_text(read->front(), Layout::Compact), R"({"name":"a","size":1})");
}

TEST(Mapping, AFormMadeFromTheRecordWritesWhatTheRecordKeeps) {
  // Items 1 and 3 are not kept and vanish from the text, and the empty levels are left out
  // altogether.
  Shelf shelf{{2, 4}, {1, 2, 3, 4}, {}};
  EXPECT_EQ(to_text(shelf, Layout::Compact), R"({"kept":[2,4],"items":[2,4]})");
  shelf.levels = {0.5F};
  EXPECT_EQ(to_text(shelf, Layout::Compact), R"({"kept":[2,4],"items":[2,4],"levels":[5]})");
  // An empty kept list filters nothing on reading: both items arrive.
  EXPECT_EQ(from_text<Shelf>(R"({"kept":[],"items":[1,2],"levels":[5]})").value(), (Shelf{{}, {1, 2}, {0.5F}}));
  EXPECT_EQ(from_text<Shelf>(R"([[],[3]])").value(), (Shelf{{}, {3}, {}}));
  EXPECT_EQ(outcome_of(from_text<Shelf>(R"({"kept":[]})")), "missing field `items` at line 1 column 11");
}

TEST(Mapping, AReadMayTakeTheArrayFormTheMappingLeavesOut) {
  // The record is made by the caller and filled in place. An empty array_form leaves the choice to
  // the mapping, while true or false decides it for this one read.
  auto read = [](std::string_view text, std::optional<bool> array_form) {
    TextReader reader(text);
    Step step;
    auto done = read_mapped_into(reader, step, ReadForm{.array_form = array_form});
    return done ? "ok " + to_text(step, Layout::Compact) : reader.fail(std::move(done.error())).text();
  };
  const std::tuple<const char*, std::optional<bool>, const char*> cases[] = {
      {R"({"at":1})", std::nullopt, R"(ok {"at":1,"by":null})"},
      {R"([1,2])", std::nullopt, "invalid type: sequence, expected struct variant at line 1 column 0"},
      {R"([1,2])", false, "invalid type: sequence, expected struct variant at line 1 column 0"},
      {R"([1,2])", true, R"(ok {"at":1,"by":2})"},
      {R"([1])", true, R"(ok {"at":1,"by":null})"},
      {R"([])", true, "invalid length 0, expected struct variant Move::Step with 2 elements at line 1 column 2"},
      {R"([1,2,3])", true, "invalid length 3, expected 2 elements in sequence at line 1 column 7"},
  };
  for (const auto& [text, array_form, outcome] : cases) EXPECT_EQ(read(text, array_form), outcome) << text;
}

TEST(Mapping, ATaggedRecordReadsTheFieldsOfItsTag) {
  auto read = [](const char* text) {
    auto shape = from_text<Shape>(text);
    return shape ? "ok " + to_text(*shape, Layout::Compact) : shape.error().text();
  };
  // A tagged record is read whole before its fields are sorted out, so errors point at the end of
  // the value: the wrong len is a 2 in column 27 but is reported at the brace in column 28. In an
  // array the tag comes first, and a dot needs just two elements.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"x":1,"kind":"dot"})", R"(ok {"kind":"dot","x":1})"},
      {R"({"kind":"dot","x":1,"len":null})", R"(ok {"kind":"dot","x":1})"},
      {R"(["line",1,2])", R"(ok {"kind":"line","x":1,"len":2})"},
      {R"(["dot",1])", R"(ok {"kind":"dot","x":1})"},
      {R"({"kind":"dot","x":1,"len":2})", "invalid type: integer `2`, expected unit at line 1 column 28"},
      {R"({"kind":"line","x":1})", "missing field `len` at line 1 column 21"},
      {R"(["line",1])", "invalid length 2, expected struct variant Shape::Line with 3 elements at line 1 column 10"},
      // Read whole first, a value keeps the later of a key given twice.
      {R"({"kind":"dot","x":1,"x":2})", R"(ok {"kind":"dot","x":2})"},
      {R"({"x":1})", "missing field `kind` at line 1 column 7"},
      {R"([])", "missing field `kind` at line 1 column 2"},
      {R"({"kind":3})", "invalid type: integer `3`, expected variant identifier at line 1 column 10"},
      {R"({"kind":"box"})", "unknown variant `box`, expected `dot` or `line` at line 1 column 14"},
      {R"("dot")", "invalid type: string \"dot\", expected internally tagged enum Shape at line 1 column 5"},
      {R"(5)", "invalid type: a value, expected internally tagged enum Shape at line 1 column 1"},
  };
  for (const auto& [text, outcome] : cases) EXPECT_EQ(read(text), outcome) << text;
}

}  // namespace mapping_test_detail
}  // namespace davud_json
