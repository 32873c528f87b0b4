#include "davud/ui/panels/floating.h"

#include <algorithm>

#include "davud/ui/midi_setup/window.h"
#include "davud/ui/panels/about.h"
#include "davud/ui/panels/processor_window/window_frame.h"
#include "davud/ui/panels/transport/big_counter.h"
#include "davud/ui/settings/window.h"
#include "davud/ui/panels/windows/tool_windows.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/toolbar/dock.h"
#include "davud/ui/toolbar/strip.h"
#include "davud/ui/updates/window.h"

namespace davud_ui::panels {

float cascade_offset(std::uint64_t slot) {
  if (slot == kInstrumentSlot) return 0.0F;
  return 22.0F * static_cast<float>(std::min<std::uint64_t>(slot, 12));
}

std::string short_title(std::string_view track_name, std::uint64_t slot) {
  std::string out(track_name);
  if (slot == kInstrumentSlot) return out + " · instrument";
  if (slot == kCurveEqSlot) return out + " · curve EQ";
  return out + " · insert " + std::to_string(slot + 1);
}

std::string full_title(std::string_view track_name, std::uint64_t slot, std::string_view processor) {
  return short_title(track_name, slot) + " · " + std::string(processor);
}

std::string window_key(std::uint64_t track, std::uint64_t slot) {
  return "plugin-" + std::to_string(track) + "-" + std::to_string(slot);
}

bool hosted(std::string_view processor_id) {
  return processor_id.starts_with("clap:") || processor_id.starts_with("vst3:") || processor_id.starts_with("au:");
}

EditorStep editor_step(bool has_editor, bool editor_open, double waited) {
  if (has_editor) return editor_open ? EditorStep::EditorShowing : EditorStep::OpenEditor;
  // A plug-in may report its editor a little after it loads.
  return waited < 2.5 ? EditorStep::Wait : EditorStep::Draw;
}

void floating(SoundApp& app, davud_kit::ui::Context& kit) {
  plugins::processor_windows(app, kit);
  transport::big_counter(app, kit);
  toolbar::loose_transport(app, kit, *app.toolbar);
  about::about(app, kit);
  about::session_info(app, kit);
  settings::window(app, kit);
  midi_in::window(app, kit);
  windows::show(app, kit);
  updates::banner(app, kit);
}

}  // namespace davud_ui::panels
