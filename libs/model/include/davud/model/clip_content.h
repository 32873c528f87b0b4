#pragma once
// What a clip plays: a stretch of an audio source, a MIDI sequence the clip
// owns, or a stretch of a video source; and the bounds that keep positions
// within the model's limit of +-2^40 samples or ticks.

#include <cstdint>
#include <variant>

#include "davud/json/codec.h"
#include "davud/midi/sequence.h"
#include "davud/model/cow.h"
#include "davud/model/ids.h"

namespace davud_model::clip {

// Positions and lengths of the model stay within -2^40 to 2^40 (samples or ticks).
inline constexpr std::int64_t kPositionLimit = std::int64_t{1} << 40;

struct AudioContent {
  SourceId source;
  std::int64_t offset = 0;  // source frame heard at the clip's start, before any stretch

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

// Equal only within the same variant: audio and video with the same fields differ.
using ClipContent = std::variant<AudioContent, MidiContent, VideoContent>;

// The offset into the source: the audio or video offset, 0 for MIDI.
std::int64_t source_offset(const ClipContent& content) noexcept;

// Clamps a position into -2^40 to 2^40.
void bound(std::int64_t& position) noexcept;
// Bounds every note start and event tick and clamps note lengths into 1 to
// 2^40; removes, reorders and merges nothing.
void bound_sequence(davud_midi::sequence::Sequence& sequence) noexcept;

}  // namespace davud_model::clip

// {"Audio": {"source": 12, "offset": 0}}, {"Midi": {"sequence": ...}}, {"Video": {...}};
// a variant's fields may also be an array ({"Audio": [12, 0]}).
template <>
struct davud_json::Codec<davud_model::clip::ClipContent> {
  static void write(Writer& out, const davud_model::clip::ClipContent& value);
  static Result<davud_model::clip::ClipContent> read(Reader& in);
};
