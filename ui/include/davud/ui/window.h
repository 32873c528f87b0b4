#pragma once
// What the application's frame passes see of the native window they run in:
// the commands they may send it and the state it reports for this frame.
// The window toolkit implements it; tests use a scripted one.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "davud/kit/capture.h"

namespace davud_ui {

// Input of one frame before the UI sees it.
struct RawInput {
  std::vector<std::filesystem::path> dropped_files;
  // Whether the middle mouse button is down now, when the window system says.
  std::optional<bool> middle_down;
};

class Window {
 public:
  virtual ~Window() = default;

  virtual void send_title(const std::string& title) = 0;
  virtual void send_close() = 0;
  virtual void send_cancel_close() = 0;
  // Asks for another frame soon even without input.
  virtual void request_repaint() = 0;
  // Asks for a frame at the latest `seconds` from now even without input;
  // of several asks in one frame the earliest holds.
  virtual void request_repaint_after(double seconds) { (void)seconds; }
  // Puts the OS window of a toolkit viewport in full screen on its monitor,
  // or back where it was; false when the window system cannot.
  virtual bool send_full_screen(std::uint32_t viewport_id, bool on) {
    (void)viewport_id;
    (void)on;
    return false;
  }
  // Whether the OS window of that viewport is in full screen now.
  virtual bool full_screen(std::uint32_t viewport_id) const {
    (void)viewport_id;
    return false;
  }
  // Hands the main window's next painted frame to `done` as RGBA pixels, rows
  // top-down, from any thread; a frame that is never painted never calls it.
  virtual void request_capture(davud_kit::capture::Callback done) = 0;
  // Whether what this frame draws will be thrown away instead of shown.
  virtual bool discards_frame() const { return false; }
  // A minimised or hidden main window runs its frames without painting them;
  // this keeps the current frame painting all the same.
  virtual void keep_painting_while_hidden() {}
  // Whether the window is minimised; none while the window system has not said.
  virtual std::optional<bool> minimised() const { return std::nullopt; }
  // Whether the window is hidden (not shown on the screen at all).
  virtual bool hidden() const { return false; }

  // The user asked the window to close during this frame.
  virtual bool close_requested() const = 0;
  // None while the window system has not said.
  virtual std::optional<bool> focused() const = 0;
  virtual bool maximized() const = 0;
  // The inner rectangle's size in UI points, when known.
  virtual std::optional<std::array<float, 2>> inner_size() const = 0;
  // Window points per UI point.
  virtual float zoom_factor() const = 0;
  // Seconds on the input clock.
  virtual double input_time() const = 0;
  // Text slots of the UI's memory for this window, kept for the run.
  virtual std::map<std::string, std::string>& memory() = 0;
};

}  // namespace davud_ui
