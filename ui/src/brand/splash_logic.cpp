/*
 * Decides what the splashes do at a given moment from plain values, without drawing. launch_frame
 * and brand_frame stamp times into state passed by reference, so the caller has to keep that state
 * between frames. status turns elapsed time and scan state into a message and a bar position, and
 * card_size fits the card to the window.
 */
#include "davud/ui/brand/splash_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "davud/ui/i18n/translate.h"

namespace davud_ui::brand {

LaunchFrame launch_frame(Launch& launch, double now, bool pressed, const ScanState& scan, float content_width,
                         float content_height, std::optional<double> frozen) {
  LaunchFrame frame;
  if (!launch.started_at) launch.started_at = now;
  frame.elapsed = frozen ? *frozen : now - *launch.started_at;
  bool restore = false;
  // With a frozen time the clock cannot end the card; only a press can.
  if (frozen) {
    restore = pressed && !launch.restored_at;
  } else if (scan.kind == ScanState::Kind::Scanning) {
    restore = pressed && !launch.restored_at;
  } else {
    // Stamped on the first frame on which the scan is not running, and kept from then on, even if
    // a scan starts later.
    if (!launch.scan_idle_at) launch.scan_idle_at = now;
    const double since = now - *launch.scan_idle_at;
    // News of found plug-ins stays readable for 1.4 s. If such a scan ends at 2.5 s, the card
    // stays until 3.9 s unless something is pressed.
    const double hold = scan.kind == ScanState::Kind::Finished && scan.found >= 1 ? 1.4 : 0.0;
    if (!launch.restored_at) {
      if (since >= hold) {
        restore = frame.elapsed >= 3.0 || pressed;
      } else if (frame.elapsed >= 3.0) {
        restore = pressed || *launch.scan_idle_at - *launch.started_at < 1.6;
      } else {
        restore = pressed;
      }
    }
  }
  if (restore) {
    frame.restore = true;
    launch.restored_at = now;
  }
  if (launch.restored_at) {
    // The cover goes once the window has outgrown 768 by 480 in either direction, or after one
    // second, so a window that does not grow cannot leave it up.
    if (content_width > 768.0F || content_height > 480.0F || now - *launch.restored_at > 1.0) {
      frame.end = true;
      return frame;
    }
    return frame;  // covered while the window grows
  }
  frame.card = true;
  return frame;
}

Status status(double t, const std::optional<ScanState>& scan) {
  Status s;
  // The argument runs from 0 at 0.25 s to 1 at 2.5 s. The first two messages depend on this value
  // alone; the scan counts from 0.6 on.
  double p = ease_out((t - 0.25) / 2.25);
  if (p < 0.35) {
    s.text = i18n::tr("Starting the audio engine\u2026");
  } else if (p < 0.6) {
    s.text = i18n::tr("Finding your audio interface\u2026");
  } else if (!scan) {
    s.text = i18n::tr(p < 0.92 ? "Loading effects and instruments\u2026" : "Ready");
  } else if (scan->kind == ScanState::Kind::NotStarted || (scan->kind == ScanState::Kind::Finished && scan->found == 0)) {
    s.text = i18n::tr(p < 0.92 ? "Scanning for new plug-ins\u2026" : "Ready");
  } else if (scan->kind == ScanState::Kind::Finished && scan->found == 1) {
    s.text = i18n::tr("Found 1 new plug-in");
  } else if (scan->kind == ScanState::Kind::Finished) {
    std::string text(i18n::tr("Found %N new plug-ins"));
    // Each language puts %N where it needs it; a text without it is shown unchanged.
    if (const auto at = text.find("%N"); at != std::string::npos) text.replace(at, 2, std::to_string(scan->found));
    s.text = text;
  } else {
    s.text = i18n::tr("Scanning for new plug-ins\u2026");
    // During a scan the bar follows the count, from 0.6 to 0.95: 10 of 40 gives 0.6875. An unknown
    // total of zero leaves it at 0.6 and avoids the division.
    p = 0.6;
    if (scan->total != 0) {
      p = 0.6 + 0.35 * static_cast<double>(scan->done) / static_cast<double>(scan->total);
      if (scan->bundle)
        s.detail = "VST3 \u00B7 " + *scan->bundle + " \u00B7 " + std::to_string(std::min(scan->done + 1, scan->total)) + "/" +
                   std::to_string(scan->total);
    }
  }
  s.progress = p;
  return s;
}

std::optional<double> frozen_at(const char* value) {
  if (value == nullptr || *value == '\0') return std::nullopt;
  char* end = nullptr;
  const float v = std::strtof(value, &end);
  // The number has to fill the whole string: "1.5" is taken, "1.5s" is not. A larger value such as
  // "7" becomes 2.99, just short of the 3 s mark.
  if (end == value || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return std::clamp(static_cast<double>(v), 0.0, 2.99);
}

BrandFrame brand_frame(double& start, double now, bool pressed, std::optional<double> frozen) {
  BrandFrame frame;
  if (start < 0.0) start = now;
  frame.elapsed = now - start;
  if (frozen) {
    frame.elapsed = *frozen;
    return frame;
  }
  // Presses in the first 0.2 s are ignored, so a click made as the splash opens does not close it
  // at once.
  if (frame.elapsed >= 3.0 || (frame.elapsed > 0.2 && pressed)) {
    frame.remove = true;
    return frame;
  }
  frame.repaint = true;
  return frame;
}

std::array<float, 2> card_size(float content_width, float content_height) {
  // Leaves 24 units on each side and keeps the 640 by 400 shape: a 368 by 448 area gives 0.5, a
  // card of 320 by 200. The scale stops at 0.4, so in a very small window the card can be larger
  // than the room.
  const float e = std::clamp(std::min((content_width - 48.0F) / 640.0F, (content_height - 48.0F) / 400.0F), 0.4F, 1.0F);
  return {640.0F * e, 400.0F * e};
}

}  // namespace davud_ui::brand
