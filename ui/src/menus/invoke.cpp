/*
 * Turns a picked menu path into a command and its parameters, and carries the pick out. The path
 * is first mapped to a command id, which is then given to the invoking function together with the
 * same path, since the path's last segment often holds the value the command needs. Picks that
 * need a window, a dialog, a file or a question about saving are handled first and return early;
 * what remains runs on the core with parameters derived from the path. The order of these checks
 * matters, because several of them would also match a later, more general one.
 */
#include "davud/ui/menus/invoke.h"

#include <charconv>

#include "davud/engine/catalog.h"
#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/menus/effects.h"
#include "davud/ui/menus/menu_node.h"
#include "davud/ui/menus/tree.h"
#include "davud/ui/operations/render_fx.h"

namespace davud_ui::menus {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kScanItemPath = "Effects > VST3 > Scan Plug-ins...";

// Compares the whole path, not a prefix, and gives the id of the first match.
std::optional<std::string_view> window_item(std::string_view path) {
  for (const auto& [item, id] : window_items()) {
    if (item == path) return id;
  }
  return std::nullopt;
}

// "0" to "255" with an optional leading "+"; 0 for anything else.
int rating_of(std::string_view label) {
  if (label.starts_with('+')) label.remove_prefix(1);
  // At most three characters may remain after the plus, so "+1000" gives 0 here, while "256"
  // passes and is turned down by the range check below.
  if (label.empty() || label.size() > 3) return 0;
  int value = 0;
  const auto [end, error] = std::from_chars(label.data(), label.data() + label.size(), value);
  // The end check refuses trailing characters: "12a" parses as 12 but stops before the "a", so it
  // gives 0.
  if (error != std::errc() || end != label.data() + label.size() || value > 255) return 0;
  return value;
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    // Only A to Z are changed, whatever the locale; the bytes of a UTF-8 character pass through
    // untouched.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string scrolling_mode(std::string_view label) {
  if (label == "Continuous") return "continuous";
  if (label == "No Scrolling") return "none";
  if (label == "After Playback") return "after_playback";
  if (label == "Center Playhead") return "center";
  // Any other label falls back to page scrolling.
  return "page";
}

}  // namespace

std::optional<std::string> command_for_path(std::string_view path, std::span<const Alias> aliases) {
  // This path also starts with "Effects > ", so it has to be tested before the general effects
  // prefix, or the scan item would be taken for a plug-in to add.
  if (path == kScanItemPath) return "ui.fx_scan_vst3";
  if (path.starts_with(kRecentPath)) return "ui.open_recent";
  if (path.starts_with("Effects > ")) return "ui.fx_add";
  // The catalogue is asked before the window table, so its command wins if both know the path.
  if (auto id = davud_engine::catalog::implemented_by(path, aliases)) return id;
  if (auto id = window_item(path)) return std::string(*id);
  return std::nullopt;
}

// Reads the value out of the path's last segment for the commands that take one. Other commands
// get an empty object, never null, so the result can be passed to run as it is.
nlohmann::ordered_json params_for(std::string_view path, std::string_view command) {
  const std::string_view label = last_segment(path);
  if (command == "view.ruler") return Json{{"ruler", ruler_id(label)}};
  if (command == "view.main_counter") return Json{{"format", ruler_id(label)}};
  if (command == "clip.rating") return Json{{"rating", rating_of(label)}};
  if (command == "mix.console") {
    std::string_view name = label;
    while (name.starts_with("Console ")) name.remove_prefix(8);
    return Json{{"console", lower_ascii(std::string(name))}};
  }
  if (command == "view.mix_section") return Json{{"section", mix_section_id(label)}};
  if (command == "options.scrolling") return Json{{"mode", scrolling_mode(label)}};
  if (command == "options.solo_mode") {
    // A label that starts with neither AFL nor PFL means "sip". An X-OR label therefore gives mode
    // "sip" with xor set to true, and the xor key is left out for the other labels.
    Json params{{"mode", label.starts_with("AFL") ? "afl" : label.starts_with("PFL") ? "pfl" : "sip"}};
    if (label.starts_with("X-OR")) params["xor"] = true;
    return params;
  }
  if (command == "render_fx.process") {
    // Matched by the full path, not by the label alone; a path that is not in the table gives an
    // empty process name.
    for (const auto& item : dialogs::render_fx::render_items()) {
      if (item.path == path) return Json{{"process", item.process}};
    }
    return Json{{"process", ""}};
  }
  if (command == "track.change_width") return Json{{"format", label}};
  return Json::object();
}

namespace {

// "Assign to VCA" picked without a VCA named: the selected tracks go under
// the project's one VCA track; with none, or with several to choose
// from, the status line says why nothing was assigned. Run bare, the command
// would take the tracks off their VCA without a word.
void assign_to_vca(AppCore& core) {
  const auto& session = core.engine.session();
  std::vector<const davud_model::track::Track*> masters;
  for (const auto& track : session.tracks) {
    if (track.kind == davud_model::track::TrackKind::Vca) masters.push_back(&track);
  }
  const std::string name(i18n::tr("Assign to VCA"));
  if (masters.size() != 1) {
    std::string why(i18n::tr(masters.empty() ? "there is no VCA track: make one with Track › New..."
                                             : "the project has %N VCA tracks: which one to take is not known"));
    if (const auto at = why.find("%N"); at != std::string::npos) why.replace(at, 2, std::to_string(masters.size()));
    core.status = name + ": " + why;
    return;
  }
  // The count and the VCA's name are taken before the command runs, because masters points into
  // the session's tracks and the command may change them.
  const std::size_t count = session.edit.selected_tracks.size();
  const std::string vca = masters.front()->name;
  if (auto done = core.run("track.vca", Json{{"vca", masters.front()->id.value}}); !done) return;
  std::string said(i18n::tr("%N track(s) assigned to %V"));
  // The count goes in before the name, so a VCA whose name contains "%N" keeps it. Three tracks
  // and a VCA called Drums give "3 track(s) assigned to Drums" in English.
  if (const auto at = said.find("%N"); at != std::string::npos) said.replace(at, 2, std::to_string(count));
  if (const auto at = said.find("%V"); at != std::string::npos) said.replace(at, 2, vca);
  core.status = said;
}

}  // namespace

// Expects the id that belongs to the path: some branches go by the id, others read the path again
// for the file, the plug-in or the label.
void invoke_menu(AppCore& core, const PickHost& host, std::string_view id, std::string_view path) {
  if (id == "track.vca") {
    assign_to_vca(core);
    return;
  }
  if (id == "setup.preferences") {
    (void)core.run("setup.preferences", Json{{"value", true}});
    return;
  }
  // Window items are recognised by their path, whatever id came with them, and run with value true
  // instead of the parameters derived from the label.
  if (auto window = window_item(path)) {
    (void)core.run(*window, Json{{"value", true}});
    return;
  }
  if (id == "ui.fx_add") {
    const auto plugin = effect_for_path(path);
    // A path that names no known effect is dropped without a message; a failed add puts its error
    // in the status.
    if (!plugin) return;
    if (auto added = core.run("ui.fx_add", Json{{"plugin", *plugin}}); !added) core.status = added.error();
    return;
  }
  if (id == "ui.open_recent") {
    // The placeholder ends right after the prefix and opens nothing.
    if (path.size() <= kRecentPrefix.size() || !path.starts_with(kRecentPrefix)) return;
    const std::string file(path.substr(kRecentPrefix.size()));
    const Json params{{"path", file}};
    // A true result ends the pick here; the project is opened directly only when ask_to_save
    // returns false. It receives the command and its parameters, as the general case at the end
    // does.
    if (host.ask_to_save("session.open", params)) return;
    host.open_project(params, "Could not open " + file + ": ");
    return;
  }
  if (id == "ui.fx_scan_vst3") {
    (void)core.run("ui.fx_scan_vst3", Json::object());
    return;
  }
  if (id == "render_fx.process") {
    const Json params = params_for(path, id);
    const auto process = params.find("process");
    if (process != params.end() && process->is_string()) {
      core.state.render_fx = process->get<std::string>();
    } else {
      core.state.render_fx.reset();
    }
    return;
  }
  // When either browse call returns false, the pick goes on through the checks below like an
  // ordinary command.
  if (id == "file.import_session_data" && host.browse_to_import()) return;
  if (id == "session.open" && host.browse_to_open()) return;
  // Commands that need values first open their dialog; it runs them when confirmed.
  if (id == "ui.bounce_dialog" || id == "ui.new_tracks_dialog") {
    (void)host.open_dialog(id == "ui.bounce_dialog" ? "file.bounce_mix" : "track.new");
    return;
  }
  // Both the menu item and the engine's own row ask first, listing the files.
  if (id == "ui.remove_unused" || id == "clip.remove_unused") {
    if (!host.open_remove_unused()) core.status = "Every audio file is used on the Timeline";
    return;
  }
  // Any other command may have a dialog of its own; only when none is opened does the pick go on
  // to run directly.
  if (host.open_dialog(id)) return;
  if (id == "track.height") {
    const auto& tracks = core.engine.session().tracks;
    if (tracks.empty()) return;
    Json ids = Json::array();
    // The height is applied to every track in the session, not just the selected ones, so all the
    // ids are listed. The height itself is the label as written in the menu.
    for (const auto& track : tracks) ids.push_back(track.id.value);
    const Json params{{"tracks", ids}, {"height", std::string(last_segment(path))}};
    if (auto sized = core.run("track.height", params); !sized) core.status = sized.error();
    return;
  }
  const Json params = params_for(path, id);
  // The save question comes before the run, so a command that asks first has not yet touched the
  // session.
  if (host.ask_to_save(id, params)) return;
  (void)core.run(id, params);
}

}  // namespace davud_ui::menus
