/*
 * Checks how placements and locations are written to JSON and read back, and the exact text of the
 * refusals. Two helpers turn a read into a string, either the error message or "(read)", so that
 * tables of cases can compare refusals by plain equality. Placements come first, in object and
 * then positional form, followed by whole locations as objects and as arrays. Messages are
 * compared in full, so a change of wording in the readers fails here too.
 */
#include "davud/kit/docking/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "davud/json/value_codec.h"
#include "test_panel.h"

namespace placement_test {

using kit_test::Pane;
namespace dm = davud_kit::docking::model;
using Placement = dm::Placement<Pane>;
using Location = dm::Location<Pane>;
using davud_kit::layout::geometry::SplitSize;

// A successful read gives "(read)", which no expected message equals, so a case that stops being
// refused fails with a readable mismatch. The text must be well-formed JSON, because parse throws
// on bad syntax before the reader runs.
std::string placement_error(std::string_view text, dm::PlacementForm form) {
  const auto value = nlohmann::ordered_json::parse(text);
  davud_json::ValueReader reader(value);
  auto read = dm::read_placement<Pane>(reader, form);
  return read ? std::string("(read)") : read.error().message;
}

// Goes through the Location codec, so the caller has no say in the form of the nested placement.
std::string location_error(std::string_view text) {
  auto read = davud_json::from_value<Location>(nlohmann::ordered_json::parse(text));
  return read ? std::string("(read)") : read.error().message;
}

TEST(PlacementJson, WrittenFormsReadBack) {
  struct Case {
    Placement placement;
    std::string_view text;
  };
  // Absent optionals are not all written alike: Tab writes `"before":null`, while Group leaves
  // `height` out. Whole floats keep their decimal point, so fixed_second(300) comes out as 300.0.
  const std::vector<Case> cases{
      {{Placement::Tab{}}, R"({"Tab":{"before":null}})"},
      {{Placement::Tab{Pane::clips}}, R"({"Tab":{"before":"clips"}})"},
      {{Placement::Split{dm::Zone::Left}}, R"({"Split":"Left"})"},
      {{Placement::SplitSized{dm::Zone::Bottom, SplitSize::ratio(0.25F), SplitSize::fixed_second(300)}},
       R"({"SplitSized":{"zone":"Bottom","size":{"Ratio":0.25},"outer":{"FixedSecond":300.0}}})"},
      {{Placement::Group{true, std::nullopt}}, R"({"Group":{"below":true}})"},
      {{Placement::Group{false, 120.0F}}, R"({"Group":{"below":false,"height":120.0}})"},
      {{Placement::Column{true}}, R"({"Column":{"after":true}})"},
      {{Placement::Edge{dm::Zone::Center}}, R"({"Edge":"Center"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(davud_json::to_text(c.placement, davud_json::Layout::Compact), c.text);
    auto back = davud_json::from_text<Placement>(c.text);
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(*back, c.placement) << c.text;
  }
  // Reading is laxer than writing: `before` may be left out and then means the same as null.
  auto tab = davud_json::from_text<Placement>(R"({"Tab": {}})");
  ASSERT_TRUE(tab);
  EXPECT_EQ(*tab, Placement{Placement::Tab{}});
}

TEST(PlacementJson, Refusals) {
  using F = dm::PlacementForm;
  struct Case {
    std::string_view text;
    F form;
    std::string_view message;
  };
  // The form decides what an array means: `{"Group": [true]}` is an invalid type under Objects,
  // while Positional takes the array and checks its length. Too few elements names the variant and
  // its full count, too many gives the count alone, as SplitSized shows with 2 and with 4. Missing
  // fields are told one at a time, in the order zone, size, outer. A zone given as `{"Left": 3}`
  // fails on the 3, not on being a map.
  const std::vector<Case> cases{
      {R"(1)", F::Objects, "invalid type: integer `1`, expected string or map"},
      {R"({})", F::Objects, "invalid value: map, expected map with a single key"},
      {R"({"Tab": {"before": null}, "Split": "Left"})", F::Objects, "invalid value: map, expected map with a single key"},
      {R"({"tab": {}})", F::Objects,
       "unknown variant `tab`, expected one of `Tab`, `Split`, `SplitSized`, `Group`, `Column`, `Edge`"},
      {R"({"Split": "left"})", F::Objects,
       "unknown variant `left`, expected one of `Center`, `Left`, `Right`, `Top`, `Bottom`"},
      {R"({"Split": {"Left": 3}})", F::Objects, "invalid type: integer `3`, expected unit"},
      {R"("Split")", F::Objects, "invalid type: unit variant, expected newtype variant"},
      {R"("Edge")", F::Objects, "invalid type: unit variant, expected newtype variant"},
      {R"("Tab")", F::Objects, "invalid type: unit variant, expected struct variant"},
      {R"("Group")", F::Positional, "invalid type: unit variant, expected struct variant"},
      {R"({"Column": 1})", F::Objects, "invalid type: integer `1`, expected struct variant"},
      {R"({"Group": [true]})", F::Objects, "invalid type: sequence, expected struct variant"},
      {R"({"SplitSized": {}})", F::Objects, "missing field `zone`"},
      {R"({"SplitSized": {"zone": "Left"}})", F::Objects, "missing field `size`"},
      {R"({"SplitSized": {"zone": "Left", "size": {"Ratio": 1}}})", F::Objects, "missing field `outer`"},
      {R"({"Group": {"height": 120}})", F::Objects, "missing field `below`"},
      {R"({"Column": {}})", F::Objects, "missing field `after`"},
      {R"({"Column": {"after": 1}})", F::Objects, "invalid type: integer `1`, expected a boolean"},
      {R"({"Group": {"below": true, "height": "x"}})", F::Objects, "invalid type: string \"x\", expected f32"},
      {R"({"Tab": []})", F::Positional, "invalid length 0, expected struct variant Placement::Tab with 1 element"},
      {R"({"Tab": [null, null]})", F::Positional, "invalid length 2, expected 1 element in sequence"},
      {R"({"SplitSized": ["Left", {"Ratio": 0.3}]})", F::Positional,
       "invalid length 2, expected struct variant Placement::SplitSized with 3 elements"},
      {R"({"SplitSized": ["Left", {"Ratio": 0.3}, {"Ratio": 0.3}, 1]})", F::Positional,
       "invalid length 4, expected 3 elements in sequence"},
      {R"({"Group": []})", F::Positional, "invalid length 0, expected struct variant Placement::Group with 2 elements"},
      {R"({"Group": [true, null, 1]})", F::Positional, "invalid length 3, expected 2 elements in sequence"},
      {R"({"Column": []})", F::Positional, "invalid length 0, expected struct variant Placement::Column with 1 element"},
  };
  for (const auto& c : cases) EXPECT_EQ(placement_error(c.text, c.form), c.message) << c.text;
}

TEST(PlacementJson, PositionalContentInsideCommands) {
  struct Case {
    std::string_view text;
    Placement expected;
  };
  // Group may drop its trailing height: `[true]` reads as no height, although the refusal of `[]`
  // speaks of 2 elements. The integer 80 is accepted for a float.
  const std::vector<Case> cases{
      {R"({"Group": [true]})", {Placement::Group{true, std::nullopt}}},
      {R"({"Group": [false, 80]})", {Placement::Group{false, 80.0F}}},
      {R"({"SplitSized": ["Left", {"Ratio": 0.3}, {"Ratio": 0.6}]})",
       {Placement::SplitSized{dm::Zone::Left, SplitSize::ratio(0.3F), SplitSize::ratio(0.6F)}}},
      {R"({"Tab": ["midi"]})", {Placement::Tab{Pane::midi}}},
      {R"({"Column": [false]})", {Placement::Column{false}}},
  };
  for (const auto& c : cases) {
    const auto value = nlohmann::ordered_json::parse(c.text);
    davud_json::ValueReader reader(value);
    auto read = dm::read_placement<Pane>(reader, dm::PlacementForm::Positional);
    ASSERT_TRUE(read) << c.text << ": " << read.error().message;
    EXPECT_EQ(*read, c.expected) << c.text;
  }
}

TEST(LocationJson, MinimalObjectAndFullRoundTrip) {
  // Only `placement` has to be present. The unknown `note` is skipped, and the result equals a
  // default Location.
  auto minimal = davud_json::from_value<Location>(
      nlohmann::ordered_json::parse(R"({"placement": {"Tab": {}}, "note": "kept out"})"));
  ASSERT_TRUE(minimal);
  EXPECT_EQ(*minimal, Location{});
  // Writing puts out all seven members in this order, with null or an empty array for the unset
  // ones, however short the text that was read.
  EXPECT_EQ(davud_json::to_text(*minimal, davud_json::Layout::Compact),
            R"({"floating":null,"anchor":null,"placement":{"Tab":{"before":null}},"size":null,"stack":null,)"
            R"("sibling":[],"group":null})");

  // Sets all seven members, yet leaves an empty optional inside both stack and group, so the round
  // trip covers nested absent values too.
  Location full;
  full.floating = davud_kit::docking::Rect{10, 20, 300, 200};
  full.anchor = Pane::tracks;
  full.placement.value = Placement::Split{dm::Zone::Right};
  full.size = SplitSize::fixed_first(240);
  full.stack = std::pair<bool, std::optional<float>>{false, std::nullopt};
  full.sibling = {Pane::tracks, Pane::clips};
  full.group = davud_kit::docking::dock_model::GroupLocation{true, 90.0F, std::nullopt};
  const std::string text = davud_json::to_text(full);
  auto back = davud_json::from_text<Location>(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, full);
  // Writing the value again must give the same text, which would also show a difference that ==
  // does not look at.
  EXPECT_EQ(davud_json::to_text(*back), text);

  // NaN differs from itself, and the comparison carries that up to the whole Location, so such a
  // value is not even equal to itself.
  Location nan_height = full;
  nan_height.group->height = std::nanf("");
  EXPECT_NE(nan_height, nan_height);
}

TEST(LocationJson, ArrayFormAndRefusals) {
  // Five elements are enough in array form: sibling and group may be left off the end. Four are
  // refused, as a case below shows, so the stack must be there, if only as null.
  auto five = davud_json::from_value<Location>(
      nlohmann::ordered_json::parse(R"([[10, 20, 300, 200], "midi", {"Split": "Top"}, null, [false, null]])"));
  ASSERT_TRUE(five) << five.error().message;
  EXPECT_EQ(five->floating, (davud_kit::docking::Rect{10, 20, 300, 200}));
  EXPECT_EQ(five->stack, (std::pair<bool, std::optional<float>>{false, std::nullopt}));
  EXPECT_TRUE(five->sibling.empty());

  // A missing `sibling` reads as an empty list, but an explicit null is refused. Stack and
  // floating have fixed lengths and refuse one element too few as well as one too many. In the
  // last case the placement inside a Location takes the object form, so the array that Positional
  // accepts is refused.
  const std::vector<std::pair<std::string_view, std::string_view>> cases{
      {R"({})", "missing field `placement`"},
      {R"([null, null, {"Tab": {}}, null])", "invalid length 4, expected struct Location with 7 elements"},
      {R"([null, null, {"Tab": {}}, null, null, [], null, 1])", "invalid length 8, expected fewer elements in array"},
      {R"("here")", "invalid type: string \"here\", expected struct Location"},
      {R"({"placement": {"Tab": {}}, "sibling": null})", "invalid type: null, expected a sequence"},
      {R"({"placement": {"Tab": {}}, "stack": [true]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"placement": {"Tab": {}}, "stack": [true, null, 1]})", "invalid length 3, expected fewer elements in array"},
      {R"({"placement": {"Tab": {}}, "floating": [0, 0, 100]})", "invalid length 3, expected an array of length 4"},
      {R"({"placement": {"Tab": {}}, "floating": [0, 0, 100, 1, 1]})", "invalid length 5, expected fewer elements in array"},
      {R"({"placement": {"Group": [true]}})", "invalid type: sequence, expected struct variant"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(location_error(text), message) << text;
}

}  // namespace
