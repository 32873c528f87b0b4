/*
 * Pins the JSON form of docking layouts and side docks in both directions: which texts are refused
 * and with what message, which short forms are accepted, and how values are written. Most texts
 * pass through `parse`, which builds a JSON value and then reads the typed one from it; `error_of`
 * reduces the outcome to its message. Other tests build values, write them and read them back.
 * Comparing layouts or windows ignores window ids, so tests that care about ids look at them
 * directly.
 */
#include "davud/kit/docking/model_json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "davud/json/value_codec.h"
#include "test_panel.h"

namespace model_json_test {

using kit_test::Pane;
namespace dm = davud_kit::docking::model;
namespace dk = davud_kit::docking::dock_model;
using Layout = dm::Layout<Pane>;
using Node = dm::Node<Pane>;
using Floating = dm::Floating<Pane>;
using Tabs = dm::Tabs<Pane>;
using Split = dm::Split<Pane>;
using davud_kit::layout::geometry::SplitAxis;
using davud_kit::layout::geometry::SplitSize;

// Works in two stages with different failures. Malformed JSON makes nlohmann's parse throw, while
// a well-formed text of the wrong shape comes back as an error in the Result. The texts given here
// must therefore be valid JSON. The ordered type keeps keys as written, so the reader meets them
// in the order of the text.
template <class T>
davud_json::Result<T> parse(std::string_view text) {
  return davud_json::from_value<T>(nlohmann::ordered_json::parse(text));
}

// Gives "(read)" for a text that was accepted, so a refusal that fails to happen shows up as a
// plain mismatch of messages instead of a look into an error that is not there.
template <class T>
std::string error_of(std::string_view text) {
  auto read = parse<T>(text);
  if (read) return "(read)";
  return read.error().message;
}

// Builds the simplest window, one tab group with its first tab active, for tests to alter. The
// rectangle matches the one spelled out in the expected texts of the written forms, so changing it
// here breaks those rows.
Floating tabs_window(std::uint64_t id, std::vector<Pane> panels) {
  Floating window;
  window.id = id;
  window.root = Node(Tabs{std::move(panels), 0});
  window.rect = {10, 20, 300, 200};
  return window;
}

// Both views point into string literals, which live as long as the program, so rows can be copied
// freely.
struct ErrorCase {
  std::string_view text;
  std::string_view message;
};

// Messages are compared in full, so their wording is part of the contract. A bad value is reported
// when it is met, and missing fields only once the object has been read: a split holding just the
// axis "vertical" is refused for that variant, not for the absent size or children.
TEST(LayoutJson, RefusalsNameTheOffendingPart) {
  // A window's `root`, `groups` and `panels` are three ways to give the same content, so any two
  // together count as a duplicate `root`. In array form the reported length is the place of the
  // first required field that is lacking: [[]] stops at the second place and says 1, while four
  // entries say 5, because `active` has a default and `rect` after it has none.
  const std::vector<ErrorCase> cases{
      {R"({"root": null})", "missing field `floating`"},
      {R"("x")", "invalid type: string \"x\", expected struct Layout"},
      {R"([null])", "invalid length 1, expected struct Layout with 2 elements"},
      {R"([null, [], 1])", "invalid length 3, expected fewer elements in array"},
      {R"({"root": {}, "floating": []})", "invalid value: map, expected map with a single key"},
      {R"({"root": {"Tabs": {"panels": [], "active": 0}, "Stack": {}}, "floating": []})", "invalid value: map, expected map with a single key"},
      {R"({"root": {"tabs": {}}, "floating": []})",
       "unknown variant `tabs`, expected one of `Split`, `Tabs`, `Stack`, `Dock`"},
      {R"({"root": "Tabs", "floating": []})", "invalid type: unit variant, expected struct variant"},
      {R"({"root": {"Tabs": [[], 0]}, "floating": []})", "invalid type: sequence, expected struct variant"},
      {R"({"root": 3, "floating": []})", "invalid type: integer `3`, expected string or map"},
      {R"({"root": {"Tabs": {"panels": []}}, "floating": []})", "missing field `active`"},
      {R"({"root": {"Tabs": {"active": 0}}, "floating": []})", "missing field `panels`"},
      {R"({"root": {"Stack": {}}, "floating": []})", "missing field `entries`"},
      {R"({"root": {"Dock": {"columns": []}}, "floating": []})", "missing field `side`"},
      {R"({"root": {"Dock": {"side": "Start"}}, "floating": []})", "missing field `columns`"},
      {R"({"root": {"Split": {"axis": "Vertical", "size": {"Ratio": 0.5}, "first": {"Tabs": {"panels": [], "active": 0}}}}, "floating": []})",
       "missing field `second`"},
      {R"({"root": {"Split": {"size": {"Ratio": 0.5}}}, "floating": []})", "missing field `axis`"},
      {R"({"root": {"Split": {"axis": "Vertical"}}, "floating": []})", "missing field `size`"},
      {R"({"root": {"Split": {"axis": "vertical"}}, "floating": []})",
       "unknown variant `vertical`, expected `Horizontal` or `Vertical`"},
      {R"({"root": {"Split": {"axis": "Vertical", "size": {"Share": 1}}}, "floating": []})",
       "unknown variant `Share`, expected one of `Ratio`, `FixedFirst`, `FixedSecond`"},
      {R"({"root": {"Split": {"axis": "Vertical", "size": "Ratio"}}, "floating": []})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"root": {"Split": {"axis": "Vertical", "size": {"Ratio": "half"}}}, "floating": []})",
       "invalid type: string \"half\", expected f32"},
      {R"({"root": {"Tabs": {"panels": ["Canvas"], "active": 0}}, "floating": []})",
       "unknown variant `Canvas`, expected one of `canvas`, `tracks`, `clips`, `midi`, `memory`, `history`"},
      {R"({"root": {"Tabs": {"panels": [], "active": -1}}, "floating": []})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"root": {"Tabs": {"panels": [], "active": null}}, "floating": []})", "invalid type: null, expected u64"},
      {R"({"root": {"Stack": {"entries": [{"open": true}]}}, "floating": []})", "missing field `panel`"},
      {R"({"root": {"Stack": {"entries": [{}]}}, "floating": []})", "missing field `panel`"},
      {R"({"root": {"Stack": {"entries": [{"panel": "midi"}]}}, "floating": []})", "missing field `open`"},
      {R"({"root": {"Stack": {"entries": [["midi", true]]}}, "floating": []})",
       "invalid length 2, expected struct StackEntry with 3 elements"},
      {R"({"root": {"Stack": {"entries": [["midi", true, null, 1]]}}, "floating": []})",
       "invalid length 4, expected fewer elements in array"},
      {R"({"root": {"Stack": {"entries": [7]}}, "floating": []})", "invalid type: integer `7`, expected struct StackEntry"},
      {R"({"floating": [{"rect": [0, 0, 1, 1]}]})", "missing field `root`"},
      {R"({"floating": [{"panels": [], "root": {"Tabs": {"panels": [], "active": 0}}, "rect": [0, 0, 1, 1]}]})",
       "duplicate field `root`"},
      {R"({"floating": [{"panels": [], "groups": [], "rect": [0, 0, 1, 1]}]})", "duplicate field `root`"},
      {R"({"floating": [{"groups": [{"panels": [], "active": 0}], "root": {"Tabs": {"panels": [], "active": 0}}, "rect": [0, 0, 1, 1]}]})",
       "duplicate field `root`"},
      {R"({"floating": [{"groups": [], "rect": [0, 0, 1, 1]}]})", "invalid length 0, expected at least one group"},
      {R"({"floating": [{"panels": []}]})", "missing field `rect`"},
      {R"({"floating": [{"panels": [], "rect": [0, 0, 1]}]})", "invalid length 3, expected an array of length 4"},
      {R"({"floating": [{"panels": [], "rect": [0, 0, 1, 1], "active": null}]})", "invalid type: null, expected u64"},
      {R"({"floating": [{"panels": [], "rect": [0, 0, 1, 1], "minimized": null}]})",
       "invalid type: null, expected a boolean"},
      {R"({"floating": [[null, null, null, [], 0]]})", "invalid length 5, expected struct Repr with 10 elements"},
      // A short array names the first missing field without a default, not where the array ended.
      {R"({"floating": [[]]})", "invalid length 1, expected struct Repr with 10 elements"},
      {R"({"floating": [[7]]})", "invalid length 1, expected struct Repr with 10 elements"},
      {R"({"floating": [[null, null, null, []]]})", "invalid length 5, expected struct Repr with 10 elements"},
      {R"({"floating": [[null, null, null, [], 0, [0, 0, 1, 1], null, null, null, false, 1]]})",
       "invalid length 11, expected fewer elements in array"},
      {R"({"floating": [true]})", "invalid type: boolean `true`, expected struct Repr"},
      {R"({"floating": [{"panels": [], "rect": [0, 0, 1, 1], "monitor": {"name": "A", "scale": 1}}]})",
       "missing field `rect`"},
      {R"({"floating": [{"panels": [], "rect": [0, 0, 1, 1], "monitor": {}}]})", "missing field `rect`"},
      {R"({"floating": [{"panels": [], "rect": [0, 0, 1, 1], "monitor": {"rect": [0, 0, 1, 1]}}]})",
       "missing field `scale`"},
      {R"({"floating": [{"panels": [], "rect": [0, 0, 1, 1], "monitor": [null, [0, 0, 1, 1]]}]})",
       "invalid length 2, expected struct Monitor with 3 elements"},
      {R"({"floating": [{"panels": [], "rect": [0, 0, 1, 1], "monitor": 1}]})",
       "invalid type: integer `1`, expected struct Monitor"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<Layout>(c.text), c.message) << c.text;
}

TEST(SideDockJson, RefusalsNameTheOffendingPart) {
  // `panels` and `active` are required; `minimized` may be left out but not be null. An array of
  // one entry is refused because `active` comes second, and one of five because a group has four
  // fields.
  const std::vector<ErrorCase> group_cases{
      {R"({"panels": []})", "missing field `active`"},
      {R"({})", "missing field `panels`"},
      {R"([[]])", "invalid length 1, expected struct Group with 4 elements"},
      {R"([[], 0, false, null, 1])", "invalid length 5, expected fewer elements in array"},
      {R"({"panels": [], "active": 1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"panels": [], "active": 0, "minimized": null})", "invalid type: null, expected a boolean"},
      {R"("g")", "invalid type: string \"g\", expected struct Group"},
  };
  for (const auto& c : group_cases) EXPECT_EQ(error_of<dk::Group<Pane>>(c.text), c.message) << c.text;

  // A null width is a wrong type, not a missing field, so the two rows give different messages.
  const std::vector<ErrorCase> column_cases{
      {R"({"width": 1})", "missing field `groups`"},
      {R"({"groups": []})", "missing field `width`"},
      {R"({"groups": [], "width": null})", "invalid type: null, expected f32"},
      {R"([[]])", "invalid length 1, expected struct Column with 4 elements"},
      {R"(null)", "invalid type: null, expected struct Column"},
  };
  for (const auto& c : column_cases) EXPECT_EQ(error_of<dk::Column<Pane>>(c.text), c.message) << c.text;

  // Leaving out `height` and `column` is allowed by key but not by position: {"minimized": true}
  // reads, while [true, null] is refused for having 2 of 3 elements. A side may be a string or a
  // map with one key, and in the map the value has to be null, hence the refusal of {"End": 1}.
  const std::vector<ErrorCase> location_cases{
      {R"({})", "missing field `minimized`"},
      {R"([true, null])", "invalid length 2, expected struct GroupLocation with 3 elements"},
      {R"([true, null, null, 1])", "invalid length 4, expected fewer elements in array"},
      {R"({"minimized": false, "column": {"side": "End", "width": 1}})", "missing field `iconic`"},
      {R"({"minimized": false, "column": {"width": 1, "iconic": false}})", "missing field `side`"},
      {R"({"minimized": false, "column": ["End", 1, false]})",
       "invalid length 3, expected struct ColumnLocation with 4 elements"},
      {R"({"minimized": false, "column": {"side": "start", "width": 1, "iconic": false}})",
       "unknown variant `start`, expected `Start` or `End`"},
      {R"({"minimized": false, "column": {"side": {"End": 1}, "width": 1, "iconic": false}})",
       "invalid type: integer `1`, expected unit"},
      {R"({"minimized": false, "column": {"side": 0, "width": 1, "iconic": false}})",
       "invalid type: integer `0`, expected string or map"},
      {R"({"minimized": false, "column": {"side": {}, "width": 1, "iconic": false}})",
       "invalid value: map, expected map with a single key"},
  };
  for (const auto& c : location_cases) EXPECT_EQ(error_of<dk::GroupLocation>(c.text), c.message) << c.text;
}

TEST(SideDockJson, DefaultsAndShortArrays) {
  // The unknown key `label` is passed over without an error, and the fields left out become false
  // and empty.
  auto group = parse<dk::Group<Pane>>(R"({"panels": ["midi"], "active": 0, "label": "x"})");
  ASSERT_TRUE(group);
  EXPECT_EQ(*group, (dk::Group<Pane>{{Pane::midi}, 0, false, std::nullopt}));

  // Unlike a group location, a column may be a short array: with `groups` and `width` given, the
  // two entries after them take their defaults.
  auto column = parse<dk::Column<Pane>>(R"([[], 168])");
  ASSERT_TRUE(column);
  EXPECT_EQ(*column, (dk::Column<Pane>{{}, 168.0F, false, std::nullopt}));

  auto location = parse<dk::GroupLocation>(R"({"minimized": true})");
  ASSERT_TRUE(location);
  EXPECT_EQ(*location, (dk::GroupLocation{true, std::nullopt, std::nullopt}));

  auto side = parse<dk::Side>(R"({"End": null})");
  ASSERT_TRUE(side);
  EXPECT_EQ(*side, dk::Side::End);

  // Here an empty optional is written as null and its key stays, unlike a window's unset `native`
  // or `monitor`, whose keys are left out. Whole floats keep a decimal part, as in 120.0.
  const dk::GroupLocation full{false, 120.0F, dk::ColumnLocation{dk::Side::End, 240.0F, true, std::nullopt}};
  EXPECT_EQ(davud_json::to_text(full, davud_json::Layout::Compact),
            R"({"minimized":false,"height":120.0,"column":{"side":"End","width":240.0,"iconic":true,"iconic_width":null}})");
}

TEST(LayoutJson, EmptyLayoutFormAndMissingRoot) {
  EXPECT_EQ(davud_json::to_text(Layout{}, davud_json::Layout::Compact), R"({"root":null,"floating":[]})");
  // Only `root` may be missing, which means an empty main area; a missing `floating` is refused.
  // The unknown `version` key is ignored.
  auto layout = parse<Layout>(R"({"floating": [], "version": 3})");
  ASSERT_TRUE(layout);
  EXPECT_EQ(*layout, Layout{});
}

// The short form with `panels` and `active` is written only for a tab group with nothing more to
// say. Being minimized, having a native rectangle or a monitor, or holding another kind of root
// each switches to the form with `root`, and keys that are unset or false are then left out.
TEST(FloatingJson, WrittenFormFollowsWhatTheWindowHolds) {
  struct Case {
    std::string_view name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(Floating&);
    std::string_view text;
  };
  const std::vector<Case> cases{
      {"plain tab group", [](Floating&) {},
       R"({"id":7,"panels":["midi"],"active":0,"rect":[10.0,20.0,300.0,200.0]})"},
      {"minimized", [](Floating& w) { w.minimized = true; },
       R"({"id":7,"root":{"Tabs":{"panels":["midi"],"active":0}},"rect":[10.0,20.0,300.0,200.0],"minimized":true})"},
      {"native", [](Floating& w) { w.native = davud_kit::docking::Rect{1, 2, 3, 4}; },
       R"({"id":7,"root":{"Tabs":{"panels":["midi"],"active":0}},"rect":[10.0,20.0,300.0,200.0],"native":[1.0,2.0,3.0,4.0]})"},
      {"monitor without native",
       [](Floating& w) {
         w.monitor = dm::Monitor{"DP-1", {0, 0, 1920, 1080}, 1.5F};
         w.monitor_size = std::array<float, 2>{1920, 1080};
       },
       R"({"id":7,"root":{"Tabs":{"panels":["midi"],"active":0}},"rect":[10.0,20.0,300.0,200.0],)"
       R"("monitor":{"name":"DP-1","rect":[0.0,0.0,1920.0,1080.0],"scale":1.5},"monitor_size":[1920.0,1080.0]})"},
      {"stack root",
       [](Floating& w) { w.root = Node(dm::Stack<Pane>{{{Pane::midi, false, std::nullopt}}}); },
       R"({"id":7,"root":{"Stack":{"entries":[{"panel":"midi","open":false,"height":null}]}},"rect":[10.0,20.0,300.0,200.0]})"},
  };
  for (const auto& c : cases) {
    // Each row starts from a new window, so one row's change does not carry over into the next.
    Floating window = tabs_window(7, {Pane::midi});
    c.change(window);
    EXPECT_EQ(davud_json::to_text(window, davud_json::Layout::Compact), c.text) << c.name;
    // Reads the expected text, not the text just written, so a mistake shared by writer and reader
    // cannot hide itself.
    auto back = davud_json::from_text<Floating>(c.text);
    ASSERT_TRUE(back) << c.name << ": " << back.error().text();
    EXPECT_EQ(*back, window) << c.name;
    // The comparison above ignores ids, so this line is what shows that the stored id was read.
    EXPECT_EQ(back->id, 7U) << c.name;
  }
}

TEST(FloatingJson, ShortFormWithoutActiveAndUncheckedIndex) {
  // In the short form `active` may be left out and is then 0, whereas a "Tabs" node without it is
  // refused.
  auto window = parse<Floating>(R"({"panels": ["midi", "clips"], "rect": [0, 0, 1, 1]})");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->root, Node(Tabs{{Pane::midi, Pane::clips}, 0}));
  // The index is kept as given, 9 with only two panels, so a successful read does not prove that
  // `active` is in range.
  window = parse<Floating>(R"({"panels": ["midi", "clips"], "active": 9, "rect": [0, 0, 1, 1]})");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->root, Node(Tabs{{Pane::midi, Pane::clips}, 9}));
  // "active" beside a tree root carries no meaning.
  window = parse<Floating>(R"({"root": {"Tabs": {"panels": ["midi"], "active": 0}}, "active": 4, "rect": [0, 0, 1, 1]})");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->root, Node(Tabs{{Pane::midi}, 0}));
}

TEST(FloatingJson, GroupFormChainsGroupsByHeight) {
  // Groups become nested vertical splits, each giving its first child the share its height has of
  // what remains. The group without a height counts as 200 here, so the total is 600: the first
  // takes 100/600, and of the remaining 500 the second takes 200/500.
  auto window = parse<Floating>(R"({"groups": [
      {"panels": ["midi"], "active": 0, "height": 100},
      {"panels": ["clips"], "active": 0},
      {"panels": ["memory"], "active": 0, "height": 300}], "rect": [0, 0, 1, 1]})");
  ASSERT_TRUE(window);
  const Node expected(Split{SplitAxis::Vertical, SplitSize::ratio(100.0F / 600.0F), Node(Tabs{{Pane::midi}, 0}),
                            Node(Split{SplitAxis::Vertical, SplitSize::ratio(200.0F / 500.0F),
                                       Node(Tabs{{Pane::clips}, 0}), Node(Tabs{{Pane::memory}, 0})})});
  EXPECT_EQ(window->root, expected);
  EXPECT_FALSE(window->minimized);
}

TEST(FloatingJson, AllGroupsMinimizedMinimizeTheWindow) {
  struct Case {
    std::string_view groups;
    std::string_view minimized_key;
    bool minimized;
  };
  // The window is minimized if its own key says so or if all its groups are. A false key does not
  // undo a single minimized group, and one minimized group out of two is not enough.
  const std::vector<Case> cases{
      {R"([{"panels": ["midi"], "active": 0, "minimized": true}])", "false", true},
      {R"([{"panels": ["midi"], "active": 0, "minimized": true}, {"panels": ["clips"], "active": 0}])", "false", false},
      {R"([{"panels": ["midi"], "active": 0, "minimized": true}, {"panels": ["clips"], "active": 0}])", "true", true},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(R"({"rect": [0, 0, 1, 1], "groups": )") + std::string(c.groups) +
                             R"(, "minimized": )" + std::string(c.minimized_key) + "}";
    auto window = parse<Floating>(text);
    ASSERT_TRUE(window) << text;
    EXPECT_EQ(window->minimized, c.minimized) << text;
  }
}

// The first window with an id keeps it and later ones get new ids that also differ from each
// other. The same three windows are given as objects and as arrays, so both readers have to apply
// the rule.
TEST(LayoutJson, RepeatedWindowIdsBecomeUnique) {
  for (std::string_view text : {
           R"({"floating": [{"id": 5, "panels": ["midi"], "rect": [0,0,1,1]},
                            {"id": 5, "panels": ["clips"], "rect": [0,0,1,1]},
                            {"id": 5, "panels": ["memory"], "rect": [0,0,1,1]}]})",
           R"([null, [[5, null, null, ["midi"], 0, [0,0,1,1]],
                      [5, null, null, ["clips"], 0, [0,0,1,1]],
                      [5, null, null, ["memory"], 0, [0,0,1,1]]]])"}) {
    auto layout = parse<Layout>(text);
    ASSERT_TRUE(layout) << layout.error().message;
    ASSERT_EQ(layout->floating.size(), 3U);
    EXPECT_EQ(layout->floating[0].id, 5U);
    EXPECT_NE(layout->floating[1].id, 5U);
    EXPECT_NE(layout->floating[2].id, 5U);
    EXPECT_NE(layout->floating[1].id, layout->floating[2].id);
  }
  // An absent id and a null id both lead to a new one. The ids are compared directly, because
  // comparing the windows would not notice them.
  auto a = parse<Floating>(R"({"panels": [], "rect": [0,0,1,1]})");
  auto b = parse<Floating>(R"({"id": null, "panels": [], "rect": [0,0,1,1]})");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->id, b->id);
}

// Covers a clash that arises during the read itself: an id handed to an earlier window can be the
// one stored in a later window.
TEST(LayoutJson, AFreshIdThatMeetsALaterStoredIdMovesThatWindowOn) {
  // Takes one id to learn where the counter stands, which relies on ids being handed out one by
  // one with none taken before the read below. The second window repeats 7 and gets `next`; the
  // third has `next` stored, finds it in use and moves on to `next + 1`.
  const std::uint64_t next = davud_kit::docking::fresh_window_id() + 1;
  const std::string text = R"([{"id": 7, "panels": ["midi"], "rect": [0,0,1,1]},
                                {"id": 7, "panels": ["clips"], "rect": [0,0,1,1]},
                                {"id": )" + std::to_string(next) + R"(, "panels": ["memory"], "rect": [0,0,1,1]}])";
  const auto value = nlohmann::ordered_json::parse(text);
  davud_json::ValueReader reader(value);
  auto windows = dm::unique_ids<Pane>(reader);
  ASSERT_TRUE(windows) << windows.error().message;
  ASSERT_EQ(windows->size(), 3U);
  EXPECT_EQ((*windows)[0].id, 7U);
  EXPECT_EQ((*windows)[1].id, next);
  EXPECT_EQ((*windows)[2].id, next + 1);

  // An object where the list of windows should be is refused with a message, not taken as a list
  // of one.
  const auto not_a_list = nlohmann::ordered_json::parse(R"({"id": 7})");
  davud_json::ValueReader refused(not_a_list);
  auto error = dm::unique_ids<Pane>(refused);
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().message, "invalid type: map, expected a sequence");
}

TEST(LayoutJson, EqualityIgnoresWindowIdsOnly) {
  Layout a;
  a.floating.push_back(tabs_window(1, {Pane::midi}));
  Layout b;
  b.floating.push_back(tabs_window(2, {Pane::midi}));
  EXPECT_EQ(a, b);
  // Changes a single coordinate from 10 to 11, to show that leaving out ids does not make the
  // comparison blind to the rest of the window.
  b.floating[0].rect[0] = 11;
  EXPECT_NE(a, b);
}

// Builds a layout that reaches most of the format at once: split, dock, tabs and stack nodes, a
// ratio and a fixed size, groups with and without a height, and a floating window with native and
// monitor data. A field added to the format should get a value here, or the round trip below will
// not cover it.
Layout rich_layout() {
  Layout layout;
  dk::Column<Pane> column{{dk::Group<Pane>{{Pane::tracks, Pane::clips}, 1, false, 200.0F},
                           dk::Group<Pane>{{Pane::history}, 0, true, std::nullopt}},
                          240.0F,
                          false,
                          36.0F};
  // The left side is a dock of fixed width 240; the rest is split with a quarter for the canvas
  // tabs and the remainder for the stack.
  layout.root = Node(Split{SplitAxis::Horizontal, SplitSize::fixed_first(240.0F),
                           Node(dm::Dock<Pane>{dk::Side::Start, {column}}),
                           Node(Split{SplitAxis::Vertical, SplitSize::ratio(0.25F), Node(Tabs{{Pane::canvas}, 0}),
                                      Node(dm::Stack<Pane>{{{Pane::memory, true, 120.5F}}})})});
  Floating window = tabs_window(11, {Pane::midi});
  window.native = davud_kit::docking::Rect{5, 5, 640, 480};
  // The monitor has no name, so the round trip also covers an empty optional inside a nested
  // value.
  window.monitor = dm::Monitor{std::nullopt, {0, 0, 2560, 1440}, 2.0F};
  window.monitor_size = std::array<float, 2>{2560, 1440};
  layout.floating.push_back(window);
  return layout;
}

TEST(LayoutJson, WriteReadWriteIsIdenticalAndPythonReadsIt) {
  const Layout layout = rich_layout();
  // Written with the default layout, the one `text_len` must agree with below.
  const std::string text = davud_json::to_text(layout);
  auto back = davud_json::from_text<Layout>(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, layout);
  // Comparing the texts is stricter than comparing the layouts, since the text also holds the
  // window id that equality leaves out.
  EXPECT_EQ(davud_json::to_text(*back), text);
  EXPECT_EQ(davud_json::text_len(layout), text.size());

  // Takes the route through a JSON value without any text, so a fault in only one of the two
  // routes can be told apart.
  auto via_value = davud_json::from_value<Layout>(davud_json::to_value(layout));
  ASSERT_TRUE(via_value);
  EXPECT_EQ(*via_value, layout);

  const std::string path = std::string(DAVUD_TEST_TMP) + "/layout.json";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before Python opens it. DAVUD_TEST_TMP has to name an existing directory, as opening the
  // stream does not create one.
  std::ofstream(path) << text;
  // Python counts 240 and 240.0 as equal, so the check accepts the float as written. With -c, the
  // path after the program text arrives as sys.argv[1].
  const std::string command = "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                              "assert d['floating'][0]['monitor']['scale']==2.0; "
                              "assert d['root']['Split']['size']=={'FixedFirst':240}\" " + path;
  // A failed Python assert, an unreadable file and a missing interpreter all give a nonzero
  // result, so the message names only one possible cause.
  ASSERT_EQ(std::system(command.c_str()), 0) << "python3 could not read the layout (is python3 installed?)";
}

}  // namespace
