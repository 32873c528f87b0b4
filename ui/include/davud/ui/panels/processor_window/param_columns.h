#pragma once
// The generic panel of a processor without a face: its parameters cut into
// columns of knob, switch and choice cells, each with a label above and a
// value text below; and the small operations the cells share with the
// faces: the value a control shows, its text, the automation writing mark
// and the choice list. UI thread only.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "davud/dsp/params.h"
#include "davud/ui/panels/processor_window/slot_ref.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/panels/processor_window/host.h"

struct ImDrawList;

namespace davud_ui::panels::plugins {

struct ParamColumn {
  std::optional<std::string> title;  // the first word shared by a run of parameters
  std::vector<const davud_dsp::ParamInfo*> params;
};

// Runs of two or more parameters whose names share a first word make a
// titled column; lone parameters fill untitled columns of up to three.
std::vector<ParamColumn> param_columns(std::span<const davud_dsp::ParamInfo> params);

// The size in points of a window without a face.
std::pair<float, float> plugin_window_size(std::span<const davud_dsp::ParamInfo> params);

// A cell's label in a column with that title.
std::string cell_label(const std::optional<std::string>& title, const std::string& name);

// A knob's position after a drag of `dy` points (downward positive) this frame.
float knob_dragged(float position, float dy, bool fine);
// The value of a knob position; a value that is not a number becomes the default.
float knob_value(const davud_dsp::ParamInfo& param, float position);
// The knob's pointer angle at a position, and the angle of value 0 for a
// bipolar linear parameter (none otherwise).
float knob_pointer_angle(float position);
std::optional<float> knob_zero_angle(const davud_dsp::ParamInfo& param);
// A choice's button text: the choice at the rounded index (negatives count as 0), or "?".
std::string choice_text(const davud_dsp::ParamInfo& param, float value);

// The value a control shows: the stored value (else the default) as the
// automation currently plays it.
float shown_value(const Host& host, const PluginSlotRef& slot, const davud_dsp::ParamInfo& param);
// The display text of a value: the sampler's own texts in an instrument
// slot, a hosted plug-in's own text when it gives one, else the format.
std::string value_text(const Host& host, const PluginSlotRef& slot, const davud_dsp::ParamInfo& param, float value);

// Where the writing mark goes: a circle or a rectangle.
struct MarkCircle {
  float cx = 0.0F;
  float cy = 0.0F;
  float radius = 0.0F;
};
using MarkShape = std::variant<MarkCircle, widgets::Rect>;
// Draws the automation writing mark while the user's hand writes the parameter.
void writing_mark(const Host& host, ImDrawList& painter, const PluginSlotRef& slot, const davud_dsp::ParamInfo& param,
                  const MarkShape& shape);

// The choice widget in `rect`; changes `index` when the user picks another choice.
widgets::Response choice_list(widgets::Kit& kit, const widgets::Rect& rect, widgets::Id id, std::string_view name,
                              const std::vector<std::string>& choices, std::size_t& index);

// Draws one column at the layout cursor and writes changed values.
void param_column(const Host& host, widgets::Kit& kit, const PluginSlotRef& slot,
                  const std::optional<std::string>& title, std::span<const davud_dsp::ParamInfo* const> params);

}  // namespace davud_ui::panels::plugins
