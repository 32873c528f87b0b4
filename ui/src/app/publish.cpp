// Handing the session to the audio side: once per frame, and only when the
// engine's revision, the keyboard's instrument or the audition moved since
// the last time.

#include "davud/ui/sound_app.h"

namespace davud_ui {

namespace publish_detail {

std::optional<std::string> keyboard_now(const SoundApp& app) {
  if (!app.state.show_midi_keyboard) return std::nullopt;
  return app::audio_session::keyboard_playing(app.engine.session(), app.audio_lent);
}

}  // namespace publish_detail

davud_engine::Snapshot SoundApp::audio_session() const {
  return app::audio_session::build(engine.snapshot(), audio_lent.audition, publish_detail::keyboard_now(*this));
}

void SoundApp::publish_if_changed() {
  app::audio_session::Published now{engine.revision(), publish_detail::keyboard_now(*this), std::nullopt};
  if (audio_lent.audition) now.audition = audio_lent.audition->clip;
  if (now == published) return;
  published = std::move(now);
  if (player) player->publish_session(engine, audio_session());
}

void SoundApp::publish_now() {
  if (player) player->publish_session(engine, audio_session());
}

}  // namespace davud_ui
