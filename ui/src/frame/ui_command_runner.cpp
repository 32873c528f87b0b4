/*
 * Routes a UI command id to the code that carries it out, and reads the parameters such commands
 * share. run_ui_command asks the command groups in turn and returns the first answer. An empty
 * Outcome means the id belongs to no group here, while an error counts as an answer and ends the
 * search. The readers give nothing for a missing or wrongly typed member, and set_or_toggle builds
 * on that to tell setting from toggling.
 */
#include "davud/ui/frame/ui_command_runner.h"

#include <cmath>

#include "davud/ui/docking/commands.h"
#include "davud/ui/frame/hosts_mix_window.h"
#include "davud/ui/jobs/stems_launch.h"
#include "davud/ui/mix_window/loose_faders.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/share/link_command.h"
#include "davud/ui/shortcuts/ui_commands.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/frame/ui_command_track_commands.h"
#include "davud/ui/updates/in_app.h"

namespace davud_ui::ui_commands {

namespace {

// Params that are not an object, such as null or an array, count as having no members. The pointer
// leads into params and must not outlive it.
const Json* member(const Json& params, std::string_view name) {
  if (!params.is_object()) return nullptr;
  const auto found = params.find(name);
  return found == params.end() ? nullptr : &*found;
}

// The three ids the extra windows carry out before the runner's own table.
Outcome extra_windows(SoundApp& app, std::string_view id, const Json& params) {
  if (id == "window.config_auto_update") return set_or_toggle(app.ui_requests.config_auto_update, params);
  if (id == "window.renderer") return set_or_toggle(app.ui_requests.show_renderer, params);
  if (id == "window.ui_customization") return settings_window(app, Json{{"tab", "appearance"}});
  return std::nullopt;
}

}  // namespace

std::optional<bool> flag_param(const Json& params) {
  const Json* value = member(params, "value");
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

// Reads a whole number from 0 up: 7 and 7.0 both give 7, while -1, 7.5 and the text "7" give
// nothing.
std::optional<std::uint64_t> count_param(const Json& params, std::string_view name) {
  const Json* value = member(params, name);
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // The JSON library calls unsigned values integers too, so the unsigned test has to come first;
  // read as signed, a value above 2^63 - 1 would turn negative and be refused.
  if (value->is_number_integer()) {
    const auto signed_value = value->get<std::int64_t>();
    if (signed_value < 0) return std::nullopt;
    return static_cast<std::uint64_t>(signed_value);
  }
  if (value->is_number_float()) {
    // The upper bound is 2^64 as a double. Casting a value that large, a negative one or a
    // non-finite one to an unsigned integer is undefined, so the range is tested before the cast.
    const double number = value->get<double>();
    // A whole number written with a point still counts; a fraction does not.
    if (!std::isfinite(number) || number < 0.0 || number != std::floor(number) || number >= 1.8446744073709552e19) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(number);
  }
  return std::nullopt;
}

std::optional<std::string> name_param(const Json& params, std::string_view name) {
  const Json* value = member(params, name);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

Json set_or_toggle(bool& field, const Json& params) {
  // A boolean `value` is stored as given; a missing one, or another type such as 1, flips the
  // field. The answer carries the state after the change.
  field = flag_param(params).value_or(!field);
  return Json{{"value", field}};
}

}  // namespace davud_ui::ui_commands

namespace davud_ui::menus {

ui_commands::Outcome run_ui_command(SoundApp& app, std::string_view id, const ui_commands::Json& params) {
  using namespace ui_commands;
  if (id == "ui.dock" || id == "ui.dock.reset") return docking::command(app.core, id, params);
  if (auto answered = extra_windows(app, id, params)) return answered;
  if (auto answered = mix_window::console_command(frame::mix_window_host(app), id, params)) return answered;
  if (auto answered = window_command(app, id, params)) return answered;
  if (auto answered = settings_command(app, id, params)) return answered;
  if (auto answered = track_command(app, id, params)) return answered;
  if (id == "ui.key") return shortcuts::key_command(app.core, params);
  if (id == "ui.keys_reset") return shortcuts::keys_reset_command(app.core);
  if (id == "ui.share_link") return share::share_link(app.core, {app.shares, app.last_export});
  if (id == "app.checkForUpdates" || id == "help.checkForUpdates") return updates::command(app.core, *app.update_run);
  if (id == "ui.stems_start") return stems_ui::start_command(app.core, app.passes->stems, app.autosave_dir, params);
  return std::nullopt;
}

}  // namespace davud_ui::menus
