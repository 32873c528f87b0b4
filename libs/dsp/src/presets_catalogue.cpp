/*
 * Finds a plugin's presets by id, dynamics tables before effects tables, and applies one by
 * setting every parameter the plugin declares.
 */
#include "davud/dsp/factory_presets.h"

#include "presets_tables.h"

namespace davud_dsp::factory_presets {

std::span<const Preset> factory_presets(std::string_view id) {
  for (const PresetTable& table : detail::dynamics_tables()) {
    if (table.id == id) return table.presets;
  }
  for (const PresetTable& table : detail::effects_tables()) {
    if (table.id == id) return table.presets;
  }
  return {};
}

void apply_preset(Plugin& plugin, const Preset& preset) {
  const auto values = preset.values();
  for (const ParamInfo& info : plugin.info().params) {
    // Starting from the default keeps an earlier preset's values from lingering; pairs whose id
    // the plugin lacks are ignored.
    float value = info.default_value;
    for (const PresetValue& pair : values) {
      if (pair.id == info.id) {
        value = pair.value;
        break;
      }
    }
    plugin.set_param(info.id, value);
  }
}

}  // namespace davud_dsp::factory_presets
