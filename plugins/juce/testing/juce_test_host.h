#pragma once
// Loads VST3 bundles through JUCE's plug-in hosting, as a JUCE-based host does.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace davud_juce_testing {

// Every plug-in type JUCE's VST3 format finds in a bundle folder.
std::vector<juce::PluginDescription> find_types(const juce::String& bundle_path);

// A new instance of a found type through AudioPluginFormatManager's default
// formats, prepared for `rate` and `block`; null with `error` set on failure.
std::unique_ptr<juce::AudioPluginInstance> create_instance(const juce::PluginDescription& type, double rate,
                                                           int block, juce::String& error);

// Runs the message loop for a while (asynchronous updates, editor timers).
void pump_messages(int milliseconds);

}  // namespace davud_juce_testing
