#pragma once
// Loads VST3 bundles through JUCE's plug-in hosting, as a JUCE-based host does.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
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

// What a shell command printed (standard error included) and whether it ended with status 0.
std::pair<std::string, bool> command_output(const std::string& command);

// Runs the editor-window program (`program`, davud_juce_editor_window) on a
// bundle under an Xvfb of its own with a screen of `screen` ("1600x700"): the
// bundle's editor in a JUCE host window, photographed into `png`. Returns the
// program's output ("window W x H, editor W x H") and whether it succeeded.
std::pair<std::string, bool> photograph_editor_window(const std::string& program, const std::string& bundle,
                                                      const std::string& png, const std::string& screen);

// The first tool that photographing needs and is missing (xvfb-run, xwd, convert, python3-pil).
std::optional<std::string> missing_window_tool();

}  // namespace davud_juce_testing
