/*
 * Chooses which rulers the edit window shows and works out where their ticks and labels fall.
 * Positions are samples and x values are pixels; x_of and position_at convert between them, and
 * visible_range finds the span on screen. format_ticks hands that span to a bar, time or sample
 * generator, which picks a step wide enough to read and walks right from at or before the span's
 * start. tick_label writes the text for a position.
 */
#include "davud/ui/edit_window/ruler_ticks.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "davud/time/grid.h"
#include "davud/time/saturating.h"

namespace davud_ui::edit_window::rulers {

namespace {

struct RulerRow {
  std::string_view id;
  std::string_view name;
};

// An empty name marks a known row without a caption; ruler_name gives the same empty view for an
// unknown id.
constexpr std::array<RulerRow, 16> kRows = {{
    {"bars_beats", "Bars"},
    {"min_secs", "Time"},
    {"timecode", "Timecode"},
    {"feet_frames", "Film Feet"},
    {"samples", "Samples"},
    {"timecode2", "Timecode 2"},
    {"tempo", "BPM"},
    {"tempo_editor", ""},
    {"meter", "Meter"},
    {"key", "Key"},
    {"chords", "Chords"},
    {"markers", ""},
    {"markers2", "Markers 2"},
    {"markers3", "Markers 3"},
    {"markers4", "Markers 4"},
    {"markers5", "Markers 5"},
}};

// The rows this window never takes from the stored list.
constexpr std::array<std::string_view, 6> kNeverShown = {"meter",    "samples",   "markers",
                                                         "timecode", "timecode2", "feet_frames"};

// Integer division drops toward zero, so a negative position with a remainder needs one step less:
// -5 with step 4 gives q = -1, then -2, and the result -8. The step must not be zero.
std::int64_t floor_to_step(std::int64_t position, std::int64_t step) {
  std::int64_t q = position / step;
  if (position % step != 0 && position < 0) --q;
  return davud_time::sat_mul(q, step);
}

}  // namespace

std::vector<std::string> shown_rulers(const davud_model::session::Session& session) {
  std::vector<std::string> shown;
  for (const std::string& id : session.edit.rulers) {
    if (std::find(kNeverShown.begin(), kNeverShown.end(), id) ==
        kNeverShown.end()) {
      shown.push_back(id);
    }
  }
  // The markers row goes after the time row, else after the bars row, else first. The filter above
  // drops it from the stored list, so it appears only when some marker has a ruler number below 2.
  auto insertion = std::find(shown.begin(), shown.end(), "min_secs");
  if (insertion == shown.end()) insertion = std::find(shown.begin(), shown.end(), "bars_beats");
  const std::size_t p = insertion == shown.end() ? 0 : static_cast<std::size_t>(insertion - shown.begin()) + 1;
  const bool first_ruler_used = std::any_of(session.markers.begin(), session.markers.end(),
                                            [](const auto& marker) { return marker.ruler < 2; });
  if (first_ruler_used) shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(p), "markers");
  if (session.edit.flag("view.ruler.tempo_editor")) {
    // Searched for only now, since the insertion above can invalidate earlier iterators.
    const auto tempo = std::find(shown.begin(), shown.end(), "tempo");
    if (tempo != shown.end()) shown.insert(tempo + 1, "tempo_editor");
  }
  return shown;
}

std::string_view ruler_name(std::string_view id) noexcept {
  for (const auto& row : kRows) {
    if (row.id == id) return row.name;
  }
  return {};
}

float ruler_height(std::string_view id) noexcept { return id == "tempo_editor" ? kTempoEditorHeight : kRulerRowHeight; }

float ruler_band_height(const std::vector<std::string>& shown) noexcept {
  float height = 2.0F * kStripPadding;
  for (const auto& id : shown) height += ruler_height(id);
  return height;
}

float x_of(const davud_model::session::ZoomState& zoom, float timeline_left, std::int64_t position) noexcept {
  // Subtracted in double because a float holds every whole number only up to 16,777,216, under six
  // minutes at 48 kHz. The floor of 0.01 below prevents a division by zero.
  const double offset = static_cast<double>(position) - static_cast<double>(zoom.scroll);
  return timeline_left + static_cast<float>(offset / std::max(zoom.samples_per_px, 0.01));
}

std::int64_t position_at(const davud_model::session::ZoomState& zoom, float timeline_left, float x) noexcept {
  const std::int64_t offset =
      davud_time::round_to_i64(static_cast<double>(x - timeline_left) * zoom.samples_per_px);
  return davud_time::sat_add(zoom.scroll, offset);
}

VisibleRange visible_range(const davud_model::session::ZoomState& zoom, const layout::Rect& timeline) noexcept {
  const std::int64_t a = position_at(zoom, timeline.left, timeline.left);
  const std::int64_t b = position_at(zoom, timeline.left, timeline.right);
  // The start is held at sample 0 but the end is not: a view wholly before 0 gives an end below
  // the start, and the time and sample loops then add nothing.
  return {std::max<std::int64_t>(std::min(a, b), 0), std::max(a, b)};
}

std::vector<Tick> bar_ticks(const davud_model::session::Session& session, VisibleRange range,
                            double samples_per_px) {
  const std::uint32_t rate = session.sample_rate.hz;
  const auto& map = session.tempo;
  const davud_time::grid::GridValue bar_grid{davud_time::grid::Note{davud_time::grid::NoteValue::Bar, false, false}};
  const double bar_width =
      static_cast<double>(bar_grid.step_samples(range.start, rate, map, session.frame_rate)) /
      std::max(samples_per_px, 0.01);
  // The label step is the first power of two at least 60 pixels wide, else 256. Bars 10 pixels
  // wide give 8, since 40 is too narrow and 80 is enough. Only the bar length at the range's start
  // counts.
  std::int64_t per_label = 256;
  for (const std::int64_t n : {1, 2, 4, 8, 16, 32, 64, 128}) {
    if (static_cast<double>(n) * bar_width >= 60.0) {
      per_label = n;
      break;
    }
  }
  // In effect beats need a step of 1: a larger step is taken only when half of it was under 60
  // pixels, so it stays below 120.
  const bool beats = static_cast<double>(per_label) * bar_width >= 240.0;
  const std::int64_t first_bar = map.bar_beat_at(range.start, rate).bar;
  // Steps count from bar 1, so labels keep to the same bars while scrolling: bar 14 with a step of
  // 4 goes back to 13. Adding per_label corrects the negative % of bars below 1.
  const std::int64_t remainder = ((first_bar - 1) % per_label + per_label) % per_label;

  std::vector<Tick> ticks;
  std::int64_t bar = first_bar - remainder;
  for (std::size_t count = 0; count < kMaxBarTicks; ++count, bar += per_label) {
    const std::int64_t start = map.samples_at_bar_beat({bar, 1, 0}, rate);
    if (start > range.end) break;
    ticks.push_back({start, true});
    if (!beats) continue;
    // Read at each labelled bar, so meter changes are followed. Beat 1 already has the major tick.
    const auto numerator = static_cast<std::int64_t>(map.meter_at_tick(map.samples_to_ticks(start, rate)).numerator);
    for (std::int64_t beat = 2; beat <= numerator; ++beat) {
      ticks.push_back({map.samples_at_bar_beat({bar, beat, 0}, rate), false});
    }
  }
  return ticks;
}

// Takes the first listed interval at least 70 pixels wide, else one hour. At 48000 Hz and 100
// samples per pixel 7000 samples are needed: 0.1 s gives 4800, so 0.25 s, 12000, is taken. The
// result is at least 1 because floor_to_step divides by it.
std::int64_t time_step(std::uint32_t sample_rate, double samples_per_px) noexcept {
  constexpr std::array<double, 18> kSeconds = {0.001, 0.005, 0.01, 0.05, 0.1, 0.25, 0.5,  1,   2,
                                               5,     10,    15,   30,   60,  120, 300,  600, 1800};
  double step = static_cast<double>(sample_rate) * 3600.0;
  for (const double seconds : kSeconds) {
    const double samples = static_cast<double>(sample_rate) * seconds;
    if (samples >= samples_per_px * 70.0) {
      step = samples;
      break;
    }
  }
  return std::max<std::int64_t>(davud_time::round_to_i64(step), 1);
}

std::vector<Tick> time_ticks(std::uint32_t sample_rate, VisibleRange range, double samples_per_px) {
  const std::int64_t step = time_step(sample_rate, samples_per_px);
  const bool minors = step >= 4 && static_cast<double>(step / 4) / std::max(samples_per_px, 0.01) > 8.0;
  std::vector<Tick> ticks;
  for (std::int64_t p = floor_to_step(range.start, step);
       p <= range.end && ticks.size() < kMaxTimeTicks; p = davud_time::sat_add(p, step)) {
    ticks.push_back({p, true});
    if (minors) {
      // Multiplying before dividing keeps the rounding from adding up: a step of 11025 gives 2756,
      // 5512 and 8268.
      for (std::int64_t k = 1; k <= 3; ++k) ticks.push_back({davud_time::sat_add(p, k * step / 4), false});
    }
    // A saturated sum would stay at this value and repeat the tick until the cap.
    if (p == std::numeric_limits<std::int64_t>::max()) break;
  }
  return ticks;
}

std::int64_t sample_step(double samples_per_px) noexcept {
  std::int64_t step = 1;
  // Steps run 1, 2, 10, 20, 100 and so on: a leading 1 is doubled, a leading 2 multiplied by 5.
  // One sample per pixel asks for 90 and gets 100. The bound ends the growth at 20,000,000,000.
  while (samples_per_px * 90.0 > static_cast<double>(step) && step <= 10'000'000'000) {
    step *= fmt::format("{}", step).front() == '1' ? 2 : 5;
  }
  return step;
}

std::vector<Tick> sample_ticks(VisibleRange range, double samples_per_px) {
  const std::int64_t step = sample_step(samples_per_px);
  std::vector<Tick> ticks;
  for (std::int64_t p = floor_to_step(range.start, step);
       p <= range.end && ticks.size() < kMaxTimeTicks; p = davud_time::sat_add(p, step)) {
    ticks.push_back({p, true});
    if (p == std::numeric_limits<std::int64_t>::max()) break;
  }
  return ticks;
}

std::vector<Tick> format_ticks(const davud_model::session::Session& session, davud_time::format::TimeFormat format,
                               VisibleRange range) {
  using davud_time::format::TimeFormat;
  const double spp = session.edit.zoom.samples_per_px;
  switch (format) {
    case TimeFormat::BarsBeats:
      return bar_ticks(session, range, spp);
    case TimeFormat::Samples:
      return sample_ticks(range, spp);
    case TimeFormat::MinSecs:
    case TimeFormat::Timecode:
    case TimeFormat::FeetFrames:
      return time_ticks(session.sample_rate.hz, range, spp);
  }
  return {};
}

std::string tick_label(const davud_model::session::Session& session, davud_time::format::TimeFormat format,
                       std::int64_t position) {
  using davud_time::format::TimeFormat;
  const std::uint32_t rate = session.sample_rate.hz;
  if (format == TimeFormat::BarsBeats) return fmt::format("{}", session.tempo.bar_beat_at(position, rate).bar);
  if (format == TimeFormat::MinSecs) {
    const double seconds = static_cast<double>(position) / static_cast<double>(rate);
    // Whole seconds get a short form: 4,320,000 samples at 48000 Hz are 90 seconds, "1:30".
    // Minutes are not carried into hours, so one hour reads "60:00".
    if (std::abs(seconds - std::trunc(seconds)) < 1e-9) {
      const auto whole = static_cast<std::int64_t>(std::trunc(seconds));
      return fmt::format("{}:{:02}", whole / 60, whole % 60);
    }
  }
  const double feet_start = session.edit.value("feet_frames.start", 0.0);
  return davud_time::format::format_position(position, format, rate, session.tempo, session.frame_rate,
                                             session.timecode_start, davud_time::round_to_i64(feet_start));
}

}  // namespace davud_ui::edit_window::rulers
