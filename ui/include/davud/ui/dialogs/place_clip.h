#pragma once
// Placing clips, one clip edge or a source at a typed position: the state
// the edit window's gestures and lane drops build, the rules by which typed
// positions change it, the command it stands for, and the form drawn in the
// Place Clip dialog.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/ids.h"
#include "davud/model/session.h"
#include "davud/time/format.h"

namespace davud_ui::dialogs::place_at {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::session::Session;
using davud_time::format::TimeFormat;

// Move the listed clips together; with a track, the first movable one goes there.
struct Clips {
  std::vector<ClipId> ids;
  std::optional<TrackId> track;
  friend bool operator==(const Clips&, const Clips&) = default;
};
// Move one edge of a clip.
struct Trim {
  ClipId clip;
  bool at_start = true;
  friend bool operator==(const Trim&, const Trim&) = default;
};
// Put an audio source on a track.
struct Source {
  SourceId source;
  TrackId track;
  friend bool operator==(const Source&, const Source&) = default;
};
using Target = std::variant<Clips, Trim, Source>;

// A command id with its parameters.
using Call = std::pair<std::string, nlohmann::ordered_json>;

// A typed position is taken only within this many samples of 0.
inline constexpr std::int64_t kTypedLimit = std::int64_t{1} << 40;

struct PlaceAt {
  std::optional<std::int64_t> time_stamp;  // where the material was recorded, when known
  Target target;
  std::array<std::string, 3> texts;  // the Start, Hit Point and End fields as typed
  std::int64_t start = 0;            // where the first movable clip's start lands
  std::int64_t length = 0;           // start + length is the End row
  std::int64_t hit = 0;              // start + hit is the Hit Point row; 0 for trims
  bool focus = true;                 // the first editable field takes the keys once
  TimeFormat format = TimeFormat::MinSecs;

  // Moving `ids` by `delta` (onto `track` when set); none without a movable clip.
  static std::optional<PlaceAt> clips(const Session& session, std::vector<ClipId> ids, std::optional<TrackId> track,
                                      std::int64_t delta);
  // Moving one edge of `clip` to `pos`, keeping at least one sample; none for an unknown clip.
  static std::optional<PlaceAt> trim(const Session& session, ClipId clip, bool at_start, std::int64_t pos);
  // Placing `source` on `track` at `at`; none for an unknown source.
  static std::optional<PlaceAt> source(const Session& session, SourceId source, TrackId track, std::int64_t at);

  // Row 0 (Start), 1 (Hit Point) or 2 (End): its position.
  std::int64_t value(int row) const;
  // Whether the row is shown at all (a trim has no Hit Point row).
  bool shown(int row) const;
  // Whether the row takes typing (a trim edits only its own edge).
  bool editable(int row) const;
  // Reads typed text in the row's field; the state follows when it reads as
  // a position within 2^40 samples of 0. True when it did.
  bool typed(const Session& session, int row, std::string_view text);

  // The command the placement stands for; none when nothing would change or
  // the clips are gone.
  std::optional<Call> command(const Session& session) const;

  friend bool operator==(const PlaceAt&, const PlaceAt&) = default;
};

// The Place Clip grid: the time scale, the position rows, the duration and
// the original time stamp. Edits `state` in place.
void fields(PlaceAt& state, const Session& session);

}  // namespace davud_ui::dialogs::place_at
