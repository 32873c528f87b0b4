#pragma once
// The window loop: opens the main native window (GLFW, OpenGL 3.3, one Dear
// ImGui context whose windows may leave the main window as OS windows of their
// own), builds the application through the factory once the window exists,
// and drives its hooks every frame until the window closes.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/ui/window.h"

namespace davud_studio::window {

struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct NativeOptions {
  std::string title;
  std::string app_id;  // the window system's application identifier
  std::array<float, 2> inner_size{1600.0f, 1000.0f};
  std::array<float, 2> min_inner_size{640.0f, 400.0f};
  bool decorations = true;
  bool drag_and_drop = true;
  std::optional<Icon> icon;
  bool centered = false;
};

// What the loop calls on the application, in this order each frame:
// raw_input_hook (the frame's input is queued, the toolkit has not taken it:
// the hook may add to it or take from it), then, inside the toolkit's frame,
// logic and ui; on_exit once before the loop returns.
class AppHooks {
 public:
  virtual ~AppHooks() = default;
  virtual void raw_input_hook(davud_ui::Window& window, davud_ui::RawInput& input) = 0;
  virtual void logic(davud_ui::Window& window) = 0;
  virtual void ui(davud_ui::Window& window) = 0;
  // The colour behind all drawing, each channel 0..1.
  virtual std::array<float, 4> clear_color() const = 0;
  virtual void on_exit() = 0;
};

// Builds the application once the window and its UI context exist; never fails.
using Factory = std::function<std::unique_ptr<AppHooks>(davud_ui::Window& window)>;

// Asks the running loop for a frame now; callable from any thread.
void wake();

// Runs until the window has closed. Errors: no display, no OpenGL 3.3.
std::expected<void, std::string> run(std::string_view app_name, const NativeOptions& options, Factory factory);

}  // namespace davud_studio::window
