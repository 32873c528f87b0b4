#pragma once
// Helpers of the tests that load the Brask plug-ins into the program's own
// VST3 host (no JUCE on this side): planar buffers, parameters by display
// name, running a signal in blocks, and a stored state with the plug-in's own
// bypass switched on (the host keeps that parameter out of its list).

#include "davud/vst3_host/ffi/instance.h"
#include "davud/vst3_host/plugin.h"
#include "davud/vst3_host/registry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace davud_plugin_testing {

using davud_vst3_host::plugin::Vst3Plugin;

// The one class of a bundle, registered with the host, as a new instance.
inline std::expected<std::unique_ptr<Vst3Plugin>, std::string> instantiate_only_class(
    const std::filesystem::path& bundle) {
  namespace registry = davud_vst3_host::registry;
  const auto found = registry::register_bundle(bundle);
  if (!found) return std::unexpected(found.error().display());
  if (found->size() != 1) return std::unexpected(std::to_string(found->size()) + " classes in " + bundle.string());
  auto made = registry::instantiate_plugin(found->front().id);
  if (!made) return std::unexpected(made.error().display());
  return std::move(*made);
}

// Channels of equal length, each its own vector.
struct Planar {
  std::vector<std::vector<float>> data;
  Planar(std::size_t channels, std::size_t frames) : data(channels, std::vector<float>(frames)) {}
  std::size_t frames() const { return data.empty() ? 0 : data.front().size(); }
};

// The hosted id of the parameter with that display name; empty when none has it.
inline std::string param_id(const davud_dsp::PluginInfo& info, std::string_view name) {
  for (const davud_dsp::ParamInfo& p : info.params)
    if (p.name == name) return p.id;
  return {};
}

// Runs the whole signal through the plug-in in place, `block` frames a call.
inline void run(Vst3Plugin& plugin, Planar& audio, std::size_t block) {
  for (std::size_t at = 0; at < audio.frames(); at += block) {
    const std::size_t n = std::min(block, audio.frames() - at);
    std::vector<std::span<float>> spans;
    for (auto& channel : audio.data) spans.emplace_back(channel.data() + at, n);
    plugin.process(spans, n);
  }
}

// Two different tones over a little noise on every channel, peak about 0.5.
inline Planar programme(std::size_t channels, std::size_t frames, double rate) {
  Planar out(channels, frames);
  std::uint32_t state = 12345u;
  for (std::size_t ch = 0; ch < channels; ++ch)
    for (std::size_t i = 0; i < frames; ++i) {
      state = state * 1664525u + 1013904223u;
      const double t = static_cast<double>(i) / rate;
      const double noise = 0.04 * (static_cast<double>(state >> 8) / double(1u << 24) - 0.5);
      out.data[ch][i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * (90.0 + 40.0 * ch) * t) +
                                           0.15 * std::sin(2.0 * std::numbers::pi * 2300.0 * t) + noise);
    }
  return out;
}

// The saved state with the parameter "bypass" switched on. The state holds the
// parameters as XML text; the value is changed in place, so every length in
// the blob stays valid. Empty when the state holds no such value.
inline std::vector<std::uint8_t> with_bypass_on(std::span<const std::uint8_t> state) {
  std::vector<std::uint8_t> bytes(state.begin(), state.end());
  const std::string text(bytes.begin(), bytes.end());
  const std::string off = "id=\"bypass\" value=\"0.0\"";
  const auto at = text.find(off);
  if (at == std::string::npos) return {};
  bytes[at + off.size() - 4] = '1';
  return bytes;
}

// What the host makes of a plug-in's parameters: the titles of all that the
// plug-in declares, the positions of those it flags as its own bypass, the
// names the host lists (JUCE's trailing program parameters apart) and the
// number of programs each of those offers.
struct ParameterView {
  std::vector<std::string> titles;
  std::vector<std::size_t> bypass_flagged;
  std::vector<std::string> listed;
  std::vector<std::size_t> program_choices;
};

inline ParameterView parameter_view(davud_vst3_host::ffi::instance::Instance& instance,
                                    const davud_dsp::PluginInfo& info) {
  ParameterView view;
  const auto all = instance.params();
  for (std::size_t i = 0; i < all.size(); ++i) {
    view.titles.push_back(all[i].title);
    if ((all[i].flags & Steinberg::Vst::ParameterInfo::kIsBypass) != 0) view.bypass_flagged.push_back(i);
  }
  for (const davud_dsp::ParamInfo& p : info.params) view.listed.push_back(p.name);
  while (!view.listed.empty() && view.listed.back() == "Program") {
    view.program_choices.insert(view.program_choices.begin(), info.params[view.listed.size() - 1].choices.size());
    view.listed.pop_back();
  }
  return view;
}

}  // namespace davud_plugin_testing
