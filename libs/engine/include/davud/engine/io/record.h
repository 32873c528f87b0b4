#pragma once
// A recording pass as kept for recovery ("recording.json" in an autosave
// folder), and the placing of finished take files as sources and clips.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/anchored/descriptor.h"
#include "davud/json/codec.h"
#include "davud/model/ids.h"
#include "davud/time/units.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::io::record {

// One take file of a pass.
struct Take {
  davud_model::TrackId track;
  std::string path;  // the WAV file the recorder writes
  std::uint64_t channels = 0;

  friend bool operator==(const Take&, const Take&) = default;
};

struct Recording {
  std::int64_t start = 0;                  // where the first sample of every take belongs (the loop start when looping)
  std::optional<std::int64_t> pass;        // loop pass length when recording in a loop
  std::optional<davud_time::Range> punch;  // punch range when punch recording
  std::uint32_t rate = 0;                  // sample rate of the takes
  std::vector<Take> takes;
  // Recording begun while the loop played: how much of the first pass had
  // gone by, so that the takes' first sample belongs at start + lead.
  std::int64_t lead = 0;

  // Compact JSON: {"start","pass","punch","rate","takes"}, and "lead" last
  // when it is not 0.
  std::string to_json() const;
  static davud_json::Result<Recording> from_json(std::string_view text);

  friend bool operator==(const Recording&, const Recording&) = default;
};

// A take file to place, on its track.
struct TakeFile {
  davud_model::TrackId track;
  std::filesystem::path path;
  // The file as its writer held it, read in place of `path` when present:
  // the take's folder may have been moved, or swapped for a link, as
  // recording stopped.
  std::shared_ptr<const davud_anchored::Descriptor> file = nullptr;
};

// Turns finished take files into sources and clips on their tracks (one clip
// per loop pass, later passes on new versions of the track, cut to the punch
// range, each cutting away what lay under it) as one undo step "Record". With
// a `lead` into the loop's first pass, the takes begin that far into it: the
// first pass is the part from there to the loop's end, on the track's version
// as it was, and the passes after it go on new versions as ever. A
// take that cannot be read or decoded is reported as an engine message and
// skipped; a take whose track is gone or whose audio is empty is skipped
// silently. A take's source refers to its file unless its audio had to be
// converted, the session was never saved (its takes sit in a temporary
// folder) or its path no longer names the file it was written as (its folder
// moved): then the audio is kept as unsaved and the next save writes it into
// the project. Returns the new clip ids.
std::vector<davud_model::ClipId> add_recording_in(Engine& engine, std::int64_t start,
                                                  const std::vector<TakeFile>& takes,
                                                  std::optional<std::int64_t> pass,
                                                  std::optional<davud_time::Range> punch, std::int64_t lead = 0);

// add_recording_in with the pass's start, loop length, punch range and lead.
std::vector<davud_model::ClipId> place_recording(Engine& engine, const Recording& recording,
                                                 const std::vector<TakeFile>& takes);

}  // namespace davud_engine::io::record

template <>
struct davud_json::Codec<davud_engine::io::record::Take> {
  static void write(Writer& out, const davud_engine::io::record::Take& value);
  static Result<davud_engine::io::record::Take> read(Reader& in);
};

template <>
struct davud_json::Codec<davud_engine::io::record::Recording> {
  static void write(Writer& out, const davud_engine::io::record::Recording& value);
  static Result<davud_engine::io::record::Recording> read(Reader& in);
};
