#pragma once
// The session the audio side plays: the document, or the audio editor's
// audition of an edit in its place, with the MIDI Keyboard window's own
// instrument track added while that window plays an instrument no track
// holds. The document itself is never changed.

#include <cstdint>
#include <optional>
#include <string>

#include "davud/engine/engine.h"
#include "davud/model/ids.h"
#include "davud/model/track.h"

namespace davud_ui::app::audio_session {

// The keyboard's track: all bits set but the lowest three, far above the ids
// a session hands out. The keyboard sends its notes here.
inline constexpr std::uint64_t kKeyboardTrackId = ~std::uint64_t{7};

// The audio editor's audition: the clip it has open and the session to play instead.
struct Audition {
  davud_model::ClipId clip;
  davud_engine::Snapshot session;
};

// What windows lend the audio session.
struct Lent {
  std::optional<Audition> audition;
};

// What was last handed to the audio side.
struct Published {
  std::uint64_t revision = 0;
  std::optional<std::string> keyboard;
  std::optional<davud_model::ClipId> audition;
  friend bool operator==(const Published&, const Published&) = default;
};

// The hidden, solo-safe "Keyboard" instrument track for that processor.
davud_model::track::Track keyboard_track(const std::string& processor);

// The session to play: `document`, or the audition in its place, with the
// keyboard's track appended when `keyboard` names a processor (then a copy).
davud_engine::Snapshot build(const davud_engine::Snapshot& document, const std::optional<Audition>& audition,
                             const std::optional<std::string>& keyboard);

}  // namespace davud_ui::app::audio_session
