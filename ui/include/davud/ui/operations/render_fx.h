#pragma once
// The render clip effects window: the settings of one offline process
// (a built-in processor's parameters, or the few settings of normalise,
// speed ramp, pitch shift and time stretch) and a Render button that runs
// "render_fx.process" with them. The settings of each process are kept for
// the run in the toolkit's memory, never saved.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace davud_kit::ui {
class Context;
}
namespace davud_ui {
struct AppCore;
}

namespace davud_ui::dialogs::render_fx {

using Settings = std::map<std::string, float>;

// One row of settings: a slider over [low, high], or radio buttons when `choices` are given.
struct SettingRow {
  std::string key;
  std::string text;
  float low = 0.0F;
  float high = 1.0F;
  float fallback = 0.0F;
  std::vector<std::pair<std::string, float>> choices;
};

// The processes the catalogue's render items name, in its order: the item's
// path ("Render > EQ > Zazu EQ") and the process it opens.
struct RenderItem {
  std::string_view path;
  std::string_view process;
};
std::span<const RenderItem> render_items();

// The rows of a process, in the order drawn; none for a process without settings.
std::vector<SettingRow> rows_of(std::string_view process);
// The built-in processor's name, else the id with "_" as spaces.
std::string display_name(std::string_view process);
// "Process · <display name>"; "Process" while none is chosen.
std::string title_of(std::string_view process);
// Adds every row's default that `settings` lacks.
void fill_defaults(std::string_view process, Settings& settings);
// {"process", "params"}: every setting in key order, null where not finite.
nlohmann::ordered_json render_params(std::string_view process, const Settings& settings);

// Draws the window while the application has a process chosen, or asks for
// one when it was opened without (the choice is empty); closing it clears it.
void render_fx_window(AppCore& core, davud_kit::ui::Context& kit);

}  // namespace davud_ui::dialogs::render_fx
