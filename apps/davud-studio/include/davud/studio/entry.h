#pragma once
// The process entry: worker modes first, then the desktop application.

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "davud/studio/window_loop.h"

namespace davud_studio {

// The window icon decoded from the PNG built into the program, or the decoder's error text.
std::expected<window::Icon, std::string> app_icon();

// The main window's options for an initial inner size.
window::NativeOptions main_window_options(std::array<float, 2> inner_size);

// Runs the program with the process arguments (the program path first) and
// answers the process exit status.
int main(int argc, char** argv);

}  // namespace davud_studio
