#pragma once
// The one error value of the docking model and everything built on it, and
// the small shared helpers every part of the model uses.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace davud_kit::docking {

enum class DockError : std::uint8_t {
  LimitExceeded,
  DuplicatePanel,
  MissingSource,
  MissingDestination,
  ActiveOutOfBounds,
  InvalidGeometry,
  UnsupportedPlacement,
  Forbidden,
  NewerVersion,
};

// The fixed text shown for an error, as a view, as a new string, and written
// to a stream with nothing added.
std::string_view message(DockError error);
std::string to_string(DockError error);
std::ostream& operator<<(std::ostream& out, DockError error);

// A rectangle as x, y, width, height in the view's logical pixels.
using Rect = std::array<float, 4>;

// Coordinates and extents a usable layout may hold.
inline constexpr float max_coordinate = 1'000'000.0F;

// x and y finite within +-1,000,000; width and height in (0, 1,000,000].
bool valid_rect(const Rect& rect);

// A process-wide floating-window id: the counter starts once at a random value
// below 2^63 and every call takes the next one atomically.
std::uint64_t fresh_window_id();

}  // namespace davud_kit::docking
