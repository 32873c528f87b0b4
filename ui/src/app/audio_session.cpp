/*
 * Builds the session the audio side plays: the document's snapshot, or an audition's own session
 * in its place, with a hidden instrument track added when a keyboard processor is given. With no
 * keyboard the chosen snapshot itself is handed on without a copy.
 */
#include "davud/ui/app/audio_session.h"

#include <algorithm>
#include <memory>

#include "davud/model/insert.h"
#include "davud/model/session.h"

namespace davud_ui::app::audio_session {

davud_model::track::Track keyboard_track(const std::string& processor) {
  auto track = davud_model::track::Track::create(davud_model::TrackId{kKeyboardTrackId}, "Keyboard",
                                                 davud_model::track::TrackKind::Instrument,
                                                 davud_model::mixer::ChannelFormat::stereo(), {120, 126, 255});
  track.instrument = davud_model::mixer::Insert::create(processor);
  track.hidden = true;
  // Soloing other tracks must not silence what the player is trying out.
  track.mixer.solo_safe = true;
  return track;
}

davud_engine::Snapshot build(const davud_engine::Snapshot& document, const std::optional<Audition>& audition,
                             const std::optional<std::string>& keyboard) {
  // An audition replaces the document only when it carries a session of its own.
  const davud_engine::Snapshot& base = audition && audition->session ? audition->session : document;
  if (!keyboard) return base;
  // The base may be shared with other holders, so the extra track goes onto a copy.
  auto copy = std::make_shared<davud_model::session::Session>(*base);
  copy->tracks.push_back(keyboard_track(*keyboard));
  return copy;
}

}  // namespace davud_ui::app::audio_session
