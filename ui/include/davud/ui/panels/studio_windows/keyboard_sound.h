#pragma once
// What the MIDI Keyboard window plays: the instrument of a project track or
// a processor on trial that never enters the project; the note the keys
// left sounding; and step writing, which turns each key played into a note
// of the MIDI clip being edited and moves the playhead one eighth on.

#include <cstdint>
#include <optional>
#include <string>

#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::panels::studio_windows {

struct Host;

// The user's choice, kept while the program runs.
struct KeyboardSound {
  enum class Kind : std::uint8_t { Follow, Track, Try };
  Kind kind = Kind::Follow;
  davud_model::TrackId track{};  // Track
  std::string processor;          // Try: a built-in or hosted processor id
  friend bool operator==(const KeyboardSound&, const KeyboardSound&) = default;
};

// What actually plays: a track, or a processor on trial.
struct KeyboardPlaying {
  std::optional<davud_model::TrackId> track;
  std::string trial;  // when no track
  bool on_trial() const { return !track.has_value(); }
  friend bool operator==(const KeyboardPlaying&, const KeyboardPlaying&) = default;
};

// The note the keys sound through the player.
struct SoundingNote {
  davud_model::TrackId target{};
  std::uint8_t note = 0;
  double started = 0.0;  // input-clock seconds
};

// The keyboard's state, owned by the application and not saved.
struct KeyboardState {
  KeyboardSound sound;
  int octave = 0;  // -3..3
  bool down = false;
  std::optional<std::uint8_t> note;
  bool write = false;
  std::uint8_t velocity = 100;  // 1..127
  std::optional<SoundingNote> sounding;
};

// The built-in synthesizer the keyboard falls back to.
inline constexpr const char* kFallbackInstrument = "subtractive_synth";
// Where notes on trial are addressed: the audio side's own "Keyboard" track.
davud_model::TrackId trial_target();
// A note held this long after the pointer let go ends on its own.
inline constexpr double kAuditionHold = 0.16;

KeyboardPlaying keyboard_playing(const davud_model::session::Session& session, const KeyboardSound& sound);
KeyboardPlaying keyboard_playing(const Host& host);
// The track's name (empty when it is gone) or the processor's display name.
std::string sound_name(const davud_model::session::Session& session, const KeyboardPlaying& playing);
// The target the notes of what plays go to.
davud_model::TrackId note_target(const KeyboardPlaying& playing);

// The popup body of the sound button; picks replace the choice and close it.
void sound_menu(const Host& host);

// The tick in the clip where a step at the playhead starts, never before 0.
std::int64_t step_start_ticks(const davud_model::session::Session& session, std::int64_t clip_start);
// Writes the note as an eighth at the playhead into the edited MIDI clip and
// moves the playhead an eighth on; nothing without such a clip.
void write_step(AppCore& core, std::uint8_t note, std::uint8_t velocity);

// Sounds a note (ending the one before); the same target and note again keeps it.
void audition(const Host& host, davud_model::TrackId target, std::uint8_t note, std::uint8_t velocity, double now);
// Ends the sounding note now.
void audition_stop(const Host& host);
// Ends the note once no pointer button is held and it sounded long enough.
void audition_tick(const Host& host, double now, bool button_held);

}  // namespace davud_ui::panels::studio_windows
