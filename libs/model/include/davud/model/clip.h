#pragma once
// A clip: one placed region of a track lane that plays a piece of an audio
// source, a MIDI sequence of its own, or a piece of a video source, with its
// own level, level envelope, fades, locks, rating, hit point, colour,
// grouping and optional retime map.
//
// Three coordinates meet here, all signed 64-bit sample counts: timeline
// positions (a clip covers start..start + length), clip-relative positions
// (timeline minus start; the envelope, the hit point, the fades and the gain
// functions use them) and source positions (in the unit of the content's
// offset, which is the source position heard at the clip's first sample).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "davud/json/codec.h"
#include "davud/midi/sequence.h"
#include "davud/model/clip_content.h"
#include "davud/model/color.h"
#include "davud/model/cow.h"
#include "davud/model/fade.h"
#include "davud/model/ids.h"
#include "davud/model/retime.h"

namespace davud_model::clip {

// A point of the level envelope: a clip-relative position and a level in dB
// that adds to the clip's level.
using GainPoint = std::pair<std::int64_t, float>;

// Levels at or below this many dB are silence.
inline constexpr float kSilenceDb = -144.0F;
// Levels above this many dB count as this level.
inline constexpr float kMaxGainDb = 48.0F;

// A playhead's place in a clip's level envelope, kept between calls so that
// per-sample gains walk the envelope once instead of from its first point
// each time. Any value is safe: a hint that does not fit is searched afresh.
struct EnvelopeCursor {
  std::size_t next = 1;  // the point that ended the last segment looked up
};

struct Clip {
  ClipId id;
  std::string name;
  std::int64_t start = 0;   // timeline samples, within +-2^40
  std::int64_t length = 1;  // timeline samples, 1..2^40
  ClipContent content;
  float gain_db = 0.0F;               // clip level; 0 is unity
  std::vector<GainPoint> gain_env;    // ascending by position; empty: no envelope
  Fade fade_in;                       // from the first sample inward
  Fade fade_out;                      // from the end inward
  bool muted = false;
  bool edit_locked = false;
  bool time_locked = false;
  std::uint8_t rating = 0;
  std::int64_t snap_point = 0;        // the hit point, clip-relative; 0: none
  std::optional<Rgb> color;
  std::optional<std::uint64_t> auto_name;  // key of the session's naming scheme
  double stretch = 1.0;               // timeline samples per source sample
  std::optional<std::uint64_t> group;      // the clip group's id
  std::optional<std::uint64_t> loop_id;    // shared by a looped clip and its copies
  std::optional<retime::Retime> retime;
  // Where clips overlap, the one of the higher layer lies on top (of equal
  // layers, the later in the track's list): a clip put down over others is
  // given a layer above theirs, so that it stays on top through later edits.
  std::int64_t layer = 0;

  // The three kinds of clip. A length below 1 becomes 1; start and offset are
  // taken as given; every other field has its default (no envelope, both
  // fades empty equal-power ones, stretch 1).
  static Clip audio(ClipId id, std::string name, SourceId source, std::int64_t offset, std::int64_t start,
                    std::int64_t length);
  static Clip video(ClipId id, std::string name, SourceId source, std::int64_t offset, std::int64_t start,
                    std::int64_t length);
  static Clip midi(ClipId id, std::string name, std::int64_t start, std::int64_t length,
                   davud_midi::sequence::Sequence sequence);

  // The clip ends at start + length (saturating).
  std::int64_t end() const noexcept;
  // The audio source when the content is audio, else none.
  std::optional<SourceId> audio_source() const noexcept;

  // Brings a loaded clip into its invariants: positions bounded, length 1 to
  // 2^40, fades within the clip with curvatures in -1..1, level and stretch
  // usable, name cut to 256 characters, retime map repaired.
  void sanitize();

  // ---- timing and trimming ----
  // Timeline position to source position and back, through the stretch.
  std::int64_t audio_at(std::int64_t pos) const noexcept;
  std::int64_t pos_of_audio(std::int64_t pos) const noexcept;
  // The retime map, when the clip still plays the audio it rendered.
  const retime::Retime* time_map() const noexcept;
  // Moves the start to pos keeping the end (and the material in place): the
  // offset, hit point, fades and envelope follow.
  void trim_start_to(std::int64_t pos);
  // Moves the end to pos keeping the start.
  void trim_end_to(std::int64_t pos) noexcept;
  // Both fade lengths into 0..length.
  void clamp_fades() noexcept;

  // ---- level ----
  // The envelope's dB at a clip-relative position: linear between points,
  // flat before the first and after the last; 0 without points.
  float env_db_at(std::int64_t pos) const noexcept;
  float env_db_at(std::int64_t pos, EnvelopeCursor& cursor) const noexcept;
  // The linear gain at a clip-relative position: level plus envelope, then
  // the given fades. Allocates nothing.
  float gain_at_with_fades(std::int64_t pos, const Fade& in, const Fade& out) const noexcept;
  float gain_at_with_fades(std::int64_t pos, const Fade& in, const Fade& out, EnvelopeCursor& cursor) const noexcept;
  // gain_at_with_fades with the clip's own fades.
  float gain_at(std::int64_t pos) const noexcept;
  float gain_at(std::int64_t pos, EnvelopeCursor& cursor) const noexcept;

  friend bool operator==(const Clip&, const Clip&) = default;
};

// What a clip list keeps about each chunk of its clips, so that a walk for
// the clips about a position or for where a clip goes reads a few chunks
// instead of every clip.
struct ChunkSummary {
  std::int64_t min_start = 0;
  std::int64_t max_end = 0;
  bool ordered = true;  // the chunk's clips are in (start, id) order
  std::int64_t first_start = 0;
  std::uint64_t first_id = 0;
  std::int64_t last_start = 0;
  std::uint64_t last_id = 0;
};

ChunkSummary summarise(const std::shared_ptr<Clip>* clips, std::size_t count) noexcept;

}  // namespace davud_model::clip

// Every key but "retime" is always written; "retime" only when present. Read
// from an object (keys in any order, "sync_point" for "snap_point") or an
// array of the twenty values; only "id", "name", "start", "length" and
// "content" are required. Values that JSON cannot hold are written as their
// field's default.
template <>
struct davud_model::CowSummary<davud_model::clip::Clip> {
  static constexpr bool kept = true;
  using type = davud_model::clip::ChunkSummary;
  static type of(const std::shared_ptr<davud_model::clip::Clip>* clips, std::size_t count) noexcept {
    return davud_model::clip::summarise(clips, count);
  }
};

template <>
struct davud_json::Codec<davud_model::clip::Clip> {
  static void write(Writer& out, const davud_model::clip::Clip& value);
  static Result<davud_model::clip::Clip> read(Reader& in);
};
