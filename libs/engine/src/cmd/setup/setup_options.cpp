// The option switches of the Options menu, the listing of default shortcuts
// and the transcription settings.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/setup/setup.h"
#include "davud/engine/cmd/util.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::setup_more {

namespace {

// The option commands each bind one fixed flag key and pass through option_switch to the shared
// toggle, so they differ only in that key. The shortcut listing reads the command table and leaves
// the session alone. The transcription command stores the fields it is given in the session's edit
// state and then reports what is held there, so calling it without parameters only reads.
constexpr std::string_view kTranscriptionFlag = "transcription.enabled";
constexpr std::string_view kTranscriptionLanguage = "transcription.language";
// Reported when no language is stored; it is not written into the session.
constexpr std::string_view kDefaultLanguage = "en";

// Changes only A to Z. Other bytes, including those of UTF-8 characters, pass through, so accented
// capitals still differ from their small forms.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A menu of "Setup" and "MIDI" gives "Setup > MIDI"; an empty menu gives an empty text.
std::string joined_menu(const CommandSpec& spec) {
  std::string out;
  for (const std::string_view name : spec.menu) {
    if (!out.empty()) out += " > ";
    out += name;
  }
  return out;
}

}  // namespace

// The one route from the commands below to the toggle, so a change to how options switch is made
// here once.
CommandResult option_switch(Engine& engine, const Params& params, std::string_view flag) {
  return more_util::toggle_flag(engine, params, flag);
}

// Some flags carry older, longer names than their rows.
CommandResult overwrite_punch(Engine& e, const Params& p) { return option_switch(e, p, "options.overwrite_punch"); }
CommandResult transport_online(Engine& e, const Params& p) { return option_switch(e, p, "options.transport_online"); }
CommandResult dynamic_transport(Engine& e, const Params& p) { return option_switch(e, p, "options.dynamic_transport"); }
CommandResult marker_target_follows_selection(Engine& e, const Params& p) {
  return option_switch(e, p, "options.marker_target_follows_first_selected_track");
}
CommandResult midi_thru(Engine& e, const Params& p) { return option_switch(e, p, "options.midi_thru"); }
CommandResult auto_place_at_clips(Engine& e, const Params& p) { return option_switch(e, p, "options.auto_place_at_clips"); }
// The key does not follow the command's name. Keep the literal as it is: a flag recorded under it
// would not be found under another key.
CommandResult keyboard_lock(Engine& e, const Params& p) {
  return option_switch(e, p, "options.edit_tool_mode_keyboard_lock");
}
CommandResult calibration_mode(Engine& e, const Params& p) { return option_switch(e, p, "options.calibration_mode"); }
CommandResult midi_live_mode(Engine& e, const Params& p) { return option_switch(e, p, "options.midi_live_mode"); }
CommandResult low_latency_monitoring(Engine& e, const Params& p) {
  return option_switch(e, p, "options.low_latency_monitoring");
}

CommandResult keyboard_shortcuts(Engine& /*engine*/, const Params& params) {
  std::optional<std::string> filter;
  if (params.is_object()) {
    const auto found = params.find("filter");
    // Lowered once here, ahead of the loop. A filter that is not a string is ignored and the full
    // list comes back.
    if (found != params.end() && found->is_string()) filter = ascii_lower(found->get<std::string>());
  }
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const CommandSpec& spec : command_specs()) {
    if (!spec.shortcut) continue;
    // A row stays if the filter occurs in its id or its label. Only the label is lowered, so
    // matching on ids relies on their being written in lower case. An empty filter is found in any
    // text and hides nothing.
    if (filter && spec.id.find(*filter) == std::string_view::npos &&
        ascii_lower(spec.label).find(*filter) == std::string::npos) {
      continue;
    }
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    row["id"] = spec.id;
    row["label"] = spec.label;
    row["menu"] = joined_menu(spec);
    // The dereference depends on the check at the top of the loop that skips commands without a
    // shortcut.
    row["shortcut"] = *spec.shortcut;
    list.push_back(std::move(row));
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["shortcuts"] = std::move(list);
  return out;
}

CommandResult transcription_settings(Engine& engine, const Params& params) {
  auto& edit = engine.session_mut().edit;
  if (params.is_object()) {
    // Each field is handled on its own: a missing or mistyped "enabled" keeps the stored flag and
    // does not stop "language" from being applied.
    if (const auto found = params.find("enabled"); found != params.end() && found->is_boolean()) {
      edit.set_flag(kTranscriptionFlag, found->get<bool>());
    }
    if (const auto found = params.find("language"); found != params.end() && found->is_string()) {
      more_util::set_text(edit, kTranscriptionLanguage, found->get_ref<const std::string&>());
    }
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["enabled"] = edit.flag(kTranscriptionFlag);
  // Read back after storing, so the answer shows the text as held and not as sent.
  out["language"] = more_util::text(edit, kTranscriptionLanguage).value_or(std::string(kDefaultLanguage));
  return out;
}

}  // namespace davud_engine::cmd::setup_more
