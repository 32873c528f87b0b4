#pragma once
// Opening a hosted plug-in's editor under the Guardian's watch: the watch
// file lives while the plug-in opens its window, so a plug-in that crashes
// the program there is set aside at the next start.

#include <memory>
#include <string>

#include "davud/dsp/editor.h"
#include "davud/mix/set_aside.h"

namespace davud_plugin_guard {
class Guardian;
}

namespace davud_mix::editor_guard {

// The editor with every operation passed on and `open` watched; once the
// plug-in is set aside, `open` is refused in the words `words` gives. Editors
// of built-in processors, or without a guardian, are handed back unchanged.
std::unique_ptr<davud_dsp::PluginEditor> guard_editor(std::unique_ptr<davud_dsp::PluginEditor> editor,
                                                      davud_plugin_guard::Guardian* guardian, std::string id,
                                                      SetAsideWords words);

}  // namespace davud_mix::editor_guard
