/*
 * Maps between samples and screen positions for the audio editor, and finds the clip that is open
 * in it. A View pairs the sample at the left border with a number of samples per point, and
 * drawing, pointer input, zoom and scroll all rest on that pair. Sample arithmetic saturates, so
 * extreme positions stop at the limits of the integer instead of wrapping round. Views are kept in
 * kit memory per clip, while the app state holds nothing but the open clip's id.
 */
#include "davud/ui/audio_editor/view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "davud/kit/ui/ids.h"
#include "davud/time/saturating.h"
#include "davud/ui/app_core.h"

namespace davud_ui::audio_editor {

namespace {

// In samples per point, so the closest zoom spreads one sample over 20 points.
constexpr double kMinZoom = 0.05;
constexpr float kMinDefaultWidth = 50.0F;
constexpr float kDefaultMargin = 10.0F;

}  // namespace

// Converting a double that does not fit the integer type is undefined in C++, so the limits are
// tested first. NaN becomes 0 and fractions are cut towards zero: -2.7 gives -2.
std::int64_t saturating_trunc(double value) noexcept {
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; anything at or above it does not fit.
  constexpr double kLimit = 9223372036854775808.0;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  // -2^63 itself fits the type, hence < here but >= above.
  if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

ClipSpan span_of(const davud_model::clip::Clip& clip) noexcept {
  return {clip.start, davud_time::sat_add(clip.start, clip.length)};
}

// The end counts as a valid position. std::clamp requires low <= high, so a span whose end lies
// before its start collapses to the start.
std::int64_t clamp_to(std::int64_t sample, ClipSpan span) noexcept {
  return std::clamp(sample, span.start, std::max(span.start, span.end));
}

// The subtraction is done on integers and the scaling in double. Narrowing to float comes last,
// because a float cannot hold large sample positions exactly.
float x_of(const View& view, float left, std::int64_t sample) noexcept {
  const std::int64_t difference = davud_time::sat_sub(sample, view.left_sample);
  return left + static_cast<float>(static_cast<double>(difference) / view.samples_per_point);
}

// Inverse of x_of, up to rounding. With left_sample 1000, 10 samples per point and left 12, x = 62
// gives 1000 + 50 * 10 = 1500.
std::int64_t sample_at(const View& view, float left, float x) noexcept {
  const double offset = static_cast<double>(x - left) * view.samples_per_point;
  return davud_time::sat_add(view.left_sample, saturating_trunc(offset));
}

ZoomLimits zoom_limits(std::int64_t length) noexcept {
  const double whole = static_cast<double>(std::max<std::int64_t>(length, 1));
  // Zooming out stops when the clip is 40 points wide. The floor of 1.0 keeps the upper limit
  // above the lower one for very short clips, as std::clamp needs.
  return {kMinZoom, std::max(whole / 40.0, 1.0)};
}

// Returns a stored view with a positive scale unchanged. Otherwise it fits the clip into the width
// with 10 points free on each side: 480000 samples in 1020 points give 480 samples per point and a
// left border 4800 samples before the clip.
View usable_view(const std::optional<View>& stored, ClipSpan span, std::int64_t length, float width) noexcept {
  if (stored && stored->samples_per_point > 0.0) return *stored;
  View view;
  // An anchor can be stored before there is a usable scale, so it is carried over and a running
  // drag survives.
  if (stored) view.anchor = stored->anchor;
  const double whole = static_cast<double>(std::max<std::int64_t>(length, 1));
  // The minimum width leaves at least 30 points to divide by, even in a collapsed window.
  const double usable = static_cast<double>(std::max(width, kMinDefaultWidth) - 20.0F);
  view.samples_per_point = std::max(whole / usable, kMinZoom);
  view.left_sample =
      davud_time::sat_sub(span.start, saturating_trunc(kDefaultMargin * view.samples_per_point));
  return view;
}

View zoom_and_scroll(View view, const WheelInput& input, float left, std::int64_t length) noexcept {
  const bool pinch = std::abs(input.zoom - 1.0F) > 0.0001F;
  const double s = view.samples_per_point;
  if (pinch || (input.dy != 0.0F && input.ctrl)) {
    // The exponential makes equal wheel steps in opposite directions cancel out. A dy of 100
    // scales by about 0.67, which zooms in.
    const double factor = pinch ? 1.0 / static_cast<double>(input.zoom) : std::exp(-0.004 * static_cast<double>(input.dy));
    const ZoomLimits limits = zoom_limits(length);
    const double next = std::clamp(s * factor, limits.lowest, limits.highest);
    const double from_left = static_cast<double>(input.pointer_x - left);
    // Keeps the sample under the pointer in place. From left_sample 0 at 100 samples per point, a
    // pointer 50 points in sits on sample 5000; at 50 per point the border moves to 5000 - 2500 =
    // 2500, and 2500 + 50 * 50 is 5000 again.
    view.left_sample = davud_time::sat_sub(davud_time::sat_add(view.left_sample, saturating_trunc(from_left * s)),
                                           saturating_trunc(from_left * next));
    view.samples_per_point = next;
  } else if (input.dx != 0.0F || input.dy != 0.0F) {
    // Horizontal movement wins; a purely vertical wheel scrolls through time as well.
    const float d = input.dx != 0.0F ? input.dx : input.dy;
    view.left_sample = davud_time::sat_sub(view.left_sample, saturating_trunc(static_cast<double>(d) * s));
  }
  return view;
}

davud_kit::ui::Id view_id(davud_model::ClipId clip) noexcept {
  return davud_kit::ui::derive(0, "audio_editor_view", clip.value);
}

std::optional<View> load_view(const davud_kit::ui::Memory& memory, davud_model::ClipId clip) {
  return memory.get<View>(view_id(clip));
}

void store_view(davud_kit::ui::Memory& memory, davud_model::ClipId clip, const View& view) {
  memory.insert(view_id(clip), view);
}

std::optional<OpenClip> find_audio_clip(const davud_model::session::Session& session,
                                        std::optional<std::uint64_t> clip) {
  if (!clip) return std::nullopt;
  for (const auto& track : session.tracks) {
    for (const auto& candidate : track.clips()) {
      if (candidate.id.value != *clip) continue;
      // The id has been found, so the search ends here even though the clip holds no audio.
      if (!candidate.audio_source()) return std::nullopt;
      return OpenClip{track.id, candidate};
    }
  }
  return std::nullopt;
}

// Playback is stopped first, then the id is stored. No clip data is kept, so later lookups go
// through the session.
void open(AppCore& core, davud_model::ClipId clip) {
  if (core.engine.transport().playing) (void)core.run("transport.stop", nlohmann::ordered_json::object());
  core.state.audio_editor_clip = clip.value;
}

// Empty when no editor is open, and also when the clip has since gone from the session, so callers
// have to test the result.
std::optional<OpenClip> open_clip(const AppCore& core) {
  return find_audio_clip(core.engine.session(), core.state.audio_editor_clip);
}

bool open_on(const AppCore& core, davud_model::TrackId track) {
  const auto found = open_clip(core);
  return found && found->track == track;
}

}  // namespace davud_ui::audio_editor
