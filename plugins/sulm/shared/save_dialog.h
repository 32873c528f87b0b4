#pragma once
// The dialog that asks for the name of a new user preset.

#include "preset_store.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tkv {

// Opens asynchronously ("Save Preset", pre-filled with the current name, all
// text selected). Save (return) hands the text to PresetStore::save_user,
// Cancel (escape) writes nothing; `after_close` runs either way. The store must
// outlive the dialog (the editor that opens it owns neither).
void show_save_dialog(juce::Component* associated, PresetStore& presets, std::function<void()> after_close);

}  // namespace tkv
