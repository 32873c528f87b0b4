/*
 * Draws the window that renders the selected clips through one effect and builds the command it
 * sends. core.state.render_fx steers it: no value means closed, an empty string shows a list of
 * effects to choose from, and a process name shows that effect's settings. rows_of describes the
 * settings as sliders or radio choices, the kit's memory keeps their values per process, and the
 * Render button passes them through render_params to the render_fx.process command. Choosing from
 * the list just writes the state, so the settings appear on the next call.
 */
#include "davud/ui/operations/render_fx.h"

#include <cmath>

#include <imgui.h>

#include "davud/dsp/registry.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::dialogs::render_fx {

namespace {

constexpr float kWidth = 360.0F;

// The process name is part of the id, so values set for one effect are still there after a visit
// to another.
davud_kit::ui::Id settings_id(std::string_view process) {
  return davud_kit::ui::derive(davud_kit::ui::derive(0, "as_params"), process);
}

}  // namespace

std::span<const RenderItem> render_items() {
  // Paths must begin with "Render > ", since the window cuts off that many characters without
  // looking at them. A process may appear twice, as channel_strip does under EQ and Dynamics.
  // Static storage keeps the returned span valid and gives each item a fixed address, which the
  // window uses as its ImGui id.
  static constexpr RenderItem kItems[] = {
      {"Render > EQ > Desk Strip", "channel_strip"},
      {"Render > EQ > Zazu EQ", "eq_1band"},
      {"Render > EQ > Zedav EQ", "eq_7band"},
      {"Render > Dynamics > Diro Zovidazudu", "compressor"},
      {"Render > Dynamics > Desk Strip", "channel_strip"},
      {"Render > Dynamics > Silk De-Esser", "de_esser"},
      {"Render > Dynamics > Zova Vuro", "expander_gate"},
      {"Render > Dynamics > Vudava Limiter", "maximizer"},
      {"Render > Pitch & Time > Glide Pitch", "pitch_shift"},
      {"Render > Pitch & Time > Time Stretch", "time_stretch"},
      {"Render > Pitch & Time > Speed Ramp", "speed_ramp"},
      {"Render > Reverb > Cove Room", "room_reverb"},
      {"Render > Delay > Drift Delay", "mod_delay"},
      {"Render > Modulation > Halo Ring Mod", "ring_mod"},
      {"Render > Harmonic > Warm Saturator", "saturator"},
      {"Render > Harmonic > Grit Crusher", "lofi"},
      {"Render > Harmonic > Edge Rectifier", "rectifier"},
      {"Render > Other > Zero DC", "dc_offset_removal"},
      {"Render > Other > Lift Gain", "gain"},
      {"Render > Other > Flip Polarity", "invert"},
      {"Render > Other > Normalize", "normalize"},
      {"Render > Other > Reverse", "reverse"},
  };
  return kItems;
}

std::vector<SettingRow> rows_of(std::string_view process) {
  // The processes named here have rows of their own, which win over anything the registry holds
  // under the same name.
  if (process == "normalize") return {{"target_db", "Peak dB", -24.0F, 0.0F, -0.1F, {}}};
  if (process == "speed_ramp") {
    // A choice is stored as a float, like a slider value. Each fallback equals one of its row's
    // choices, so one button is lit from the start: fades begins at 1.0, which is On.
    return {{"change", "Change", 0.0F, 1.0F, 0.0F, {{"Slow Down", 0.0F}, {"Speed Up", 1.0F}}},
            {"selection", "Selection", 0.0F, 1.0F, 0.0F, {{"Fit To", 0.0F}, {"Extend", 1.0F}}},
            {"fades", "Fades", 0.0F, 1.0F, 1.0F, {{"On", 1.0F}, {"Off", 0.0F}}}};
  }
  if (process == "pitch_shift") return {{"semitones", "Semitones", -24.0F, 24.0F, 0.0F, {}}};
  if (process == "time_stretch") return {{"ratio", "Length ratio", 0.25F, 4.0F, 1.0F, {}}};
  std::vector<SettingRow> rows;
  // A name with a colon gets no rows even if the registry knows it; an unknown name gets none
  // either.
  if (const auto* info = davud_dsp::plugin_info(process); info != nullptr && !process.contains(':')) {
    for (const auto& param : info->params) rows.push_back({param.id, param.name, param.min, param.max, param.default_value, {}});
  }
  return rows;
}

std::string display_name(std::string_view process) {
  // The registry's name wins. Without one, underscores turn into spaces: "dc_offset_removal" would
  // read "dc offset removal".
  if (const auto* info = davud_dsp::plugin_info(process); info != nullptr) return info->name;
  std::string name(process);
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  return name;
}

std::string title_of(std::string_view process) {
  if (process.empty()) return "Process";
  return "Process \xC2\xB7 " + display_name(process);
}

void fill_defaults(std::string_view process, Settings& settings) {
  // try_emplace leaves a key that is already set alone, so edited values survive and just the
  // missing ones are added.
  for (const auto& row : rows_of(process)) settings.try_emplace(row.key, row.fallback);
}

nlohmann::ordered_json render_params(std::string_view process, const Settings& settings) {
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  for (const auto& [key, value] : settings) {
    // JSON has no number for NaN or infinity, so such a value goes out as null while its key stays
    // present.
    params[key] = std::isfinite(value) ? nlohmann::ordered_json(static_cast<double>(value)) : nlohmann::ordered_json(nullptr);
  }
  return {{"process", std::string(process)}, {"params", std::move(params)}};
}

void render_fx_window(AppCore& core, davud_kit::ui::Context& kit) {
  if (!core.state.render_fx) return;
  // Copied because a click in the list below assigns to core.state.render_fx while the window is
  // still being drawn.
  const std::string process = *core.state.render_fx;
  const std::string title = title_of(process);
  bool open = true;
  widgets::Window window =
      widgets::window_with_id(kit, title, davud_kit::ui::derive(0, title)).default_width(kWidth);
  window.open = &open;
  // Opened without a process (from the palette, say): it asks for one first.
  if (process.empty()) {
    std::move(window).show(kit, [&] {
      ImGui::TextUnformatted(std::string(i18n::tr("Pick the effect to render the selected clips with:")).c_str());
      for (const auto& item : render_items()) {
        // "Render > EQ > Zazu EQ" reads "EQ › Zazu EQ", each part in the interface's language.
        std::string label;
        // Each turn takes the part before the next " > ": "EQ > Zazu EQ" gives "EQ", then skips
        // three characters past it. The last part has no separator, so it is taken whole and the
        // empty rest ends the loop.
        std::string_view rest = item.path.substr(std::string_view("Render > ").size());
        while (!rest.empty()) {
          const auto at = rest.find(" > ");
          if (!label.empty()) label += " \u203a ";
          label += i18n::tr(rest.substr(0, at));
          rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 3);
        }
        ImGui::PushID(&item);
        if (ImGui::Selectable(label.c_str())) core.state.render_fx = std::string(item.process);
        ImGui::PopID();
      }
    });
    // Runs after the list, so closing the window wins over a row chosen in the same frame.
    if (!open) core.state.render_fx.reset();
    return;
  }
  std::move(window).show(kit, [&] {
    const auto id = settings_id(process);
    Settings settings = kit.memory().get<Settings>(id).value_or(Settings{});
    const auto rows = rows_of(process);
    if (rows.empty() && !davud_dsp::plugin_info(process)) ImGui::TextUnformatted(std::string(i18n::tr("No parameters.")).c_str());
    for (const auto& row : rows) {
      // The reference points into settings, so the widget below edits the value in place.
      float& value = settings.try_emplace(row.key, row.fallback).first->second;
      ImGui::PushID(row.key.c_str());
      if (row.choices.empty()) {
        ImGui::SliderFloat(row.text.c_str(), &value, row.low, row.high);
      } else {
        ImGui::TextUnformatted(row.text.c_str());
        for (const auto& [label, choice] : row.choices) {
          ImGui::SameLine();
          if (ImGui::RadioButton(label.c_str(), value == choice)) value = choice;
        }
      }
      ImGui::PopID();
    }
    // settings is a copy of what memory holds; without this write the edits would be gone in the
    // next frame.
    kit.memory().insert(id, settings);
    ImGui::TextWrapped("%s", process == "signal_generator"
                                 ? "Fills the selection on the selected tracks with a new clip."
                                 : "Processes the selected clips and replaces them with rendered audio.");
    if (ImGui::Button(std::string(i18n::tr("Render")).c_str())) {
      (void)core.run("render_fx.process", render_params(process, settings));
    }
  });
  if (!open) core.state.render_fx.reset();
}

}  // namespace davud_ui::dialogs::render_fx
