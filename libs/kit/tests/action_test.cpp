/*
 * Pins down how dock actions and their targets are read from JSON. One test compares the exact
 * wording of refusals, the other checks the shorter spellings that are accepted and what they
 * leave empty. Both parse a small text and hand it to from_value, whose result holds either the
 * value or an error with a message.
 */
#include "davud/kit/docking/action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/json/value_codec.h"
#include "test_panel.h"

namespace action_test {

using kit_test::Pane;
namespace dm = davud_kit::docking::model;
namespace dk = davud_kit::docking::dock_model;
using Action = dm::Action<Pane>;
using Target = dk::Target<Pane>;

// Gives the refusal's message, or "(read)" if the text was accepted, so a row that is wrongly
// accepted fails with a readable difference. The text has to be well-formed JSON, since the parser
// would otherwise throw before from_value is reached.
template <class T>
std::string error_of(std::string_view text) {
  auto read = davud_json::from_value<T>(nlohmann::ordered_json::parse(text));
  return read ? std::string("(read)") : read.error().message;
}

TEST(ActionJson, Refusals) {
  // Compared as one string, so both the names and their order are fixed; a change to the list of
  // action kinds has to be repeated here.
  const std::string all_names =
      "`Move`, `Float`, `Close`, `Activate`, `Open`, `OpenAt`, `MoveFloating`, `ResizeSplit`, `ResizeWindowSplit`, "
      "`SetStackOpen`, `ResizeStack`, `MoveGroup`, `MoveColumn`, `MoveWindow`, `CloseGroup`, `CloseWindow`, "
      "`CloseOthers`, `SetMinimized`, `SetIconic`, `ResizeColumn`, `ResizeGroup`, `ResizeIconic`, `SetNative`, "
      "`SetMonitor`, `MovePanel`";
  // An action is an object with one key, the kind, and its fields as an object or an array. Arrays
  // that are too short are refused with the kind's name, as for Move with 2 of 3, while those too
  // long get only the element count, as for Move with 4. Kind names are case-sensitive. A field's
  // bad value is reported before missing fields: Move with only placement 5 complains about the
  // integer, not about the absent panel. Targets follow the same rules one level down.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"("Close")", "invalid type: unit variant, expected struct variant"},
      {R"({"Close": null})", "invalid type: null, expected struct variant"},
      {R"({"Close": 3})", "invalid type: integer `3`, expected struct variant"},
      {R"({"Close": {}})", "missing field `panel`"},
      {R"({"ResizeSplit": {}})", "missing field `path`"},
      {R"({"close": {"panel": "midi"}})", "unknown variant `close`, expected one of " + all_names},
      {R"({"Shift": {}})", "unknown variant `Shift`, expected one of " + all_names},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"Close": {"panel": "midi"}, "Activate": {"panel": "midi"}})",
       "invalid value: map, expected map with a single key"},
      {R"(null)", "invalid type: null, expected string or map"},
      {R"([1])", "invalid type: sequence, expected string or map"},
      {R"({"Close": ["midi", "clips"]})", "invalid length 2, expected 1 element in sequence"},
      {R"({"Move": ["clips", "canvas"]})", "invalid length 2, expected struct variant Action::Move with 3 elements"},
      {R"({"Move": ["clips", "canvas", {"Split": "Left"}, 1]})", "invalid length 4, expected 3 elements in sequence"},
      {R"({"Open": ["midi"]})", "invalid length 1, expected struct variant Action::Open with 2 elements"},
      {R"({"Close": []})", "invalid length 0, expected struct variant Action::Close with 1 element"},
      {R"({"SetMonitor": []})", "invalid length 0, expected struct variant Action::SetMonitor with 3 elements"},
      {R"({"ResizeColumn": {"panel": "tracks"}})", "missing field `width`"},
      {R"({"Move": {"anchor": "canvas", "placement": {"Split": "Left"}}})", "missing field `panel`"},
      {R"({"Move": {"placement": 5}})", "invalid type: integer `5`, expected string or map"},
      {R"({"Float": {"panel": "midi", "rect": [0, 0, 1]}})", "invalid length 3, expected an array of length 4"},
      {R"({"SetIconic": {"panel": "midi", "iconic": 1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"MoveGroup": {"panel": "midi", "to": "Float"}})", "invalid type: unit variant, expected struct variant"},
      {R"({"MoveGroup": {"panel": "midi", "to": {"NewDock": {}}}})", "missing field `side`"},
      {R"({"MoveGroup": {"panel": "midi", "to": {"At": {"anchor": "midi", "placement": {"Split": "Left"}}, "Float": {}}}})",
       "invalid value: map, expected map with a single key"},
      {R"({"MoveGroup": {"panel": "midi", "to": {"Float": {"rect": [10, 20, 300]}}}})",
       "invalid length 3, expected an array of length 4"},
      {R"({"MoveGroup": {"panel": "midi", "to": {"Float": {"rect": [10, 20, 300, 1, 2]}}}})",
       "invalid length 5, expected 4 elements in sequence"},
      {R"({"MoveGroup": {"panel": "midi", "to": {"At": ["midi"]}}})",
       "invalid length 1, expected struct variant Target::At with 2 elements"},
      {R"({"MoveGroup": {"panel": "midi", "to": {"NewDock": ["End", 1]}}})",
       "invalid length 2, expected 1 element in sequence"},
      {R"({"MoveGroup": {"panel": "midi", "to": {"Float": 2}}})", "invalid type: integer `2`, expected struct variant"},
      {R"({"MoveGroup": {"panel": "midi", "to": {"Sideways": {}}}})",
       "unknown variant `Sideways`, expected one of `At`, `NewDock`, `Float`"},
  };
  // The JSON is printed on failure because the rows have no other name.
  for (const auto& [text, message] : cases) EXPECT_EQ(error_of<Action>(text), message) << text;
}

// Covers what the refusals leave open: array form, unknown fields, and optional fields that are
// absent or null.
TEST(ActionJson, AcceptedForms) {
  auto close = davud_json::from_value<Action>(nlohmann::ordered_json::parse(R"({"Close": ["midi"]})"));
  ASSERT_TRUE(close);
  EXPECT_EQ(close->as<Action::Close>()->panel, Pane::midi);
  // An unknown field beside the known ones is ignored, unlike an unknown kind, which is refused.
  auto extra = davud_json::from_value<Action>(nlohmann::ordered_json::parse(R"({"Close": {"panel": "midi", "extra": 5}})"));
  ASSERT_TRUE(extra);

  // The object form may leave the anchor out, but the array form needs an explicit null: ["midi"]
  // alone is among the refusals above.
  for (std::string_view text : {R"({"Open": ["midi", null]})", R"({"Open": {"panel": "midi"}})"}) {
    auto open = davud_json::from_value<Action>(nlohmann::ordered_json::parse(text));
    ASSERT_TRUE(open) << text;
    EXPECT_FALSE(open->as<Action::Open>()->anchor) << text;
  }

  // The array for Group may stop after its first element, and the second member then stays empty.
  auto move = davud_json::from_value<Action>(
      nlohmann::ordered_json::parse(R"({"Move": ["clips", "canvas", {"Group": [true]}]})"));
  ASSERT_TRUE(move) << move.error().message;
  EXPECT_EQ(move->as<Action::Move>()->placement,
            (dm::Placement<Pane>{typename dm::Placement<Pane>::Group{true, std::nullopt}}));

  // The path is a list of booleans, one for each step down the tree, and its order must survive
  // the reading.
  auto resize = davud_json::from_value<Action>(
      nlohmann::ordered_json::parse(R"({"ResizeSplit": {"path": [false, true], "size": {"Ratio": 0.25}}})"));
  ASSERT_TRUE(resize);
  EXPECT_EQ(resize->as<Action::ResizeSplit>()->path, (dm::TreePath{false, true}));

  // Only the panel is required in object form; both monitor fields come out empty.
  auto monitor = davud_json::from_value<Action>(nlohmann::ordered_json::parse(R"({"SetMonitor": {"panel": "memory"}})"));
  ASSERT_TRUE(monitor);
  EXPECT_FALSE(monitor->as<Action::SetMonitor>()->monitor);
  EXPECT_FALSE(monitor->as<Action::SetMonitor>()->monitor_size);

  // An empty object, a null field and a null element mean the same: float without a given
  // rectangle.
  for (std::string_view text : {R"({"Float": {}})", R"({"Float": {"rect": null}})", R"({"Float": [null]})"}) {
    auto target = davud_json::from_value<Target>(nlohmann::ordered_json::parse(text));
    ASSERT_TRUE(target) << text;
    // as gives a null pointer for another kind of target, so this has to stop the test before the
    // pointer is used.
    ASSERT_NE(target->as<Target::Float>(), nullptr);
    EXPECT_FALSE(target->as<Target::Float>()->rect);
  }
  // An array may hold a nested placement in object form; the two styles mix freely between levels
  // here.
  auto at = davud_json::from_value<Target>(nlohmann::ordered_json::parse(R"({"At": ["midi", {"Split": "Left"}]})"));
  ASSERT_TRUE(at);
  EXPECT_EQ(at->as<Target::At>()->anchor, Pane::midi);
}

}  // namespace
