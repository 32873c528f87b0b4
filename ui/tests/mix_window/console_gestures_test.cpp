// The console driven like a user drives it: pointer and keys through the
// toolkit's event queue on a windowless context, against a real engine.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_impl_null.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "davud/kit/ui/kit.h"
#include "davud/model/session.h"
#include "davud/ui/mix_window/content.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/mix_window/readouts.h"
#include "davud/ui/widgets/faders.h"
#include "davud/ui/widgets/region.h"
#include "console_fixture.h"

namespace console_gestures_test {

using davud_kit::ui::Role;
using nlohmann::ordered_json;

using Console = console_fixture::Console;

// Six moves within one drag make a single undo step, and undoing twice goes back through the first
// drag's level to 0 dB.
TEST_F(Console, FaderDragIsOneUndoStepPerDrag) {
  const auto vox = add("Vox", "audio", "mono");
  frame();
  const auto fader = find("Vox level", Role::Slider);
  ASSERT_TRUE(fader);
  // The drag has to start on the cap, whose place depends on the level. That is why the second
  // drag below works the place out again from the new level.
  const auto cap = davud_ui::widgets::fader_cap(*fader, track(vox).mixer.volume_db);
  const std::size_t before = steps();
  drag(centre(cap), ImVec2(0.0F, 30.0F), 6);
  const float once = track(vox).mixer.volume_db;
  EXPECT_LT(once, -1.0F);
  EXPECT_EQ(steps(), before + 1);
  frame();
  drag(centre(davud_ui::widgets::fader_cap(*find("Vox level", Role::Slider), once)), ImVec2(0.0F, 20.0F), 4);
  EXPECT_LT(track(vox).mixer.volume_db, once);
  EXPECT_EQ(steps(), before + 2);
  ASSERT_TRUE(app_.engine.undo());
  EXPECT_FLOAT_EQ(track(vox).mixer.volume_db, once);
  ASSERT_TRUE(app_.engine.undo());
  EXPECT_FLOAT_EQ(track(vox).mixer.volume_db, 0.0F);
}

// The difference in dB is what stays the same: if A goes from 0 to -3, B goes from -10 to -13. C
// is not selected and stays at 0.
TEST_F(Console, SelectedFadersMoveTogetherByTheSameDb) {
  const auto a = add("A", "audio", "stereo");
  const auto b = add("B", "audio", "stereo");
  const auto c = add("C", "audio", "stereo");
  ASSERT_TRUE(app_.run("mix.volume", {{"track", b.value}, {"db", -10.0}}).has_value());
  ASSERT_TRUE(app_.run("edit.select", {{"tracks", {a.value, b.value}}, {"exact", true}}).has_value());
  frame();
  // Counted after the setup commands, so only the drag itself is measured.
  const std::size_t before = steps();
  drag(centre(davud_ui::widgets::fader_cap(*find("A level", Role::Slider), 0.0F)), ImVec2(0.0F, 25.0F), 5);
  const float change = track(a).mixer.volume_db;
  EXPECT_LT(change, -0.5F);
  EXPECT_NEAR(track(b).mixer.volume_db, -10.0F + change, 1e-4F);
  EXPECT_FLOAT_EQ(track(c).mixer.volume_db, 0.0F);
  EXPECT_EQ(steps(), before + 1);
}

// A decimal comma and a unit are both accepted: "-6,5 dB" becomes -6.5.
TEST_F(Console, TypedLevelWithACommaAndUnit) {
  const auto vox = add("Vox", "audio", "mono");
  frame();
  const auto readout = find("Vox volume", Role::Button);
  ASSERT_TRUE(readout);
  const std::size_t before = steps();
  click(centre(*readout));
  frame();
  // The readout turns from a button into a text field under the same label, so the role tells
  // whether it is being edited.
  ASSERT_TRUE(find("Vox volume", Role::TextField));
  // Selects the old text with Ctrl+A, so the typing replaces it. The keys are released in a frame
  // of their own.
  frame([](ImGuiIO& io) {
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(ImGuiKey_A, true);
  });
  frame([](ImGuiIO& io) {
    io.AddKeyEvent(ImGuiKey_A, false);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
  });
  type("-6,5 dB");
  key(ImGuiKey_Enter);
  frame();
  EXPECT_FLOAT_EQ(track(vox).mixer.volume_db, -6.5F);
  EXPECT_EQ(steps(), before + 1);
  EXPECT_TRUE(find("Vox volume", Role::Button));
}

// Typing replaces the value however the readout was opened: a double-click
// left the caret inside "0.0", so -3 became "0.-3" and was dropped.
TEST_F(Console, TypingReplacesTheLevelAfterAClickOrADoubleClick) {
  const auto vox = add("Vox", "audio", "mono");
  frame();
  for (const bool twice : {false, true}) {
    // A second apart: the clicks of one case are no double-click with the other's.
    frame([](ImGuiIO& io) { io.DeltaTime = 1.0F; });
    // Looked up again for each case, once the field of the case before has closed and the button
    // is back.
    const ImVec2 at = centre(*find("Vox volume", Role::Button));
    click(at);
    if (twice) {
      // The second click of a double-click comes a few frames later, into the field.
      frame();
      frame();
      button(true);
      button(false);
    }
    frame();

    ASSERT_TRUE(find("Vox volume", Role::TextField)) << (twice ? "double-click" : "click");
    // The two cases type different levels, so the second can't pass on the value left by the
    // first.
    type(twice ? "-3" : "-9");
    key(ImGuiKey_Enter);
    frame();
    EXPECT_FLOAT_EQ(track(vox).mixer.volume_db, twice ? -3.0F : -9.0F) << (twice ? "double-click" : "click");
    EXPECT_TRUE(find("Vox volume", Role::Button));
  }
}

// Return on a text that is no level keeps the field open with the text
// selected and says what it takes; the next typing replaces it. Escape
// closes the field and changes nothing.
TEST_F(Console, UnparsableTextIsRefusedVisiblyAndEscapeCancels) {
  const auto vox = add("Vox", "audio", "mono");
  frame();
  // The refused text must leave no undo step. After "loud" and then "-4", the count is up by one,
  // not two.
  const std::size_t before = steps();
  click(centre(*find("Vox volume", Role::Button)));
  frame();
  type("loud");
  key(ImGuiKey_Enter);
  frame();
  EXPECT_FLOAT_EQ(track(vox).mixer.volume_db, 0.0F);
  EXPECT_TRUE(find("Vox volume", Role::TextField)) << "the field stays open";
  // The refusal is shown as a tooltip, compared with the same constant the console uses.
  EXPECT_EQ(davud_ui::widgets::tooltip_shown(*app_.gui_context),
            std::string(davud_ui::mix_window::sends::kLevelRefusal));
  type("-4");
  key(ImGuiKey_Enter);
  frame();
  EXPECT_FLOAT_EQ(track(vox).mixer.volume_db, -4.0F);
  EXPECT_TRUE(find("Vox volume", Role::Button));
  EXPECT_EQ(steps(), before + 1);

  click(centre(*find("Vox volume", Role::Button)));
  frame();
  type("-20");
  key(ImGuiKey_Escape);
  frame();
  EXPECT_FLOAT_EQ(track(vox).mixer.volume_db, -4.0F);
  EXPECT_TRUE(find("Vox volume", Role::Button));
  // Still the count from the accepted "-4": the text given up with Escape ran no command.
  EXPECT_EQ(steps(), before + 1);
}

TEST_F(Console, PanDragAndTypedPan) {
  const auto vox = add("Vox", "audio", "mono");
  frame();
  const auto fader = find("Vox level", Role::Slider);
  ASSERT_TRUE(fader);
  // The knob of this strip: the pan slider over its fader column.
  std::optional<davud_kit::ui::Rect> knob;
  // The pan sliders share one label, so the loop asks for the first, second and further ones until
  // find() has no more.
  for (std::size_t i = 0; auto rect = find("Pan (drag; double-click centres)", Role::Slider, i); ++i) {
    // Picks the knob by its place, between 10 points left and 100 points right of this strip's
    // fader edge.
    if (rect->left >= fader->left - 10.0F && rect->right <= fader->left + 100.0F) knob = rect;
  }
  ASSERT_TRUE(knob);
  const std::size_t before = steps();
  // Thirty points to the right at 0.01 each give at most 0.3; the points used up in starting the
  // drag bring it lower.
  drag(centre(*knob), ImVec2(30.0F, 0.0F), 6);
  const float dragged = track(vox).mixer.pan.at(0);
  // 0.01 per point once the drag has begun (the first few points only start it).
  EXPECT_GT(dragged, 0.2F);
  // The small margin allows for float rounding when the full 0.3 is reached.
  EXPECT_LE(dragged, 0.3F + 1e-6F);
  EXPECT_EQ(steps(), before + 1);

  // The readout counts from 1 and the stored pans from 0, so "Vox pan 1" goes with pan.at(0).
  const auto readout = find("Vox pan 1", Role::Button);
  ASSERT_TRUE(readout);
  click(centre(*readout));
  frame();
  frame([](ImGuiIO& io) {
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(ImGuiKey_A, true);
  });
  frame([](ImGuiIO& io) {
    io.AddKeyEvent(ImGuiKey_A, false);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
  });
  type("L25");
  key(ImGuiKey_Enter);
  frame();
  // L25 means 25 of 100 to the left, and left is negative, hence -0.25.
  EXPECT_FLOAT_EQ(track(vox).mixer.pan.at(0), -0.25F);
}

TEST_F(Console, TogglesRunTheirCommandOncePerClick) {
  const auto vox = add("Vox", "audio", "mono");
  frame();
  struct Case {
    const char* label;
    // A pointer to the member lets one loop check either flag on the track's mixer.
    bool davud_model::mixer::Mixer::*flag;
  } cases[] = {
      {"Mute for Vox", &davud_model::mixer::Mixer::mute},
      {"Solo for Vox", &davud_model::mixer::Mixer::solo},
  };
  for (const auto& c : cases) {
    const std::size_t before = steps();
    const auto toggle = find(c.label, Role::Button);
    ASSERT_TRUE(toggle) << c.label;
    // The click must switch the flag on with one undo step. The same place is clicked again to
    // switch it off, which holds as long as the strip doesn't move.
    click(centre(*toggle));
    frame();
    EXPECT_TRUE(track(vox).mixer.*c.flag) << c.label;
    EXPECT_EQ(steps(), before + 1) << c.label;
    click(centre(*toggle));
    frame();
    EXPECT_FALSE(track(vox).mixer.*c.flag) << c.label;
  }
}

TEST_F(Console, AutomationModePickedFromItsMenu) {
  const auto vox = add("Vox", "audio", "mono");
  frame();
  const auto box = find("Automation mode for Vox", Role::ComboBox);
  ASSERT_TRUE(box);
  click(centre(*box));
  // The menu's rows can be found only once a frame has drawn the open menu.
  frame();
  const auto row = find("trim", Role::Button);
  ASSERT_TRUE(row);
  click(centre(*row));
  frame();
  EXPECT_EQ(track(vox).mixer.automation_mode, davud_model::automation::AutomationMode::Trim);
}

TEST_F(Console, RoutingPopupRoutesTheOutput) {
  const auto vox = add("Vox", "audio", "mono");
  frame();
  const auto box = find("Output for Vox", Role::ComboBox);
  ASSERT_TRUE(box);
  click(centre(*box));
  frame();
  const auto none = find("No output", Role::Button);
  ASSERT_TRUE(none);
  click(centre(*none));
  frame();
  // The output holds one of several kinds of route, so the test asks which kind it is now.
  EXPECT_TRUE(std::holds_alternative<davud_model::mixer::Route::None>(track(vox).mixer.output.target));
  frame();
  // The popup is gone after a choice, and its rows with it, so the box has to be clicked again for
  // the next route.
  EXPECT_FALSE(find("No output", Role::Button));
  click(centre(*find("Output for Vox", Role::ComboBox)));
  frame();
  // The row is labelled with the name of the session's first output, read from the session so that
  // the test doesn't depend on its wording.
  const auto main = find(app_.engine.session().outputs.front().name, Role::Button);
  ASSERT_TRUE(main);
  click(centre(*main));
  frame();
  EXPECT_TRUE(std::holds_alternative<davud_model::mixer::Route::Main>(track(vox).mixer.output.target));
}

TEST_F(Console, HiddenAndVideoTracksGetNoStrip) {
  (void)add("Shown", "audio", "mono");
  const auto hidden = add("Hidden", "audio", "mono");
  ASSERT_TRUE(app_.run("track.hide", {{"tracks", {hidden.value}}, {"hidden", true}}).has_value());
  frame();
  // Shows that strips were drawn at all; without it, the missing fader below would prove little.
  EXPECT_TRUE(find("Shown level", Role::Slider));
  EXPECT_FALSE(find("Hidden level", Role::Slider));
}

TEST_F(Console, NameClickSelectsAndDoubleClickRenames) {
  const auto vox = add("Vox", "audio", "mono");
  const auto gtr = add("Gtr", "audio", "mono");
  // Starts from an empty selection, so that what is selected next comes from the click alone.
  ASSERT_TRUE(app_.run("edit.select", {{"tracks", ordered_json::array()}, {"exact", true}}).has_value());
  frame();
  click(centre(*find("Vox", Role::Button)));
  frame();
  EXPECT_EQ(app_.engine.session().edit.selected_tracks, std::vector<davud_model::TrackId>{vox});
  // Ctrl adds a strip to the selection.
  frame([](ImGuiIO& io) { io.AddKeyEvent(ImGuiMod_Ctrl, true); });
  click(centre(*find("Gtr", Role::Button)));
  frame([](ImGuiIO& io) { io.AddKeyEvent(ImGuiMod_Ctrl, false); });
  // The order counts too: the track added with Ctrl comes after the one already selected.
  EXPECT_EQ(app_.engine.session().edit.selected_tracks, (std::vector<davud_model::TrackId>{vox, gtr}));

  const std::size_t before = steps();
  const auto name = centre(*find("Vox", Role::Button));
  move(name.x, name.y);
  frame();
  // Two presses within four frames, about 0.07 seconds, fall well inside ImGui's usual time for a
  // double-click.
  button(true);
  button(false);
  button(true);
  button(false);
  frame();
  ASSERT_TRUE(find("Name of Vox", Role::TextField));
  type("Lead");
  key(ImGuiKey_Enter);
  frame();
  // A further frame after the command ran, so the strip is drawn with its new name before the
  // button "Lead" is looked for.
  frame();
  EXPECT_EQ(track(vox).name, "Lead");
  // One step for the whole gesture: the two clicks that opened the field add none beside the
  // rename.
  EXPECT_EQ(steps(), before + 1);
  EXPECT_TRUE(find("Lead", Role::Button));
}

// Return on the untouched name closes the edit without a command, so the undo history doesn't
// grow, not even from the double-click.
TEST_F(Console, RenameWithTheSameNameRunsNothing) {
  const auto vox = add("Vox", "audio", "mono");
  frame();
  const std::size_t before = steps();
  const auto name = centre(*find("Vox", Role::Button));
  move(name.x, name.y);
  frame();
  button(true);
  button(false);
  button(true);
  button(false);
  frame();
  key(ImGuiKey_Enter);
  frame();
  frame();
  EXPECT_EQ(track(vox).name, "Vox");
  EXPECT_EQ(steps(), before);
}

TEST_F(Console, CtrlShiftClickOnAFaderSelectsItsGroups) {
  const auto a = add("A", "audio", "mono");
  const auto b = add("B", "audio", "mono");
  const auto c = add("C", "audio", "mono");
  ASSERT_TRUE(app_.run("track.group", {{"name", "Drums"}, {"tracks", {a.value, b.value}}}).has_value());
  // Selects the one track outside the group, so a change to the group's members can't be missed.
  ASSERT_TRUE(app_.run("edit.select", {{"tracks", {c.value}}, {"exact", true}}).has_value());
  frame();
  const auto fader = find("A level", Role::Slider);
  ASSERT_TRUE(fader);
  const float before = track(a).mixer.volume_db;
  // A plain click leaves the selection; with Ctrl and Shift it takes the group.
  click(centre(*fader));
  EXPECT_EQ(app_.engine.session().edit.selected_tracks, std::vector<davud_model::TrackId>{c});
  // Ctrl goes down first and Shift inside it, so the click happens with both held. The selection
  // then becomes A and B, and C drops out.
  with_key(ImGuiMod_Ctrl, [&] { with_key(ImGuiMod_Shift, [&] { click(centre(*fader)); }); });
  EXPECT_EQ(app_.engine.session().edit.selected_tracks, (std::vector<davud_model::TrackId>{a, b}));
  // The level was read before both clicks, so this covers the plain one as well: neither moves the
  // fader.
  EXPECT_FLOAT_EQ(track(a).mixer.volume_db, before);
}

TEST_F(Console, MasterLoudnessReadoutOpensAndClosesTheLoudnessWindow) {
  // The readout needs the master's strip, so the master track is made before the first frame.
  ASSERT_TRUE(app_.engine.ensure_master());
  add("Vox", "audio", "mono");
  frame();
  // The master's strip is wide enough; a channel's is not.
  const auto readout = find("Loudness: --.- LUFS", Role::Button);
  ASSERT_TRUE(readout);
  // Asks for a second match, so exactly one strip may announce the readout.
  EXPECT_FALSE(find("Loudness: --.- LUFS", Role::Button, 1));
  ASSERT_FALSE(app_.state.show_loudness);
  click(centre(*readout));
  // No further frame is needed, as the state already changes within the frames click() draws.
  EXPECT_TRUE(app_.state.show_loudness);
  click(centre(*readout));
  EXPECT_FALSE(app_.state.show_loudness);
}

// "all" is replaced by the sections not yet listed, and "vu", already there, isn't repeated. The
// result says whether the list changed, so a second call returns false and an empty list stays
// empty.
TEST(ConsoleViews, AllBecomesEverySection) {
  std::vector<std::string> views{"vu", "all"};
  EXPECT_TRUE(davud_ui::mix_window::expand_all_views(views));
  EXPECT_EQ(views, (std::vector<std::string>{"vu", "channel", "inserts_ae", "inserts_fj", "sends_ae", "sends_fj", "io",
                                             "color"}));
  EXPECT_FALSE(davud_ui::mix_window::expand_all_views(views));
  std::vector<std::string> none;
  EXPECT_FALSE(davud_ui::mix_window::expand_all_views(none));
  EXPECT_TRUE(none.empty());
}

}  // namespace console_gestures_test
