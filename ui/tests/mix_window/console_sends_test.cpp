// A strip's send slots driven through the toolkit's event queue against a
// real engine: picking a bus, Alt-drag and Alt-click on the level, moving
// and copying a send by drag and drop, the options menu's steps and bar,
// the target menu's removal and the send window's fader and closing.

#include <gtest/gtest.h>

#include <variant>

#include "console_fixture.h"
#include "davud/model/mixer_fader.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/mix_window/sends.h"
#include "davud/ui/mix_window/slots.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/faders.h"

namespace console_sends_test {

using davud_kit::ui::Role;
using davud_ui::WindowKey;
using nlohmann::ordered_json;

// Sets up one bus and one mono track, then lets each test act on the track's send slots. Gestures
// are aimed at rectangles found by label, and results are read back from the session, the undo
// step count and the application's open_send. A slot has two places to aim at: its number opens
// the target menu, while its level opens the send window, takes drags and has the options menu on
// a right click.
class ConsoleSends : public console_fixture::Console {
 protected:
  // "Verb" must be the first bus, since feeds_verb compares with the bus at index 0. Buses a test
  // adds later come after it.
  void SetUp() override {
    ASSERT_TRUE(app_.run("mix.new_bus", {{"name", "Verb"}}).has_value());
    vox_ = add("Vox", "audio", "mono");
  }
  // Assigns the bus and then sets the level, as two engine commands. Tests read steps() after
  // calling this, so the setup does not count towards the gesture under test. Slots are counted
  // from 0.
  void send_to(std::size_t slot, float db = 0.0F) {
    ASSERT_TRUE(app_.run("mix.send", {{"track", vox_.value}, {"slot", slot}, {"bus", "Verb"}}).has_value());
    ASSERT_TRUE(app_.run("mix.send_level", {{"track", vox_.value}, {"slot", slot}, {"db", db}}).has_value());
  }
  // Gives null both for a slot past the end of the list and for an empty one. The pointer leads
  // into the track's own sends, so ask again after each gesture instead of keeping it.
  const davud_model::mixer::SendSlot* send(std::size_t slot) {
    const auto& sends = track(vox_).mixer.sends;
    return slot < sends.size() && sends[slot] ? &*sends[slot] : nullptr;
  }
  // True only for a used slot whose target is a bus and whose id is that of "Verb". An empty slot,
  // another kind of target or another bus all give false.
  bool feeds_verb(std::size_t slot) {
    const auto* s = send(slot);
    if (s == nullptr) return false;
    const auto* bus = std::get_if<davud_model::mixer::Route::Bus>(&s->target.target);
    return bus != nullptr && bus->id == app_.engine.session().busses.at(0).id;
  }
  // Labels count from 1 while the code counts from 0, so slot 0 is "Send 1 level for Vox". If the
  // slot isn't found the test is marked failed and the point is (0, 0).
  ImVec2 value_of(std::size_t slot) {
    const auto r = find("Send " + std::to_string(slot + 1) + " level for Vox", Role::Button);
    EXPECT_TRUE(r) << "slot " << slot;
    return r ? centre(*r) : ImVec2();
  }
  ImVec2 number_of(std::size_t slot) {
    const auto r = find("Send " + std::to_string(slot + 1) + " for Vox", Role::Button);
    EXPECT_TRUE(r) << "slot " << slot;
    return r ? centre(*r) : ImVec2();
  }
  // The frame before the press lets the toolkit see the pointer over the slot, and the one after
  // the release lets the menu be drawn.
  void right_click(ImVec2 at) {
    move(at.x, at.y);
    frame();
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(1, true); });
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(1, false); });
    frame();
  }

  davud_model::TrackId vox_;
};

// Whether this frame painted a vertex of that colour within the rectangle.
bool painted_within(const davud_kit::ui::Rect& r, davud_ui::widgets::Rgba colour) {
  // Colours are compared packed, so red, green, blue and alpha must all match exactly.
  const ImU32 wanted = davud_ui::widgets::packed(colour);
  // The draw data belongs to the last rendered frame, so a frame has to be run before asking.
  const ImDrawData* data = ImGui::GetDrawData();
  for (const ImDrawList* list : data->CmdLists) {
    for (const ImDrawVert& v : list->VtxBuffer) {
      // Only vertices count, with one point of slack for those on the edge. A larger fill behind
      // the slot whose corners lie outside the rectangle is not taken for the slot's own.
      if (v.col == wanted && v.pos.x >= r.left - 1.0F && v.pos.x <= r.right + 1.0F && v.pos.y >= r.top - 1.0F &&
          v.pos.y <= r.bottom + 1.0F) {
        return true;
      }
    }
  }
  return false;
}

// The send slots wear the module slots' faces: the empty fill of the slot
// palette, and on a used slot the separator in 70 % of the send colour.
TEST_F(ConsoleSends, SlotsWearTheModuleSlotFaces) {
  namespace slots = davud_ui::mix_window::slots;
  // Send 1 is now in use and Send 2 is still empty, which gives one slot of each look in the same
  // frame.
  send_to(0);
  frame();
  frame();
  const auto empty = find("Send 2 for Vox", Role::Button);
  ASSERT_TRUE(empty);
  const auto palette = slots::slot_colours(davud_ui::theme::is_light());
  EXPECT_TRUE(painted_within(*empty, palette.empty_fill));
  const auto used = find("Send 1 for Vox", Role::Button);
  ASSERT_TRUE(used);
  auto line = davud_ui::widgets::times(davud_ui::mix_window::sends::send_purple(), 0.7F);
  // The comparison includes alpha, and the line is expected opaque, so only the colour channels
  // keep the 70 % scaling.
  line.a = 255;
  EXPECT_TRUE(painted_within(*used, line));
}

TEST_F(ConsoleSends, BusPickedForAnEmptySlotOpensItsWindow) {
  frame();
  const std::size_t before = steps();
  click(number_of(0));
  frame();
  const auto row = find("Verb", Role::Button);
  ASSERT_TRUE(row);
  click(centre(*row));
  frame();
  EXPECT_TRUE(feeds_verb(0));
  EXPECT_EQ(steps(), before + 1);
  // The window is keyed by track id and slot. The state already names it here, but its fader is
  // looked up only after one more frame has drawn it.
  EXPECT_EQ(app_.state.open_send, (WindowKey{vox_.value, 0}));
  frame();
  EXPECT_TRUE(find("Send level fader", Role::Slider));
}

TEST_F(ConsoleSends, TargetMenuRemovesAUsedSend) {
  send_to(1);
  frame();
  click(number_of(1));
  frame();
  const auto remove = find("Remove send", Role::Button);
  ASSERT_TRUE(remove);
  click(centre(*remove));
  frame();
  EXPECT_EQ(send(1), nullptr);
}

TEST_F(ConsoleSends, AltDragSetsTheLevelOneUndoStepPerDrag) {
  send_to(0);
  frame();
  const std::size_t before = steps();
  const ImVec2 at = value_of(0);
  // Ten points up at 0.144 dB each give at most 1.44 dB, the upper bound below. The lower bound of
  // 0.5 dB leaves room for points used up before the drag begins.
  with_key(ImGuiMod_Alt, [&] { drag(at, ImVec2(0.0F, -10.0F), 5); });
  const float once = send(0)->level_db;
  // Up raises, 0.144 dB a point; the first points may only start the drag.
  EXPECT_GT(once, 0.5F);
  EXPECT_LE(once, 1.44F + 1e-3F);
  // The send must still be in its slot: with Alt held, the drag changes the level and does not
  // move the send.
  EXPECT_TRUE(feeds_verb(0));
  EXPECT_EQ(steps(), before + 1);
  // Twice the distance downwards must end below the first result, and the whole second drag adds
  // just one more step.
  with_key(ImGuiMod_Alt, [&] { drag(value_of(0), ImVec2(0.0F, 20.0F), 5); });
  EXPECT_LT(send(0)->level_db, once);
  EXPECT_EQ(steps(), before + 2);
}

TEST_F(ConsoleSends, DraggedSendMovesAndWithCtrlCopies) {
  send_to(0, -6.0F);
  frame();
  const std::size_t before = steps();
  const ImVec2 from = value_of(0);
  const ImVec2 to = number_of(2);
  // The distance is worked out from one slot's level to another slot's number, so the drop lands
  // on the empty third slot. The level of -6 dB has to travel with the send.
  drag(from, ImVec2(to.x - from.x, to.y - from.y), 8);
  EXPECT_EQ(send(0), nullptr);
  ASSERT_TRUE(feeds_verb(2));
  EXPECT_FLOAT_EQ(send(2)->level_db, -6.0F);
  EXPECT_EQ(steps(), before + 1);

  const ImVec2 again = value_of(2);
  const ImVec2 copy_to = number_of(4);
  // With Ctrl the source keeps its send and the fifth slot gets a second one, again as a single
  // step.
  with_key(ImGuiMod_Ctrl, [&] { drag(again, ImVec2(copy_to.x - again.x, copy_to.y - again.y), 8); });
  EXPECT_TRUE(feeds_verb(2));
  EXPECT_TRUE(feeds_verb(4));
  EXPECT_EQ(steps(), before + 2);

  // Back onto its own slot: nothing.
  const ImVec2 own = value_of(4);
  drag(own, ImVec2(3.0F, 1.0F), 4);
  EXPECT_EQ(steps(), before + 2);
}

TEST_F(ConsoleSends, AltClickResetsAndAClickTogglesTheWindow) {
  send_to(0, -10.0F);
  frame();
  const std::size_t before = steps();
  // The same click without Alt opens the window, so besides the reset to 0 dB the test checks that
  // open_send stayed empty.
  with_key(ImGuiMod_Alt, [&] { click(value_of(0)); });
  frame();
  EXPECT_FLOAT_EQ(send(0)->level_db, 0.0F);
  EXPECT_EQ(steps(), before + 1);
  EXPECT_FALSE(app_.state.open_send);

  click(value_of(0));
  frame();
  EXPECT_EQ(app_.state.open_send, (WindowKey{vox_.value, 0}));
  click(value_of(0));
  frame();
  EXPECT_FALSE(app_.state.open_send);
}

TEST_F(ConsoleSends, OptionsMenuStepsAndBar) {
  send_to(0, -10.0F);
  frame();
  right_click(value_of(0));
  // Taken after the right click, so opening the menu is not part of the count.
  const std::size_t before = steps();
  const auto plus = find("+1", Role::Button);
  ASSERT_TRUE(plus);
  click(centre(*plus));
  frame();
  EXPECT_FLOAT_EQ(send(0)->level_db, -9.0F);
  EXPECT_EQ(steps(), before + 1);
  // The bar is looked up without another right click: the menu has to stay open after "+1", and
  // after the bar for the mute button.
  const auto bar = find("Send level bar", Role::Slider);
  ASSERT_TRUE(bar);
  click(centre(*bar));
  frame();
  // A click in the middle of the bar means about -12 dB. The tolerance allows for the pointer not
  // hitting the exact point.
  EXPECT_NEAR(send(0)->level_db, -12.0F, 0.2F);
  EXPECT_EQ(steps(), before + 2);
  const auto mute = find("Mute send", Role::Button);
  ASSERT_TRUE(mute);
  click(centre(*mute));
  frame();
  EXPECT_TRUE(send(0)->mute);
}

TEST_F(ConsoleSends, WindowFaderDragEscapeAndALostSend) {
  send_to(0);
  frame();
  click(value_of(0));
  frame();
  const auto fader = find("Send level fader", Role::Slider);
  ASSERT_TRUE(fader);
  const std::size_t before = steps();
  // The drag has to start on the cap, and fader_cap gives its place for 0 dB, the level send_to
  // sets by default. A different starting level would need the same value here.
  drag(centre(davud_ui::widgets::fader_cap(*fader, 0.0F)), ImVec2(0.0F, 30.0F), 6);
  EXPECT_LT(send(0)->level_db, -0.5F);
  EXPECT_EQ(steps(), before + 1);

  key(ImGuiKey_Escape);
  frame();
  EXPECT_FALSE(app_.state.open_send);

  click(value_of(0));
  frame();
  ASSERT_TRUE(app_.state.open_send);
  // The send is removed by command, not through the window. The window has to find its send gone
  // in the next frame and close.
  ASSERT_TRUE(app_.run("mix.send_remove", {{"track", vox_.value}, {"slot", 0}}).has_value());
  frame();
  EXPECT_FALSE(app_.state.open_send);
}

TEST_F(ConsoleSends, TypedSearchAndEnterPicksTheHighlightedBus) {
  ASSERT_TRUE(app_.run("mix.new_bus", {{"name", "Drums"}}).has_value());
  ASSERT_TRUE(app_.run("mix.new_bus", {{"name", "Room Drums"}}).has_value());
  frame();
  // The menu takes typing at once, with no click into a search field.
  click(number_of(3));
  frame();
  // Only the matching buses are rows; the first one is highlighted, Down moves on.
  type("DRUM");
  frame();
  EXPECT_TRUE(find("Drums", Role::Button));
  EXPECT_FALSE(find("Verb", Role::Button));
  // "DRUM" matches "Drums" and "Room Drums" regardless of case and of where it stands in the name.
  // Down moves from the first to the second, which Enter then picks.
  key(ImGuiKey_DownArrow);
  key(ImGuiKey_Enter);
  frame();
  const auto* s = send(3);
  ASSERT_NE(s, nullptr);
  // feeds_verb knows only the first bus, so the target is resolved here and its name looked up by
  // id.
  const auto* bus = std::get_if<davud_model::mixer::Route::Bus>(&s->target.target);
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(app_.engine.session().bus(bus->id)->name, "Room Drums");
}

TEST_F(ConsoleSends, WindowHidesWithTheConsoleAndEscapeFirstEndsTyping) {
  send_to(0);
  app_.state.window = davud_ui::state::MainWindow::Mix;
  frame();
  click(value_of(0));
  frame();
  ASSERT_TRUE(find("Send level fader", Role::Slider));
  // Opened with the console on screen: hidden while the edit window is the main one, kept open.
  app_.state.window = davud_ui::state::MainWindow::Edit;
  frame();
  EXPECT_FALSE(find("Send level fader", Role::Slider));
  EXPECT_TRUE(app_.state.open_send);
  app_.state.window = davud_ui::state::MainWindow::Mix;
  frame();
  EXPECT_TRUE(find("Send level fader", Role::Slider));

  const auto readout = find("Vox send level", Role::Button);
  ASSERT_TRUE(readout);
  // The readout is a button until it is clicked and then a text field under the same label. The
  // first Escape belongs to that field, and only the second one reaches the window.
  click(centre(*readout));
  frame();
  ASSERT_TRUE(find("Vox send level", Role::TextField));
  key(ImGuiKey_Escape);
  frame();
  EXPECT_TRUE(app_.state.open_send);
  key(ImGuiKey_Escape);
  frame();
  EXPECT_FALSE(app_.state.open_send);
}

}  // namespace console_sends_test

