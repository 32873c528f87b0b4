/*
 * Checks the workspace, which wraps a layout with a version, a list of hidden panels, a saved
 * layout and a lock. Edits go in as batches of actions or as requests to show or hide a panel, and
 * a refused edit must leave the workspace as it was. Closing a panel records where it stood in the
 * hidden list, and showing it reads that record back. The last tests cover the JSON form:
 * defaults, refusals, and round trips after random edits.
 */
#include "davud/kit/docking/workspace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "davud/json/value_codec.h"
#include "test_panel.h"

namespace workspace_test {

using kit_test::Pane;
namespace dm = davud_kit::docking::model;
namespace dw = davud_kit::docking::workspace;
using davud_kit::docking::DockError;
using davud_kit::docking::Rect;
using davud_kit::layout::geometry::SplitAxis;
using davud_kit::layout::geometry::SplitSize;
using W = dw::Workspace<Pane>;
using L = dm::Layout<Pane>;
using N = dm::Node<Pane>;
using A = dm::Action<Pane>;
using PL = dm::Placement<Pane>;

N tabs(std::vector<Pane> panels, std::uint64_t active = 0) { return N(dm::Tabs<Pane>{std::move(panels), active}); }

dm::Permissions app_permissions(const Pane& pane) {
  if (pane == Pane::canvas) return {false, false, false, false, true};
  return {};
}
const dm::PermissionFunction<Pane> app = app_permissions;

// canvas beside a tab group of tracks, clips and midi.
W fixture() {
  // memory and history are left out on purpose: the tests need panels that are not placed. The
  // group starts with tracks active, at index 0.
  W workspace;
  workspace.layout.root = N(dm::Split<Pane>{SplitAxis::Horizontal, SplitSize::ratio(0.6F), tabs({Pane::canvas}),
                                            tabs({Pane::tracks, Pane::clips, Pane::midi})});
  return workspace;
}

// Text makes before-and-after checks strict, down to the order of hidden entries. It does not show
// the version reliably: a workspace holding version 1 is written with 2.
std::string exact(const W& workspace) { return davud_json::to_text(workspace, davud_json::Layout::Compact); }

// The preprocessor does not treat braces as grouping, so a bare list with commas would split into
// several arguments of a test macro. The parentheses of this call hold it together.
std::vector<A> batch(std::initializer_list<A> actions) { return std::vector<A>(actions); }

TEST(Workspace, ValidationRules) {
  struct Case {
    std::string name;
    std::function<void(W&)> change;
    std::optional<DockError> error;
  };
  // The last two rows pin both the limit and the order of the checks. With 4096 copies of memory
  // the count passes and the duplicates are reported; with 4097 the count is refused first,
  // although the duplicates are there too.
  const std::vector<Case> cases{
      {"fixture", [](W&) {}, std::nullopt},
      {"version 0", [](W& w) { w.version = 0; }, std::nullopt},
      {"version 3", [](W& w) { w.version = 3; }, DockError::NewerVersion},
      {"invalid saved layout", [](W& w) { w.saved = L{tabs({}), {}}; }, DockError::InvalidGeometry},
      {"hidden and placed", [](W& w) { w.hidden.push_back({Pane::midi, {}}); }, DockError::DuplicatePanel},
      {"hidden twice",
       [](W& w) {
         w.hidden.push_back({Pane::memory, {}});
         w.hidden.push_back({Pane::memory, {}});
       },
       DockError::DuplicatePanel},
      {"4096 hidden entries",
       [](W& w) {
         w.layout = L{};
         w.hidden.assign(4096, {Pane::memory, {}});
       },
       DockError::DuplicatePanel},
      {"4097 hidden entries",
       [](W& w) {
         w.layout = L{};
         w.hidden.assign(4097, {Pane::memory, {}});
       },
       DockError::LimitExceeded},
  };
  for (const auto& c : cases) {
    W workspace = fixture();
    c.change(workspace);
    const auto result = dw::validate(workspace);
    if (c.error) {
      // Stops the test before error() is read from a result that holds none, which would be
      // undefined behaviour.
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), *c.error) << c.name;
    } else {
      EXPECT_TRUE(result) << c.name;
    }
  }
}

TEST(Workspace, BatchesAreAllOrNothing) {
  W workspace = fixture();
  const std::string before = exact(workspace);
  // An empty batch succeeds and reports an empty list of closed panels, not an error.
  EXPECT_EQ(dw::apply_all(workspace, {}, app), dm::Closed<Pane>(std::vector<Pane>{}));
  EXPECT_EQ(exact(workspace), before);

  // Closing midi would work alone, but history is not in the layout, so the second action fails
  // and midi must still be in place afterwards.
  EXPECT_EQ(dw::apply_all(workspace, batch({A{A::Close{Pane::midi}}, A{A::Close{Pane::history}}}), app),
            dm::Closed<Pane>(std::unexpected(DockError::MissingSource)));
  EXPECT_EQ(exact(workspace), before);

  // Close, open, close: one entry, from the second close, last.
  workspace.hidden.push_back({Pane::memory, {}});
  ASSERT_TRUE(dw::apply_all(workspace,
                            batch({A{A::Close{Pane::clips}}, A{A::Open{Pane::clips, Pane::tracks}},
                                   A{A::Close{Pane::clips}}}),
                            app) == dm::Closed<Pane>(std::vector<Pane>{Pane::clips}));
  ASSERT_EQ(workspace.hidden.size(), 2U);
  EXPECT_EQ(workspace.hidden[1].first, Pane::clips);
  EXPECT_EQ(workspace.hidden[1].second.anchor, Pane::tracks);

  // Closed and opened again: nothing hidden, nothing reported.
  W again = fixture();
  EXPECT_EQ(dw::apply_all(again, batch({A{A::Close{Pane::midi}}, A{A::Open{Pane::midi, Pane::tracks}}}), app),
            dm::Closed<Pane>(std::vector<Pane>{}));
  EXPECT_TRUE(again.hidden.empty());
}

TEST(Workspace, TheLockStopsMovesButNotNativeWindows) {
  W workspace = fixture();
  workspace.locked = true;
  // SetNative below needs a floating window to act on, and the fixture has none.
  workspace.layout.floating.push_back(dm::new_floating(tabs({Pane::memory}), Rect{0, 0, 100, 100}));
  const std::string before = exact(workspace);
  // Each action is valid on an unlocked workspace of this shape, so Forbidden can be put down to
  // the lock.
  for (const A& action : {A{A::Close{Pane::midi}}, A{A::Float{Pane::midi, Rect{0, 0, 50, 50}}},
                          A{A::Move{Pane::midi, Pane::canvas, PL{PL::Split{dm::Zone::Left}}}}}) {
    EXPECT_EQ(dw::apply_all(workspace, {action}, app), dm::Closed<Pane>(std::unexpected(DockError::Forbidden)));
  }
  EXPECT_EQ(exact(workspace), before);
  EXPECT_TRUE(dw::apply_all(workspace, batch({A{A::SetNative{Pane::memory, Rect{0, 0, 640, 480}}}}), app));
  EXPECT_TRUE(dw::apply_all(workspace, batch({A{A::Activate{Pane::tracks}}}), app));
  // Showing ignores the lock; hiding does not.
  EXPECT_TRUE(dw::set_visible<Pane>(workspace, Pane::clips, true, std::nullopt, app));
  EXPECT_EQ(dw::set_visible<Pane>(workspace, Pane::clips, false, std::nullopt, app).error(), DockError::Forbidden);
}

TEST(Workspace, HideAndShowComeBackInPlace) {
  W workspace = fixture();
  // Copied before the edits, since set_visible changes the workspace in place.
  const L original = workspace.layout;
  ASSERT_TRUE(dw::set_visible<Pane>(workspace, Pane::clips, false, std::nullopt, app));
  ASSERT_EQ(workspace.hidden.size(), 1U);
  ASSERT_TRUE(dw::set_visible<Pane>(workspace, Pane::clips, true, std::nullopt, app));
  EXPECT_TRUE(workspace.hidden.empty());
  L expected = original;
  // Showing a panel also activates it. clips returns to index 1 of tracks, clips, midi, while the
  // original had index 0 active; nothing else may differ.
  expected.root->as<dm::Split<Pane>>()->second->as<dm::Tabs<Pane>>()->active = 1;
  EXPECT_EQ(workspace.layout, expected);

  // Hiding an absent panel changes nothing; an invalid workspace refuses first.
  W untouched = fixture();
  EXPECT_TRUE(dw::set_visible<Pane>(untouched, Pane::history, false, std::nullopt, app));
  // The same request succeeded a moment ago, so the refusal comes from the version alone and must
  // precede the check that the panel is absent.
  untouched.version = 3;
  EXPECT_EQ(dw::set_visible<Pane>(untouched, Pane::history, false, std::nullopt, app).error(), DockError::NewerVersion);
}

TEST(Workspace, ClosedGroupComesBackThroughTheAnchorChain) {
  W workspace = fixture();
  // The closed panels are reported in tab order, and the hidden entries follow the same order.
  ASSERT_EQ(dw::apply_all(workspace, batch({A{A::CloseGroup{Pane::clips}}}), app),
            dm::Closed<Pane>(std::vector<Pane>{Pane::tracks, Pane::clips, Pane::midi}));
  ASSERT_EQ(workspace.hidden.size(), 3U);
  // The group's first panel is anchored on canvas, which stays placed. The other two are anchored
  // on tracks, itself hidden now, so showing them first means following the chain.
  EXPECT_EQ(workspace.hidden[0].second.anchor, Pane::canvas);
  EXPECT_EQ(workspace.hidden[1].second.anchor, Pane::tracks);
  EXPECT_EQ(workspace.hidden[2].second.anchor, Pane::tracks);
  // A copy, not a reference: the next show removes an entry from hidden, which could leave a
  // reference pointing at another entry or at nothing.
  const dm::Location<Pane> clips_before = workspace.hidden[1].second;

  // midi first: chain midi, tracks; midi takes tracks' old place, tracks is
  // re-anchored on midi, clips keeps its entry.
  ASSERT_TRUE(dw::set_visible<Pane>(workspace, Pane::midi, true, std::nullopt, app));
  // midi inherits the split beside canvas, with its 0.6 ratio, from the entry of tracks. The extra
  // parentheses keep the commas inside one macro argument.
  EXPECT_EQ(workspace.layout.root, (N(dm::Split<Pane>{SplitAxis::Horizontal, SplitSize::ratio(0.6F),
                                                        tabs({Pane::canvas}), tabs({Pane::midi})})));
  ASSERT_EQ(workspace.hidden.size(), 2U);
  EXPECT_EQ(workspace.hidden[0].first, Pane::tracks);
  EXPECT_EQ(workspace.hidden[0].second.anchor, Pane::midi);
  EXPECT_EQ(workspace.hidden[0].second.placement, PL{PL::Tab{Pane::midi}});
  EXPECT_EQ(workspace.hidden[1].second, clips_before);

  // tracks now comes back as a tab next to midi and lands before it; clips then follows at the
  // end. The final order is tracks, midi, clips, so showing panels in another order does not
  // restore the original tracks, clips, midi.
  ASSERT_TRUE(dw::set_visible<Pane>(workspace, Pane::tracks, true, std::nullopt, app));
  ASSERT_TRUE(dw::set_visible<Pane>(workspace, Pane::clips, true, std::nullopt, app));
  EXPECT_TRUE(workspace.hidden.empty());
  EXPECT_EQ(dm::tree_panels(*workspace.layout.root),
            (std::vector<Pane>{Pane::canvas, Pane::tracks, Pane::midi, Pane::clips}));
}

TEST(Workspace, AShowThatFindsNoPlaceChangesNothing) {
  // Two hidden panels anchored on each other: the chain fails, the fresh open
  // is refused (a layout without panels to open beside), and nothing changes.
  W workspace;
  // A dock without columns gives the layout a root but no panel, so there is nothing to open
  // beside.
  workspace.layout.root = N(dm::Dock<Pane>{davud_kit::docking::dock_model::Side::Start, {}});
  dm::Location<Pane> a;
  a.anchor = Pane::clips;
  a.placement = PL{PL::Split{dm::Zone::Left}};
  dm::Location<Pane> b;
  b.anchor = Pane::tracks;
  b.placement = PL{PL::Split{dm::Zone::Right}};
  // tracks points to clips and clips back to tracks, so the search for a placed anchor must notice
  // the loop and stop.
  workspace.hidden = {{Pane::tracks, a}, {Pane::clips, b}};
  const std::string before = exact(workspace);
  EXPECT_EQ(dw::set_visible<Pane>(workspace, Pane::tracks, true, std::nullopt, app).error(),
            DockError::MissingDestination);
  EXPECT_EQ(exact(workspace), before);
}

TEST(WorkspaceJson, ReadingDefaultsAndRefusals) {
  // parse throws on malformed text by default, so the inputs below are all well-formed JSON and
  // the errors come from from_value.
  auto read = [](std::string_view text) { return davud_json::from_value<W>(nlohmann::ordered_json::parse(text)); };
  auto empty = read("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->version, 1U);
  // A new workspace starts at version 2, but a file that names no version reads as 1, so the
  // expected value has to be set by hand.
  W expected;
  expected.version = 1;
  EXPECT_EQ(*empty, expected);
  EXPECT_EQ(davud_json::to_text(*empty, davud_json::Layout::Compact),
            R"({"version":2,"layout":{"root":null,"floating":[]},"hidden":[],"saved":null,"locked":false})");

  // Reading accepts both the newer version and the unknown key; the refusal is left to validate,
  // so a caller has to run both.
  auto newer = read(R"({"version": 3, "name": "x"})");
  ASSERT_TRUE(newer);
  EXPECT_EQ(dw::validate(*newer).error(), DockError::NewerVersion);
  auto zero = read(R"({"version": 0})");
  ASSERT_TRUE(zero);
  EXPECT_TRUE(dw::validate(*zero));
  // An array is read by position, and fields missing at its end take their defaults: two elements
  // are enough to equal a new workspace. There are five fields, so the six-element array below is
  // refused.
  auto positional = read(R"([2, {"root": null, "floating": []}])");
  ASSERT_TRUE(positional);
  EXPECT_EQ(*positional, W{});

  // An absent field takes its default, but an explicit null is refused for locked, hidden and
  // layout. The messages are compared word for word.
  const std::vector<std::pair<std::string_view, std::string_view>> refusals{
      {R"({"version": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"version": "2"})", "invalid type: string \"2\", expected u32"},
      {R"({"locked": null})", "invalid type: null, expected a boolean"},
      {R"({"hidden": null})", "invalid type: null, expected a sequence"},
      {R"({"layout": null})", "invalid type: null, expected struct Layout"},
      {R"([2, {"root": null, "floating": []}, [], null, false, 1])", "invalid length 6, expected fewer elements in array"},
      {R"(true)", "invalid type: boolean `true`, expected struct Workspace"},
  };
  for (const auto& [text, message] : refusals) {
    auto result = read(text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().message, message) << text;
  }
}

TEST(WorkspaceJson, RandomEditsRoundTripAndPythonReadsThem) {
  // The fixed seed repeats the same edits on each run, so a failing round can be reproduced.
  std::mt19937 rng(1728);
  std::string paths;
  for (int round = 0; round < 20; ++round) {
    W workspace = fixture();
    workspace.layout.floating.push_back(dm::new_floating(tabs({Pane::memory, Pane::history}), Rect{10, 10, 200, 150}));
    for (int step = 0; step < 12; ++step) {
      // Values 0 to 5 include panels that may be placed, hidden or barred from moving, so many
      // edits may be refused; the checks after the switch handle both outcomes.
      const auto pane = static_cast<Pane>(rng() % 6);
      const std::string before = exact(workspace);
      // Starts out as success; the batch cases below write to it only when they fail.
      std::expected<void, DockError> result;
      switch (rng() % 4) {
        case 0: result = dw::set_visible<Pane>(workspace, pane, rng() % 2 == 0, std::nullopt, app); break;
        case 1: {
          auto closed = dw::apply_all(workspace, batch({A{A::CloseGroup{pane}}}), app);
          if (!closed) result = std::unexpected(closed.error());
          break;
        }
        case 2: {
          auto moved = dw::apply_all(
              workspace, batch({A{A::MovePanel{pane, dm::Target<Pane>{typename dm::Target<Pane>::Float{}}}}}), app);
          if (!moved) result = std::unexpected(moved.error());
          break;
        }
        default: {
          // Braced lists are evaluated left to right, so the target is drawn before the zone and
          // the sequence stays the same across compilers. The target may turn out to be the moved
          // panel itself.
          auto moved = dw::apply_all(
              workspace,
              batch({A{A::Move{pane, static_cast<Pane>(rng() % 6), PL{PL::Split{static_cast<dm::Zone>(rng() % 5)}}}}}),
              app);
          if (!moved) result = std::unexpected(moved.error());
          break;
        }
      }
      // A refused edit must leave the text unchanged, and an accepted one must leave a workspace
      // that still validates.
      if (!result) {
        ASSERT_EQ(exact(workspace), before);
      } else {
        ASSERT_TRUE(dw::validate(workspace));
      }
    }
    const std::string text = davud_json::to_text(workspace);
    auto back = davud_json::from_text<W>(text);
    ASSERT_TRUE(back) << back.error().text();
    ASSERT_EQ(*back, workspace);
    // Comparing the text again catches a written field that equality passes over.
    ASSERT_EQ(davud_json::to_text(*back), text);
    const std::string path = std::string(DAVUD_TEST_TMP) + "/workspace" + std::to_string(round) + ".json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before python3 opens it.
    std::ofstream(path) << text;
    paths += " " + path;
  }
  // One interpreter for all files: starting python3 is slow on a busy machine.
  const std::string command =
      "python3 -c \"import json,sys; assert all(json.load(open(p))['version']==2 for p in sys.argv[1:])\"" + paths;
  ASSERT_EQ(std::system(command.c_str()), 0) << "python3 could not read a workspace (is python3 installed?)";
}

}  // namespace
