#include "juce_test_host.h"

namespace davud_juce_testing {

std::vector<juce::PluginDescription> find_types(const juce::String& bundle_path) {
  juce::VST3PluginFormat format;
  juce::OwnedArray<juce::PluginDescription> found;
  format.findAllTypesForFile(found, bundle_path);
  std::vector<juce::PluginDescription> types;
  for (const juce::PluginDescription* type : found) types.push_back(*type);
  return types;
}

std::unique_ptr<juce::AudioPluginInstance> create_instance(const juce::PluginDescription& type, double rate,
                                                           int block, juce::String& error) {
  juce::AudioPluginFormatManager manager;
  manager.addDefaultFormats();
  return manager.createPluginInstance(type, rate, block, error);
}

void pump_messages(int milliseconds) {
  juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

}  // namespace davud_juce_testing
