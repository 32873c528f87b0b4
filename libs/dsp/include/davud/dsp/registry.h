#pragma once
// The one place that knows the 32 built-in processors by id.

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "davud/dsp/plugin.h"
#include "davud/dsp/plugin_info.h"

namespace davud_dsp {

inline constexpr std::size_t kBuiltinCount = 32;

// The static descriptions in registry order, the order every listing uses.
const std::array<const PluginInfo*, kBuiltinCount>& builtin_infos();

// The description of exactly that id (case-sensitive), or nothing. Hosted ids
// are not in the table. Allocates nothing once the table exists.
const PluginInfo* plugin_info(std::string_view id);

// A new instance at its defaults, prepared for 48000 Hz, 1024 frames and two
// channels; nothing for an id outside the table or a kind not built yet.
// Allocates.
std::unique_ptr<Plugin> create(std::string_view id);

}  // namespace davud_dsp
