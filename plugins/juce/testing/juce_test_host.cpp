/*
 * Finds and creates plug-ins through JUCE's hosting, checks bus layouts against a table and runs
 * shell commands for editor screenshots. A description from find_types goes into create_instance,
 * and photograph_editor_window hands its command line to command_output. No state is kept between
 * calls.
 */
#include "juce_test_host.h"

#include <cstdio>
#include <cstdlib>

namespace davud_juce_testing {

std::vector<juce::PluginDescription> find_types(const juce::String& bundle_path) {
  juce::VST3PluginFormat format;
  juce::OwnedArray<juce::PluginDescription> found;
  format.findAllTypesForFile(found, bundle_path);
  std::vector<juce::PluginDescription> types;
  // Copies each description, because the OwnedArray deletes its own when the function returns.
  for (const juce::PluginDescription* type : found) types.push_back(*type);
  return types;
}

std::unique_ptr<juce::AudioPluginInstance> create_instance(const juce::PluginDescription& type, double rate,
                                                           int block, juce::String& error) {
  juce::AudioPluginFormatManager manager;
  manager.addDefaultFormats();
  return manager.createPluginInstance(type, rate, block, error);
}

// Has to be called on the message thread, as JUCE requires of its dispatch loop.
void pump_messages(int milliseconds) {
  juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

juce::String wrong_layouts(juce::AudioProcessor& processor, bool with_disabled_buses) {
  using Set = juce::AudioChannelSet;
  struct Case {
    Set in, out;
    bool supported;
  };
  const Case cases[] = {
      {Set::mono(), Set::mono(), true},           {Set::stereo(), Set::stereo(), true},
      {Set::mono(), Set::stereo(), false},        {Set::stereo(), Set::mono(), false},
      {Set::create5point1(), Set::create5point1(), false}, {Set::quadraphonic(), Set::quadraphonic(), false},
      {Set::disabled(), Set::disabled(), false},  {Set::disabled(), Set::stereo(), false},
  };
  juce::String wrong;
  for (const Case& c : cases) {
    // Leaving out disabled buses drops the last two of the eight cases.
    if (!with_disabled_buses && (c.in.isDisabled() || c.out.isDisabled())) continue;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(c.in);
    layout.outputBuses.add(c.out);
    // Only a mismatch is written down, so a mono to stereo pair that is accepted adds an entry
    // ending in "accepted; ".
    if (processor.checkBusesLayoutSupported(layout) != c.supported)
      wrong << c.in.getDescription() << " -> " << c.out.getDescription() << (c.supported ? " refused; " : " accepted; ");
  }
  return wrong;
}

std::pair<std::string, bool> command_output(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {output, false};
  char chunk[512];
  while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  // The pipe is read to its end first, so the command cannot block on a full pipe; pclose then
  // gives the wait status, 0 only for a normal exit with 0.
  return {output, ::pclose(pipe) == 0};
}

std::pair<std::string, bool> photograph_editor_window(const std::string& program, const std::string& bundle,
                                                      const std::string& png, const std::string& screen) {
  // The single quotes keep paths with spaces whole, and "1600x700" becomes the screen
  // "1600x700x24", 24 being the colour depth.
  return command_output(std::string(DAVUD_XVFB_RUN) + " -a -s '-screen 0 " + screen + "x24 -nolisten tcp' '" + program + "' '" + bundle +
                        "' '" + png + "'");
}

std::optional<std::string> missing_window_tool() {
  for (const char* tool : {"Xvfb", "xauth", "mcookie", "xwd", "/usr/bin/convert"})
    if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) return tool;
  // PIL is a Python module and not a command, so importing it is the test, with the system's own
  // interpreter.
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) return "python3-pil";
  return std::nullopt;
}

}  // namespace davud_juce_testing
