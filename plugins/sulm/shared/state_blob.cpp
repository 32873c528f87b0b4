#include "state_blob.h"

namespace tkv {

void write_state_blob(juce::AudioProcessorValueTreeState& state, const PresetStore& presets, float ui_scale,
                      const char* plugin_version, juce::MemoryBlock& destination) {
  juce::ValueTree tree = state.copyState();
  if (!tree.isValid()) return;
  tree.setProperty("presetName", presets.current_name(), nullptr);
  tree.setProperty("uiScale", static_cast<double>(ui_scale), nullptr);
  tree.setProperty("pluginVersion", plugin_version, nullptr);
  if (const std::unique_ptr<juce::XmlElement> xml = tree.createXml())
    juce::AudioProcessor::copyXmlToBinary(*xml, destination);
}

bool read_state_blob(juce::AudioProcessorValueTreeState& state, PresetStore& presets,
                     std::atomic<float>& ui_scale, const void* data, int size) {
  if (data == nullptr || size <= 8) return false;
  const std::unique_ptr<juce::XmlElement> xml = juce::AudioProcessor::getXmlFromBinary(data, size);
  if (xml == nullptr || !xml->hasTagName(state.state.getType())) return false;
  const juce::ValueTree tree = juce::ValueTree::fromXml(*xml);
  if (!tree.isValid()) return false;
  presets.set_current_name(tree.hasProperty("presetName") ? tree.getProperty("presetName").toString()
                                                          : juce::String("Default"));
  ui_scale.store(tree.hasProperty("uiScale") ? static_cast<float>(tree.getProperty("uiScale")) : 0.0f);
  state.replaceState(tree);
  return true;
}

}  // namespace tkv
