#pragma once
// A/B compare: two complete settings, one live in the parameters and the other
// kept as a copy of the parameter tree's state.

#include <juce_audio_processors/juce_audio_processors.h>

#include <span>

namespace tkv {

struct AbCompare {
  juce::ValueTree slot;  // the settings of the slot that is not active; invalid until first used
  bool is_b = false;     // false while slot A is active
};

// Exchanges the live settings with the stored slot and flips the active slot.
// Ids in `fixed_ids` (and ids the tree does not know) stay as they are. With no
// stored slot nothing changes but the slot, which becomes a copy of the live
// settings. Parameter changes are host gestures.
void ab_switch(juce::AudioProcessorValueTreeState& state, AbCompare& compare,
               std::span<const char* const> fixed_ids);

// The other slot becomes a copy of the live settings; the active slot stays.
void ab_copy(juce::AudioProcessorValueTreeState& state, AbCompare& compare);

}  // namespace tkv
