#pragma once
// Static descriptions of the built-in processors that are listed by the
// registry but described outside their own processor files.

#include "davud/dsp/plugin_info.h"

namespace davud_dsp::builtin_descriptions {

const PluginInfo& expander_gate();
const PluginInfo& de_esser();
const PluginInfo& maximizer();
const PluginInfo& channel_strip();
const PluginInfo& room_reverb();
const PluginInfo& plate_reverb();
const PluginInfo& mod_delay();
const PluginInfo& auto_pan();
const PluginInfo& chorus();
const PluginInfo& flanger();
const PluginInfo& phaser();
const PluginInfo& ring_mod();
const PluginInfo& saturator();
const PluginInfo& tape_machine();
const PluginInfo& lofi();
const PluginInfo& rectifier();
const PluginInfo& subharmonic();
const PluginInfo& pitch_shifter();
const PluginInfo& time_shift();
const PluginInfo& gain();
const PluginInfo& trim();
const PluginInfo& invert();
const PluginInfo& dc_offset_removal();
const PluginInfo& signal_generator();
const PluginInfo& dither();
const PluginInfo& subtractive_synth();
const PluginInfo& deruro();
const PluginInfo& drum_synth();
const PluginInfo& sampler();

}  // namespace davud_dsp::builtin_descriptions
