#pragma once
// Turning a MIDI or instrument track into audio: the track is rendered alone,
// before its fader, through its instrument and inserts, from its first note
// clip until its sound has died away (at most twelve seconds after the last),
// and the audio lands as one clip on a new audio track right below it, which
// takes over the track's mixing; the MIDI track is then switched off.
//
// A conversion renders block by block on a private copy of the session, so a
// window can step it between frames while the user goes on editing; `place`
// then finds the MIDI track again by id in the session as it is by then.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "davud/engine/error.h"
#include "davud/mix/range_render.h"
#include "davud/model/ids.h"

namespace davud_engine {
class Engine;
}
namespace davud_model::session {
struct Session;
}
namespace davud_model::track {
struct Track;
}

namespace davud_engine::io::to_audio {

// Render samples at or below this magnitude count as silence.
inline constexpr float kSilence = 3e-5F;
// The longest the render goes on after the notes, in seconds.
inline constexpr std::int64_t kTailSeconds = 12;

class MidiToAudio {
 public:
  // Prepares the conversion of the track. Errors are bad parameters of
  // "track.midi_to_audio": no such track, not a MIDI track, not active, no
  // notes to convert, too long for one offline render.
  static std::expected<MidiToAudio, EngineError> make(const davud_model::session::Session& session,
                                                      davud_model::TrackId track);

  // Renders one block; true once the render has ended (the range is done or
  // half a second of silence has followed the notes).
  bool step();
  bool finished() const noexcept { return finished_; }
  // 0 to 1: the part of the notes' span rendered so far.
  float progress() const noexcept;
  const std::string& name() const noexcept { return name_; }
  // The renderer still waits for hosted instruments before its first block.
  bool settling() const noexcept { return render_ && render_->settling(); }

  // Finishes the render and puts the audio into `session` (see the file's
  // comment); answers the new audio track. Checks everything before it
  // writes: "the track is no longer there" (bad parameters) or "`<name>` did
  // not render whole" (a plain failure) leave the session untouched.
  std::expected<davud_model::TrackId, EngineError> place(davud_model::session::Session& session) &&;

 private:
  MidiToAudio() = default;

  std::unique_ptr<davud_mix::offline::RangeRender> render_;
  std::string name_;
  std::vector<std::vector<float>> channels_;
  // Shared so that the render always sees the same session, however the
  // conversion is moved.
  std::shared_ptr<const davud_model::session::Session> session_;
  davud_model::TrackId track_{};
  std::int64_t start_ = 0;
  std::int64_t notes_len_ = 0;
  std::int64_t silent_ = 0;
  std::int64_t stop_after_ = 1;
  std::int64_t keep_tail_ = 0;
  bool finished_ = false;
};

// A MIDI or instrument track that is active and holds a note clip: a clip of
// its active version, not muted, with at least one note.
bool converts_to_audio(const davud_model::track::Track& track);

// Converts each track in turn; the selection becomes exactly the new tracks.
// Answers the new tracks' ids in the order given, or the first error.
std::expected<std::vector<davud_model::TrackId>, EngineError> midi_to_audio(
    Engine& engine, std::span<const davud_model::TrackId> tracks);

}  // namespace davud_engine::io::to_audio
