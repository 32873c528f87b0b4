// The appearance page: language, theme, reduced effects, interface size,
// track look and track colour strength, all preferences of the program.

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/preferences/preference_enums.h"
#include "davud/ui/cards/cards.h"
#include "davud/ui/settings/page_values.h"
#include "davud/ui/settings/pages.h"
#include "davud/ui/app_core.h"

namespace davud_ui::settings {

namespace {

// Each language is offered under its own label, and its code becomes the argument of the
// "ui.language" command.
std::vector<Option> language_options() {
  using i18n::Lang;
  std::vector<Option> out;
  for (Lang lang : {Lang::En, Lang::Pt, Lang::Es, Lang::De, Lang::Fr, Lang::Ru, Lang::Zh, Lang::Ja}) {
    out.emplace_back(std::string(i18n::label(lang)), Json{{"lang", std::string(i18n::code(lang))}});
  }
  return out;
}

std::string_view theme_label(theme::ThemeMode mode) {
  switch (mode) {
    case theme::ThemeMode::Light: return "Light";
    case theme::ThemeMode::Dark: return "Dark";
    case theme::ThemeMode::System: break;
  }
  // Reached for System and for a value outside the enum. The words are the same as the option
  // names given in appearance, so the two must be changed together.
  return "System";
}

std::string_view effects_label(preferences::ReduceVisualEffects mode) {
  switch (mode) {
    case preferences::ReduceVisualEffects::Playback: return "Only During Playback";
    case preferences::ReduceVisualEffects::Always: return "Always";
    case preferences::ReduceVisualEffects::Never: break;
  }
  return "Never";
}

// A slider row bound to the value, its percentage beside it.
void percent_row(Card& c, std::string_view name, std::string_view explanation, float& value, float min, float max,
                 float step) {
  c.row_said(name, i18n::tr(name), shown_explanation(explanation), [&](RowControls& controls) {
    // Rounds instead of cutting, so a product just under 85 shows as 85 and not 84.
    const std::string shown = std::to_string(static_cast<int>(std::lround(value * 100.0F))) + " %";
    // Measured on the widest text the rows can show, so the slider does not shift as the digits
    // change.
    const float tw = ImGui::CalcTextSize("150 %").x;
    const Rect label = controls.place(tw, ImGui::GetTextLineHeight());
    ImGui::TextUnformatted(shown.c_str());
    (void)label;
    controls.place(160.0F, ImGui::GetFrameHeight());
    ImGui::SetNextItemWidth(160.0F);
    // ImGui does not show what follows "##" but uses it as the identity. The untranslated name
    // keeps that identity the same in every language.
    const std::string id = "##" + std::string(name);
    if (ImGui::SliderFloat(id.c_str(), &value, min, max, "", ImGuiSliderFlags_AlwaysClamp) && step > 0.0F) {
      // Snaps to steps counted from min: with min 0.75 and step 0.05, 0.91 is 3.2 steps up and
      // becomes 0.90. A step of zero leaves the slider continuous.
      value = min + std::round((value - min) / step) * step;
    }
    // Runs on each draw, not only while dragging, so a value that arrives out of range is
    // corrected as soon as the row is shown.
    value = std::clamp(value, min, max);
  });
}

}  // namespace

// The choices name a command and its arguments, while the two sliders write straight into the
// values they are bound to.
void appearance(AppCore& core, const Host& host, davud_kit::ui::Context& kit) {
  card(kit, "", [&](Card& c) {
    c.choice(core, "Language", "Studio terms stay as they are in every language", i18n::label(core.state.language),
             "ui.language", language_options());
    c.choice(
        core, "Theme", "", theme_label(core.state.theme), "ui.theme",
        {{"Dark", Json{{"mode", "dark"}}}, {"Light", Json{{"mode", "light"}}}, {"System", Json{{"mode", "system"}}}});
    c.choice(core, "Reduce visual effects", "Fewer moving parts, for slower computers",
             effects_label(core.state.reduce_visual_effects), "ui.reduce_visual_effects",
             {{"Never", Json{{"mode", "never"}}},
              {"Only During Playback", Json{{"mode", "playback"}}},
              {"Always", Json{{"mode", "always"}}}});
    // Snapped to steps of 5 percent between 75 and 150.
    percent_row(c, "Interface size", "", host.ui_scale, 0.75F, 1.5F, 0.05F);
    // Two looks are offered, and whatever is not Dark is shown as Vivid.
    c.choice(core, "Track look", "Dark clips, or clips in vivid colours",
             core.state.track_look == theme::TrackLook::Dark ? "Dark" : "Vivid", "ui.track_look",
             {{"Dark", Json{{"look", "dark"}}}, {"Vivid", Json{{"look", "vivid"}}}});
    percent_row(c, "Track colour", "How strongly tracks take on their colour", core.state.track_tint, 0.0F, 1.0F, 0.0F);
  });
  if (ImGui::Button((std::string(i18n::tr("Reset")) + "##appearance_reset").c_str())) {
    // The scale is assigned directly, as its slider does, and the other three go through the same
    // commands as their choices. Language and track colour strength are left as they are.
    host.ui_scale = 1.0F;
    (void)core.run("ui.reduce_visual_effects", Json{{"mode", "never"}});
    (void)core.run("ui.theme", Json{{"mode", "dark"}});
    (void)core.run("ui.track_look", Json{{"look", "vivid"}});
  }
}

}  // namespace davud_ui::settings
