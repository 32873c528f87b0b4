#pragma once
// A clip: one placed region of a track lane that plays a piece of an audio
// source, a MIDI sequence of its own, or a piece of a video source.
// This record holds what the session document reads and repairs; the clip's
// level, envelope, fades, locks and grouping join it with the clip editing.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "davud/json/codec.h"
#include "davud/midi/sequence.h"
#include "davud/model/cow.h"
#include "davud/model/ids.h"
#include "davud/model/retime.h"

namespace davud_model::clip {

// Positions and lengths of the model stay within -2^40 to 2^40 (samples or ticks).
inline constexpr std::int64_t kPositionLimit = std::int64_t{1} << 40;

struct AudioContent {
  SourceId source;
  std::int64_t offset = 0;  // source frame heard at the clip's start

  friend bool operator==(const AudioContent&, const AudioContent&) = default;
};

struct MidiContent {
  // Shared between session snapshots until one of them edits the notes.
  Cow<davud_midi::sequence::Sequence> sequence;

  friend bool operator==(const MidiContent&, const MidiContent&) = default;
};

struct VideoContent {
  SourceId source;  // a video id of the session
  std::int64_t offset = 0;

  friend bool operator==(const VideoContent&, const VideoContent&) = default;
};

using ClipContent = std::variant<AudioContent, MidiContent, VideoContent>;

// Clamps a position into -2^40 to 2^40.
void bound(std::int64_t& position) noexcept;
// Bounds every note start and event tick and clamps note lengths into 1 to
// 2^40; removes, reorders and merges nothing.
void bound_sequence(davud_midi::sequence::Sequence& sequence) noexcept;

struct Clip {
  ClipId id;
  std::string name;
  std::int64_t start = 0;   // samples
  std::int64_t length = 1;  // samples, at least 1
  ClipContent content;
  std::optional<std::uint64_t> auto_name;  // key of the session's naming scheme
  std::optional<retime::Retime> retime;

  // The clip ends at start + length (saturating).
  std::int64_t end() const noexcept;
  // The audio source when the content is audio, else none.
  std::optional<SourceId> audio_source() const noexcept;

  // Brings a loaded clip into range: positions bounded, length 1 to 2^40,
  // content positions bounded, name cut to 256 characters, retime repaired.
  void sanitize();

  friend bool operator==(const Clip&, const Clip&) = default;
};

}  // namespace davud_model::clip

// {"Audio": {"source": 12, "offset": 0}}, {"Midi": {"sequence": ...}}, {"Video": {...}}.
template <>
struct davud_json::Codec<davud_model::clip::ClipContent> {
  static void write(Writer& out, const davud_model::clip::ClipContent& value);
  static Result<davud_model::clip::ClipContent> read(Reader& in);
};

template <>
struct davud_json::Codec<davud_model::clip::Clip> {
  static void write(Writer& out, const davud_model::clip::Clip& value);
  static Result<davud_model::clip::Clip> read(Reader& in);
};
