/*
 * Draws the name of each session source as a line of text, in the session's order, or a dimmed
 * note when there are none.
 */
#include "davud/ui/panels/lists.h"

#include <string>

#include <imgui.h>

#include "davud/model/session.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::panels {

namespace lists_detail {

void empty_note(const char* text) { ImGui::TextDisabled("%s", text); }

}  // namespace lists_detail

void clips::clip_list(SoundApp& app) {
  const auto& sources = app.engine.session().sources;
  if (sources.empty()) lists_detail::empty_note("No clips");
  // Printed unformatted, so a percent sign in a name stays as it is.
  for (const auto& source : sources) ImGui::TextUnformatted(source.name.c_str());
}

}  // namespace davud_ui::panels
