// Movie import: the sound first (so that a movie whose picture cannot be read
// still brings its audio), then the picture as a movie source and one clip on
// the first Video track when it has room, else on a new Video track at the top.

#include "davud/engine/io/video_import.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "davud/engine/edit/placement.h"
#include "davud/engine/engine.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/import.h"
#include "davud/media/source.h"
#include "davud/model/channel_format.h"
#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/model/track.h"
#include "davud/video/error.h"
#include "davud/video/movie.h"

namespace davud_engine::io {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using davud_model::session::Session;
using davud_model::track::TrackKind;

constexpr std::string_view kNoAudio = "no audio the studio can read";

// The path passed to utf8 is empty, as only the verdict on the text counts here. File names may
// hold bytes that are not UTF-8, and nlohmann's json throws on such text when it is dumped.
bool valid_text(const std::string& text) { return utf8(fs::path(), text).has_value(); }

// Names the clip and a new track, and opens the messages shown. A path with no file name, an empty
// stem or one that is not UTF-8 gives "Video", so the result is never empty.
std::string movie_stem(const fs::path& path) {
  const std::string stem = path.has_filename() ? stem_of(path) : std::string();
  return stem.empty() || !valid_text(stem) ? std::string("Video") : stem;
}

std::string movie_name(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.empty() || !valid_text(name) ? std::string("movie") : name;
}

// Adds without wrapping round. A sum can overflow only when both numbers have the same sign, so
// the sign of `b` alone tells which limit was passed: a start near the largest value plus a length
// of 48000 gives the largest value, not a negative end.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The sound of the movie: a waiting decoded offer, else the file decoded now
// (read within the media size cap) when `wanted`; the import's JSON or the
// reason it failed.
std::expected<Json, std::string> import_audio(Engine& engine, const std::string& path, const std::string& name,
                                              std::int64_t at, bool wanted) {
  // A waiting offer is placed even when `wanted` is false: the flag only decides whether the file
  // itself is decoded now.
  if (auto offered = engine.take_import(path)) {
    return import::place_decoded(engine, name, std::move(*offered), path, std::nullopt, at);
  }
  if (!wanted) return std::unexpected(std::string(kNoAudio));
  // Decoded block by block into its cache where it can be, never whole in memory.
  if (file_access::check_read(path)) {
    // A failed stream does not end the import. Its reason is dropped and the file is read as bytes
    // below, so the reason handed back is that of the second way.
    if (auto streamed = decoded_store::stream(path, engine.session().sample_rate.hz, import::kImportSampleLimit)) {
      return import::place_import(engine, name, streamed->info, std::move(streamed->audio), path, std::nullopt, at);
    }
  }
  auto bytes = import::read_import_file(path);
  if (!bytes) return std::unexpected(bytes.error().display());
  auto decoded = import::decode_import_bytes(name, *bytes, engine.session().sample_rate.hz);
  if (!decoded) return std::unexpected(decoded.error().display());
  return import::place_import(engine, name, decoded->info, std::move(decoded->audio), path, std::nullopt, at);
}

// The first Video track when the span [at, at + length) is free on its
// active version; none when a new track is needed.
std::optional<davud_model::TrackId> video_track_for(const Session& session, std::int64_t at, std::int64_t length) {
  const std::int64_t end = saturating_add(at, length);
  // The two ends are put in order, so the overlap test below holds for a negative length too.
  const std::int64_t span_start = std::min(at, end);
  const std::int64_t span_end = std::max(at, end);
  // Only the first Video track is looked at: when it is taken, the answer is none even if a later
  // Video track has room, and the caller makes a new one.
  for (const auto& track : session.tracks) {
    if (track.kind != TrackKind::Video) continue;
    const auto* version = track.active();
    if (version == nullptr || version->clips.empty()) return track.id;
    for (const auto& clip : version->clips) {
      // Ends are exclusive, so clips may touch. With a clip over [0, 48000), a movie at 48000
      // fits, since 48000 > 48000 is false; one at 47999 overlaps it by a sample.
      if (clip.start < span_end && saturating_add(clip.start, clip.length) > span_start) return std::nullopt;
    }
    return track.id;
  }
  return std::nullopt;
}

// Gives the path with links and dots resolved. Where that fails the path is kept as it was given,
// so the movie source still gets one.
std::string canonical_text(const std::string& path) {
  std::error_code error;
  const fs::path canonical = fs::canonical(path, error);
  return error ? path : canonical.string();
}

}  // namespace

// The length of a movie in samples of the session, at least 1 and at most 172,800 seconds' worth:
// 2.5 seconds at 48000 gives 120000. A duration that is infinite or not a number gives 1. The
// bounds are applied before the cast, since casting a double too large for the integer is
// undefined.
std::int64_t movie_length(double duration, std::uint32_t sample_rate) {
  const double samples = duration * static_cast<double>(sample_rate);
  if (!std::isfinite(samples)) return 1;
  // With a sample rate of 0 this is 0, below the lower bound of 1. std::clamp needs its bounds in
  // order, hence the inner max in the next line.
  const double most = 172'800.0 * static_cast<double>(sample_rate);
  return static_cast<std::int64_t>(std::clamp(std::round(samples), 1.0, std::max(most, 1.0)));
}

// The name the movie's sound is imported under, which is also handed to the decoder with the
// bytes. "Trip.MOV" becomes "Trip audio.mp4" and "Trip.MKV" becomes "Trip audio.mkv"; a file
// without an extension counts as mp4.
std::string movie_audio_name(std::string_view path) {
  const std::filesystem::path file{std::string(path)};
  std::string extension = extension_of(file).value_or("mp4");
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (extension == "mov" || extension.empty()) extension = "mp4";
  return movie_stem(file) + " audio." + extension;
}

// The picture is opened before the sound is imported, but its failure is held back until the sound
// has had its turn. The import fails as a whole only when neither can be used; when one is
// missing, the JSON carries null for it with the reason beside it, and a message tells the user.
std::expected<nlohmann::ordered_json, EngineError> import_video_file(Engine& engine, const std::string& path,
                                                                    std::int64_t at, bool audio) {
  if (auto allowed = file_access::check_read(path); !allowed) return std::unexpected(EngineError::io(allowed.error().message));
  const fs::path file{path};
  const std::string stem = movie_stem(file);
  const std::string audio_name = movie_audio_name(path);

  std::expected<davud_video::movie::MovieInfo, std::string> picture = std::unexpected(std::string());
  if (auto source = davud_media::source::FileSource::open(file); !source) {
    picture = std::unexpected(davud_video::VideoError::unreadable(path + ": " + source.error().to_string()).to_string());
  } else if (auto movie = davud_video::movie::Movie::open_source(
                 std::make_shared<davud_media::source::FileSource>(std::move(*source)));
             !movie) {
    picture = std::unexpected(movie.error().to_string());
  } else {
    picture = movie->info();
  }

  // From here the session may already hold the sound. The picture was opened above, so what
  // follows only places it and has no failure to return.
  auto sound = import_audio(engine, path, audio_name, at, audio);

  if (!picture) {
    if (!sound) {
      return std::unexpected(EngineError::failed(path + ": " + picture.error() + "; no usable audio stream (" + sound.error() + ")"));
    }
    engine.message(stem + ": imported the audio; no picture (" + picture.error() + ")");
    return Json{{"audio", *sound}, {"video", nullptr}, {"video_error", picture.error()}};
  }

  const davud_video::movie::MovieInfo& info = *picture;
  const std::string stored = canonical_text(path);
  Session& session = engine.session_mut();
  const std::int64_t length = movie_length(info.duration, session.sample_rate.hz);
  davud_model::source::VideoSource movie;
  // The id is taken from the session first, as the clip placed below refers to the movie by it.
  movie.id = session.alloc();
  movie.name = movie_name(file);
  movie.path = stored;
  movie.width = info.width;
  movie.height = info.height;
  movie.frame_rate = info.frame_rate;
  movie.duration = info.duration;
  movie.codec = info.codec;
  session.videos.push_back(movie);

  auto track = video_track_for(session, at, length);
  if (!track) {
    // add_track gives back an id, not a position, so the new track is looked up, copied out,
    // erased and put in at the top. `track` still names it after the move, while `index` no longer
    // does.
    track = session.add_track(TrackKind::Video, davud_model::mixer::ChannelFormat::mono(), stem);
    const std::size_t index = *session.track_index(*track);
    auto moved = session.tracks[index];
    session.tracks.erase(index);
    session.tracks.insert(0, std::move(moved));
  }
  const auto clip_id = session.new_clip_id();
  edit::place_clip(session, *track,
                   davud_model::clip::Clip::video(clip_id, stem, davud_model::SourceId{movie.id}, 0, at, length));

  // A movie that opens but whose pictures cannot be decoded is still placed with its full length;
  // it counts as a success, with a message.
  if (!info.decodable) engine.message(stem + ": " + info.codec_detail + " pictures cannot be shown yet; the Video track shows the clip only");
  if (!sound) engine.message(stem + ": no usable audio stream (" + sound.error() + ")");
  Json video{{"clip", clip_id.value}, {"info", davud_video::movie::to_json(info)}, {"length", length}, {"source", movie.id}, {"track", track->value}};
  return Json{{"audio", sound ? *sound : Json(nullptr)},
              {"audio_error", sound ? Json(nullptr) : Json(sound.error())},
              {"video", std::move(video)}};
}

}  // namespace davud_engine::io
