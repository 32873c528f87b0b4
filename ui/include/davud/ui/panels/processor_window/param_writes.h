#pragma once
// The three rules every processor window leans on: a changed value becomes
// the right engine command, merged with its neighbours into one undo step;
// whether Apply can print an effect on a track; and the static input-to-
// output level curve of the dynamics processors. UI thread only.

#include <functional>
#include <string>
#include <string_view>

#include "davud/dsp/params.h"
#include "davud/dsp/plugin_info.h"
#include "davud/model/ids.h"
#include "davud/ui/app_core.h"
#include "davud/ui/panels/processor_window/host.h"
#include "davud/ui/panels/processor_window/slot_ref.h"

namespace davud_ui::panels::plugins {

// The merge key of one parameter of one slot: "param:<track>:<slot>:<id>",
// "instrument_param:<track>:<id>" or "curve_eq:<track>:<id>".
std::string merge_key(const PluginSlotRef& slot, std::string_view param_id);

// Writes `value` (a value that is not finite is written as null) through the
// slot's command with the slot's merge key; the instrument and insert slots
// also keep the automation touch, and an insert its hosted editor, in step.
// A refused write leaves no message.
void set_param(const Host& host, const PluginSlotRef& slot, const davud_dsp::ParamInfo& param, float value);

// Whether Apply can print an insert of `track`: an audio clip of that track
// open in the clip audio editor, or any time range to print into.
bool can_apply(const AppCore& core, davud_model::TrackId track);

// The value of a parameter by id, as the views read it.
using ParamLookup = std::function<float(std::string_view)>;

// The lookup of the parameters of `slot`'s insert, described by `info`
// (param_value); both must outlive it.
ParamLookup lookup_of(const PluginSlotRef& slot, const davud_dsp::PluginInfo& info);

// The output level in dB of processor `id` for an input level `x` in dB:
// "maximizer" limits at its threshold and sets its ceiling, "expander_gate"
// expands below its threshold down to its range, every other id compresses
// with a soft knee (ratio 100 when its limiter is on).
float transfer(std::string_view id, const ParamLookup& value, float x);

}  // namespace davud_ui::panels::plugins
