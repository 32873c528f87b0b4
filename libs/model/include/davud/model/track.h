#pragma once
// A track: one row of the session with its versions of clips, its automation
// lanes, its channel strip and the settings the windows and commands keep per
// track. A copy of a track is a deep copy of every field (large members are
// shared until written).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/json/codec.h"
#include "davud/model/automation.h"
#include "davud/model/clip.h"
#include "davud/model/color.h"
#include "davud/model/cow.h"
#include "davud/model/ids.h"
#include "davud/model/mixer.h"
#include "davud/model/track_articulation.h"
#include "davud/model/track_clipset.h"
#include "davud/model/track_height.h"

namespace davud_model::track {

enum class TrackKind : std::uint8_t { Audio, Aux, Master, Midi, Instrument, Vca, Folder, Video };

// The variant name, also the JSON text: "Audio", "Midi", ...
std::string_view name(TrackKind kind) noexcept;

// The value named by a text id: from_id<TrackKind>("MIDI Track").
template <class E>
std::optional<E> from_id(std::string_view text) noexcept;
// The kind whose id ("audio", "audio track", ..., "instrument") equals the
// text with its ASCII letters lowered; nothing is trimmed.
template <>
std::optional<TrackKind> from_id<TrackKind>(std::string_view text) noexcept;

struct Track {
  TrackId id;
  std::string name;
  TrackKind kind = TrackKind::Audio;
  mixer::ChannelFormat format;
  Rgb color{};
  TrackHeight height;              // the row's height in the edit window
  std::vector<Clipset> clipsets;   // the versions, in the order the user sees them
  std::uint64_t active_clipset = 0;  // an index outside `clipsets` means none is active
  mixer::Mixer mixer;
  CowList<automation::AutomationLane> automation;  // at most one lane per parameter through lane_mut
  std::string view;  // what the main lane shows: "waveform", "notes", "volume", a parameter id, ...
  bool hidden = false;
  bool inactive = false;
  bool frozen = false;
  std::string comments;                  // the track's note
  std::optional<Rgb> note_color;         // none: the theme's text colour
  std::optional<float> note_size;        // points; none: the section's own size
  std::optional<TrackId> folder;         // the folder track this track lies in
  bool folder_open = true;               // for a folder track: its tracks are shown
  std::optional<mixer::Insert> instrument;
  bool ticks_timebase = false;           // set: ticks; clear: samples
  std::optional<std::string> stretch_mode;  // the chosen stretch algorithm's name
  bool pinned = false;
  bool mpe = false;                      // every note on a channel of its own
  std::vector<Articulation> articulations;

  // A track with one empty version named like the track (the active one), a
  // strip for the format, a Custom 76 height, the view of its kind, a ticks
  // time base for MIDI and instrument tracks, at the top level. A Midi track
  // is mono whatever format is given.
  static Track create(TrackId id, std::string name, TrackKind kind, mixer::ChannelFormat format, Rgb color);

  // The number of audio channels of the track's format.
  std::uint32_t channels() const noexcept;
  // An audio track of two or more channels.
  bool splits_into_mono() const noexcept;

  // The active version, or none when `active_clipset` is out of range.
  const Clipset* active() const noexcept;
  // The active version's clips; an empty list when `active_clipset` is out
  // of range (there is no fallback to another version).
  const CowList<clip::Clip>& clips() const noexcept;

  // The first lane of that parameter (same variant and payload), or none.
  const automation::AutomationLane* lane(const automation::AutoParam& param) const noexcept;
  // The same lane for changing in place; a missing one is appended (enabled,
  // without points). Never a second lane for a parameter that has one.
  automation::AutomationLane& lane_mut(const automation::AutoParam& param);

  friend bool operator==(const Track&, const Track&) = default;
};

}  // namespace davud_model::track

template <>
struct davud_json::Codec<davud_model::track::TrackKind> {
  static void write(Writer& out, const davud_model::track::TrackKind& value);
  static Result<davud_model::track::TrackKind> read(Reader& in);
};

// Every key of the record in declared order, except "note_color" and
// "note_size" (only when set), "mpe" (only when true) and "articulations"
// (only when not empty). "playlists" and "active_playlist" are read as
// "clipsets" and "active_clipset". The first eleven keys are required; the
// array form holds up to 25 values.
template <>
struct davud_json::Codec<davud_model::track::Track> {
  static void write(Writer& out, const davud_model::track::Track& value);
  static Result<davud_model::track::Track> read(Reader& in);
};
