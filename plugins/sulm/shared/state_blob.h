#pragma once
// The plug-in state: the parameter tree as XML in JUCE's binary wrapper
// ("VC2!", little-endian length, UTF-8 text, a zero byte), with the preset name,
// the editor scale and the plug-in version on the root element.

#include "preset_store.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace tkv {

void write_state_blob(juce::AudioProcessorValueTreeState& state, const PresetStore& presets, float ui_scale,
                      const char* plugin_version, juce::MemoryBlock& destination);

// Restores parameters, preset name and scale; a blob that is cut, not ours or
// not XML changes nothing and gives false. Clears the undo history.
bool read_state_blob(juce::AudioProcessorValueTreeState& state, PresetStore& presets,
                     std::atomic<float>& ui_scale, const void* data, int size);

}  // namespace tkv
