// The video rows: picture decoding on or off for the whole project, the start
// of a Video track's picture, and the list of the project's movies. None of
// them opens a movie file.

#include "davud/engine/cmd/video/video.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/engine/io/guarded.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::video {

namespace {

using Json = nlohmann::ordered_json;
using davud_model::track::TrackKind;

// Present in the edit flags while pictures are off, so a project without the flag is online.
constexpr std::string_view kOffline = "video.offline";
constexpr std::string_view kOffset = "video.offset";
// Latest start a clip can be moved to: 2^40, or 1099511627776 samples.
constexpr std::int64_t kLatest = std::int64_t{1} << 40;

bool is_video(const davud_model::clip::Clip& clip) {
  return std::holds_alternative<davud_model::clip::VideoContent>(clip.content);
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  // An addition can pass the upper limit only if b is positive and the lower one only if b is
  // negative, so the sign of b picks the limit.
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  // The signs are swapped against the addition, because subtracting a negative number moves
  // upwards.
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Keeps NaN and infinity out of the JSON answer.
Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// Clips of the active versions of every track that show this movie.
std::size_t clips_of(const davud_model::session::Session& session, std::uint64_t movie) {
  std::size_t count = 0;
  for (const auto& track : session.tracks) {
    // Only the active version counts, so a movie used solely in other versions reports 0 clips.
    for (const auto& clip : track.clips()) {
      const auto* content = std::get_if<davud_model::clip::VideoContent>(&clip.content);
      if (content != nullptr && content->source.value == movie) ++count;
    }
  }
  return count;
}

}  // namespace

// The parameter and the answer speak of online while the stored flag says offline, hence the
// negations. A value of true erases the flag and answers true; without a boolean value the state
// flips.
CommandResult online(Engine& engine, const Params& params) {
  auto& flags = engine.session_mut().edit.flags;
  const std::string name(kOffline);
  bool offline = !flags.contains(name);  // the toggle
  if (params.is_object() && params.contains("value") && params["value"].is_boolean()) offline = !params["value"].get<bool>();
  if (offline) {
    flags.insert(name);
  } else {
    flags.erase(name);
  }
  return Json{{"value", !offline}};
}

// Shifts the whole active version by one distance so that its earliest video clip begins at `at`.
// The checks that can fail all come before the first clip is moved, so an error leaves every clip
// where it was.
CommandResult offset(Engine& engine, const Params& params) {
  auto at = position_param(engine, kOffset, params, "at");
  if (!at) return std::unexpected(at.error());
  if (!*at) return std::unexpected(bad(kOffset, "`at` required"));
  // A negative position means the start of the timeline.
  const std::int64_t start = std::max<std::int64_t>(**at, 0);
  auto named = track_param(engine, kOffset, params, "track");
  if (!named) return std::unexpected(named.error());
  std::optional<davud_model::TrackId> id = *named;
  if (!id) {
    // With no track named, the first Video track in session order is used.
    for (const auto& track : engine.session().tracks) {
      if (track.kind == TrackKind::Video) {
        id = track.id;
        break;
      }
    }
    if (!id) return std::unexpected(bad(kOffset, "the project has no Video track"));
  }
  auto& session = engine.session_mut();
  const auto index = session.track_index(*id);
  if (!index) return std::unexpected(bad(kOffset, "no such track"));
  auto& track = session.tracks.mut(*index);
  // Needed for a track given by the caller, which may be of another kind; the search above already
  // guarantees it.
  if (track.kind != TrackKind::Video) return std::unexpected(bad(kOffset, "`" + track.name + "` is not a Video track"));
  if (track.active_clipset >= track.clipsets.size()) return std::unexpected(bad(kOffset, "the track has no version"));
  auto& version = track.clipsets[track.active_clipset];
  std::optional<std::int64_t> earliest;
  for (const auto& clip : version.clips) {
    // Takes the minimum over all video clips without relying on their order. Other clips don't
    // influence the reference point.
    if (is_video(clip) && (!earliest || clip.start < *earliest)) earliest = clip.start;
  }
  if (!earliest) return std::unexpected(bad(kOffset, "the Video track has no clips"));
  // If the earliest clip starts at 1000 and `at` is 400, the distance is -600 and a clip at 1500
  // ends up at 900.
  const std::int64_t moved_by = saturating_sub(start, *earliest);
  // Every clip of the version moves, including those that aren't video, which keeps them aligned
  // with the picture.
  for (std::size_t i = 0; i < version.clips.size(); ++i) {
    auto& clip = version.clips.mut(i);
    // Each clip is limited on its own, so one that would begin before 0 stops at 0.
    clip.start = std::clamp<std::int64_t>(saturating_add(clip.start, moved_by), 0, kLatest);
  }
  // Clips limited to the same start may have lost their order, so it is restored after the last
  // move.
  version.sort();
  return Json{{"moved_by", moved_by}, {"start", start}, {"track", id->value}};
}

// Reads the session without changing it.
CommandResult list(Engine& engine, const Params&) {
  const auto& session = engine.session();
  Json videos = Json::array();
  for (const auto& movie : session.videos) {
    // A movie marked offline is reported as not found without a look at the disk.
    const bool found = !movie.offline && io::file_found(movie.path);
    videos.push_back(Json{{"clips", clips_of(session, movie.id)},
                          {"codec", movie.codec},
                          {"duration", finite_or_null(movie.duration)},
                          {"file_found", found},
                          {"frame_rate", finite_or_null(movie.frame_rate)},
                          {"height", movie.height},
                          {"id", movie.id},
                          {"name", movie.name},
                          {"offline", movie.offline ? Json(*movie.offline) : Json(nullptr)},
                          {"path", movie.path},
                          {"width", movie.width}});
  }
  // Project-wide state from the flag that online() writes, independent of the offline entry of
  // each movie.
  return Json{{"online", !session.edit.flags.contains(std::string(kOffline))}, {"videos", std::move(videos)}};
}

}  // namespace davud_engine::cmd::video
