#pragma once
// The rules of control-server screenshots: the window geometry a shot is
// taken for, the pixel size it should have, the memory its image, PNG and
// Base64 text may take, and the verdict on the image that arrives.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

struct ImGuiContext;

namespace davud_ui::app::screenshots {

inline constexpr std::size_t kMaxPending = 8;
inline constexpr std::uint64_t kMaxImageBytes = 67'108'864;
inline constexpr std::uint64_t kBudgetBytes = 201'326'592;
inline constexpr std::size_t kMaxPathBytes = 4096;
inline constexpr double kWaitSeconds = 8.0;

// What a screenshot depends on of the window.
struct CaptureGeometry {
  std::array<float, 2> size{0.0f, 0.0f};  // content in points
  std::uint64_t max_texture_side = 0;
  float pixels_per_point = 1.0f;
  bool focused = false;

  // The main viewport of the toolkit's context.
  static CaptureGeometry from_context(ImGuiContext& context);
  friend bool operator==(const CaptureGeometry&, const CaptureGeometry&) = default;
};

struct PixelSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The image size the geometry stands for, each side limited to the largest
// texture; none when a side rounds to nothing or is not a number.
std::optional<PixelSize> pixel_size(const CaptureGeometry& geometry);

// The bytes one shot reserves: raw image, PNG bound and, inline, its Base64 text.
struct Reservation {
  std::uint64_t image_bytes = 0;
  std::uint64_t reserved_bytes = 0;
};
// The reservation for a shot of that geometry when the other shots reserve
// `others`; the refusal's text otherwise.
std::expected<Reservation, std::string> budget(const CaptureGeometry& geometry, bool inline_reply,
                                               std::uint64_t others);

// The verdict on a captured image of w x h pixels for the expected size:
// accepted (none), a window change (the text "mismatch"), or the refusal's text.
inline constexpr const char* kMismatch = "mismatch";
std::optional<std::string> verdict(std::uint64_t width, std::uint64_t height, PixelSize expected,
                                   std::uint64_t limit);

// The byte limit for a shot's image: one pixel of slack each way, at most the per-image limit.
std::uint64_t image_limit(PixelSize size);

}  // namespace davud_ui::app::screenshots
