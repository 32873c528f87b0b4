/*
 * Swaps or copies complete settings between the live parameters and one stored slot.
 */
#include "ab_compare.h"

#include <algorithm>

namespace tkv {

void ab_switch(juce::AudioProcessorValueTreeState& state, AbCompare& compare,
               std::span<const char* const> fixed_ids) {
  // Taken before the loop overwrites the parameters; it replaces the slot only after the old slot
  // has been read.
  juce::ValueTree live = state.copyState();
  if (compare.slot.isValid()) {
    for (const juce::ValueTree& child : compare.slot) {
      const juce::String id = child.getProperty("id").toString();
      if (std::any_of(fixed_ids.begin(), fixed_ids.end(), [&id](const char* fixed) { return id == fixed; }))
        continue;
      juce::RangedAudioParameter* parameter = state.getParameter(id);
      if (parameter == nullptr) continue;
      parameter->beginChangeGesture();
      // The state stores values in the parameter's own units, while the host call takes 0 to 1.
      parameter->setValueNotifyingHost(parameter->convertTo0to1(static_cast<float>(child.getProperty("value"))));
      parameter->endChangeGesture();
    }
  }
  compare.slot = std::move(live);
  compare.is_b = !compare.is_b;
}

void ab_copy(juce::AudioProcessorValueTreeState& state, AbCompare& compare) { compare.slot = state.copyState(); }

}  // namespace tkv
