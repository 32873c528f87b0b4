#pragma once
// What the status line says for a command's error text: the error texts of
// the engine are written for programs that call commands (the command's id
// and its parameter names in grave accents); the user reads the command's
// name and the reason in words instead.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace davud_ui::edit_window {

// The label of one of the application's own commands (window.*, ui.*,
// app.*) by its id; none for an id that is not one of them.
using UiCommandLabel = std::function<std::optional<std::string_view>(std::string_view id)>;

// `text` with an engine error's command id put as the command's name (an
// engine command's, else the application's own from `ui_label`) and its
// parameter talk left out; any other text as it stands.
std::string status_words(std::string_view text, const UiCommandLabel& ui_label);

}  // namespace davud_ui::edit_window
