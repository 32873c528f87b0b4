#pragma once
// The arithmetic of waveform drawing: how source samples map to the
// timeline, the device-pixel column grid of one channel lane, the gain of
// each column, and the columns themselves (peak mode) or the sample points
// (sample mode), ready to be turned into a mesh or a polyline. Work is
// bounded by the visible device columns, never by the samples.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "davud/audio-io/channel_view.h"
#include "davud/audio-io/peaks.h"
#include "davud/model/clip.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/state/edit_scroll.h"

namespace davud_ui::waveform {

using Rect = edit_window::layout::Rect;
using Point = edit_window::scroll::Point;

// Source sample i lies at timeline position start + (i - offset) * rate.
struct SpanMap {
  double start = 0.0;
  double offset = 0.0;
  double rate = 1.0;  // timeline samples per source sample; anything but a positive finite number is 1

  double effective_rate() const noexcept;
  double source_of(double position) const noexcept;
  double position_of(double source) const noexcept;
};

// A preview fade drawn over the audio (the audio editor's).
struct Fade {
  std::int64_t start = 0;
  std::int64_t end = 0;
  float curvature = 0.0F;
  bool rising = true;

  // 1 outside [start, end); inside, the fraction (reversed for a fade-out)
  // raised to 2^(-2 * curvature).
  float gain_at(double position) const noexcept;
};

// A sample value limited to the band: -1 .. 1, non-finite values 0.
float level(float value) noexcept;

// The device-pixel columns of one channel lane.
struct Grid {
  Rect visible;                   // the lane within the painter's clip rectangle
  double scroll = 0.0;
  double samples_per_point = 1.0;
  double samples_per_pixel = 1.0;  // per device pixel
  double first_index = 0.0;        // global index of the first column, from position 0
  std::uint64_t count = 0;
  float timeline_left = 0.0F;
  float points_per_pixel = 1.0F;
  float hairline = 1.0F;           // whole device pixels, at least one, in points
  float centre = 0.0F;             // snapped to the device pixel grid
  float half = 0.0F;               // half the band: 0.46 of the lane
  float first_column = 0.0F;       // first device column

  // None when the lane lies outside the clip rectangle.
  static std::optional<Grid> make(const Rect& lane, const Rect& clip, float timeline_left, double samples_per_point,
                                  std::int64_t scroll, float pixels_per_point);
  float column_x(std::uint64_t k) const noexcept;
  double column_position(std::uint64_t k) const noexcept;
  // A device pixel shows at most one source sample.
  bool sample_mode(const SpanMap& span) const noexcept;
};

// The gain every drawn value is multiplied by at a timeline position: the
// clip's level, envelope and fades, the view's waveform zoom, a preview fade
// and a trial gain.
struct ColumnGain {
  const davud_model::clip::Clip* clip = nullptr;
  float waveform_zoom = 1.0F;
  std::optional<Fade> fade;
  float trial = 1.0F;

  float at(double position) const noexcept;
};

// Everything ColumnGain::at reads, held by value: where two of these are
// the same to the bit, `at` gives the same gain at every position. What is
// kept from one frame to the next is keyed by it, so whatever `at` comes to
// read must be held here too.
struct GainInputs {
  bool has_clip = false;
  std::int64_t start = 0;
  std::int64_t length = 0;
  float gain_db = 0.0F;
  std::vector<davud_model::clip::GainPoint> envelope;
  davud_model::clip::Fade fade_in;
  davud_model::clip::Fade fade_out;
  float waveform_zoom = 1.0F;
  std::optional<Fade> fade;
  float trial = 1.0F;

  static GainInputs of(const ColumnGain& gain);
  // Whether `gain` reads these, bitwise: a float is the same only as itself
  // (a NaN too). Nothing is copied.
  bool matches(const ColumnGain& gain) const noexcept;
  // The same for the same inputs.
  static std::uint64_t hash_of(const ColumnGain& gain) noexcept;
};

// One drawn column: its top and bottom y in points.
using Column = std::pair<float, float>;

struct PeakStyle {
  bool power = false;      // RMS instead of minimum and maximum
  bool rectified = false;  // the larger magnitude, rising from the band's bottom
};

// The source windows of the columns: each column shows one point's width of
// audio centred on it (one device pixel when a point is smaller).
struct ColumnWindows {
  double first = 0.0;  // source position of the first window's start
  double step = 0.0;
  double widening = 0.0;
};
ColumnWindows column_windows(const Grid& grid, const SpanMap& span) noexcept;

std::vector<std::optional<Column>> peak_columns(const Grid& grid, const SpanMap& span,
                                                const davud_audio_io::peaks::Peaks& peaks,
                                                davud_audio_io::ChannelView samples, const ColumnGain& gain,
                                                PeakStyle style);
// Its two steps: each column's window of audio read (minimum and maximum, or
// the RMS as a pair), then the pairs placed in the lane with their gain.
using Pairs = std::vector<std::optional<davud_audio_io::peaks::MinMax>>;
Pairs peak_pairs(const Grid& grid, const SpanMap& span, const davud_audio_io::peaks::Peaks& peaks,
                 davud_audio_io::ChannelView samples, PeakStyle style);
std::vector<std::optional<Column>> columns_of(const Grid& grid, const Pairs& pairs, const ColumnGain& gain,
                                              PeakStyle style);
// The polyline of sample mode: the samples in view, one before and two after.
std::vector<Point> sample_points(const Grid& grid, const SpanMap& span, davud_audio_io::ChannelView samples,
                                 const ColumnGain& gain);

}  // namespace davud_ui::waveform
