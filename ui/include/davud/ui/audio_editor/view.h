#pragma once
// The audio editor's per-clip view (zoom, scroll and the fixed end of a
// selection drag), the mapping between timeline samples and screen x that
// every part of the editor shares, and finding the clip the editor is open on.

#include <cstdint>
#include <optional>

#include "davud/kit/ui/memory.h"
#include "davud/model/clip.h"
#include "davud/model/ids.h"
#include "davud/model/session.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::audio_editor {

struct View {
  std::optional<std::int64_t> anchor;  // held only while the primary button drags on the waveform
  double samples_per_point = 0.0;      // larger is further out
  std::int64_t left_sample = 0;        // timeline sample at the waveform's left edge

  friend bool operator==(const View&, const View&) = default;
};

// A clip's span on the timeline: [start, end), the end saturating.
struct ClipSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// The clip the editor works on, copied, with its track.
struct OpenClip {
  davud_model::TrackId track;
  davud_model::clip::Clip clip;
};

// trunc(value) as a signed 64-bit integer: NaN gives 0, values beyond the
// range give its largest or smallest integer.
std::int64_t saturating_trunc(double value) noexcept;

ClipSpan span_of(const davud_model::clip::Clip& clip) noexcept;
std::int64_t clamp_to(std::int64_t sample, ClipSpan span) noexcept;

// Screen x of a timeline sample, with `left` the waveform area's left edge.
float x_of(const View& view, float left, std::int64_t sample) noexcept;
// The timeline sample at screen x (not clamped).
std::int64_t sample_at(const View& view, float left, float x) noexcept;

// The zoom range of a clip of that length: [0.05, max(max(length, 1) / 40, 1)].
struct ZoomLimits {
  double lowest = 0.05;
  double highest = 1.0;
};
ZoomLimits zoom_limits(std::int64_t length) noexcept;

// The stored view when its zoom is usable, else the whole clip fitted into a
// waveform area `width` points wide with about 10 points to spare each side
// (a stored anchor is kept).
View usable_view(const std::optional<View>& stored, ClipSpan span, std::int64_t length, float width) noexcept;

// One frame's wheel and zoom gesture over the waveform.
struct WheelInput {
  float zoom = 1.0F;       // pinch factor, 1 for none
  float dx = 0.0F;         // scroll in points
  float dy = 0.0F;
  bool ctrl = false;
  float pointer_x = 0.0F;  // the zoom centre
};
// Ctrl+wheel or a pinch zooms around the pointer; any other scroll moves the view sideways.
View zoom_and_scroll(View view, const WheelInput& input, float left, std::int64_t length) noexcept;

// The memory key of a clip's view: the same for the clip wherever it is drawn.
davud_kit::ui::Id view_id(davud_model::ClipId clip) noexcept;
std::optional<View> load_view(const davud_kit::ui::Memory& memory, davud_model::ClipId clip);
void store_view(davud_kit::ui::Memory& memory, davud_model::ClipId clip, const View& view);

// The audio clip with that id on an active clip set, with its track; none
// for a missing, inactive, MIDI or video clip.
std::optional<OpenClip> find_audio_clip(const davud_model::session::Session& session,
                                        std::optional<std::uint64_t> clip);

// Opens the editor on the clip, stopping the transport first when it plays.
// The clip is not checked: one that cannot be edited closes on the next frame.
void open(AppCore& core, davud_model::ClipId clip);
// The clip the editor is open on; none when closed or the clip cannot be edited.
std::optional<OpenClip> open_clip(const AppCore& core);
// Whether the editor is open on a clip of that track.
bool open_on(const AppCore& core, davud_model::TrackId track);

}  // namespace davud_ui::audio_editor
