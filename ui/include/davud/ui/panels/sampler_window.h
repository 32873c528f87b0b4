#pragma once
// The built-in sampler's sample strip at the top of its instrument window:
// load and clear buttons, one line describing the loaded audio, and a box
// with the waveform and the start and loop markers, dragged as one undo step
// each. Also the sampler's parameter lookup and display texts, which every
// parameter cell of the processor windows uses. UI thread only.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "davud/dsp/params.h"
#include "davud/model/ids.h"
#include "davud/model/insert.h"
#include "davud/ui/services.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"

namespace davud_model::session {
struct Session;
}

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::panels::sampler_window {

// The stored value of `id`, else the sampler's default, else 0.
float param(const davud_model::mixer::Insert& insert, std::string_view id);
// The display text of a value: note names with the number for the sampler's
// key parameters, whole numbers for its velocity limits, else the
// parameter's own format.
std::string format_param(std::string_view plugin_id, const davud_dsp::ParamInfo& param, float value);
// The parameters a control steps in whole numbers.
bool whole_number(std::string_view plugin_id, std::string_view param_id);

// "No sample", "<name>: missing", or "<name> · 1.50 s · stereo · 48.0 kHz".
std::string info_line(const davud_model::session::Session& session, const davud_model::mixer::Insert& insert);

// The strip's markers, in the order a press picks among them.
struct Marker {
  std::string_view param;
  std::string_view letter;
  bool loop;  // drawn only while the loop is on
};
std::span<const Marker> markers();
bool loop_on(const davud_model::mixer::Insert& insert);
// x of a percentage in a box; outside 0..100 sits on the edge.
float marker_x(float percent, float left, float width);
// The marker a press at `pointer_x` takes: the nearest drawn one within 10
// points, the earlier on a tie; none when no marker is that near.
std::optional<std::string_view> pick_marker(const davud_model::mixer::Insert& insert, float left, float width,
                                            float pointer_x);
// The percentage a dragged pointer sets.
float dragged_percent(float pointer_x, float left, float width);

// Draws the strip for one frame and runs its gestures; Load asks `open_file`
// for the audio file (none: the button is off).
void sample_strip(AppCore& core, const services::OpenFile& open_file, widgets::Kit& kit, davud_model::TrackId track,
                  const davud_model::mixer::Insert& insert);

}  // namespace davud_ui::panels::sampler_window
