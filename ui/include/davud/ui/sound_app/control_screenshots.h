#pragma once
// Screenshots for the control server. One shot spans several frames: the
// request is checked and queued; the drawing pass issues a capture into a
// capture slot when the window is steady; a later logic pass takes the image
// out of the slot, checks it against the window as it is now, encodes it and
// replies. Shots are bounded in number, time and memory, and are cancelled
// when the project or the window's focus changes under them.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/capture.h"
#include "davud/ui/app/screenshots.h"
#include "davud/ui/control.h"
#include "davud/ui/sound_app/control_gestures.h"
#include "davud/ui/shot_file.h"

namespace davud_ui {
class Window;
}  // namespace davud_ui

namespace davud_ui::control {

// Captures issued and not yet settled from which no new one is issued.
inline constexpr std::size_t kMaxIssuedScreenshots = 4;
// How often the window may change under one shot.
inline constexpr std::uint32_t kMaxStaleChanges = 2;

// One screenshot request still to be answered.
struct PendingShot {
  std::shared_ptr<ControlRequest> reply;
  std::optional<std::string> path;  // none: the PNG goes inline in the reply
  std::optional<ShotFile> file;     // where a shot with a path is written, opened when it was asked for
  GestureClock::time_point deadline;
  app::screenshots::CaptureGeometry geometry;  // what the shot is budgeted and issued for
  std::uint64_t serial = 0;
  std::uint64_t document_serial = 0;
  std::uint64_t image_bytes = 0;
  std::uint64_t reserved_bytes = 0;
  std::optional<davud_kit::capture::CaptureSlot> slot;  // present while a capture is issued
  std::uint32_t stale_count = 0;
  bool issued = false;

  // Closes the slot and replies the error.
  void fail(std::string_view message);
  void answer(nlohmann::json value);
};

// The application's screenshots asked for and not answered yet (in request
// order), the number given to the last accepted request (the first is 1),
// and the document's serial, raised each time it is replaced.
struct Shots {
  std::vector<PendingShot>& pending;
  std::uint64_t& serial;
  const std::uint64_t& document_serial;
};

// The geometry of the main window now: the toolkit's viewport with the
// window's own word on its focus; none without a toolkit context.
std::optional<app::screenshots::CaptureGeometry> current_geometry(const Window& window);

// "ui.screenshot": queues the shot (no reply now) or answers the refusal.
std::optional<nlohmann::json> request_screenshot(const Shots& queue, Window& window, ControlRequest& request);

// The drawing pass, once its content is laid out: issues captures for the
// shots that wait for one, unless this frame will not be shown.
void issue_screenshots(const Shots& queue, Window& window, GestureClock::time_point now);
void issue_screenshots(const Shots& queue, Window& window);

// The logic pass: answers the shots whose image arrived, captures again
// those whose window changed, and fails those out of time or overtaken.
void drain_screenshots(const Shots& queue, Window& window, GestureClock::time_point now);
void drain_screenshots(const Shots& queue, Window& window);

// Checks the shot's budget for a new geometry against the other shots'
// reservations; stores its bytes on success, the refusal's text otherwise.
std::optional<std::string> rebudget(PendingShot& shot, const app::screenshots::CaptureGeometry& geometry,
                                    std::uint64_t others);

// The whole image as an 8-bit RGBA PNG.
std::expected<std::vector<std::uint8_t>, std::string> png_bytes(const davud_kit::capture::Image& image);

}  // namespace davud_ui::control
