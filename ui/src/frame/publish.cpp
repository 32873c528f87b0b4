// Handing the session to the audio side: once per frame, and only when the
// engine's revision, the keyboard's instrument or the audition moved since
// the last time.

#include "davud/ui/sound_app.h"

#include "davud/ui/audio_editor/audition.h"
#include "davud/ui/audio_editor/view.h"
#include "davud/ui/panels/studio_windows/keyboard_sound.h"

namespace davud_ui {

namespace {

std::optional<std::string> keyboard_now(const SoundApp& app) {
  if (!app.state.show_midi_keyboard) return std::nullopt;
  const auto playing = panels::studio_windows::keyboard_playing(app.engine.session(), app.keyboard->sound);
  if (!playing.on_trial()) return std::nullopt;
  return playing.trial;
}

}  // namespace

davud_engine::Snapshot SoundApp::audio_session() const {
  std::optional<app::audio_session::Audition> audition = audio_lent.audition;
  if (auto heard = audio_editor::audition(core, engine.snapshot())) {
    audition = app::audio_session::Audition{davud_model::ClipId{*state.audio_editor_clip}, *heard};
  }
  return app::audio_session::build(engine.snapshot(), audition, keyboard_now(*this));
}

void SoundApp::publish_if_changed() {
  app::audio_session::Published now{engine.revision(), keyboard_now(*this), std::nullopt};
  if (audio_lent.audition) now.audition = audio_lent.audition->clip;
  if (auto open = audio_editor::open_clip(core)) now.audition = open->clip.id;
  if (now == published) return;
  published = std::move(now);
  publish_now();
}

void SoundApp::publish_now() {
  if (auto* side = instance_side()) side->publish_session(engine, audio_session());
}

}  // namespace davud_ui
