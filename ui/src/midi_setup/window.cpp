/*
 * Wraps the MIDI pages in a floating window with two keys that choose between them. The choice
 * lives as text in the UI state, and so does the flag that shows the window. The body can be drawn
 * without the frame, since it takes all it needs as arguments.
 */
#include "davud/ui/midi_setup/window.h"

#include <imgui.h>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/midi_setup/pages.h"
#include "davud/ui/cards/cards.h"
#include "davud/ui/app_core.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::midi_in {

namespace {

constexpr float kWidth = 520.0F;
constexpr float kHeight = 560.0F;

}  // namespace

// Empty or unknown text falls to the Inputs page, so there is always a page to show.
WindowPage page_shown(std::string_view stored) { return stored == "setup" ? WindowPage::Setup : WindowPage::Inputs; }

void window_body(AppCore& core, surface::Desk& desk, bool midi_ports, davud_kit::ui::Context& kit) {
  // A reference into the state: a click below changes the text at once, and the page picked
  // further down is already the new one in this frame.
  std::string& page = core.state.midi_setup_page;
  // The keys are lit only for the exact names; any other stored text shows
  // the Input Devices page with neither key lit.
  if (settings::key(kit, "Setup", page == "setup").clicked) page = "setup";
  ImGui::SameLine();
  if (settings::key(kit, "Input Devices", page == "inputs").clicked) page = "inputs";
  ImGui::Dummy(ImVec2(0, 6.0F));
  if (!midi_ports) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const std::string_view text = i18n::tr("MIDI keyboards are used in the desktop application.");
    const auto [w, h] = widgets::text_size(widgets::Family::Proportional, 12.5F, text);
    widgets::draw_text(*ImGui::GetWindowDrawList(), widgets::Family::Proportional, 12.5F, at.x, at.y,
                       widgets::Anchor::LeftTop, settings::muted_colour(), text);
    // Painting on the draw list does not move the layout cursor, so the text's room is claimed by
    // hand.
    ImGui::Dummy(ImVec2(w, h));
    return;
  }
  if (page_shown(page) == WindowPage::Setup) {
    setup_page(core, desk, kit);
  } else {
    inputs_page(core, desk, kit);
  }
}

void window(AppCore& core, surface::Desk& desk, bool midi_ports, davud_kit::ui::Context& kit) {
  if (!core.state.show_midi_inputs) return;
  // The frame gets a pointer to this local, which must outlive the call to show. The state is
  // updated after the body has run, so a close takes effect from the next frame.
  bool open = true;
  widgets::Window frame = widgets::window_with_id(kit, "MIDI", davud_kit::ui::derive(0, "midi_window"))
                              .default_size({kWidth, kHeight});
  frame.open = &open;
  std::move(frame).show(kit, [&] { window_body(core, desk, midi_ports, kit); });
  if (!open) core.state.show_midi_inputs = false;
}

}  // namespace davud_ui::midi_in
