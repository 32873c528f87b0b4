#pragma once
// The timing of the start-up and brand splashes, apart from their drawing:
// when the start-up splash gives the window back, what its card says and
// how far its bar is, when the brand splash goes, and the card's scale.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "davud/ui/brand/ease.h"

namespace davud_ui::brand {

// The launch-time plug-in scan as the splash sees it.
struct ScanState {
  enum class Kind : std::uint8_t { NotStarted, Scanning, Finished };
  Kind kind = Kind::NotStarted;
  std::optional<std::string> bundle;  // Scanning: the bundle being probed
  std::uint32_t done = 0;
  std::uint32_t total = 0;
  std::uint32_t found = 0;  // Finished: new plug-ins
};

struct Launch {
  std::optional<double> started_at;
  std::optional<double> restored_at;
  std::optional<double> scan_idle_at;
  std::array<float, 2> window_size{0.0F, 0.0F};
  std::array<float, 2> min_size{960.0F, 600.0F};
};

// One frame of the start-up splash.
struct LaunchFrame {
  bool restore = false;  // give the window its decorations and size back now
  bool end = false;      // the splash is over: draw the program
  bool card = false;     // otherwise: the card (true) or the plain cover (false)
  double elapsed = 0.0;
};
// `frozen` (DAVUD_SPLASH_AT, read by frozen_at) holds the card at that moment
// of its animation until a key or button press gives the window back.
LaunchFrame launch_frame(Launch& launch, double now, bool pressed, const ScanState& scan, float content_width,
                         float content_height, std::optional<double> frozen = std::nullopt);

// The card's status line at time t: the translated text, the untranslated
// detail (plug-in being scanned) and the bar's fill 0..1.
struct Status {
  std::string text;
  std::string detail;
  double progress = 0.0;
};
Status status(double t, const std::optional<ScanState>& scan);

// "DAVUD_SPLASH_AT": a finite number freezes the splashes at that time
// (held to 0..2.99); anything else is ignored.
std::optional<double> frozen_at(const char* value);

// One frame of the brand splash; `start` is -1 until the first frame.
struct BrandFrame {
  bool remove = false;
  bool repaint = false;
  double elapsed = 0.0;
};
BrandFrame brand_frame(double& start, double now, bool pressed, std::optional<double> frozen);

// The brand card's size in a content area: 640 x 400 scaled by 0.4 ... 1.
std::array<float, 2> card_size(float content_width, float content_height);

}  // namespace davud_ui::brand
