/*
 * Converts between tempo events and screen positions, and turns a mouse stroke into edit
 * parameters. Horizontal positions go from ticks through samples and the zoom, vertical ones are
 * linear in bpm within a TempoScale. TempoGraph::at is the way back and snaps to the step and to
 * half a bpm. extend_stroke collects points drawn by the pencil, and stroke_command turns them, or
 * a moved point, into a single command.
 */
#include "davud/ui/edit_window/tempo_graph.h"

#include <algorithm>
#include <cmath>

#include "davud/ui/edit_window/ruler_ticks.h"

namespace davud_ui::edit_window::rulers {

namespace {

// For example 120.3 doubles to 240.6, rounds to 241 and comes back as 120.5.
double half_bpm(double bpm) { return std::round(bpm * 2.0) / 2.0; }

}  // namespace

// Pads the map's slowest and fastest tempo by 15, rounds outward to tens and widens the range to
// at least 60. A map at a steady 120 first gives 100 to 140, then 90 to 150 around the centre 120,
// before the floor and ceiling apply.
TempoScale tempo_scale(const davud_time::tempo::TempoMap& map) {
  double m = davud_time::tempo::kDefaultBpm;
  double big = m;
  if (!map.tempos.empty()) {
    m = big = map.tempos.front().bpm;
    for (const auto& event : map.tempos) {
      m = std::min(m, event.bpm);
      big = std::max(big, event.bpm);
    }
  }
  double lo = std::floor((m - 15.0) / 10.0) * 10.0;
  double hi = std::ceil((big + 15.0) / 10.0) * 10.0;
  if (hi - lo < 60.0) {
    const double c = std::round((hi + lo) / 20.0) * 10.0;
    lo = c - 30.0;
    hi = c + 30.0;
  }
  // What the floor cuts off below is added at the top, so the range keeps its span unless the
  // ceiling stops it.
  const double push = lo < kScaleFloorBpm ? kScaleFloorBpm - lo : 0.0;
  // A map faster than the usual ceiling widens the top to cover it; the
  // usual ceiling would put the top below the bottom.
  const double ceiling = big > kScaleCeilingBpm ? std::clamp(hi, kScaleCeilingBpm, kMaxWrittenBpm) : kScaleCeilingBpm;
  TempoScale scale{std::max(lo, kScaleFloorBpm), std::min(hi + push, ceiling)};
  if (!(scale.high > scale.low)) scale = {kScaleFloorBpm, kScaleCeilingBpm};  // a map of non-numbers
  return scale;
}

// Doubles the step until it is at least 6 pixels wide, up to 61440 ticks. If 240 ticks take 2
// pixels at a steady tempo, 480 take 4 and 960 take 8, so 960 is chosen. The width is measured
// from tick 0, so later tempo changes count only if they fall within the step.
std::uint32_t tempo_step(const davud_model::session::Session& session) {
  const auto& zoom = session.edit.zoom;
  const std::uint32_t rate = session.sample_rate.hz;
  const std::int64_t origin = session.tempo.tick_to_samples(0, rate);
  std::uint32_t step = 240;
  while (step < 61'440) {
    const double width = static_cast<double>(session.tempo.tick_to_samples(step, rate) - origin) /
                         std::max(zoom.samples_per_px, 0.01);
    if (!(std::abs(width) < 6.0)) break;
    step *= 2;
  }
  return step;
}

float TempoGraph::x_of_tick(std::int64_t tick) const noexcept {
  return x_of(session->edit.zoom, timeline.left, session->tempo.tick_to_samples(tick, session->sample_rate.hz));
}

float TempoGraph::y_of(double bpm) const noexcept {
  const double span = std::max(scale.high - scale.low, 1.0);
  // The range is drawn with 6 pixels free at the top and bottom, and at() undoes the same margins.
  return graph.bottom - 6.0F - static_cast<float>((bpm - scale.low) / span) * (graph.height() - 12.0F);
}

std::pair<std::int64_t, double> TempoGraph::at(float x, float y) const noexcept {
  const std::int64_t p = std::max<std::int64_t>(position_at(session->edit.zoom, timeline.left, x), 0);
  const double ticks = static_cast<double>(session->tempo.samples_to_ticks(p, session->sample_rate.hz));
  const double s = static_cast<double>(step);
  double t = std::round(ticks / s) * s;
  // The negated test also catches a NaN, which must not reach the integer cast below.
  if (!(t >= 0.0)) t = 0.0;
  const double fraction = ((graph.bottom - 6.0F) - y) / (graph.height() - 12.0F);
  double b = scale.low + fraction * (scale.high - scale.low);
  // std::clamp would let a NaN through, as when the graph is 12 pixels high and y lies on its
  // lower margin.
  if (std::isnan(b)) b = scale.low;
  b = std::clamp(b, scale.low, scale.high);
  return {static_cast<std::int64_t>(t), half_bpm(b)};
}

std::optional<std::int64_t> TempoGraph::near(float x, float y) const noexcept {
  std::optional<std::int64_t> best;
  float best_distance = 0.0F;
  for (const auto& event : session->tempo.tempos) {
    const float distance = std::hypot(x_of_tick(event.tick) - x, y_of(event.bpm) - y);
    // A point with a NaN distance fails this test and is skipped.
    if (!(distance <= kPointReach)) continue;
    if (!best || distance < best_distance) {
      best = event.tick;
      best_distance = distance;
    }
  }
  return best;
}

// Fills in the steps between the last sample and this one, so a fast pointer leaves no gaps. From
// tick 0 at 120 to tick 960 at 124 with step 240, the points between become 121, 122 and 123.
void extend_stroke(TempoStroke& stroke, std::uint32_t step, std::int64_t tick, double bpm) {
  const auto [t0, b0] = stroke.last.value_or(std::pair{tick, bpm});
  if (t0 == tick) {
    stroke.points[tick] = half_bpm(bpm);
  } else {
    const std::int64_t from = std::min(t0, tick);
    const std::int64_t to = std::max(t0, tick);
    const double span = static_cast<double>(tick - t0);
    // The loop runs upward even for a stroke to the left; span is then negative and the fraction
    // still runs from the old sample to the new one. A step of zero would loop forever, hence the
    // minimum of 1.
    for (std::int64_t u = from; u <= to; u += std::max<std::uint32_t>(step, 1)) {
      stroke.points[u] = half_bpm(b0 + static_cast<double>(u - t0) / span * (bpm - b0));
    }
  }
  // The walk may miss this tick when the distance is no multiple of the step, so the end is
  // written by itself.
  stroke.points[tick] = bpm;
  stroke.last = std::pair{tick, bpm};
}

// Each point gives two vertices at its own height, so the line holds its bpm until the next point
// and then jumps.
std::vector<scroll::Point> tempo_line(const TempoGraph& graph, const std::vector<std::pair<std::int64_t, double>>& points,
                                      float right) {
  std::vector<scroll::Point> line;
  line.reserve(points.size() * 2);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const float y = graph.y_of(points[i].second);
    const float x = std::max(graph.x_of_tick(points[i].first), graph.graph.left);
    const float x_end = i + 1 < points.size() ? std::min(graph.x_of_tick(points[i + 1].first), right) : right;
    line.push_back({x, y});
    line.push_back({x_end, y});
  }
  return line;
}

std::optional<nlohmann::ordered_json> stroke_command(const TempoStroke& stroke) {
  if (stroke.grabbed && stroke.moved_to) {
    const std::int64_t g = *stroke.grabbed;
    // Tick 0 is kept for the point that already sits there; another point dragged to the start
    // lands on tick 1.
    const std::int64_t t = g == 0 ? 0 : std::max<std::int64_t>(stroke.moved_to->first, 1);
    return nlohmann::ordered_json{{"remove", {g}}, {"set", {{t, stroke.moved_to->second}}}};
  }
  if (stroke.grabbed || stroke.points.empty()) return std::nullopt;
  nlohmann::ordered_json set = nlohmann::ordered_json::array();
  std::optional<double> kept;
  for (const auto& [tick, bpm] : stroke.points) {
    // Equal neighbours collapse into the first: 120, 120, 121 sends two points. The clear range
    // still spans the whole stroke, so old events under the dropped points go too.
    if (kept && std::abs(bpm - *kept) <= 2.220446049250313e-16) continue;
    set.push_back({tick, bpm});
    kept = bpm;
  }
  return nlohmann::ordered_json{
      {"clear", {stroke.points.begin()->first, stroke.points.rbegin()->first}}, {"set", std::move(set)}};
}

}  // namespace davud_ui::edit_window::rulers
