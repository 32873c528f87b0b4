#include "davud/ui/app/audio_session.h"

#include <algorithm>
#include <memory>

#include "davud/model/insert.h"
#include "davud/model/session.h"

namespace davud_ui::app::audio_session {

std::optional<std::string> keyboard_playing(const davud_model::session::Session& session, const Lent& lent) {
  using davud_model::track::TrackKind;
  const auto& selected = session.edit.selected_tracks;
  const bool through_track = std::any_of(session.tracks.begin(), session.tracks.end(), [&](const auto& track) {
    const bool instrument_kind = track.kind == TrackKind::Instrument || track.kind == TrackKind::Midi;
    return instrument_kind && track.instrument.has_value() &&
           std::find(selected.begin(), selected.end(), track.id) != selected.end();
  });
  if (through_track) return std::nullopt;
  return lent.keyboard_tried.value_or(kKeyboardDefaultInstrument);
}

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
  const davud_engine::Snapshot& base = audition && audition->session ? audition->session : document;
  if (!keyboard) return base;
  auto copy = std::make_shared<davud_model::session::Session>(*base);
  copy->tracks.push_back(keyboard_track(*keyboard));
  return copy;
}

}  // namespace davud_ui::app::audio_session
