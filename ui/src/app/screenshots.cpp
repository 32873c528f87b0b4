/*
 * Decides whether a screenshot may be taken and whether the image that comes back is acceptable.
 * The geometry read from the ImGui context gives the expected pixel size; from it `budget()` works
 * out the bytes to reserve or a refusal text, and `image_limit()` a cap for the image. `verdict()`
 * then holds the real dimensions against both the expected size and the cap.
 */
#include "davud/ui/app/screenshots.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <imgui.h>

#include "davud/kit/imgui/context.h"

namespace davud_ui::app::screenshots {

namespace {

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kDefaultTextureSide = 16384;

// None stands for overflow; chained with `and_then`, one overflow voids the whole computation.
std::optional<std::uint64_t> add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
  return out;
}
std::optional<std::uint64_t> mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

// Turns a length in UI points into whole pixels, so 533 points at a scale of 1.25 give 666. NaN,
// infinite, zero and negative results give none, and anything above `most` is cut to it before the
// cast, which keeps the cast in range.
std::optional<std::uint64_t> side(float points, float scale, std::uint64_t most) {
  const double pixels = std::round(static_cast<double>(points) * static_cast<double>(scale));
  if (!std::isfinite(pixels) || pixels <= 0.0) return std::nullopt;
  if (pixels >= static_cast<double>(most)) return most;
  return static_cast<std::uint64_t>(pixels);
}

// The peak of encoding one image: the PNG bound plus two raw copies, and for
// an inline reply the Base64 text on top of the PNG and one raw copy.
std::optional<std::uint64_t> encoding_peak(PixelSize size, bool inline_reply) {
  // For 1000 by 500 pixels the raw image is 2000000 bytes and the PNG bound 2000000 + 125000 + 500
  // + 4096 = 2129596. With two raw copies that makes 6129596; the inline reply needs 2839464 bytes
  // of text, in all 6969060, so that is its peak.
  auto raw = mul(size.width, size.height).and_then([](std::uint64_t px) { return mul(px, 4); });
  if (!raw) return std::nullopt;
  auto png = add(*raw, *raw / 16).and_then([&](std::uint64_t v) { return add(v, size.height); }).and_then([](std::uint64_t v) {
    return add(v, 4096);
  });
  if (!png) return std::nullopt;
  auto two_raw = mul(*raw, 2);
  auto plain = two_raw.and_then([&](std::uint64_t v) { return add(*png, v); });
  if (!plain) return std::nullopt;
  if (!inline_reply) return plain;
  // Base64 writes four characters for each started group of three bytes, hence the rounding up.
  auto text = mul((*png / 3) + (*png % 3 != 0 ? 1 : 0), 4);
  auto with_text = text.and_then([&](std::uint64_t t) { return add(*png, *raw).and_then([&](std::uint64_t v) { return add(v, t); }); });
  if (!with_text) return std::nullopt;
  // The two sums are alternative peaks, so the larger one counts, not their total.
  return std::max(*plain, *with_text);
}

constexpr const char* kUnavailable = "screenshot unavailable: the window has no capturable size yet";

}  // namespace

CaptureGeometry CaptureGeometry::from_context(ImGuiContext& context) {
  CaptureGeometry geometry;
  if (const ImGuiViewport* viewport = davud_kit::imgui::main_viewport(context)) {
    geometry.size = {viewport->Size.x, viewport->Size.y};
    // The native scale of the window; this program draws at a zoom of 1.
    const float native = viewport->FramebufferScale.x > 0.0f ? viewport->FramebufferScale.x : 1.0f;
    geometry.pixels_per_point = std::max(native, 0.01f);
  }
  const int most = davud_kit::imgui::max_texture_width(context);
  // A limit that is not positive means none is known yet, and the default stands in.
  geometry.max_texture_side = most > 0 ? static_cast<std::uint64_t>(most) : kDefaultTextureSide;
  geometry.focused = !davud_kit::imgui::app_focus_lost(context);
  return geometry;
}

std::optional<PixelSize> pixel_size(const CaptureGeometry& geometry) {
  // A limit of 0 is raised to 1, so a side that exists never comes out as 0 pixels.
  const std::uint64_t most = std::max<std::uint64_t>(geometry.max_texture_side, 1);
  auto width = side(geometry.size[0], geometry.pixels_per_point, most);
  auto height = side(geometry.size[1], geometry.pixels_per_point, most);
  if (!width || !height) return std::nullopt;
  return PixelSize{*width, *height};
}

// Refuses on the raw size of this image first, then on its encoding peak together with `others`,
// so each message names the limit that was hit.
std::expected<Reservation, std::string> budget(const CaptureGeometry& geometry, bool inline_reply,
                                               std::uint64_t others) {
  auto size = pixel_size(geometry);
  if (!size) return std::unexpected(std::string(kUnavailable));
  auto raw = mul(size->width, size->height).and_then([](std::uint64_t px) {
    return mul(px, 4);
  });
  if (!raw) return std::unexpected(std::string(kUnavailable));
  if (*raw > kMaxImageBytes) {
    return std::unexpected(fmt::format("screenshot too large: {} bytes over the {}-byte per-image limit", *raw,
                                       kMaxImageBytes));
  }
  auto peak = encoding_peak(*size, inline_reply);
  if (!peak) return std::unexpected(std::string(kUnavailable));
  // An overflowing sum counts as the largest number instead of wrapping to a small one that would
  // pass.
  const auto total = add(*peak, others).value_or(kMost);
  if (total > kBudgetBytes) {
    return std::unexpected(fmt::format("screenshot too large: {} bytes of encoding peak over the {}-byte budget", total,
                                       kBudgetBytes));
  }
  // The reservation holds this image's own peak, without `others`.
  return Reservation{*raw, *peak};
}

// Leaves room for one pixel more on each side, the same slack `verdict()` grants: 100 by 50 allows
// 101 * 51 * 4 = 20604 bytes. An overflow falls back to the per-image limit.
std::uint64_t image_limit(PixelSize size) {
  auto bytes = mul(size.width + 1, size.height + 1).and_then([](std::uint64_t px) {
    return mul(px, 4);
  });
  return std::min(bytes.value_or(kMaxImageBytes), kMaxImageBytes);
}

// None means the image is accepted; otherwise the text says why not.
std::optional<std::string> verdict(std::uint64_t width, std::uint64_t height, PixelSize expected, std::uint64_t limit) {
  auto bytes = mul(width, height).and_then([](std::uint64_t px) { return mul(px, 4); });
  if (!bytes) return std::string("screenshot dimensions overflow");
  if (*bytes > limit) return std::string("screenshot too large: the image exceeded its reservation");
  if (width == 0 || height == 0) return std::string("screenshot has zero size");
  // At least 1, since both are divisors below.
  const std::uint64_t exp_w = std::max<std::uint64_t>(expected.width, 1);
  const std::uint64_t exp_h = std::max<std::uint64_t>(expected.height, 1);
  if (width > exp_w + 1 || height > exp_h + 1) return std::string(kMismatch);
  const double rw = static_cast<double>(width) / static_cast<double>(exp_w);
  const double rh = static_cast<double>(height) / static_cast<double>(exp_h);
  // A smaller image passes if both sides shrank alike. Against 1000 by 500, an image of 500 by 250
  // has the ratios 0.5 and 0.5 and passes, while 500 by 300 has 0.5 and 0.6 and does not.
  if (std::abs(rw - rh) > 0.02) return std::string(kMismatch);
  if (rw < 0.1 || rh < 0.1) return fmt::format("screenshot is much smaller than its {}x{} viewport", exp_w, exp_h);
  return std::nullopt;
}

}  // namespace davud_ui::app::screenshots
