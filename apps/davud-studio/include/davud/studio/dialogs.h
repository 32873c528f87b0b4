#pragma once
// The system's file dialogs (zenity on Linux desktops, or the program
// DAVUD_FILE_DIALOG names): which filter each command gets and how a dialog is
// started. Each is shown beside the window and answers in a later frame;
// cancelling gives no path.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/ui/services.h"

namespace davud_studio::services {

struct Filter {
  std::string name;
  std::vector<std::string> extensions;
};

// The filter of the open dialog for a command (the caller's list is not consulted).
Filter open_filter(std::string_view command_id);
// The filter of the save dialog for a command.
Filter save_filter(std::string_view command_id);

// The arguments of the dialog program for each dialog.
std::vector<std::string> open_arguments(std::string_view command_id);
std::vector<std::string> save_arguments(std::string_view command_id, const std::filesystem::path& suggested);
std::vector<std::string> folder_arguments(const std::filesystem::path& start);

// The three dialogs over the dialog program when the machine has one; empty otherwise.
void add_dialogs(davud_ui::services::Services& services);

}  // namespace davud_studio::services
