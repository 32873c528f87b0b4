// The dialog window itself: it stays centred on the main window while its
// form settles over the first frames, and fits its content again when a
// dialog with a narrower form takes the same window.

#include <gtest/gtest.h>

#include <imgui.h>

#include "davud/kit/imgui/context.h"
#include "davud/kit/imgui/windows.h"
#include "davud/ui/dialogs/host.h"
#include "davud/ui/dialogs/dialog.h"
#include "dialog_frames.h"

namespace window_looks_test {

namespace dl = davud_ui::dialogs;
using davud_model::ClipId;

class DialogWindow : public dialog_frames::DialogFrames {
 protected:
  std::optional<davud_kit::imgui::WindowSummary> window() {
    for (const davud_kit::imgui::WindowSummary& w : davud_kit::imgui::windows_of(frames.context())) {
      const bool top = (w.flags & ImGuiWindowFlags_ChildWindow) == 0;
      if (top && w.active && std::string_view(w.name).find("###dialog_") != std::string_view::npos) return w;
    }
    return std::nullopt;
  }
  void settle() {
    for (int i = 0; i < 10; ++i) frame();
  }
};

TEST_F(DialogWindow, StaysCentredOnceItsFormHasSettled) {
  struct Case {
    const char* what;
    dl::Dialog dialog;
  };
  const Case cases[] = {
      {"a tall form in an area of its own", dl::ClickCountIn{}},
      {"a question whose text wraps", dl::SaveChanges{{"session.revert", {}}}},
      {"a one-number card", dl::TempoChange{0, 120.0}},
  };
  for (const auto& c : cases) {
    app.dialogs->pending = c.dialog;
    settle();
    const auto shown = window();
    ASSERT_TRUE(shown.has_value()) << c.what;
    const ImGuiViewport* main = davud_kit::imgui::main_viewport(frames.context());
    EXPECT_NEAR(shown->pos.x + shown->size.x * 0.5F, main->Pos.x + main->Size.x * 0.5F, 1.0F) << c.what;
    EXPECT_NEAR(shown->pos.y + shown->size.y * 0.5F, main->Pos.y + main->Size.y * 0.5F, 1.0F) << c.what;
    app.dialogs->pending.reset();
    frame();
  }
}

TEST_F(DialogWindow, ANarrowerFormShrinksTheWindow) {
  // Both are titled "Rename Selected Clips": one window, two forms.
  app.dialogs->pending = dl::AutoRename{{ClipId{1}}, {"Kick", "", 1, 0}};
  settle();
  ASSERT_TRUE(window().has_value());
  const float wide = window()->size.x;
  app.dialogs->pending.reset();
  frame();
  app.dialogs->pending = dl::RemoveSilenceRename{{"Take", "", 1, 0}, {}};
  settle();
  ASSERT_TRUE(window().has_value());
  EXPECT_LT(window()->size.x, wide - 50.0F) << "the button row kept the window as wide as the last form";
}

}  // namespace window_looks_test
