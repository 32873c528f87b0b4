#pragma once
// What the status line says for a command's error text: the error texts of
// the engine are written for programs that call commands (the command's id
// and its parameter names in grave accents); the user reads the command's
// name and the reason in words instead.

#include <string>
#include <string_view>

namespace davud_ui::edit_window {

// `text` with an engine error's command id put as the command's name and its
// parameter talk left out; any other text as it stands.
std::string status_words(std::string_view text);

}  // namespace davud_ui::edit_window
