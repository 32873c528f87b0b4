// The editor window side of a hosted VST3 plug-in. For now no window is
// shown: every plug-in answers that it has no editor.
#include "davud/vst3_host/editor_link.h"

namespace davud_vst3_host::ffi::editor {

std::expected<void, std::string> EditorSurface::open(Steinberg::Vst::IEditController& /*controller*/,
                                                     std::string_view /*title*/) {
  return std::unexpected(std::string("this plugin has no editor"));
}

std::unique_ptr<EditorSurface> make_editor_surface() { return std::make_unique<EditorSurface>(); }

std::unique_ptr<davud_dsp::PluginEditor> make_plugin_editor(EditorParts /*parts*/) { return nullptr; }

}  // namespace davud_vst3_host::ffi::editor
