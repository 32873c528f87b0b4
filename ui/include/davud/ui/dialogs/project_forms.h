#pragma once
// The New Project and Project Format forms: a new project's name, sample
// rate and bit depth (and, where the platform has a save picker, its file),
// and the open project's name and the bit depth of its new recordings.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "davud/ui/dialogs/dialog.h"

namespace davud_ui {
struct AppCore;
}
namespace davud_ui::services {
struct Services;
}

namespace davud_ui::dialogs {

// The sample rates a new project offers, in hertz.
std::span<const std::uint32_t> new_project_rates();
// "48000 Hz".
std::string rate_hz_text(std::uint32_t hz);
// The rate in kilohertz in its shortest decimal form: "44.1 kHz", "48 kHz".
std::string rate_khz_text(std::uint32_t hz);

// The name a new project's file is proposed with: the typed name trimmed, or "Untitled".
std::string proposed_project_name(std::string_view typed);
// The project's name from the chosen file: its name without the last
// extension; `fallback` when the path has no usable name.
std::string project_name_from(const std::filesystem::path& chosen, const std::string& fallback);

// "session.new" with the form's values, and the chosen file when there is one.
Command new_project_command(const NewSession& form, const std::optional<std::string>& path);
// "setup.session" with the trimmed name, the frame rate as opened and the bit depth.
Command project_format_command(const ProjectFormat& form);
// A blank name keeps the Project Format dialog from confirming.
bool project_format_enabled(const ProjectFormat& form);

// With a save picker among `services`, "Create…" asks where the project goes.
std::optional<Command> new_project_form(AppCore& core, const services::Services& services, NewSession& form,
                                        bool enter);
std::optional<Command> project_form(AppCore& core, ProjectFormat& form, bool enter);

}  // namespace davud_ui::dialogs
