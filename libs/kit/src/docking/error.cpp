/*
 * Turns docking errors into text, checks rectangles for finite and bounded geometry, and hands out
 * window ids from one process-wide counter.
 */
#include "davud/kit/docking/error.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <ostream>
#include <random>

namespace davud_kit::docking {

std::string_view message(DockError error) {
  switch (error) {
    case DockError::LimitExceeded: return "docking layout exceeds its size or depth limit";
    case DockError::DuplicatePanel: return "panel occurs in more than one docking location";
    case DockError::MissingSource: return "source panel is not present in the docking layout";
    case DockError::MissingDestination: return "docking destination is no longer present";
    case DockError::ActiveOutOfBounds: return "active docking tab is out of bounds";
    case DockError::InvalidGeometry: return "docking geometry is not finite and bounded";
    case DockError::UnsupportedPlacement: return "docking destination does not support this placement";
    case DockError::Forbidden: return "this panel does not allow the requested docking operation";
    case DockError::NewerVersion: return "docking data was saved by a newer version";
  }
  // Reached for a value with no case above; without a default label, compilers can warn about a
  // missing enumerator.
  return "unknown docking error";
}

std::string to_string(DockError error) { return std::string(message(error)); }

std::ostream& operator<<(std::ostream& out, DockError error) { return out << message(error); }

namespace {
bool coordinate_ok(float value) { return std::isfinite(value) && std::fabs(value) <= max_coordinate; }
// An extent must be positive, so a rectangle of zero width or height is rejected.
bool extent_ok(float value) { return std::isfinite(value) && value > 0.0F && value <= max_coordinate; }

std::atomic<std::uint64_t>& window_counter() {
  // Seeded once, on first use; the language makes this initialisation thread-safe.
  static std::atomic<std::uint64_t> counter{[] {
    std::random_device device;
    const std::uint64_t high = static_cast<std::uint64_t>(device()) << 32U;
    // Clearing the top bit starts the count below 2^63, so at least 2^63 ids can be taken before
    // the counter wraps.
    return (high | device()) & ((std::uint64_t{1} << 63U) - 1U);
  }()};
  return counter;
}
}  // namespace

bool valid_rect(const Rect& rect) {
  return coordinate_ok(rect[0]) && coordinate_ok(rect[1]) &&
         extent_ok(rect[2]) && extent_ok(rect[3]);
}

// fetch_add returns the value before the increment, so concurrent callers get different ids. The
// random start makes a clash with ids from another run unlikely, not impossible.
std::uint64_t fresh_window_id() { return window_counter().fetch_add(1); }

}  // namespace davud_kit::docking
