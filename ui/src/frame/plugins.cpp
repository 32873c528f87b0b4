// Applying an effect insert into audio: the command, the status line and the
// undo steps that become one.

#include <cstddef>

#include <fmt/format.h>

#include "davud/model/session.h"
#include "davud/ui/audio_editor/audition.h"
#include "davud/ui/plugins/applied_effect.h"
#include "davud/ui/sound_app.h"

namespace davud_ui {

void SoundApp::apply_effect(davud_model::TrackId track, std::uint64_t slot) {
  // The editor closes first, so it stays closed even when the command below fails.
  if (player) player->close_editor(track, slot);
  // When the audio editor takes the request, nothing below runs: no command, no status text, no
  // window cleanup and no undo merge from here.
  if (audio_editor::apply_effect(core, track, slot)) return;
  auto result = run("mix.insert_apply", nlohmann::ordered_json{{"track", track.value}, {"slot", slot}});
  if (!result) {
    // A failed command leaves the plug-in window and the apply offer in place.
    status = result.error();
    return;
  }
  // A result without a "clips" array counts as 0, which reads "0 clips"; one entry reads "1 clip".
  std::size_t clips = 0;
  if (result->is_object()) {
    if (auto found = result->find("clips"); found != result->end() && found->is_array()) clips = found->size();
  }
  std::string name = "Effect";
  if (result->is_object()) {
    if (auto found = result->find("effect"); found != result->end() && found->is_string()) name = found->get<std::string>();
  }
  const auto* owner = engine.session().track(track);
  status = owner != nullptr ? fmt::format("{} applied to {} {} on {}", name, clips, clips == 1 ? "clip" : "clips", owner->name)
                            : fmt::format("{} applied to {} {}", name, clips, clips == 1 ? "clip" : "clips");
  const WindowKey key{track.value, slot};
  std::erase(state.plugin_windows, key);
  std::erase(state.apply_offers, key);
  // Comes last, once the command has succeeded, since its undo steps must exist before they can
  // become one.
  applied_effect_is_one_undo(track, slot);
}

void SoundApp::applied_effect_is_one_undo(davud_model::TrackId track, std::uint64_t slot) {
  app::plugins::applied_effect_is_one_undo(engine, track, static_cast<std::size_t>(slot));
}

}  // namespace davud_ui
