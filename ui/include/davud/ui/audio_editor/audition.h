#pragma once
// While the audio editor is open only its clip sounds (through its own
// track's inserts and fader), and an effect tried on that track can be
// printed into the clip as one "Apply Effect" step.

#include <cstdint>
#include <optional>
#include <string_view>

#include "davud/engine/engine.h"
#include "davud/model/ids.h"
#include "davud/model/session.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::audio_editor {

// The session in which only that clip of that track sounds: the other clips
// of its active clip set are gone, its mute, solo and sends are off, and
// every other track but the master is muted.
davud_model::session::Session audition_of(const davud_model::session::Session& session, davud_model::TrackId track,
                                          davud_model::ClipId clip);
// The listening session while the editor is open on an audio clip; none otherwise.
std::optional<davud_engine::Snapshot> audition(const AppCore& core, const davud_engine::Snapshot& session);

// Whether an effect rings on after its input stops (reverbs, delays, echoes):
// by its category when it is known, else by the words of its name or id.
bool rings_on(std::string_view processor_id);

// Prints the insert of that slot into the edited clip (its selection, or the
// whole clip). False when the editor is not open on a clip of that track, so
// that the application prints the effect its own way.
bool apply_effect(AppCore& core, davud_model::TrackId track, std::uint64_t slot);

}  // namespace davud_ui::audio_editor
