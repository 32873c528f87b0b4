/*
 * Turns audio into the columns or points of a drawn waveform. A Grid fixes the screen columns for
 * the visible part of a clip, a SpanMap converts between timeline and source positions, and a
 * ColumnGain scales each value. When zoomed out, peak_pairs reads extremes per column and
 * columns_of applies the gain; sample_points gives single samples for close views. GainInputs
 * records what the gain depended on, so a change can be noticed.
 */
#include "davud/ui/waveform/columns.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace davud_ui::waveform {

namespace {

// A non-negative float count of columns, saturating.
std::uint64_t saturating_count(double value) {
  // NaN fails the comparison and so counts as no columns.
  if (!(value > 0.0)) return 0;
  // The bound is the largest double below 2^64. Converting a value of 2^64 or more would be
  // undefined, so the result saturates here.
  if (value >= 18446744073709549568.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

}  // namespace

// Zero, negative and non-finite rates count as 1, which keeps the division in source_of valid.
double SpanMap::effective_rate() const noexcept { return std::isfinite(rate) && rate > 0.0 ? rate : 1.0; }

double SpanMap::source_of(double position) const noexcept {
  const double r = effective_rate();
  // At rate 1 no division is made. With start 1000, offset 200 and position 1500 the source is
  // 700; at rate 2 the general form below gives 450.
  if (r == 1.0) return position - (start - offset);
  return (position - start) / r + offset;
}

// The inverse of source_of: at rate 2 source 450 leads back to position 1500.
double SpanMap::position_of(double source) const noexcept { return start + (source - offset) * effective_rate(); }

float Fade::gain_at(double position) const noexcept {
  const auto s = static_cast<double>(start);
  const auto e = static_cast<double>(end);
  // Outside the fade, and for an empty or reversed one, the gain is unchanged. The end is
  // exclusive.
  if (s >= e || position < s || position >= e) return 1.0F;
  auto t = static_cast<float>((position - s) / (e - s));
  if (!rising) t = 1.0F - t;
  t = std::clamp(t, 0.0F, 1.0F);
  const float k = std::isnan(curvature) ? 0.0F : std::clamp(curvature, -1.0F, 1.0F);
  // Curvature 0 gives a straight line. Halfway through, curvature 1 gives 0.5 to the power 0.25,
  // about 0.84, and curvature -1 gives 0.5 to the power 4, about 0.06.
  return std::pow(t, std::exp2(-2.0F * k));
}

float level(float value) noexcept {
  // Broken samples are drawn as silence, since clamp would let NaN through into the coordinates.
  if (!std::isfinite(value)) return 0.0F;
  return std::clamp(value, -1.0F, 1.0F);
}

std::optional<Grid> Grid::make(const Rect& lane, const Rect& clip, float timeline_left, double samples_per_point,
                               std::int64_t scroll, float pixels_per_point) {
  const Rect visible{std::max(lane.left, clip.left), std::max(lane.top, clip.top), std::min(lane.right, clip.right),
                     std::min(lane.bottom, clip.bottom)};
  if (!visible.has_area() || !(pixels_per_point > 0.0F)) return std::nullopt;
  const double p = pixels_per_point;
  Grid grid;
  grid.visible = visible;
  grid.scroll = static_cast<double>(scroll);
  grid.samples_per_point = std::max(samples_per_point, 0.01);
  // std::max returns its first argument when that is NaN, so the lower limit above does not catch
  // it.
  if (std::isnan(samples_per_point)) grid.samples_per_point = 0.01;
  grid.samples_per_pixel = grid.samples_per_point / p;
  grid.first_column = std::floor(visible.left * pixels_per_point);
  const double c0 = grid.first_column;
  // Columns are numbered in whole steps of samples_per_pixel from sample 0, so scrolling does not
  // shift which samples a column covers. With 2 pixels per point, 100 samples per point, scroll
  // 1000, timeline_left 0 and a left edge of 10, the column is 20 and the index is floor(2025 /
  // 50) = 40.
  grid.first_index = std::floor((((c0 + 0.5) / p - timeline_left) * grid.samples_per_point + grid.scroll) /
                                grid.samples_per_pixel);
  grid.count = saturating_count(std::ceil(p * visible.right) - c0);
  grid.timeline_left = timeline_left;
  grid.points_per_pixel = 1.0F / pixels_per_point;
  // A whole number of pixels and at least one: at 1.5 pixels per point it is 2 pixels, or 1.33
  // points.
  grid.hairline = std::max(1.0F, std::round(pixels_per_point)) / pixels_per_point;
  const float mid = (lane.top + lane.bottom) / 2.0F;
  // Rounds the upper edge of the centre line to a pixel boundary, so that the line stays sharp.
  grid.centre = std::round((mid - grid.hairline / 2.0F) * pixels_per_point) / pixels_per_point + grid.hairline / 2.0F;
  grid.half = 0.46F * lane.height();
  return grid;
}

float Grid::column_x(std::uint64_t k) const noexcept {
  // Screen places count from first_column, while column_position counts from first_index. The same
  // k must go to both.
  return static_cast<float>((static_cast<double>(k) + first_column + 0.5) * points_per_pixel);
}

double Grid::column_position(std::uint64_t k) const noexcept {
  return (static_cast<double>(k) + first_index + 0.5) * samples_per_pixel;
}

// True once one source sample covers at least one pixel: at rate 1 from 1 sample per pixel
// downwards, at rate 2 already from 2.
bool Grid::sample_mode(const SpanMap& span) const noexcept { return span.effective_rate() >= samples_per_pixel; }

float ColumnGain::at(double position) const noexcept {
  float a = 1.0F;
  if (clip != nullptr) {
    const double whole = std::isnan(position) ? 0.0 : std::trunc(position);
    // Held within the clip before the cast to an integer, because a column centre can lie just
    // outside it.
    const double offset = std::clamp(whole - static_cast<double>(clip->start), 0.0, static_cast<double>(clip->length));
    a = clip->gain_at(static_cast<std::int64_t>(offset));
  }
  const float p = fade ? fade->gain_at(position) : 1.0F;
  return a * waveform_zoom * p * trial;
}

namespace {

// Compares floats by their bits, so an unchanged NaN counts as equal and does not look like a
// change each time.
std::uint32_t bits(float value) noexcept { return std::bit_cast<std::uint32_t>(value); }

bool same_fade(const davud_model::clip::Fade& a, const davud_model::clip::Fade& b) noexcept {
  return a.len == b.len && a.shape == b.shape && bits(a.curvature) == bits(b.curvature);
}

bool same_preview(const std::optional<Fade>& a, const std::optional<Fade>& b) noexcept {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->start == b->start && a->end == b->end && bits(a->curvature) == bits(b->curvature) &&
                a->rising == b->rising);
}

}  // namespace

// Records the clip's values rather than its address, so that an edit to the same clip object shows
// up in matches.
GainInputs GainInputs::of(const ColumnGain& gain) {
  GainInputs in;
  if (gain.clip != nullptr) {
    in.has_clip = true;
    in.start = gain.clip->start;
    in.length = gain.clip->length;
    in.gain_db = gain.clip->gain_db;
    in.envelope = gain.clip->gain_env;
    in.fade_in = gain.clip->fade_in;
    in.fade_out = gain.clip->fade_out;
  }
  in.waveform_zoom = gain.waveform_zoom;
  in.fade = gain.fade;
  in.trial = gain.trial;
  return in;
}

// Compares the same inputs that hash_of mixes. An input added to the gain belongs in of, matches
// and hash_of alike, or a change to it goes unnoticed.
bool GainInputs::matches(const ColumnGain& gain) const noexcept {
  if (has_clip != (gain.clip != nullptr) || bits(waveform_zoom) != bits(gain.waveform_zoom) ||
      !same_preview(fade, gain.fade) || bits(trial) != bits(gain.trial)) {
    return false;
  }
  if (gain.clip == nullptr) return true;
  const davud_model::clip::Clip& clip = *gain.clip;
  if (start != clip.start || length != clip.length || bits(gain_db) != bits(clip.gain_db) ||
      envelope.size() != clip.gain_env.size() || !same_fade(fade_in, clip.fade_in) ||
      !same_fade(fade_out, clip.fade_out)) {
    return false;
  }
  for (std::size_t i = 0; i < envelope.size(); ++i) {
    if (envelope[i].first != clip.gain_env[i].first || bits(envelope[i].second) != bits(clip.gain_env[i].second)) {
      return false;
    }
  }
  return true;
}

// Equal inputs give equal hashes, but equal hashes do not prove equal inputs; matches settles
// that.
std::uint64_t GainInputs::hash_of(const ColumnGain& gain) noexcept {
  std::uint64_t hash = 1469598103934665603ULL;
  const auto mix = [&hash](std::uint64_t value) { hash = (hash ^ value) * 1099511628211ULL; };
  mix(bits(gain.waveform_zoom));
  mix(bits(gain.trial));
  if (gain.fade) {
    mix(static_cast<std::uint64_t>(gain.fade->start));
    mix(static_cast<std::uint64_t>(gain.fade->end));
    mix(bits(gain.fade->curvature));
    mix(gain.fade->rising ? 3U : 2U);
  }
  if (gain.clip == nullptr) return hash;
  const davud_model::clip::Clip& clip = *gain.clip;
  mix(static_cast<std::uint64_t>(clip.start));
  mix(static_cast<std::uint64_t>(clip.length));
  mix(bits(clip.gain_db));
  // The count goes in before the points, marking where the envelope ends and the fades begin.
  mix(clip.gain_env.size());
  for (const auto& [at, db] : clip.gain_env) {
    mix(static_cast<std::uint64_t>(at));
    mix(bits(db));
  }
  for (const auto* f : {&clip.fade_in, &clip.fade_out}) {
    mix(static_cast<std::uint64_t>(f->len));
    mix(static_cast<std::uint64_t>(f->shape));
    mix(bits(f->curvature));
  }
  return hash;
}

ColumnWindows column_windows(const Grid& grid, const SpanMap& span) noexcept {
  const double d = grid.samples_per_pixel;
  const double extra = std::max(grid.samples_per_point - d, 0.0);
  const double rate = span.effective_rate();
  // Each window is widened to a full point and starts half the extra earlier to stay centred. With
  // 50 samples per pixel, 100 per point, index 40 and a span that changes nothing, it runs from
  // 1975 to 2075 around 2025, the value of column_position(0).
  return {span.source_of(grid.first_index * d - extra / 2.0), d / rate, extra / rate};
}

Pairs peak_pairs(const Grid& grid, const SpanMap& span, const davud_audio_io::peaks::Peaks& peaks,
                 davud_audio_io::ChannelView samples, PeakStyle style) {
  const ColumnWindows windows = column_windows(grid, span);
  // Limits the work and memory when the grid's count is huge or saturated.
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(grid.count, 1'048'576));
  if (!style.power) return peaks.spans(samples, windows.first, windows.step, windows.widening, count);
  Pairs pairs;
  const auto rms = peaks.rms_spans(samples, windows.first, windows.step, windows.widening, count);
  pairs.reserve(rms.size());
  // The power value is mirrored around zero, so columns_of can treat it like a pair of extremes;
  // columns without data stay empty.
  for (const auto& r : rms) pairs.push_back(r ? std::optional{davud_audio_io::peaks::MinMax{-*r, *r}} : std::nullopt);
  return pairs;
}

std::vector<std::optional<Column>> columns_of(const Grid& grid, const Pairs& pairs, const ColumnGain& gain,
                                              PeakStyle style) {
  std::vector<std::optional<Column>> columns(pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    if (!pairs[k]) continue;
    const auto [mn, mx] = *pairs[k];
    // One gain for the whole column, taken at its centre.
    const float g = gain.at(grid.column_position(k));
    if (style.rectified) {
      const float larger = std::max(std::abs(mn), std::abs(mx));
      const float e = level((std::isnan(larger) ? std::abs(mn) : larger) * g);
      const float base = grid.centre + grid.half;
      // Grows upwards from the bottom with twice the half height. Extremes -0.5 and 0.25 at gain 1
      // give 0.5, so the column reaches the centre line.
      columns[k] = Column{base - 2.0F * grid.half * e, base};
    } else {
      // Screen y grows downwards, so the maximum gives the upper end.
      columns[k] = Column{grid.centre - grid.half * level(mx * g), grid.centre - grid.half * level(mn * g)};
    }
  }
  return columns;
}

std::vector<std::optional<Column>> peak_columns(const Grid& grid, const SpanMap& span,
                                                const davud_audio_io::peaks::Peaks& peaks,
                                                davud_audio_io::ChannelView samples, const ColumnGain& gain,
                                                PeakStyle style) {
  // The pairs do not depend on the gain, so a caller that keeps them can redo only columns_of when
  // the gain changes.
  return columns_of(grid, peak_pairs(grid, span, peaks, samples, style), gain, style);
}

std::vector<Point> sample_points(const Grid& grid, const SpanMap& span, davud_audio_io::ChannelView samples,
                                 const ColumnGain& gain) {
  const double s = grid.samples_per_point;
  const double a = (grid.visible.left - grid.timeline_left) * s + grid.scroll;
  const double b = (grid.visible.right - grid.timeline_left) * s + grid.scroll;
  // Takes one sample before the left edge and one past the right, so the line runs out of view on
  // both sides. Edges at 100.4 and 110.2 give samples 99 to 112.
  const double first_source = std::max(std::floor(span.source_of(a)), 0.0) - 1.0;
  const double end_source = std::min(std::ceil(span.source_of(b)) + 2.0, static_cast<double>(samples.size()));
  std::vector<Point> points;
  // Also turns away NaN. Both bounds are whole and the first is at least -1, so past this line the
  // end is not negative and can be cast.
  if (!(end_source > first_source) || std::isnan(first_source)) return points;
  const auto first = static_cast<std::size_t>(std::max(first_source, 0.0));
  const auto end = static_cast<std::size_t>(end_source);
  points.reserve(end > first ? end - first : 0);
  for (std::size_t i = first; i < end; ++i) {
    // The point stands at the sample's exact place, not at the centre of a pixel column.
    const double q = span.position_of(static_cast<double>(i));
    const auto x = static_cast<float>(grid.timeline_left + (q - grid.scroll) / s);
    points.push_back({x, grid.centre - grid.half * level(samples[i] * gain.at(q))});
  }
  return points;
}

}  // namespace davud_ui::waveform
