#include "davud/ui/plugins/editor_opening.h"

#include "davud/kit/ui/ids.h"
#include "davud/ui/i18n/translate.h"

namespace davud_ui::app::editor_opening {

namespace {

// The failed flag is kept as a value of its own type beside the asked time.
struct Failed {};

davud_kit::ui::Id asked_id(davud_model::TrackId track, std::size_t slot) {
  return davud_kit::ui::derive(0, "plugin_editor_asked", track.value, slot);
}

davud_kit::ui::Id failed_id(davud_model::TrackId track, std::size_t slot) {
  return davud_kit::ui::derive(0, "plugin_editor_failed", track.value, slot);
}

}  // namespace

EditorStep editor_step(bool has_editor, bool editor_open, double waited) {
  if (has_editor) return editor_open ? EditorStep::EditorShowing : EditorStep::OpenEditor;
  // A plug-in may report its editor a little after it loads.
  return waited < 2.5 ? EditorStep::Wait : EditorStep::Draw;
}

std::string refused_text(std::string_view name, std::string_view reason) {
  return std::string(name).append(": ").append(i18n::tr(reason));
}

Opening open_hosted_editor(davud_kit::ui::Memory& memory, preset_bar::EditorHost* host, davud_model::TrackId track,
                           std::size_t slot, std::string_view name, double now) {
  // A failed editor is not tried again while the memory lasts.
  if (memory.get<Failed>(failed_id(track, slot))) return {.draw = true};
  const auto asked_key = asked_id(track, slot);
  const double asked = memory.update<double>(asked_key, [now](const std::optional<double>& held) {
    const double at = held.value_or(now);
    return std::pair{at, at};
  });
  const bool has = host != nullptr && host->has_editor(track, slot);
  const bool open = has && host->editor_open(track, slot);
  switch (editor_step(has, open, now - asked)) {
    case EditorStep::EditorShowing: memory.remove<double>(asked_key); return {.keep = false};
    case EditorStep::OpenEditor: {
      memory.remove<double>(asked_key);
      auto opened = host->open_editor(track, slot);
      if (opened) return {.keep = false};
      memory.insert(failed_id(track, slot), Failed{});
      return {.draw = true, .warning = refused_text(name, opened.error())};
    }
    case EditorStep::Wait: return {.repaint = true};
    case EditorStep::Draw: break;
  }
  return {.draw = true};
}

}  // namespace davud_ui::app::editor_opening
