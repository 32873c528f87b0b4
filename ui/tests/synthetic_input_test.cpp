// Scripted input through Dear ImGui's event queue, on the windowless backend:
// batches per frame, the user's pointer kept out while a script runs, and what
// widgets make of the events.

#include "davud/ui/synthetic_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <imgui_stdlib.h>

#include "imgui_null_frame.h"

namespace synthetic_input_test_detail {

using davud_ui::synthetic::Button;
using davud_ui::synthetic::Event;
using davud_ui::synthetic::Feed;
using davud_ui::synthetic::Key;
using davud_ui::synthetic::Mods;
using davud_ui::synthetic::PointerButton;
using davud_ui::synthetic::PointerMoved;
using davud_ui::synthetic::Text;
using davud_ui::synthetic::Wheel;
using davud_ui::synthetic::WheelUnit;
using davud_ui::testing::NullFrames;

// A borderless window at the top left holding one button at (20, 20), 100 x 40.
bool draw_button(const char* label = "Press") {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(400, 300));
  bool clicked = false;
  if (ImGui::Begin("##panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    clicked = ImGui::Button(label, ImVec2(100, 40));
  }
  ImGui::End();
  return clicked;
}

// A borderless window at the top left holding one text field at (20, 20), 200 wide.
bool draw_field(std::string& field, ImGuiInputTextFlags flags = 0) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(400, 300));
  ImGui::Begin("##form", nullptr, ImGuiWindowFlags_NoDecoration);
  ImGui::SetCursorScreenPos(ImVec2(20, 20));
  ImGui::SetNextItemWidth(200);
  const bool entered = ImGui::InputText("##field", &field, flags);
  ImGui::End();
  return entered;
}

std::vector<Event> click_at(float x, float y, Button button = Button::Primary, Mods mods = {}) {
  return {PointerMoved{{x, y}}, PointerButton{{x, y}, button, true, mods}, PointerButton{{x, y}, button, false, mods}};
}

class SyntheticInputTest : public ::testing::Test {
 protected:
  // Runs one frame with the feed as the input hook; returns the events the toolkit took in.
  std::size_t frame(const std::function<void()>& draw = {}, const std::function<void()>& user = {}) {
    std::size_t delivered = 0;
    frames_.frame(user, [&] { feed_.before_frame(frames_.context()); },
                  [&] {
                    delivered = feed_.after_begin(frames_.context());
                    if (draw) draw();
                  });
    return delivered;
  }

  NullFrames frames_;
  Feed feed_;
};

TEST_F(SyntheticInputTest, AScriptedClickRegistersOnceInThreeFrames) {
  frame([] { draw_button(); });  // the window is on screen before the script starts
  feed_.push(click_at(70, 40));
  std::vector<int> clicked_in;
  std::vector<std::size_t> delivered;
  for (int i = 0; i < 8; ++i) {
    bool clicked = false;
    delivered.push_back(frame([&] { clicked = draw_button(); }));
    if (clicked) clicked_in.push_back(i);
    if (i == 1) {
      EXPECT_TRUE(feed_.button_down()) << "the press is out, its release not yet";
    }
  }
  // Move, press and release each take a frame; the button fires on the release.
  EXPECT_EQ(clicked_in, std::vector<int>{2});
  EXPECT_EQ(delivered, (std::vector<std::size_t>{1, 1, 1, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(feed_.button_down());
  EXPECT_FALSE(feed_.busy());
}

TEST_F(SyntheticInputTest, AClickOutsideTheButtonDoesNotFireIt) {
  frame([] { draw_button(); });
  feed_.push(click_at(130, 40));  // just right of the button's edge at x = 120
  int clicks = 0;
  for (int i = 0; i < 5; ++i) frame([&] { clicks += draw_button() ? 1 : 0; });
  EXPECT_EQ(clicks, 0);
}

TEST_F(SyntheticInputTest, TheUsersPointerIsDroppedWhileTheScriptRunsAndFiveFramesAfter) {
  feed_.push(Event{PointerMoved{{10, 10}}});
  // The "user" moves the mouse to a new place every frame, as a backend queues it.
  std::vector<float> seen_x;
  std::vector<bool> wanted;
  for (int i = 0; i < 9; ++i) {
    frame({}, [&] { frames_.io().AddMousePosEvent(300.0f + static_cast<float>(i), 300.0f); });
    seen_x.push_back(frames_.io().MousePos.x);
    wanted.push_back(feed_.wants_frames());
  }
  // The frame with the script and the five after it keep the scripted place;
  // from the seventh frame on the user's pointer counts again.
  EXPECT_EQ(seen_x, (std::vector<float>{10, 10, 10, 10, 10, 10, 306, 307, 308}));
  // The feed asks for those frames at once: an idle program does not leave
  // them to drop whatever the user does next, however much later.
  EXPECT_EQ(wanted, (std::vector<bool>{true, true, true, true, true, false, false, false, false}));
}

TEST_F(SyntheticInputTest, TheUsersKeysStillReachTheToolkitWhileTheScriptRuns) {
  feed_.push(Event{PointerMoved{{10, 10}}});
  feed_.push(Event{PointerMoved{{20, 10}}});
  bool user_key_seen = false;
  frame([&] { user_key_seen = ImGui::IsKeyDown(ImGuiKey_F5); }, [&] { frames_.io().AddKeyEvent(ImGuiKey_F5, true); });
  EXPECT_TRUE(user_key_seen);
  EXPECT_TRUE(feed_.busy());
}

TEST_F(SyntheticInputTest, AKeyPressTravelsWithItsReleaseAndTheTextAfterIt) {
  feed_.push(Event{Key{ImGuiKey_A, true, {}}});
  feed_.push(Event{Key{ImGuiKey_A, false, {}}});
  feed_.push(Event{Text{"x"}});
  std::vector<std::size_t> delivered;
  std::vector<bool> pressed;
  std::vector<bool> typed;
  for (int i = 0; i < 4; ++i) {
    delivered.push_back(frame([&] {
      pressed.push_back(ImGui::IsKeyPressed(ImGuiKey_A, false));
      typed.push_back(!ImGui::GetIO().InputQueueCharacters.empty());
    }));
  }
  // The toolkit shows the press for a frame before it takes the release, so
  // the pair is confirmed one frame later; the text follows as its own batch.
  EXPECT_EQ(delivered, (std::vector<std::size_t>{0, 2, 1, 0}));
  EXPECT_EQ(pressed, (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(typed, (std::vector<bool>{false, false, true, false}));
}

TEST_F(SyntheticInputTest, TwoKeyPressesAreDeliveredInFramesOfTheirOwn) {
  feed_.push(Event{Key{ImGuiKey_A, true, {}}});
  feed_.push(Event{Key{ImGuiKey_B, true, {}}});
  std::vector<std::size_t> delivered;
  std::vector<std::string> down;
  for (int i = 0; i < 3; ++i) {
    delivered.push_back(frame([&] {
      down.push_back(std::string(ImGui::IsKeyDown(ImGuiKey_A) ? "A" : "") + (ImGui::IsKeyDown(ImGuiKey_B) ? "B" : ""));
    }));
  }
  EXPECT_EQ(delivered, (std::vector<std::size_t>{1, 1, 0}));
  EXPECT_EQ(down, (std::vector<std::string>{"A", "AB", "AB"}));
}

TEST_F(SyntheticInputTest, ClickingAFieldAndTypingPutsTheTextIntoIt) {
  std::string field;
  auto draw = [&] { draw_field(field); };
  frame(draw);
  feed_.push(click_at(60, 28));
  feed_.push(Event{Text{"Gr\xC3\xBC\xC3\x9F" "e"}});
  feed_.push(Event{Key{ImGuiKey_Backspace, true, {}}});
  feed_.push(Event{Key{ImGuiKey_Backspace, false, {}}});
  for (int i = 0; i < 10; ++i) frame(draw);
  EXPECT_EQ(field, "Gr\xC3\xBC\xC3\x9F");
}

// The toolkit lets go of every key, button and typed character of a frame in
// which the program loses the focus (one of its own windows opening and taking
// it, say). Scripted text, keys and presses taken in such a frame come again
// in the next, so a script types and clicks what it says whatever the window
// system does.
TEST_F(SyntheticInputTest, TextKeysAndPressesTakenInAFrameThatLosesTheFocusComeAgain) {
  std::string field;
  bool entered = false;
  bool clicked = false;
  const auto form = [&] { entered = draw_field(field, ImGuiInputTextFlags_EnterReturnsTrue) || entered; };
  const auto panel = [&] { clicked = draw_button() || clicked; };
  const auto focus = [](bool focused) { return [focused] { ImGui::GetIO().AddFocusEvent(focused); }; };
  struct Case {
    const char* name;
    std::function<void()> draw;
    std::vector<Event> before;  // delivered first, with the focus kept
    std::vector<Event> events;  // their first batch taken in a frame that loses the focus
    std::function<bool()> arrived;
  };
  const std::vector<Case> cases = {
      {"text", form, click_at(60, 28), {Event{Text{"analyze"}}}, [&] { return field == "analyze"; }},
      {"key", form, {}, {Event{Key{ImGuiKey_Enter, true, {}}}, Event{Key{ImGuiKey_Enter, false, {}}}},
       [&] { return entered; }},
      {"press", panel, {Event{PointerMoved{{70, 40}}}},
       {Event{PointerButton{{70, 40}, Button::Primary, true, {}}}, Event{PointerButton{{70, 40}, Button::Primary, false, {}}}},
       [&] { return clicked; }},
  };
  for (const Case& c : cases) {
    feed_.push(c.before);
    for (int i = 0; i < 10 && feed_.busy(); ++i) frame(c.draw);
    ASSERT_FALSE(feed_.busy()) << c.name;
    entered = false;
    clicked = false;
    feed_.push(c.events);
    frame(c.draw, focus(false));
    frame(c.draw, focus(true));
    for (int i = 0; i < 10 && feed_.busy(); ++i) frame(c.draw);
    EXPECT_FALSE(feed_.busy()) << c.name;
    EXPECT_TRUE(c.arrived()) << c.name;
  }
}

TEST_F(SyntheticInputTest, ModifiersAreHeldForTheirEventAndLetGoWhenTheScriptEnds) {
  Mods ctrl;
  ctrl.command = true;
  frame([] { draw_button(); });
  feed_.push(click_at(70, 40, Button::Primary, ctrl));
  std::vector<bool> ctrl_down;
  bool ctrl_click = false;
  for (int i = 0; i < 5; ++i) {
    frame([&] {
      ctrl_down.push_back(ImGui::GetIO().KeyCtrl);
      if (draw_button() && ImGui::GetIO().KeyCtrl) ctrl_click = true;
    });
  }
  EXPECT_TRUE(ctrl_click);
  // Held from the press through the release, let go once nothing is left.
  EXPECT_EQ(ctrl_down, (std::vector<bool>{false, true, true, false, false}));
}

TEST_F(SyntheticInputTest, ASecondaryClickOpensAContextMenuAndDoesNotPressTheButton) {
  bool menu_shown = false;
  int clicks = 0;
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("##panel", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    if (ImGui::Button("Press", ImVec2(100, 40))) ++clicks;
    ImGui::OpenPopupOnItemClick("context", ImGuiPopupFlags_MouseButtonRight);
    if (ImGui::BeginPopup("context")) {
      menu_shown = true;
      ImGui::EndPopup();
    }
    ImGui::End();
  };
  frame(draw);
  feed_.push(click_at(70, 40, Button::Secondary));
  for (int i = 0; i < 5; ++i) frame(draw);
  EXPECT_TRUE(menu_shown);
  EXPECT_EQ(clicks, 0);
}

TEST_F(SyntheticInputTest, AHeldDragKeepsTheButtonDownUntilCancelled) {
  feed_.push(Event{PointerMoved{{50, 50}}});
  feed_.push(Event{PointerButton{{50, 50}, Button::Primary, true, {}}});
  feed_.push(Event{PointerMoved{{90, 50}}});
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_TRUE(feed_.button_down());
  EXPECT_TRUE(frames_.io().MouseDown[0]);
  EXPECT_FLOAT_EQ(frames_.io().MousePos.x, 90.0f);

  feed_.cancel(&frames_.context());
  frame();
  EXPECT_FALSE(feed_.button_down());
  EXPECT_FALSE(frames_.io().MouseDown[0]) << "a press whose release never comes must not stay down";
}

TEST_F(SyntheticInputTest, CancellingTakesBackEventsTheToolkitHasNotTakenYet) {
  feed_.push(Event{Key{ImGuiKey_A, true, {}}});
  feed_.push(Event{Key{ImGuiKey_A, false, {}}});
  feed_.push(Event{Text{"zz"}});
  frame();  // the press is taken, its release waits in the toolkit's queue
  feed_.cancel(&frames_.context());
  EXPECT_FALSE(feed_.busy());
  bool typed = false;
  for (int i = 0; i < 3; ++i) frame([&] { typed = typed || !ImGui::GetIO().InputQueueCharacters.empty(); });
  EXPECT_FALSE(typed);
}

struct WheelCase {
  const char* name;
  Wheel wheel;
  float lines_y;
};

TEST_F(SyntheticInputTest, WheelTurnsReachTheToolkitInLines) {
  const std::vector<WheelCase> cases = {
      {"a line up", Wheel{WheelUnit::Line, {0, 1}, {}, {}, {}}, 1.0f},
      {"three lines down", Wheel{WheelUnit::Line, {0, -3}, {}, {}, {}}, -3.0f},
      {"80 points are two lines", Wheel{WheelUnit::Point, {0, 80}, {}, {}, {}}, 2.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    feed_.push(Event{PointerMoved{{50, 50}}});
    feed_.push(Event{c.wheel});
    float seen = 0.0f;
    for (int i = 0; i < 3; ++i) {
      frame([&] { seen += ImGui::GetIO().MouseWheel; });
    }
    EXPECT_FLOAT_EQ(seen, c.lines_y);
  }
}

TEST_F(SyntheticInputTest, TwoScriptedClicksAreADoubleClickEvenWhenFramesAreSlow) {
  // A loaded machine: every frame takes a quarter of a second, so two clicks
  // fed a frame apart would be further apart than the double-click time.
  const auto slow = [this] { frames_.io().DeltaTime = 0.25f; };
  frame({}, slow);
  std::vector<Event> clicks = click_at(50, 50);
  clicks.push_back(PointerButton{{50, 50}, Button::Primary, true, {}});
  clicks.push_back(PointerButton{{50, 50}, Button::Primary, false, {}});
  feed_.push(clicks);
  bool double_clicked = false;
  for (int i = 0; i < 8; ++i) frame([&] { double_clicked |= ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left); }, slow);
  EXPECT_TRUE(double_clicked);
  // Once the script is over the toolkit's clock runs at the frames' own pace.
  frame({}, slow);
  EXPECT_FLOAT_EQ(frames_.io().DeltaTime, 0.25f);
}

TEST(SyntheticViewportTest, AnEmptyContextAnswersItsMainViewport) {
  NullFrames frames;
  frames.frame({}, {}, {});
  EXPECT_EQ(davud_ui::synthetic::viewport_at(frames.context(), ImVec2(5, 5)), ImGui::GetMainViewport()->ID);
  EXPECT_EQ(davud_ui::synthetic::viewport_at(frames.context(), ImVec2(-500, -500)), ImGui::GetMainViewport()->ID);
}

}  // namespace synthetic_input_test_detail
