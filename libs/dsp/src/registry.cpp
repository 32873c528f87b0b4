#include "davud/dsp/registry.h"

#include "builtin_descriptions.h"
#include "davud/dsp/plugins/dynamics.h"
#include "davud/dsp/plugins/eq.h"

namespace davud_dsp {

namespace {

using Table = std::array<const PluginInfo*, kBuiltinCount>;

Table make_table() {
  namespace d = builtin_descriptions;
  return Table{
      &plugins::eq::eq1_info(), &plugins::eq::eq7_info(), &plugins::dynamics::compressor_info(),
      &d::expander_gate(), &d::de_esser(), &d::maximizer(), &d::channel_strip(),
      &d::room_reverb(), &d::plate_reverb(), &d::mod_delay(), &d::auto_pan(), &d::chorus(),
      &d::flanger(), &d::phaser(), &d::ring_mod(), &d::saturator(), &d::tape_machine(),
      &d::lofi(), &d::rectifier(), &d::subharmonic(), &d::pitch_shifter(), &d::time_shift(),
      &d::gain(), &d::trim(), &d::invert(), &d::dc_offset_removal(), &d::signal_generator(),
      &d::dither(), &d::subtractive_synth(), &d::deruro(), &d::drum_synth(), &d::sampler(),
  };
}

// The kinds built so far; every other id of the table gives nothing yet.
std::unique_ptr<Plugin> construct(std::string_view id) {
  switch (id.size()) {
    case 8:
      if (id == "eq_1band") return std::make_unique<plugins::eq::Eq1>();
      if (id == "eq_7band") return std::make_unique<plugins::eq::Eq7>();
      break;
    case 10:
      if (id == "compressor") return std::make_unique<plugins::dynamics::Compressor>();
      break;
    default:
      break;
  }
  return nullptr;
}

}  // namespace

const Table& builtin_infos() {
  static const Table table = make_table();
  return table;
}

const PluginInfo* plugin_info(std::string_view id) {
  for (const PluginInfo* info : builtin_infos()) {
    if (info->id == id) return info;
  }
  return nullptr;
}

std::unique_ptr<Plugin> create(std::string_view id) {
  auto instance = construct(id);
  if (instance) instance->prepare(48000.0f, 1024, 2);
  return instance;
}

}  // namespace davud_dsp
