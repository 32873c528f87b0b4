#include "davud/ui/sound_app/control_screenshots.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>
#include <png.h>

#include "davud/model/b64.h"
#include "davud/ui/window.h"

namespace davud_ui::control {

namespace {

namespace shots = app::screenshots;
using Json = nlohmann::json;
using Clock = GestureClock;

constexpr const char* kUnavailableText = "screenshot unavailable: the window has no capturable size yet";

std::uint64_t reserved_by_all(const std::vector<PendingShot>& pending) {
  std::uint64_t total = 0;
  for (const auto& shot : pending) {
    if (__builtin_add_overflow(total, shot.reserved_bytes, &total)) return std::numeric_limits<std::uint64_t>::max();
  }
  return total;
}

// The image limit of a capture: a pixel of slack each way for rounding.
std::uint64_t capture_limit(const PendingShot& shot) {
  if (auto size = shots::pixel_size(shot.geometry)) return shots::image_limit(*size);
  return std::min(shot.image_bytes, shots::kMaxImageBytes);
}

// The tests every waiting shot meets in each pass, issued or not.
std::optional<std::string> overtaken(const Shots& queue, const PendingShot& shot,
                                     const std::optional<shots::CaptureGeometry>& current, Clock::time_point now) {
  if (now >= shot.deadline) return std::string("screenshot timed out");
  if (queue.document_serial != shot.document_serial) return std::string("screenshot canceled: the project changed");
  if (current && current->focused != shot.geometry.focused) return std::string("screenshot canceled: focus changed");
  return std::nullopt;
}

void issue(PendingShot& shot, Window& window) {
  auto [slot, callback] = davud_kit::capture::CaptureSlot::make([&window] { window.request_repaint(); }, 0,
                                                                capture_limit(shot));
  shot.slot = std::move(slot);
  shot.issued = true;
  window.request_capture(std::move(callback));
}

// The reply for an accepted image.
void answer_image(PendingShot& shot, const davud_kit::capture::Image& image) {
  auto png = png_bytes(image);
  if (!png) return shot.fail(png.error());
  Json out{{"request", shot.serial}};
  if (shot.path) {
    if (!shot.file) return shot.fail(*shot.path + ": " + std::strerror(EBADF));
    if (auto failed = shot.file->write(*png)) return shot.fail(*failed);
    out["path"] = *shot.path;
  } else {
    out["png_base64"] = davud_model::b64::encode(std::span<const std::uint8_t>(*png));
  }
  out["width"] = image.width;
  out["height"] = image.height;
  shot.answer(control::ok(std::move(out)));
}

enum class Outcome { Pending, Done };

// One issued shot whose slot may hold its image.
Outcome collect(PendingShot& shot, const std::optional<shots::CaptureGeometry>& current, std::uint64_t others) {
  auto result = shot.slot->take();
  if (!result) return Outcome::Pending;
  if (const auto* error = std::get_if<davud_kit::capture::CaptureError>(&*result)) {
    shot.fail(error->text());
    return Outcome::Done;
  }
  const auto& image = std::get<davud_kit::capture::Image>(*result);
  const auto own = shots::pixel_size(shot.geometry);
  const bool changed = !current || *current != shot.geometry || !own;
  const auto now_size = current ? shots::pixel_size(*current) : std::nullopt;
  const shots::PixelSize expected = now_size.value_or(shots::PixelSize{1, 1});
  // The slot let through only images whose pixel count matches their sides.
  const auto verdict = shots::verdict(image.width, image.height, expected, capture_limit(shot));
  if (changed || (verdict && *verdict == shots::kMismatch)) {
    if (shot.stale_count >= kMaxStaleChanges || !current) {
      shot.fail("screenshot stale: the window changed while it was captured");
      return Outcome::Done;
    }
    if (auto refused = rebudget(shot, *current, others)) {
      shot.fail(*refused);
      return Outcome::Done;
    }
    ++shot.stale_count;
    shot.slot.reset();
    shot.issued = false;
    shot.geometry = *current;
    return Outcome::Pending;
  }
  if (verdict) {
    shot.fail(*verdict);
    return Outcome::Done;
  }
  answer_image(shot, image);
  return Outcome::Done;
}

}  // namespace

void PendingShot::fail(std::string_view message) {
  slot.reset();
  answer(control::err(message));
}

void PendingShot::answer(nlohmann::json value) {
  if (!reply) return;
  // A client that went away is not waited for.
  reply->reply(std::move(value));
  reply.reset();
}

std::optional<app::screenshots::CaptureGeometry> current_geometry(const Window& window) {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (context == nullptr) return std::nullopt;
  auto geometry = app::screenshots::CaptureGeometry::from_context(*context);
  if (const auto focused = window.focused()) geometry.focused = *focused;
  return geometry;
}

std::optional<nlohmann::json> request_screenshot(const Shots& queue, Window& window, ControlRequest& request) {
  namespace shots = app::screenshots;
  if (queue.pending.size() >= shots::kMaxPending) return err("screenshot queue full");
  const auto geometry = current_geometry(window);
  if (!geometry) return err(kUnavailableText);
  // Without a path the image travels inline in the reply: a fixed file name in
  // a shared folder could be replaced by anyone on the machine.
  std::optional<std::string> path;
  const Json& params = request.params();
  if (params.is_object() && params.value("path", Json()).is_string()) path = params["path"].get<std::string>();
  auto reservation = shots::budget(*geometry, !path, reserved_by_all(queue.pending));
  if (!reservation) return err(reservation.error());
  PendingShot shot;
  if (path) {
    if (path->size() > shots::kMaxPathBytes) return err("screenshot path longer than 4096 bytes");
    // The folder is opened now, under the request's authority; the image is
    // written into it frames later.
    auto file = ShotFile::open(*path);
    if (!file) return err(file.error());
    shot.file = std::move(*file);
  }
  // The reply waits for the frame to be drawn; the request's reply end goes with it.
  shot.reply = std::make_shared<ControlRequest>(std::move(request));
  shot.path = std::move(path);
  shot.deadline = GestureClock::now() + std::chrono::milliseconds(static_cast<int>(shots::kWaitSeconds * 1000));
  shot.geometry = *geometry;
  shot.serial = ++queue.serial;
  shot.document_serial = queue.document_serial;
  shot.image_bytes = reservation->image_bytes;
  shot.reserved_bytes = reservation->reserved_bytes;
  queue.pending.push_back(std::move(shot));
  window.request_repaint();
  return std::nullopt;
}

void issue_screenshots(const Shots& queue, Window& window, GestureClock::time_point now) {
  if (queue.pending.empty()) return;
  // Nothing is captured from a frame that will not be shown.
  if (window.discards_frame()) {
    window.request_repaint();
    return;
  }
  const auto current = current_geometry(window);
  std::size_t issued_before = 0;
  for (const auto& shot : queue.pending) issued_before += shot.issued ? 1 : 0;
  std::vector<PendingShot> staying;
  for (auto& shot : queue.pending) {
    if (shot.issued) {
      staying.push_back(std::move(shot));
      continue;
    }
    if (auto reason = overtaken(queue, shot, current, now)) {
      shot.fail(*reason);
      continue;
    }
    // Captures still open from earlier frames hold the next ones back.
    if (issued_before >= kMaxIssuedScreenshots || !current) {
      staying.push_back(std::move(shot));
      continue;
    }
    if (*current != shot.geometry) {
      shot.stale_count = std::min(shot.stale_count + 1, std::numeric_limits<std::uint32_t>::max() - 1);
      if (shot.stale_count > kMaxStaleChanges) {
        shot.fail("screenshot stale: the window kept changing");
        continue;
      }
      const std::uint64_t others = reserved_by_all(queue.pending) - shot.reserved_bytes;
      if (auto refused = rebudget(shot, *current, others)) {
        shot.fail(*refused);
        continue;
      }
      shot.geometry = *current;
    }
    issue(shot, window);
    staying.push_back(std::move(shot));
  }
  queue.pending = std::move(staying);
}

void issue_screenshots(const Shots& queue, Window& window) { issue_screenshots(queue, window, GestureClock::now()); }

void drain_screenshots(const Shots& queue, Window& window, GestureClock::time_point now) {
  if (queue.pending.empty()) return;
  const auto current = current_geometry(window);
  std::vector<PendingShot> staying;
  for (auto& shot : queue.pending) {
    if (auto reason = overtaken(queue, shot, current, now)) {
      shot.fail(*reason);
      continue;
    }
    if (!shot.slot) {
      staying.push_back(std::move(shot));
      continue;
    }
    std::uint64_t others = 0;
    for (const auto& other : queue.pending) {
      if (&other != &shot) others += other.reserved_bytes;
    }
    if (collect(shot, current, others) == Outcome::Pending) {
      staying.push_back(std::move(shot));
    }
  }
  queue.pending = std::move(staying);
  // Frames keep coming while shots wait.
  if (!queue.pending.empty()) window.request_repaint();
}

void drain_screenshots(const Shots& queue, Window& window) { drain_screenshots(queue, window, GestureClock::now()); }

std::optional<std::string> rebudget(PendingShot& shot, const app::screenshots::CaptureGeometry& geometry,
                                    std::uint64_t others) {
  auto reservation = app::screenshots::budget(geometry, !shot.path, others);
  if (!reservation) return reservation.error();
  shot.image_bytes = reservation->image_bytes;
  shot.reserved_bytes = reservation->reserved_bytes;
  return std::nullopt;
}

std::expected<std::vector<std::uint8_t>, std::string> png_bytes(const davud_kit::capture::Image& image) {
  std::uint64_t pixels = 0;
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(image.width, image.height, &pixels) || __builtin_mul_overflow(pixels, 4, &bytes)) {
    return std::unexpected(std::string("image dimensions overflow"));
  }
  if (image.width > std::numeric_limits<png_uint_32>::max() || image.height > std::numeric_limits<png_uint_32>::max() ||
      image.width * 4 > static_cast<std::uint64_t>(std::numeric_limits<png_int_32>::max())) {
    return std::unexpected(std::string("out of range integral type conversion attempted"));
  }
  if (!image.pixels || image.pixel_count() < pixels) return std::unexpected(std::string("bad image size"));
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  // A shot is made for the control client that asked for it: encoded
  // without row filters at a lower level, a window of 700 x 1000 pixels takes
  // 5.5 ms instead of 24 on the window's thread, for a file 7 % larger.
  png.flags = PNG_IMAGE_FLAG_FAST;
  const void* rgba = image.pixels->data();
  const auto stride = static_cast<png_int_32>(image.width * 4);
  // One encoding into room for a quarter of the raw image, which a window's
  // pixels need but a few hundredths of; only an image that compresses worse
  // is encoded again, into the size the first pass found it needs.
  std::vector<std::uint8_t> out(bytes / 4 + 4096);
  png_alloc_size_t size = out.size();
  if (png_image_write_to_memory(&png, out.data(), &size, 0, rgba, stride, nullptr) == 0) {
    if (size <= out.size()) {
      std::string text = png.message;
      png_image_free(&png);
      return std::unexpected(text);
    }
    out.resize(size);
    if (png_image_write_to_memory(&png, out.data(), &size, 0, rgba, stride, nullptr) == 0) {
      std::string text = png.message;
      png_image_free(&png);
      return std::unexpected(text);
    }
  }
  out.resize(size);
  return out;
}

}  // namespace davud_ui::control
