#pragma once
// The Share Link window: the running program's share links with their
// state, and the buttons to copy a link, stop it or remove a finished one.
// Clicks become requests that are carried out after the window is drawn.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/ui/kit.h"
#include "davud/ui/share/links.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::share {

// What the user asked for while the window was drawn; at most one of each.
struct WindowRequests {
  std::optional<std::string> copy;
  std::optional<std::uint64_t> stop;
  std::optional<std::uint64_t> remove;
};

// The window's three fixed colours in the theme in force.
struct WindowColours {
  widgets::Rgba secondary;
  widgets::Rgba accent;
  widgets::Rgba error;
};
WindowColours window_colours(bool light);

enum class LinkButton : std::uint8_t { CopyLink, StopSharing, Remove };
// The buttons a link offers in its state, left to right.
std::vector<LinkButton> buttons_for(ShareState state);
std::string_view button_label(LinkButton button);

// The line under a ready link: the upload while it runs, else the receipts
// (fixed texts translated).
std::string ready_line(const Share& share);
// The note at the bottom, by the "make a link after export" setting; without a
// transfer helper no link can be made, and the note says so instead.
std::string_view note_for(bool share_after_export, bool helper);

// Carries out one frame's requests: the copy goes to `clipboard` and the
// status says so; a stop or a removal changes the list.
void carry_out(Shares& shares, const WindowRequests& requests, const std::function<void(const std::string&)>& clipboard,
               const std::function<void(std::string)>& status, Clock::time_point now = Clock::now());

// Draws the window while the application's list `shares` (none until first
// used) has its `open` flag set.
void window(AppCore& core, Shares* shares, davud_kit::ui::Context& kit);

// For programs that drive the window: null while it is closed, else its
// links (name and state) and the buttons as last drawn, as [x, y, width,
// height] from the main window's corner. No link text or key is in it.
nlohmann::ordered_json report(davud_kit::ui::Context& kit, const Shares* shares, float corner_x, float corner_y);

}  // namespace davud_ui::share
