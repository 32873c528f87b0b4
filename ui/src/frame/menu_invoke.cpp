/*
 * Turns a menu path into a command and carries it out. command_for_path finds the id, params_for
 * reads the parameters from the path, mostly from its last segment, and invoke_menu runs the
 * command or first opens a dialog, a file browser or a save question. The special cases in
 * invoke_menu are tried in order and return early; what none of them takes ends in the general run
 * at the bottom. It needs both id and path, since one id such as ui.fx_add serves many paths.
 */
#include "davud/ui/menus/invoke.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "davud/engine/catalog.h"
#include "davud/model/session.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs_files.h"
#include "davud/ui/dialogs/project_open.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/menus/effects.h"
#include "davud/ui/menus/menu_node.h"
#include "davud/ui/menus/tree.h"
#include "davud/ui/operations/render_fx.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/frame/ui_command_pickers.h"

namespace davud_ui::menus {

namespace invoke_detail {

using Json = nlohmann::ordered_json;

constexpr std::string_view kScanPath = "Effects > VST3 > Scan Plug-ins...";



std::optional<std::string_view> window_item(std::string_view path) {
  for (const auto& [item, id] : window_items()) {
    if (item == path) return id;
  }
  return std::nullopt;
}

// "0" to "255" with an optional leading "+"; 0 for anything else.
int rating_of(std::string_view label) {
  // from_chars accepts no plus sign, so "+5" has to lose it first.
  if (label.starts_with('+')) label.remove_prefix(1);
  // Three characters keep the number below 1000, so it fits an int long before the test against
  // 255.
  if (label.empty() || label.size() > 3) return 0;
  int value = 0;
  const auto [end, error] = std::from_chars(label.data(), label.data() + label.size(), value);
  // The end check refuses trailing text such as "12a", for which from_chars alone would report
  // success with 12. "256" parses but fails the range test.
  if (error != std::errc() || end != label.data() + label.size() || value > 255) return 0;
  return value;
}

// Changes just A to Z, whatever the locale, and leaves the other bytes of UTF-8 text alone.
std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string scrolling_mode(std::string_view label) {
  if (label == "Continuous") return "continuous";
  if (label == "No Scrolling") return "none";
  if (label == "After Playback") return "after_playback";
  if (label == "Center Playhead") return "center";
  // A label not listed above falls back to page scrolling.
  return "page";
}

}  // namespace invoke_detail

std::optional<std::string> command_for_path(std::string_view path, std::span<const Alias> aliases) {
  // Has to come before the "Effects > " test below, which this path also matches and which would
  // turn it into ui.fx_add.
  if (path == invoke_detail::kScanPath) return "ui.fx_scan_vst3";
  if (path.starts_with(kRecentPath)) return "ui.open_recent";
  if (path.starts_with("Effects > ")) return "ui.fx_add";
  // The catalogue is asked before the window list, so a path known to both gets the catalogue's
  // id.
  if (auto id = davud_engine::catalog::implemented_by(path, aliases)) return id;
  if (auto id = invoke_detail::window_item(path)) return std::string(*id);
  return std::nullopt;
}

nlohmann::ordered_json params_for(std::string_view path, std::string_view command) {
  using Json = invoke_detail::Json;
  const std::string_view label = last_segment(path);
  if (command == "view.ruler") return Json{{"ruler", ruler_id(label)}};
  if (command == "view.main_counter") return Json{{"format", ruler_id(label)}};
  if (command == "clip.rating") return Json{{"rating", invoke_detail::rating_of(label)}};
  if (command == "mix.console") {
    // The word is stripped as often as it leads, so "Console A" and "Console Console A" both give
    // "a".
    std::string_view name = label;
    while (name.starts_with("Console ")) name.remove_prefix(8);
    return Json{{"console", invoke_detail::lower_ascii(std::string(name))}};
  }
  if (command == "view.mix_section") return Json{{"section", mix_section_id(label)}};
  if (command == "options.scrolling") return Json{{"mode", invoke_detail::scrolling_mode(label)}};
  if (command == "options.solo_mode") {
    // A label starting with X-OR matches neither AFL nor PFL, so it yields mode "sip" together
    // with xor set to true.
    Json params{{"mode", label.starts_with("AFL") ? "afl" : label.starts_with("PFL") ? "pfl" : "sip"}};
    if (label.starts_with("X-OR")) params["xor"] = true;
    return params;
  }
  if (command == "render_fx.process") {
    // Matched by the full path, not by the label. With no match the process is an empty string,
    // which invoke_menu still stores.
    for (const auto& item : dialogs::render_fx::render_items()) {
      if (item.path == path) return Json{{"process", item.process}};
    }
    return Json{{"process", ""}};
  }
  if (command == "track.change_width") return Json{{"format", label}};
  // Commands without a rule above take no values from their path.
  return Json::object();
}

void invoke_menu(SoundApp& app, std::string_view id, std::string_view path) {
  using Json = invoke_detail::Json;
  // Run with value true, where params_for would give an empty object.
  if (id == "setup.preferences") {
    (void)app.run("setup.preferences", Json{{"value", true}});
    return;
  }
  // Goes by the path, not the id, so an item in the window list runs its window's command whatever
  // id the caller passed.
  if (auto window = invoke_detail::window_item(path)) {
    (void)app.run(*window, Json{{"value", true}});
    return;
  }
  if (id == "ui.fx_add") {
    // A path that names no effect is ignored, while an error from the command itself goes to the
    // status line.
    const auto plugin = effect_for_path(path);
    if (!plugin) return;
    if (auto added = app.run("ui.fx_add", Json{{"plugin", *plugin}}); !added) app.status = added.error();
    return;
  }
  if (id == "ui.open_recent") {
    // The placeholder ends right after the prefix and opens nothing.
    if (path.size() <= kRecentPrefix.size() || !path.starts_with(kRecentPrefix)) return;
    const std::string file(path.substr(kRecentPrefix.size()));
    const Json params{{"path", file}};
    // True means that the question has taken over with this id and these params, so the opening
    // must not go on here.
    if (frame::ask_to_save(app, "session.open", params)) return;
    project_open::start(app.core, params, "Could not open " + file + ": ");
    return;
  }
  if (id == "ui.fx_scan_vst3") {
    (void)app.run("ui.fx_scan_vst3", Json::object());
    return;
  }
  if (id == "render_fx.process") {
    // No command is run for this id: the process name goes into app.state.render_fx instead.
    const Json params = params_for(path, id);
    const auto process = params.find("process");
    if (process != params.end() && process->is_string()) {
      app.state.render_fx = process->get<std::string>();
    } else {
      app.state.render_fx.reset();
    }
    return;
  }
  // When the browser call returns false, this command and session.open below carry on to the
  // general handling further down.
  if (id == "file.import_session_data" && browse_to_import(app)) return;
  if (id == "session.open" && browse_to_open(app)) return;
  // Commands that need values first open their dialog; it runs them when confirmed.
  if (id == "ui.bounce_dialog" || id == "ui.new_tracks_dialog") {
    (void)app.dialogs->open_for_command(app.core, id == "ui.bounce_dialog" ? "file.bounce_mix" : "track.new");
    return;
  }
  // Both the menu item and the engine's own row ask first, listing the files.
  if (id == "ui.remove_unused" || id == "clip.remove_unused") {
    // A false result means no dialog was opened, so the status line says why.
    if (!app.dialogs->open_remove_unused(app.core)) app.status = "Every audio file is used on the Timeline";
    return;
  }
  // Tried after the cases above, so those keep their own handling. True ends the pick here, with
  // the command left to the dialog.
  if (app.dialogs->open_for_command(app.core, id)) return;
  if (id == "track.height") {
    const auto& tracks = app.engine.session().tracks;
    // The chosen height goes to every track in the session, so without tracks there is nothing to
    // run.
    if (tracks.empty()) return;
    Json ids = Json::array();
    for (const auto& track : tracks) ids.push_back(track.id.value);
    const Json params{{"tracks", ids}, {"height", std::string(last_segment(path))}};
    if (auto sized = app.run("track.height", params); !sized) app.status = sized.error();
    return;
  }
  const Json params = params_for(path, id);
  // The question gets the same id and params that would be run, and the command runs here only
  // when the answer is false.
  if (frame::ask_to_save(app, id, params)) return;
  (void)app.run(id, params);
}

}  // namespace davud_ui::menus
