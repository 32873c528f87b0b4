#pragma once
// A track: one row of the session with its versions of clips, its automation
// and its channel strip. This record holds what the session document reads,
// adds and repairs; the remaining per-track settings join it with the track
// editing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "davud/json/codec.h"
#include "davud/model/automation.h"
#include "davud/model/clip.h"
#include "davud/model/color.h"
#include "davud/model/cow.h"
#include "davud/model/ids.h"
#include "davud/model/mixer.h"
#include "davud/model/track_height.h"

namespace davud_model::track {

enum class TrackKind : std::uint8_t { Audio, Aux, Master, Midi, Instrument, Vca, Folder, Video };

// The variant name, also the JSON text: "Audio", "Midi", ...
std::string_view name(TrackKind kind) noexcept;

// One version of a track's clips, kept in (start, id) order.
struct Clipset {
  std::string name;
  // Shared between session snapshots until a clip of the version changes.
  CowList<clip::Clip> clips;

  static Clipset create(std::string name) { return Clipset{std::move(name), {}}; }

  // Orders the clips stably by start, then by id.
  void sort();

  friend bool operator==(const Clipset&, const Clipset&) = default;
};

struct Track {
  TrackId id;
  std::string name;
  TrackKind kind = TrackKind::Audio;
  mixer::ChannelFormat format;
  Rgb color{};
  std::vector<Clipset> clipsets;
  std::uint64_t active_clipset = 0;  // an index outside `clipsets` means none is active
  mixer::Mixer mixer;
  CowList<automation::AutomationLane> automation;
  std::string view;  // what the main lane shows: "waveform", "notes", "volume", ...
  bool hidden = false;
  std::string comments;
  std::optional<TrackId> folder;  // the folder track this track lies in
  bool folder_open = true;        // for a folder track: its tracks are shown
  std::optional<mixer::Insert> instrument;

  // A track with one empty version named like the track (the active one), a
  // strip for the format, no instrument, at the top level. A Midi track is
  // mono whatever format is given.
  static Track create(TrackId id, std::string name, TrackKind kind, mixer::ChannelFormat format, Rgb color);

  // The active version's clips, or none when `active_clipset` is out of range.
  const Clipset* active() const noexcept;

  friend bool operator==(const Track&, const Track&) = default;
};

}  // namespace davud_model::track

template <>
struct davud_json::Codec<davud_model::track::TrackKind> {
  static void write(Writer& out, const davud_model::track::TrackKind& value);
  static Result<davud_model::track::TrackKind> read(Reader& in);
};

template <>
struct davud_json::Codec<davud_model::track::Clipset> {
  static void write(Writer& out, const davud_model::track::Clipset& value);
  static Result<davud_model::track::Clipset> read(Reader& in);
};

template <>
struct davud_json::Codec<davud_model::track::Track> {
  static void write(Writer& out, const davud_model::track::Track& value);
  static Result<davud_model::track::Track> read(Reader& in);
};
