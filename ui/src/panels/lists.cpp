#include "davud/ui/panels/lists.h"

#include <string>

#include <imgui.h>

#include "davud/model/session.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::panels {

namespace lists_detail {

void empty_note(const char* text) { ImGui::TextDisabled("%s", text); }

}  // namespace lists_detail

void tracks::tracks_and_groups(SoundApp& app) {
  const auto& session = app.engine.session();
  if (session.tracks.size() == 0) lists_detail::empty_note("No tracks");
  for (const auto& track : session.tracks) ImGui::TextUnformatted(track.name.c_str());
  if (!session.groups.empty()) {
    ImGui::Separator();
    for (const auto& group : session.groups) ImGui::TextDisabled("%s", group.name.c_str());
  }
}

void clips::clip_list(SoundApp& app) {
  const auto& sources = app.engine.session().sources;
  if (sources.empty()) lists_detail::empty_note("No clips");
  for (const auto& source : sources) ImGui::TextUnformatted(source.name.c_str());
}

}  // namespace davud_ui::panels
