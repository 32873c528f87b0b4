// The view-only rows of the view family: horizontal zoom, scroll, presets,
// fitting the selection or the project, and the waveform magnification. They
// write through Engine::zoom_mut, so they never raise the revision; the engine
// puts the zoom back when one fails and records the view they left behind.

#include <cmath>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/view_handlers.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"
#include "view_common.h"

namespace davud_engine::cmd {

namespace {

// Zooms by `factor` about pixel `x`, or about the insertion point when it is
// within the first 4000 pixels (else the insertion point lands 500 pixels
// from the left edge).
nlohmann::ordered_json zoom(Engine& engine, double factor, std::optional<double> x) {
  using namespace view_common;
  const auto& now = engine.session();
  const double s = now.edit.zoom.samples_per_px;
  const double p = static_cast<double>(now.edit.zoom.scroll);
  const double i = static_cast<double>(now.edit.selection.start);
  // The clamped value is used from here on, so when the zoom is already at its limit s - n is zero
  // and the anchored cases leave the scroll alone.
  const double n = clamp_zoom(s * factor);
  double t = 0.0;
  if (x) {
    // The sample under pixel x stays put: p + x * s before equals t + x * n after. With s = 100, p
    // = 1000, x = 200 and n = 50, t is 11000, and pixel 200 shows sample 21000 both times.
    t = p + *x * (s - n);
  } else {
    // The insertion point's pixel in the current view; negative when it lies left of the edge.
    const double q = (i - p) / s;
    t = (q >= 0.0 && q < 4000.0) ? p + q * (s - n) : i - 500.0 * n;
  }
  // NaN is caught before rounding and scrolls to the start.
  const std::int64_t scroll = std::isnan(t) ? 0 : clamp_scroll(davud_time::round_to_i64(t));
  auto& zoom = engine.zoom_mut();
  zoom.samples_per_px = n;
  zoom.scroll = scroll;
  return {{"samples_per_px", n}, {"scroll", scroll}};
}

}  // namespace

// Fewer samples per pixel is a closer view, so zooming in halves the value.
CommandResult view_zoom_in(Engine& engine, const nlohmann::ordered_json&) { return zoom(engine, 0.5, {}); }

CommandResult view_zoom_out(Engine& engine, const nlohmann::ordered_json&) { return zoom(engine, 2.0, {}); }

CommandResult view_zoom_by(Engine& engine, const nlohmann::ordered_json& params) {
  const auto factor = view_common::number(params, "factor");
  // Written as a negated comparison so that NaN is refused along with zero and negatives.
  if (!factor || !(*factor > 0.0)) return std::unexpected(bad("view.zoom_by", "factor must be a positive number"));
  // The caller's factor is a magnification, the inverse of what zoom() takes: 4 becomes 0.25, a
  // quarter of the samples per pixel.
  return zoom(engine, 1.0 / *factor, view_common::number(params, "x"));
}

CommandResult view_zoom_set(Engine& engine, const nlohmann::ordered_json& params) {
  const double value = view_common::clamp_zoom(
      view_common::number(params, "samples_per_px").value_or(davud_model::session::kDefaultSamplesPerPx));
  // Only the zoom changes; the scroll keeps its sample position at the left edge.
  engine.zoom_mut().samples_per_px = value;
  return nlohmann::ordered_json{{"samples_per_px", value}};
}

CommandResult view_zoom_preset(Engine& engine, const nlohmann::ordered_json& params) {
  std::int64_t preset = 1;
  if (const auto n = view_common::number(params, "preset"); n && std::isfinite(*n)) {
    // Keeps the index below within 0 to 4: preset 9 is taken as 5, and 0 as 1. A missing or
    // non-finite number stays at preset 1.
    preset = std::clamp<std::int64_t>(davud_time::round_to_i64(*n), 1, 5);
  }
  const auto index = static_cast<std::size_t>(preset - 1);
  auto& zoom = engine.zoom_mut();
  // A missing "store" compares unequal to true, so the default is to recall.
  if (view_common::boolean(params, "store") == true) {
    zoom.presets[index] = zoom.samples_per_px;
  } else {
    // Clamped on recall, since the stored number goes in as it is.
    zoom.samples_per_px = view_common::clamp_zoom(zoom.presets[index]);
  }
  return nlohmann::ordered_json{{"samples_per_px", zoom.samples_per_px}};
}

CommandResult view_zoom_to_selection(Engine& engine, const nlohmann::ordered_json& params) {
  const auto selection = engine.session().edit.selection;
  // An empty selection has no width to fit; the command then succeeds and changes nothing.
  if (selection.start < selection.end) {
    view_common::fit_range(engine.zoom_mut(), selection, view_common::width_px(params));
  }
  return nlohmann::ordered_json::object();
}

CommandResult view_zoom_fit(Engine& engine, const nlohmann::ordered_json& params) {
  const auto& session = engine.session();
  const std::int64_t thirty_seconds = davud_time::round_to_i64(static_cast<double>(session.sample_rate.hz) * 30.0);
  // At least 30 seconds are shown, plus a 5% margin. With content ending earlier at 48000 Hz, that
  // is 1,440,000 * 1.05 = 1,512,000 samples, or 1512 per pixel over 1000 pixels.
  const double span = static_cast<double>(std::max(session.content_end(), thirty_seconds)) * 1.05;
  const double width = view_common::width_px(params);
  auto& zoom = engine.zoom_mut();
  zoom.samples_per_px = view_common::clamp_zoom(span / width);
  zoom.scroll = 0;
  return nlohmann::ordered_json::object();
}

CommandResult view_scroll(Engine& engine, const nlohmann::ordered_json& params) {
  auto to = position_param(engine, "view.scroll", params, "to");
  if (!to) return std::unexpected(std::move(to.error()));
  std::int64_t scroll = 0;
  // An absolute "to" wins over "by_px"; a position that fails to read has already returned an
  // error, before the zoom is touched.
  if (*to) {
    scroll = **to;
  } else {
    const auto by = view_common::number(params, "by_px");
    const double by_px = by && std::isfinite(*by) ? *by : 0.0;
    const auto& zoom = engine.session().edit.zoom;
    // Pixels become samples at the current zoom: from 1000, -20 pixels at 100 samples per pixel
    // gives -1000, which is then clamped. The saturating sum keeps huge steps from overflowing.
    scroll = davud_time::sat_add(zoom.scroll, davud_time::round_to_i64(zoom.samples_per_px * by_px));
  }
  scroll = view_common::clamp_scroll(scroll);
  engine.zoom_mut().scroll = scroll;
  return nlohmann::ordered_json{{"scroll", scroll}};
}

CommandResult view_waveform_zoom(Engine& engine, const nlohmann::ordered_json& params) {
  const float current = engine.session().edit.zoom.waveform_zoom;
  float next = 0.0F;
  // An absolute "value" wins over "factor"; with neither, the magnification doubles.
  if (const auto value = view_common::number(params, "value")) {
    next = static_cast<float>(*value);
  } else {
    const auto factor = view_common::number(params, "factor");
    next = current * (factor && std::isfinite(*factor) ? static_cast<float>(*factor) : 2.0F);
  }
  // Finiteness is tested first because std::clamp would let NaN through. Doubling 40 gives 80 and
  // ends at 64.
  next = std::isfinite(next) ? std::clamp(next, 0.25F, 64.0F) : 1.0F;
  engine.zoom_mut().waveform_zoom = next;
  return nlohmann::ordered_json{{"waveform_zoom", next}};
}

}  // namespace davud_engine::cmd
