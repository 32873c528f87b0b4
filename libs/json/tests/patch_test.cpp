/*
 * Checks how `patch_mapped` lays a parsed JSON value over an existing `Lamp`. The `Mapping` lists
 * the fields once, and the patch as well as the `Codec`, through `read_mapped` and `write_mapped`,
 * work from that list. The tests start from a filled lamp, patch a copy and compare the whole
 * struct, so a field changed by mistake shows as clearly as one left unchanged. The last test sets
 * the patch beside a full read, which treats an absent field differently.
 */
#include "davud/json/patch.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace davud_json {
namespace patch_test_detail {

using Value = nlohmann::ordered_json;

enum class Colour : std::uint8_t { Red, Blue };

// Stands in the order of `Colour`, because `ColourName` casts between the enumerator and the index
// both ways: index 1 is "blue" and `Colour::Blue`.
constexpr std::array<std::string_view, 2> kColours{"red", "blue"};

struct ColourName {
  static void write(Writer& writer, Colour colour) { writer.string(kColours[static_cast<std::size_t>(colour)]); }
  static Result<Colour> read(Reader& reader) {
    auto index = read_unit_variant(reader, kColours);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<Colour>(*index);
  }
};

struct Lamp {
  std::string name = "lamp";
  bool on = false;
  std::uint32_t watts = 40;  // read as 60 when a stored lamp leaves it out
  Colour colour = Colour::Red;
  std::map<std::string, std::string> labels;
  friend bool operator==(const Lamp&, const Lamp&) = default;
};

}  // namespace patch_test_detail

template <>
struct Mapping<patch_test_detail::Lamp> {
  static constexpr std::string_view expecting = "struct Lamp";
  // The order of these calls is also the order of the values in an array: name, on, watts, colour,
  // labels. Moving a line changes what the array cases below mean.
  static void map(auto& io, auto& lamp) {
    io.optional("name", lamp.name, FieldOptions{.alias = "title"});
    io.optional("on", lamp.on);
    // The 60 belongs to a full read only. A lamp made in code starts at 40, and a patch without
    // `watts` keeps what the lamp has.
    io.optional("watts", lamp.watts, fallback(std::uint32_t{60}));
    io.optional("colour", lamp.colour, as<patch_test_detail::ColourName>);
    io.optional("labels", lamp.labels);
  }
};

template <>
struct Codec<patch_test_detail::Lamp> {
  static void write(Writer& writer, const patch_test_detail::Lamp& lamp) { write_mapped(writer, lamp); }
  static Result<patch_test_detail::Lamp> read(Reader& reader) { return read_mapped<patch_test_detail::Lamp>(reader); }
};

namespace patch_test_detail {

TEST(MappingPatch, TakesOnlyTheFieldsThatReadAndKeepsTheRest) {
  const Lamp base{.name = "desk", .on = true, .watts = 25, .colour = Colour::Blue, .labels = {{"a", "1"}, {"b", "2"}}};
  const auto patched = [&](std::string_view text) {
    Lamp lamp = base;
    patch_mapped(Value::parse(text), lamp);
    return lamp;
  };
  const auto with = [&](auto change) {
    Lamp lamp = base;
    change(lamp);
    return lamp;
  };
  // A value of the wrong kind leaves its own field alone and does not stop the others. Labels
  // merge key by key: `b` is replaced, `c` is added, `a` stays, and `d` is passed over because 5
  // is no string.
  const std::vector<std::tuple<std::string_view, Lamp>> cases{
      {R"({})", base},
      {R"([])", base},
      {R"("desk")", base},
      {R"({"on": 1, "watts": -3, "name": null, "colour": "green", "other": 4})", base},
      {R"({"on": false})", with([](Lamp& l) { l.on = false; })},
      {R"({"watts": 100, "colour": "red"})", with([](Lamp& l) { l.watts = 100; l.colour = Colour::Red; })},
      {R"({"title": "shelf"})", with([](Lamp& l) { l.name = "shelf"; })},
      {R"({"labels": {"b": "3", "c": "4", "d": 5}})",
       with([](Lamp& l) { l.labels = {{"a", "1"}, {"b", "3"}, {"c", "4"}}; })},
      {R"({"labels": ["b", "3"]})", base},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(patched(text), want) << text;
}

TEST(MappingPatch, AnArrayGivesTheFieldsInOrderWhenAsked) {
  const Lamp base{.name = "desk", .watts = 25};
  const ReadForm arrays{.array_form = true};
  // A value that does not read still uses up its place: the 3 leaves the name "desk", and `true`
  // goes to `on` all the same. A sixth value has no field and changes nothing.
  const std::vector<std::tuple<std::string_view, ReadForm, Lamp>> cases{
      {R"(["shelf", true])", {}, base},
      {R"(["shelf", true])", arrays, Lamp{.name = "shelf", .on = true, .watts = 25}},
      {R"([3, true, 60, "blue", {"a": "1"}, "extra"])", arrays,
       Lamp{.name = "desk", .on = true, .watts = 60, .colour = Colour::Blue, .labels = {{"a", "1"}}}},
      {R"([])", arrays, base},
      {R"({"on": true})", arrays, Lamp{.name = "desk", .on = true, .watts = 25}},
  };
  for (const auto& [text, form, want] : cases) {
    Lamp lamp = base;
    patch_mapped(Value::parse(text), lamp, form);
    EXPECT_EQ(lamp, want) << text;
  }
}

TEST(MappingPatch, LeavesAFieldGivenNothingAsItIsRatherThanItsStoredDefault) {
  // Neither the member's 40 nor the fallback's 60, so 25 after the patch can only be the value
  // that was there before.
  Lamp lamp{.watts = 25};
  patch_mapped(Value::parse(R"({"on": true})"), lamp);
  EXPECT_EQ(lamp.watts, 25U);
  EXPECT_EQ(from_value<Lamp>(Value::parse(R"({"on": true})")).value().watts, 60U);
}

}  // namespace patch_test_detail
}  // namespace davud_json
