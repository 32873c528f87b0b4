#pragma once
// The forms drawn inside the dialog window, and the pure rules they are
// built on: the bus-name check, the number and BPM commands, note names.

#include <optional>
#include <string>
#include <string_view>

#include "davud/model/session.h"
#include "davud/ui/dialogs/dialog.h"

namespace davud_ui {
struct AppCore;
}
namespace davud_ui::services {
struct Services;
}

namespace davud_ui::dialogs {

// None when the bus may take that name; else the text to show (empty: none).
std::optional<std::string> bus_name_refused(const davud_model::session::Session& session, std::string_view name);
// The number prompt's command: its key holds the value (null when not finite).
Command number_command(const NumberPrompt& prompt);
Command tempo_change_action(std::int64_t at, double bpm);
// The group form's command.
Command group_command(const GroupForm& form);

// The one-line name field: it takes the focus with its text selected whenever it lacks it.
void name_field(std::string& text);

std::optional<Command> group_form(AppCore& core, GroupForm& form, bool enter);
// The path field and, where `services` offer its kind of picker, "Browse…".
std::optional<Command> path_prompt_form(AppCore& core, const services::Services& services, PathPrompt& prompt,
                                        bool enter);
// Ends without a command and with the new list when the unused files changed since they were shown.
std::optional<Command> remove_unused_form(AppCore& core, RemoveUnused& form, bool enter);

}  // namespace davud_ui::dialogs
