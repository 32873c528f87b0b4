/*
 * Tests the rules for a window's size, place, shadow and closing, and for passing key presses on
 * to the main window. The first tests mostly call planning functions with plain values; the
 * fixtures draw frames through Frames and read back answers, announced nodes or draw data. Fitted
 * sizes, forwarded keys and window places last from frame to frame, so the number and order of
 * frames matter. Several tests draw two frames before checking, to let layout or focus settle.
 */
#include "davud/kit/testing/imgui_state.h"
#include "davud/ui/widgets/window.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "davud/ui/widgets/forwarding.h"
#include "widget_harness.h"

namespace widgets_window_test_detail {

using namespace davud_ui::widgets;
using davud_kit::ui::Role;

TEST(OwnWindowPlan, SizesAndFitting) {
  Kit* none = nullptr;
  (void)none;
  // Without a size the plan falls back to 480 x 360, and a height of 0 is filled in with 360. In
  // these cases a plan stops fitting its content only when a size is given, the user may resize
  // the window and fit_height is off, as in the fourth one.
  const struct {
    std::optional<Size> size;
    bool resizable, fit_height, fits;
    Size default_size;
  } cases[] = {
      {std::nullopt, true, false, true, {480, 360}},
      {Size{300, 0}, true, true, true, {300, 360}},     // default_width(300)
      {Size{100, 0}, true, true, true, {240, 360}},     // narrow widths widen to 240
      {Size{600, 400}, true, false, false, {600, 400}},  // default_size: the user sizes it
      {Size{600, 400}, false, false, true, {600, 400}},  // fixed_size
  };
  for (const auto& c : cases) {
    const OwnPlan plan = own_plan(c.size, c.resizable, c.fit_height);
    EXPECT_EQ(plan.fits, c.fits);
    EXPECT_EQ(plan.default_size, c.default_size);
  }
  EXPECT_EQ(clamp_remembered({10, 10}), (Size{160, 90}));
  EXPECT_EQ(clamp_remembered({9000, 7000}), (Size{6000, 6000}));
}

TEST(OwnWindowPlan, BuildersSetTheFields) {
  widgets_test::Frames frames;
  frames.frame([&] {
    // default_width leaves the height at 0, which own_plan replaces with its default, and keeps
    // fit_height on.
    Window a = window(frames.kit(), "Loudness").default_width(300);
    EXPECT_EQ(a.size, (Size{300, 0}));
    EXPECT_TRUE(a.fit_height);
    Window b = window(frames.kit(), "Loudness").default_size({600, 400});
    EXPECT_EQ(b.size, (Size{600, 400}));
    EXPECT_FALSE(b.fit_height);
    EXPECT_TRUE(b.resizable_flag);
    Window c = window(frames.kit(), "Loudness").fixed_size({200, 100});
    EXPECT_FALSE(c.resizable_flag);
    EXPECT_EQ(c.settings.min_size, (Size{200, 100}));
    EXPECT_EQ(c.settings.max_size, (Size{200, 100}));
    // The id comes from the English title.
    EXPECT_EQ(a.id, davud_kit::ui::derive(0, "Loudness"));
  });
}

// A new record centres the window on the given point: 640 - 480 / 2 = 400 and 400 - 360 / 2 = 220.
// The record from frame 10 still holds at frame 12, with its moved place and its spawn frame. At
// 13 the gap is too long, so the window counts as newly opened and is centred again.
TEST(OwnWindowPlan, SpawnRecordKeptForTwoFrames) {
  const Spawn first = next_spawn(std::nullopt, 10, {640, 400}, {480, 360});
  EXPECT_EQ(first.pos, (std::pair{400.0F, 220.0F}));
  EXPECT_EQ(first.spawned, 10U);
  Spawn moved = first;
  moved.pos = {5, 5};
  const Spawn kept = next_spawn(moved, 12, {640, 400}, {480, 360});
  EXPECT_EQ(kept.pos, (std::pair{5.0F, 5.0F}));
  EXPECT_EQ(kept.spawned, 10U);
  EXPECT_EQ(kept.seen, 12U);
  const Spawn fresh = next_spawn(moved, 13, {640, 400}, {480, 360});
  EXPECT_EQ(fresh.pos, (std::pair{400.0F, 220.0F}));
  EXPECT_EQ(fresh.spawned, 13U);
}

class FitTo : public ::testing::Test {
 protected:
  widgets_test::Frames frames;
  const Id window_id = 42;
  const Id size_key = own_size_key(42);
  // Runs fit_to once in a frame of its own. The size it settles on is kept in the kit's memory
  // under size_key, so a call starts from what earlier calls left there.
  std::optional<Size> fit(Size wanted, bool may_shrink, Size default_size = {480, 360}) {
    std::optional<Size> out;
    frames.frame([&] { out = fit_to(frames.kit(), window_id, size_key, default_size, wanted, may_shrink); });
    return out;
  }
};

// The calls build on one another, so their order matters. The first leaves the default 480 x 360,
// the second stores 160 x 90, and the next two are judged against that: 161.4 x 91 is off by only
// 1.4 and 1. The last asks for 300 x 80 without shrinking, so the width grows from 160 and the
// height stays at 90.
TEST_F(FitTo, Rules) {
  EXPECT_EQ(fit({300, 200}, false), std::nullopt);          // growth only
  EXPECT_EQ(fit({100, 50}, true), (Size{160, 90}));         // kept within the limits
  EXPECT_EQ(fit({40, 500}, true), std::nullopt);            // not laid out yet
  EXPECT_EQ(fit({161.4F, 91}, true), std::nullopt);         // within 2 points
  EXPECT_EQ(fit({300, 80}, false), (Size{300, 90}));        // grows one axis, keeps the other
  EXPECT_EQ(frames.kit().memory().get<Size>(size_key), (Size{300, 90}));
}

TEST_F(FitTo, ResizesAtMostFourTimesInABurst) {
  int resizes = 0;
  // Each request is 10 points wider than the one before, past the 2 point tolerance, so all ten
  // are due. Widths 200 to 230 are granted and the rest refused. The 40 x 40 calls further down
  // count as not laid out, so they are not due and let the burst end.
  for (int i = 0; i < 10; ++i) resizes += fit({200.0F + 10.0F * i, 200}, true).has_value() ? 1 : 0;
  EXPECT_EQ(resizes, 4);
  // More than three frames without a due resize start a new burst.
  for (int i = 0; i < 4; ++i) fit({40, 40}, true);
  EXPECT_TRUE(fit({600, 400}, true).has_value());
}

class KeyForwarding : public ::testing::Test {
 protected:
  widgets_test::Frames frames;
  int button_clicks = 0;
  bool focus_button = false;
  bool edit_text = false;
  std::string text = "abc";
  std::function<void()> ui = [this] {
    // Has to run before the button is drawn, so that Space is taken away before the button can
    // react to it.
    forward_keys(frames.kit());
    if (focus_button) {
      // As if reached with Tab: focused, with the keyboard cursor shown.
      ImGui::SetKeyboardFocusHere();
      ImGui::GetCurrentContext()->NavCursorVisible = true;
      focus_button = false;
    }
    if (ImGui::Button("Go")) ++button_clicks;
    if (edit_text) {
      ImGui::SetKeyboardFocusHere();
      edit_text = false;
    }
    ImGui::InputText("name", text.data(), text.size() + 1);
  };
  // Taking the keys also empties the queue, so a later call sees only what was pressed since. The
  // tests rely on this to check their steps apart.
  std::vector<int> forwarded() {
    std::vector<int> keys;
    for (const auto& [key, mods] : davud_ui::shortcuts::take_forwarded(frames.kit())) keys.push_back(key);
    return keys;
  }
};

// With nothing focused in a window of its own every key press goes on to
// the main window, once each, in input order; a held key is no repeat.
TEST_F(KeyForwarding, NothingFocusedForwardsEveryPress) {
  frames.frame(ui, [](ImGuiIO& io) {
    for (ImGuiKey key : {ImGuiKey_A, ImGuiKey_F5, ImGuiKey_Enter, ImGuiKey_3, ImGuiKey_Space}) io.AddKeyEvent(key, true);
  });
  frames.frame(ui);  // held: no repeat forwarded
  frames.frame(ui, [](ImGuiIO& io) {
    for (ImGuiKey key : {ImGuiKey_A, ImGuiKey_F5, ImGuiKey_Enter, ImGuiKey_3, ImGuiKey_Space}) io.AddKeyEvent(key, false);
  });
  EXPECT_EQ(forwarded(), (std::vector<int>{ImGuiKey_A, ImGuiKey_F5, ImGuiKey_Enter, ImGuiKey_3, ImGuiKey_Space}));
  frames.frame(ui, [](ImGuiIO& io) {
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(ImGuiKey_S, true);
  });
  frames.frame(ui, [](ImGuiIO& io) {
    io.AddKeyEvent(ImGuiKey_S, false);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
  });
  const auto chords = davud_ui::shortcuts::take_forwarded(frames.kit());
  ASSERT_EQ(chords.size(), 1U);
  EXPECT_EQ(chords[0].first, ImGuiKey_S);
  EXPECT_NE(chords[0].second & ImGuiMod_Ctrl, 0);
}

TEST_F(KeyForwarding, SpaceLeavesAFocusedButtonAlone) {
  focus_button = true;
  // SetKeyboardFocusHere only asks for the focus, which arrives in a following frame; without
  // these frames the key would come too early.
  frames.frame(ui);
  frames.frame(ui);
  frames.key(ImGuiKey_Space, ui);
  frames.frame(ui);
  EXPECT_EQ(button_clicks, 0);
  EXPECT_EQ(forwarded(), (std::vector<int>{ImGuiKey_Space}));
  // A letter stays with the focused window.
  frames.key(ImGuiKey_B, ui);
  EXPECT_TRUE(forwarded().empty());
}

TEST_F(KeyForwarding, WithoutForwardingSpaceWouldPressTheButton) {
  // The same focused button without forward_keys: Space presses it, which
  // is what forwarding has to prevent.
  auto plain = [this] {
    if (focus_button) {
      // As if reached with Tab: focused, with the keyboard cursor shown.
      ImGui::SetKeyboardFocusHere();
      ImGui::GetCurrentContext()->NavCursorVisible = true;
      focus_button = false;
    }
    if (ImGui::Button("Go")) ++button_clicks;
  };
  focus_button = true;
  frames.frame(plain);
  frames.frame(plain);
  frames.key(ImGuiKey_Space, plain);
  frames.frame(plain);
  EXPECT_EQ(button_clicks, 1);
}

TEST_F(KeyForwarding, TypingAndKeyCaptureForwardNothing) {
  edit_text = true;
  frames.frame(ui);
  frames.frame(ui);
  frames.key(ImGuiKey_Space, ui);
  EXPECT_TRUE(forwarded().empty());
  frames.key(ImGuiKey_Escape, ui);
  // Ends the text editing, so that the rest tests key capture alone. With no window focused, F5
  // would be forwarded as in NothingFocusedForwardsEveryPress; the entry under taking_key_id is
  // what holds it back.
  frames.frame([&] { ImGui::ClearActiveID(); });
  frames.kit().memory().insert(davud_ui::shortcuts::taking_key_id(), std::string("transport.play"));
  frames.frame([&] { ImGui::FocusWindow(nullptr); });
  frames.key(ImGuiKey_F5, ui);
  EXPECT_TRUE(forwarded().empty());
}

class InlineWindow : public ::testing::Test {
 protected:
  widgets_test::Frames frames;
  bool open = true;
  std::string title = "Loudness";
  int runs = 0;
  // With `own` off the window is drawn inside the test's own context, where find sees its nodes
  // and the draw data holds its shapes. `runs` counts calls of the body, and the window itself
  // clears `open` when closed.
  std::function<void()> ui = [this] {
    Window w = window(frames.kit(), title);
    w.open = &open;
    w.own = false;
    std::move(w).show(frames.kit(), [&] {
      ++runs;
      ImGui::Dummy(ImVec2(100, 50));
    });
  };
  const davud_kit::ui::AccessNode* node(std::string_view label, Role role) { return frames.find(label, role); }
};

TEST_F(InlineWindow, OpensCentredAndClosesFromItsButton) {
  frames.frame(ui);
  frames.frame(ui);
  const auto* win = node("Loudness", Role::Window);
  ASSERT_NE(win, nullptr);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  EXPECT_NEAR(win->rect.center_x(), display.x / 2, 1.0F);
  EXPECT_NEAR(win->rect.center_y(), display.y / 2, 1.0F);
  ASSERT_NE(node("Loudness", Role::Label), nullptr);
  const auto* close = node("Close", Role::Button);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->rect.width(), 24.0F);
  frames.click(close->rect.center_x(), close->rect.center_y(), ui);
  EXPECT_FALSE(open);
  const int before = runs;
  frames.frame(ui);
  EXPECT_EQ(runs, before);
  EXPECT_EQ(node("Loudness", Role::Window), nullptr);
}

// The colour the draw data paints at (x, y) over a black ground, blending
// the triangles in drawing order as the renderer does (straight alpha, the
// texture taken as white: sample away from text).
std::array<float, 3> painted_at(const ImDrawData& data, float x, float y) {
  std::array<float, 3> rgb{0, 0, 0};
  for (const ImDrawList* list : data.CmdLists) {
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // The clip rectangle leaves out its right and bottom edges, so a point on the border between
      // two adjoining rectangles belongs to just one of them.
      if (cmd.UserCallback != nullptr || x < cmd.ClipRect.x || y < cmd.ClipRect.y || x >= cmd.ClipRect.z ||
          y >= cmd.ClipRect.w) {
        continue;
      }
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        const ImDrawVert* v[3];
        for (unsigned k = 0; k < 3; ++k) {
          v[k] = &list->VtxBuffer[static_cast<int>(cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i + k)])];
        }
        // d is twice the signed area, and a, b and c are the weights of the three corners at (x,
        // y); a negative one means the point is outside. For corners (0, 0), (10, 0), (0, 10) and
        // the point (2, 3), d is 100 and the weights are 0.5, 0.2 and 0.3. Triangles without area
        // are skipped, as they would divide by zero.
        const float d = (v[1]->pos.y - v[2]->pos.y) * (v[0]->pos.x - v[2]->pos.x) +
                        (v[2]->pos.x - v[1]->pos.x) * (v[0]->pos.y - v[2]->pos.y);
        if (std::abs(d) < 1e-6F) continue;
        const float a = ((v[1]->pos.y - v[2]->pos.y) * (x - v[2]->pos.x) + (v[2]->pos.x - v[1]->pos.x) * (y - v[2]->pos.y)) / d;
        const float b = ((v[2]->pos.y - v[0]->pos.y) * (x - v[2]->pos.x) + (v[0]->pos.x - v[2]->pos.x) * (y - v[2]->pos.y)) / d;
        const float c = 1.0F - a - b;
        if (a < 0 || b < 0 || c < 0) continue;
        std::array<float, 4> colour{};
        for (int ch = 0; ch < 4; ++ch) {
          // Red sits in the lowest byte, so ch 0 to 3 read red, green, blue and alpha.
          const auto channel = [&](const ImDrawVert* vert) { return static_cast<float>((vert->col >> (8 * ch)) & 0xFF) / 255.0F; };
          colour[static_cast<std::size_t>(ch)] = a * channel(v[0]) + b * channel(v[1]) + c * channel(v[2]);
        }
        for (int ch = 0; ch < 3; ++ch) {
          auto& out = rgb[static_cast<std::size_t>(ch)];
          // Blends over what earlier triangles left, so drawing order counts. Black at alpha 150
          // over a level of 100 keeps 1 - 150 / 255 = 0.41 of it, about 41.
          out = colour[static_cast<std::size_t>(ch)] * colour[3] + out * (1.0F - colour[3]);
        }
      }
    }
  }
  return {rgb[0] * 255.0F, rgb[1] * 255.0F, rgb[2] * 255.0F};
}

// The inline window casts its frame's shadow (black at alpha 150, 18 points
// down, blurred over 48): it darkens what lies under and around the window,
// most below it and out past its rounded lower corners, fades out within the
// blur, and never darkens the window itself.
TEST_F(InlineWindow, CastsItsShadowBelowAndAroundItself) {
  frames.frame(ui);
  frames.frame(ui);
  const auto* win = node("Loudness", Role::Window);
  ASSERT_NE(win, nullptr);
  const auto& r = win->rect;
  const ImDrawData& data = *ImGui::GetDrawData();
  // The top left corner is away from the shadow and gives the plain background, so no theme colour
  // is fixed here. Green alone is enough, since a black shadow darkens all channels alike.
  const float ground = painted_at(data, 4.0F, 4.0F)[1];
  const float cx = r.center_x();
  const auto green = [&](float x, float y) { return painted_at(data, x, y)[1]; };
  EXPECT_LT(green(cx, r.bottom + 6.0F), ground - 3.0F) << "under the window";
  // This point is inside the window's rectangle but outside its rounded fill, so the shadow shows
  // there.
  EXPECT_LT(green(r.right - 1.5F, r.bottom - 1.5F), ground - 3.0F) << "past the rounded corner";
  EXPECT_LT(green(cx, r.bottom + 6.0F), green(cx, r.bottom + 30.0F)) << "fading with the distance";
  EXPECT_NEAR(green(cx, r.bottom + 60.0F), ground, 0.5F) << "beyond the blur";
  EXPECT_NEAR(green(cx, r.top - 20.0F), ground, 0.5F) << "above, the offset takes the shadow away";
  const auto fill = window_frame().fill;
  EXPECT_NEAR(green(cx, r.bottom - 6.0F), fill.g, 1.0F) << "the window's fill is not darkened";
  EXPECT_NEAR(green(r.left + 6.0F, r.center_y()), fill.g, 1.0F);
}

TEST_F(InlineWindow, TitleSetsTheMinimumWidth) {
  title = std::string(200, 'W');
  frames.frame(ui);
  frames.frame(ui);
  const auto* win = node(title, Role::Window);
  ASSERT_NE(win, nullptr);
  // 520 points of body at most from the title, plus the side margins.
  EXPECT_NEAR(win->rect.width(), 520.0F + 28.0F, 1.0F);
}

TEST_F(InlineWindow, DraggedAboveTheTopComesBack) {
  frames.frame(ui);
  frames.frame(ui);
  // The context lists its windows from back to front, so the last one is the inline window. It is
  // moved directly between frames in place of a real drag, and the next frames must bring its top
  // from -80 back to 0.
  ImGui::SetWindowPos(ImGui::FindWindowByName(
                          ImGui::FindWindowByID(ImGui::GetCurrentContext()->Windows.back()->ID)->Name),
                      ImVec2(100, -80));
  frames.frame(ui);
  frames.frame(ui);
  const auto* win = node("Loudness", Role::Window);
  ASSERT_NE(win, nullptr);
  EXPECT_NEAR(win->rect.top, 0.0F, 0.5F);
}

TEST_F(InlineWindow, ReopensCentred) {
  frames.frame(ui);
  frames.frame(ui);
  ImGui::SetWindowPos(ImGui::GetCurrentContext()->Windows.back()->Name, ImVec2(10, 300));
  frames.frame(ui);
  open = false;
  // The window has to stay closed for some frames before it reopens; it then starts centred
  // instead of going back to (10, 300).
  frames.frame(ui);
  frames.frame(ui);
  open = true;
  frames.frame(ui);
  frames.frame(ui);
  const auto* win = node("Loudness", Role::Window);
  ASSERT_NE(win, nullptr);
  EXPECT_NEAR(win->rect.center_x(), ImGui::GetIO().DisplaySize.x / 2, 1.0F);
}

}  // namespace widgets_window_test_detail
using namespace widgets_window_test_detail;

namespace widgets_window_test_detail {

TEST(CloseButton, SquareOfTheRowHeightAndNamed) {
  widgets_test::Frames frames;
  int clicks = 0;
  auto ui = [&] {
    ImGui::SetCursorScreenPos(ImVec2(30, 30));
    if (close_button(frames.kit(), "Close the mixer").clicked) ++clicks;
  };
  frames.frame(ui);
  const auto* node = frames.find("Close the mixer", Role::Button);
  ASSERT_NE(node, nullptr);
  const float side = std::max(ImGui::GetFrameHeight(), 14.0F);
  EXPECT_EQ(node->rect, (Rect{30, 30, 30 + side, 30 + side}));
  frames.click(30 + side / 2, 30 + side / 2, ui);
  EXPECT_EQ(clicks, 1);
}

}  // namespace widgets_window_test_detail

namespace widgets_window_test_detail {

TEST(WindowShow, AnswersTheBodysValueOrNothingWhenClosed) {
  widgets_test::Frames frames;
  for (bool open : {true, false}) {
    // The outer optional stays empty when the window is closed and show answers nothing. The inner
    // one is the form in which show hands over the body's value, so the open pass holds 7 inside
    // both layers.
    std::optional<std::optional<int>> got;
    bool shown = false;
    frames.frame([&] {
      Window w = window(frames.kit(), "Sharing");
      w.own = false;
      w.open = &open;
      auto out = std::move(w).show(frames.kit(), [] { return 7; });
      shown = out.has_value();
      if (out) got = out->second;
    });
    EXPECT_EQ(shown, open);
    if (open) {
      EXPECT_EQ(got, std::optional<std::optional<int>>(7));
    }
  }
}

}  // namespace widgets_window_test_detail
