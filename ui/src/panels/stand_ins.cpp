/*
 * Shows a document's main view: the mixer's content when edit is false, otherwise a heading and a
 * dimmed line with the session's name and track count.
 */
#include "davud/ui/panels/stand_ins.h"

#include <imgui.h>

#include "davud/model/session.h"
#include "davud/ui/mix_window/content.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::panels::stand_ins {

void document_view(SoundApp& app, bool edit) {
  if (!edit) {
    mix_window::content(app);
    return;
  }
  const auto& session = app.engine.session();
  ImGui::TextUnformatted(edit ? "Timeline" : "Mixer");
  ImGui::TextDisabled("%s: %zu tracks", session.name.c_str(), session.tracks.size());
}

}  // namespace davud_ui::panels::stand_ins
