// The commands that change the preferences one by one or all at once, the
// console's sections, the panel windows' arrangement and the saved layout
// configurations. Each answers with the value now in force; a failure
// changes nothing.

#include <algorithm>
#include <array>

#include "davud/ui/app/ui_set.h"
#include "davud/ui/docking/layouts.h"
#include "davud/ui/docking/commands.h"
#include "davud/ui/shortcuts/ui_commands.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/frame/ui_command_runner.h"

namespace davud_ui::ui_commands {

namespace {

// The names that "all" writes into mix_views, in this order.
constexpr std::array<std::string_view, 8> kAllSections = {"vu",      "channel", "inserts_ae", "inserts_fj",
                                                          "sends_ae", "sends_fj", "io",         "color"};
// Upper end of the range that ui.undo_levels clamps to; the lower end is 1.
constexpr std::uint64_t kMaxUndoLevels = 64;

// A named preference: the member's text read by `parse`; missing or not a
// string answers the current value, an unknown name fails with the two
// pieces of its message around the given text.
template <typename Value, typename Parse, typename Word>
std::expected<Json, std::string> named(Value& field, const Json& params, std::string_view member, Parse parse,
                                       Word word, std::string_view before, std::string_view after) {
  // The field is written only after the text has parsed, so an unknown name leaves the preference
  // as it was.
  if (auto text = name_param(params, member)) {
    const auto parsed = parse(*text);
    if (!parsed) return std::unexpected(std::string(before) + *text + std::string(after));
    field = *parsed;
  }
  return Json{{std::string(member), std::string(word(field))}};
}

// Both docking layouts of a settings record pass their checks.
std::expected<void, std::string> layouts_valid(const UiState& state) {
  // The flag picks the workspace: true for the edit window, false for the mix window, which has
  // its own validation. The first problem found is the one returned.
  auto edit = docking::workspace_of(state, true);
  if (!edit) return std::unexpected(edit.error());
  if (auto valid = docking::layouts::validate(*edit); !valid) return valid;
  auto mix = docking::workspace_of(state, false);
  if (!mix) return std::unexpected(mix.error());
  return docking::layouts::validate_mix(*mix);
}

// Replaces the settings as a whole. Merging, layout checks and serialising all work on `next`, and
// each can fail, so they come before the first change to app.state.
std::expected<Json, std::string> ui_set(SoundApp& app, const Json& params) {
  auto next = app::ui_set::merged_state(app.state, params);
  if (!next) return std::unexpected(next.error());
  if (auto valid = layouts_valid(*next); !valid) return std::unexpected(valid.error());
  auto answer = to_value(*next);
  if (!answer) return std::unexpected(answer.error());
  // Has to run before the move below, while app.state still holds the old settings and `next` the
  // new ones.
  docking::cancel_replaced_state(app.core, *next);
  app.state = std::move(*next);
  // The engine keeps its own history limit, so it is told again once the new settings are in
  // place.
  app.engine.set_history_limit(app.state.undo_levels);
  return Json{{"ui", std::move(*answer)}};
}

// "all" and "minimal" replace the list; another name is toggled. With ["vu", "io"], "io" leaves
// ["vu"], and a second "io" appends it again. A section switched back on therefore goes to the end
// instead of its former place.
Json mix_section(UiState& state, const std::string& section) {
  auto& views = state.mix_views;
  if (section == "all") {
    views.assign(kAllSections.begin(), kAllSections.end());
  } else if (section == "minimal") {
    views.clear();
  } else if (std::find(views.begin(), views.end(), section) != views.end()) {
    std::erase(views, section);
  } else {
    views.push_back(section);
  }
  return Json{{"mix_views", views}};
}

// Stores the current settings as a named configuration. The layouts are checked first, so a state
// that fails validation is not saved. With `update` the newest entry gets the new snapshot and
// keeps its name; on an empty list it adds one, just as a new configuration would.
std::expected<Json, std::string> save_configuration(SoundApp& app, bool update) {
  if (auto valid = layouts_valid(app.state); !valid) return std::unexpected(valid.error());
  UiState copy = app.state;
  // Without this each snapshot would contain all the configurations saved before it, and those
  // their own predecessors. Only the copy is emptied and stamped with a docking version; app.state
  // keeps its values.
  copy.configurations.clear();
  copy.docking_version = 2;
  auto snapshot = to_value(copy);
  if (!snapshot) return std::unexpected(snapshot.error());
  auto& list = app.state.configurations;
  if (update && !list.empty()) {
    list.back().second = std::move(*snapshot);
  } else {
    // The number follows the list's length: with two entries saved, the next is "Configuration 3".
    list.emplace_back("Configuration " + std::to_string(list.size() + 1), std::move(*snapshot));
  }
  return Json{{"configurations", list.size()}};
}

Json arrange(SoundApp& app) {
  // A refusal is shown in the status line and not returned, so the command answers with an empty
  // object either way.
  if (auto arranged = docking::arrange(app.core); !arranged) {
    app.status = "Panel windows could not be arranged: " + arranged.error();
  }
  app.ui_requests.forget_floating = true;
  return Json::object();
}

}  // namespace

// Answers the preference commands and gives an empty Outcome for other ids, which sends
// run_ui_command on to the next group. Those built on `named` report the current value when their
// member is missing, so they can also be used to ask for it.
Outcome settings_command(SoundApp& app, std::string_view id, const Json& params) {
  auto& state = app.state;
  if (id == "ui.theme") {
    return named(state.theme, params, "mode", theme::parse_theme_mode,
                 [](theme::ThemeMode mode) { return settings::word_of(mode, theme::theme_mode_words); },
                 "unknown theme `", "` (system, light or dark)");
  }
  if (id == "ui.keymap") {
    auto answer = named(state.keymap, params, "map", keymap::parse, keymap::word, "unknown key map `",
                        "` (reaper, pro_tools or logic)");
    // The new flavour and its own chords are in force for the very next press.
    if (answer) shortcuts::refresh_store(app.core);
    return answer;
  }
  if (id == "ui.language") {
    return named(state.language, params, "lang", i18n::parse_lang, i18n::code, "unknown language `",
                 "` (en, pt, es, de, fr, ru, zh or ja)");
  }
  if (id == "ui.track_look") {
    return named(state.track_look, params, "look", theme::parse_track_look,
                 [](theme::TrackLook look) { return settings::word_of(look, theme::track_look_words); },
                 "unknown track look `", "` (dark or vivid)");
  }
  if (id == "ui.reduce_visual_effects") {
    return named(state.reduce_visual_effects, params, "mode", preferences::parse_reduce_visual_effects,
                 [](preferences::ReduceVisualEffects mode) { return preferences::word(mode); },
                 "unknown visual-effects mode `", "` (never, playback or always)");
  }
  if (id == "ui.undo_levels") {
    // 0 becomes 1 and 500 becomes 64. A missing or unreadable count changes nothing and answers
    // the level in force. The engine is given the clamped value, so the setting and the real limit
    // agree.
    if (auto levels = count_param(params, "levels")) {
      state.undo_levels = std::clamp<std::uint64_t>(*levels, 1, kMaxUndoLevels);
      app.engine.set_history_limit(state.undo_levels);
    }
    return Json{{"levels", state.undo_levels}};
  }
  if (id == "ui.share_after_export") return set_or_toggle(state.share_after_export, params);
  if (id == "ui.video_light_copies") return set_or_toggle(state.video_light_copies, params);
  if (id == "ui.set") return ui_set(app, params);
  if (id == "view.mix_section") {
    const auto section = name_param(params, "section");
    // There is no default section, so a missing, non-text or empty name is refused before
    // mix_section could add it to the list.
    if (!section || section->empty()) return std::unexpected(std::string("`section` required"));
    return mix_section(state, *section);
  }
  if (id == "window.arrange_tile" || id == "window.arrange_tile_h" || id == "window.arrange_tile_v" ||
      id == "window.arrange_cascade") {
    return arrange(app);
  }
  if (id == "window.config_new") return save_configuration(app, false);
  if (id == "window.config_update") return save_configuration(app, true);
  return std::nullopt;
}

}  // namespace davud_ui::ui_commands
