/*
 * Builds the table that ties menu paths such as "File > Project Info" to command ids. ui_aliases
 * joins four sources into one list: the shortcut table, the console sections, the render effects
 * and the fixed window rows. coverage hands that list to the engine's catalog and returns its
 * JSON. The fixed rows and the section aliases are built once and kept, while the joined list is
 * made anew on each call.
 */
#include "davud/ui/menus/aliases.h"

#include <array>
#include <string_view>

#include "davud/engine/catalog.h"
#include "davud/ui/menus/menu_node.h"
#include "davud/ui/operations/render_fx.h"
#include "davud/ui/shortcuts/ui_commands.h"

namespace davud_ui::menus {

// Both halves of a row view string literals, so they stay valid for the whole run.
const std::vector<std::pair<std::string_view, std::string_view>>& window_items() {
  static const std::vector<std::pair<std::string_view, std::string_view>> rows = {
      {"Edit > Separate Stems...", "window.stems"},
      {"Studio > Settings...", "window.settings"},
      {"Assist > DAVUD Assist...", "window.assist"},
      {"AI Session > Open AI Session...", "window.ai_session"},
      {"File > Project Info", "window.session_info"},
      {"Assist > Analyze Mix", "window.assist_analyze"},
      {"Assist > Auto Gain Staging", "window.assist_gain"},
      {"Assist > Instant Routing", "window.assist_routing"},
      {"Assist > Smart Session", "window.assist_session"},
      {"Assist > Audio to MIDI", "window.assist_audio_to_midi"},
      {"Assist > Match Tempo", "window.assist_tempo"},
      {"Assist > Smart Mix", "window.assist_mix"},
      {"Assist > Smart Master > Spotify (-14 LUFS)", "window.assist_master_spotify"},
      {"Assist > Smart Master > Apple Music (-16 LUFS)", "window.assist_master_apple"},
      {"Assist > Smart Master > YouTube (-14 LUFS)", "window.assist_master_youtube"},
      {"Assist > Smart Master > CD / Loud (-9 LUFS)", "window.assist_master_cd"},
      {"Assist > Smart Master > Club (-8 LUFS)", "window.assist_master_club"},
      {"Assist > Smart Master > Podcast (-16 LUFS)", "window.assist_master_podcast"},
      {"Assist > Smart Master > Broadcast (-23 LUFS)", "window.assist_master_broadcast"},
  };
  return rows;
}

// The sections share one id, so the id alone does not tell which section was meant; only the path
// does.
const std::vector<Alias>& mix_view_aliases() {
  static const std::vector<Alias> group = [] {
    std::vector<Alias> out;
    for (const auto label : mix_section_labels()) {
      out.emplace_back("View > Console Sections > " + std::string(label), "view.mix_section");
    }
    return out;
  }();
  return group;
}

std::vector<Alias> ui_aliases() {
  std::vector<Alias> out;
  // Only room set aside ahead; a longer list still grows.
  out.reserve(78);
  for (const auto& row : shortcuts::ui_command_table()) {
    // Commands without a menu path have no place in a table of paths.
    if (!row.menu_path.empty()) out.emplace_back(std::string(row.menu_path), std::string(row.id));
  }
  for (const auto& alias : mix_view_aliases()) out.push_back(alias);
  for (const auto& item : dialogs::render_fx::render_items()) out.emplace_back(std::string(item.path), "render_fx.process");
  for (const auto& [path, id] : window_items()) out.emplace_back(std::string(path), std::string(id));
  return out;
}

nlohmann::ordered_json coverage() {
  const auto aliases = ui_aliases();
  return davud_engine::catalog::coverage_with(aliases);
}

}  // namespace davud_ui::menus
