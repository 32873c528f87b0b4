/*
 * Packs the whole plug-in state into the host's memory block and restores it. Writing decorates a
 * copy of the parameter tree with the preset name, scale and version, then serialises it. Reading
 * goes the other way and finishes each check that can fail before it touches the store, the scale
 * or the parameters.
 */
#include "state_blob.h"

#include <cmath>

namespace tkv {

namespace {

// A stored value that is no finite number ("nan", "inf" in a damaged or
// hand-edited state) would reach the audio path as it stands: the parameter
// takes its default instead.
void replace_non_finite_values(juce::AudioProcessorValueTreeState& state, juce::ValueTree& tree) {
  // The child is a handle to the node inside the tree, so setting its property changes the tree
  // itself.
  for (juce::ValueTree child : tree) {
    if (!child.hasProperty("value")) continue;
    juce::RangedAudioParameter* parameter = state.getParameter(child.getProperty("id").toString());
    if (parameter == nullptr || std::isfinite(static_cast<double>(child.getProperty("value")))) continue;
    child.setProperty("value", parameter->convertFrom0to1(parameter->getDefaultValue()), nullptr);
  }
}

}  // namespace

void write_state_blob(juce::AudioProcessorValueTreeState& state, const PresetStore& presets, float ui_scale,
                      const char* plugin_version, juce::MemoryBlock& destination) {
  // A copy, so the extra root properties below are not set on the live tree.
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
  // The wrapper's marker and length take 8 bytes, so a blob of that size or less has no text.
  if (data == nullptr || size <= 8) return false;
  const std::unique_ptr<juce::XmlElement> xml = juce::AudioProcessor::getXmlFromBinary(data, size);
  if (xml == nullptr || !xml->hasTagName(state.state.getType())) return false;
  juce::ValueTree tree = juce::ValueTree::fromXml(*xml);
  if (!tree.isValid()) return false;
  // Has to come before replaceState, which passes the values on to the parameters.
  replace_non_finite_values(state, tree);
  presets.set_current_name(tree.hasProperty("presetName") ? tree.getProperty("presetName").toString()
                                                          : juce::String("Default"));
  const float scale = tree.hasProperty("uiScale") ? static_cast<float>(tree.getProperty("uiScale")) : 0.0f;
  // Zero means that no usable scale was stored; the editor then picks one from the display width.
  ui_scale.store(std::isfinite(scale) ? scale : 0.0f);
  state.replaceState(tree);
  return true;
}

}  // namespace tkv
