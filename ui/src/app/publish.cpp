// Handing the document to the audio side: once per frame, and only when the
// engine's revision moved since the last time.

#include "davud/ui/sound_app.h"

namespace davud_ui {

void SoundApp::publish_if_changed() {
  const std::uint64_t revision = engine.revision();
  if (revision == published_revision) return;
  published_revision = revision;
  if (player) player->publish(engine);
}

}  // namespace davud_ui
