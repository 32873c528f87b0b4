/*
 * Turns parameter changes into engine commands and supplies parameter reads and the dynamics curve
 * to the views. set_param picks the command by kind of slot and labels it with merge_key; outside
 * the curve EQ it also informs the touch pass. can_apply and transfer only read.
 */
#include "davud/ui/panels/processor_window/param_writes.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/mix/automation.h"
#include "davud/model/session.h"
#include "davud/ui/panels/processor_window/curve_views.h"
#include "davud/ui/plugins/frame_passes.h"

namespace davud_ui::panels::plugins {

// Writes to one parameter of one slot share a key, such as "param:3:1:drive". Instrument and curve
// EQ keys carry no slot number.
std::string merge_key(const PluginSlotRef& slot, std::string_view param_id) {
  const std::string track = std::to_string(slot.track.value);
  if (slot.instrument) return "instrument_param:" + track + ":" + std::string(param_id);
  if (slot.curve_eq()) return "curve_eq:" + track + ":" + std::string(param_id);
  return "param:" + track + ":" + std::to_string(slot.slot) + ":" + std::string(param_id);
}

// The lookup holds references to slot and info, so both have to outlive it, and slot.insert has to
// be non-null when it is called.
ParamLookup lookup_of(const PluginSlotRef& slot, const davud_dsp::PluginInfo& info) {
  return [&slot, &info](std::string_view id) { return param_value(*slot.insert, info, id); };
}

void set_param(const Host& host, const PluginSlotRef& slot, const davud_dsp::ParamInfo& param, float value) {
  const nlohmann::ordered_json json_value =
      std::isfinite(value) ? nlohmann::ordered_json(static_cast<double>(value)) : nlohmann::ordered_json(nullptr);
  const auto key = merge_key(slot, param.id);
  if (slot.curve_eq()) {
    (void)host.core.engine.execute_merged(
        "mix.curve_eq", {{"track", slot.track.value}, {"param", param.id}, {"value", json_value}}, key);
    return;
  }
  if (slot.instrument) {
    (void)host.core.engine.execute_merged(
        "mix.instrument_param", {{"track", slot.track.value}, {"param", param.id}, {"value", json_value}}, key);
    host.passes.touch.touch_plugin_param(host.core.engine, slot.track, kInstrumentSlot, param.id, value);
    return;
  }
  (void)host.core.engine.execute_merged(
      "mix.insert_param",
      {{"track", slot.track.value}, {"slot", slot.slot}, {"param", param.id}, {"value", json_value}}, key);
  if (host.passes.editors != nullptr) host.passes.editors->editor_set_param(slot.track, slot.slot, param.id, value);
  host.passes.touch.touch_plugin_param(host.core.engine, slot.track, slot.slot, param.id, value);
}

bool can_apply(const AppCore& core, davud_model::TrackId track) {
  const auto& session = core.engine.session();
  if (core.state.audio_editor_clip) {
    const davud_model::ClipId open{*core.state.audio_editor_clip};
    for (const auto& t : session.tracks) {
      const auto& clips = t.clips();
      const auto found = std::find_if(clips.begin(), clips.end(), [&](const auto& c) { return c.id == open; });
      // The open clip decides only if it has an audio source and sits on the given track;
      // otherwise the answer comes from apply_ranges.
      if (found == clips.end()) continue;
      if (found->audio_source() && t.id == track) return true;
      break;
    }
  }
  return !davud_engine::cmd::mix::apply_ranges(session, track).empty();
}

// Output level in dB for input x. With threshold -20, ratio 4 and no knee, -8 is 12 over and gives
// -17.
float transfer(std::string_view id, const ParamLookup& value, float x) {
  // std::min and std::max keep their first operand when a comparison fails on NaN.
  if (id == "maximizer") {
    const float t = value("threshold");
    // With threshold -6 and ceiling -1, -20 rises to -15 and -3 stops at -1.
    return std::min(x, t) - t + value("ceiling");
  }
  if (id == "expander_gate") {
    const float t = value("threshold");
    if (x >= t) return x;
    // The range limits how far the level drops: threshold -40, ratio 4 and range 30 turn -45 into
    // -60, but -60 only into -90.
    return std::max((x - t) * std::max(value("ratio"), 1.0F) + t, x - value("range"));
  }
  const float t = value("threshold");
  const float k = value("knee");
  const float r = value("limiter") >= 0.5F ? 100.0F : std::max(value("ratio"), 1.0F);
  const float d = x - t;
  if (2.0F * d < -k) return x;
  // Both ends of the knee meet the straight parts. A zero knee skips this line and its division by
  // k.
  if (k > 0.0F && 2.0F * d <= k) return x + (d + k / 2.0F) * (d + k / 2.0F) * (1.0F / r - 1.0F) / (2.0F * k);
  return t + d / r;
}

}  // namespace davud_ui::panels::plugins
