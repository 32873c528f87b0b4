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

// Counts a processor's host-display updates that say the program changed
// (what makes a host read every parameter again); it listens while it lives.
class ProgramChangeCounter : public juce::AudioProcessorListener {
 public:
  explicit ProgramChangeCounter(juce::AudioProcessor& processor) : processor_(processor) {
    processor_.addListener(this);
  }
  ~ProgramChangeCounter() override { processor_.removeListener(this); }
  ProgramChangeCounter(const ProgramChangeCounter&) = delete;
  ProgramChangeCounter& operator=(const ProgramChangeCounter&) = delete;

  void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
  void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override {
    if (details.programChanged) ++count;
  }

  int count = 0;

 private:
  juce::AudioProcessor& processor_;
};

// The layouts of main input and output a host may ask for that the Brask
// effects take (mono to mono, stereo to stereo) or refuse (any other pair,
// disabled buses and surround included), judged through
// checkBusesLayoutSupported: "" when each answer is right, else the wrong
// ones ("mono -> stereo accepted; "). Through JUCE's VST3 hosting leave the
// disabled buses out: that host takes a disabled bus as one switched off and
// accepts it whatever the plug-in says.
juce::String wrong_layouts(juce::AudioProcessor& processor, bool with_disabled_buses = true);

// What a shell command printed (standard error included) and whether it ended with status 0.
std::pair<std::string, bool> command_output(const std::string& command);

// Runs the editor-window program (`program`, davud_juce_editor_window) on a
// bundle under an Xvfb of its own with a screen of `screen` ("1600x700"): the
// bundle's editor in a JUCE host window, photographed into `png`. Returns the
// program's output ("window W x H, editor W x H") and whether it succeeded.
std::pair<std::string, bool> photograph_editor_window(const std::string& program, const std::string& bundle,
                                                      const std::string& png, const std::string& screen);

// The first tool that photographing needs and is missing (Xvfb, xauth, mcookie, xwd, convert, python3-pil).
std::optional<std::string> missing_window_tool();

}  // namespace davud_juce_testing
