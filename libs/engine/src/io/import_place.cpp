// Putting imported audio into the session: source, track and clip.

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "davud/engine/edit/placement.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/import.h"
#include "davud/model/integrity.h"
#include "davud/model/session.h"
#include "davud/model/source.h"

namespace davud_engine::io::import {

namespace {

// Where `audio` was decoded from, as that file was then, for the project to
// keep; none for audio read from bytes alone.
std::optional<davud_model::source::ImportedFrom> origin_recorded_for(const davud_model::source::SourceAudio& audio) {
  const davud_model::source::Integrity* integrity = audio.integrity();
  // A source size of 0 counts as no origin, just like missing integrity or an empty source path,
  // so an `ImportedFrom` returned from here has both a path and a nonzero size.
  if (integrity == nullptr || integrity->source().empty() || integrity->made_as().source_size == 0) return std::nullopt;
  std::error_code error;
  // A relative path is resolved against the working directory of this moment, so the path kept
  // does not depend on where a later process runs. The overload taking `error` does not throw on a
  // failed lookup; the import then goes on without an origin.
  const std::filesystem::path path = std::filesystem::absolute(integrity->source(), error);
  if (error) return std::nullopt;
  const davud_model::source::MadeAs& made = integrity->made_as();
  // Checked as the project's own file will be: where one list of checks
  // covers every channel (frames read in place as they lie, or one channel,
  // which lies alike in every layout), its sum; where each channel is checked
  // on its own (audio decoded whole), the sum of its frames' checks kept beside.
  const std::uint64_t check =
      made.stretch_checks.size() == 1 ? davud_model::source::check_of(made.stretch_checks) : made.frames_check;
  return davud_model::source::ImportedFrom{path.string(), made.source_size, made.source_mtime_ns, check};
}

}  // namespace

// Rescales a sample count from the file's rate to the session's, rounded to the nearest sample: 3
// at 48000 Hz becomes (3 * 44100 + 24000) / 48000 = 3 at 44100 Hz, where plain division would give
// 2. A file rate of 0 returns the count unchanged, which also keeps it out of the divisor.
std::uint64_t time_reference_at(std::uint64_t time_reference, std::uint32_t file_rate, std::uint32_t session_rate) {
  if (file_rate == 0 || file_rate == session_rate) return time_reference;
  using U128 = unsigned __int128;
  // A 64-bit count times a 32-bit rate can need 96 bits, so the product is formed in 128.
  const U128 scaled = (U128{time_reference} * session_rate + file_rate / 2) / file_rate;
  // With a session rate above the file's, the result can pass 64 bits; it stops at the largest
  // value instead of wrapping in the cast.
  if (scaled > std::numeric_limits<std::uint64_t>::max()) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(scaled);
}

nlohmann::ordered_json place_import(Engine& engine, std::string_view name, const davud_audio_io::AudioInfo& info,
                                    SharedSourceAudio audio, std::optional<std::string> path,
                                    std::optional<davud_model::TrackId> track, std::int64_t position) {
  davud_model::session::Session& session = engine.session_mut();
  // Read before `audio` is moved away below, which leaves the pointer null.
  const std::size_t channels = audio->channel_count();
  const davud_model::SourceId source = add_source_audio(session, name, std::move(audio), std::move(path), info.format);
  // Relies on `add_source_audio` appending the new source last and putting its audio in the pool,
  // where the next line looks it up.
  davud_model::source::Source& added = session.sources.back();
  added.imported_from = origin_recorded_for(*session.pool.get(source));
  if (info.bwf) {
    added.time_reference = time_reference_at(info.bwf->time_reference, info.sample_rate, session.sample_rate.hz);
  }
  const std::uint64_t frames = added.frames;
  const std::string clip_name = added.name;
  if (!track) {
    track = session.add_track(davud_model::track::TrackKind::Audio,
                              davud_model::mixer::ChannelFormat::for_channels(channels),
                              file_stem_of(name).value_or("Audio"));
  }
  const davud_model::ClipId clip = session.new_clip_id();
  // A clip gets at least one frame even if its source has none, and a count too big for the signed
  // length is capped rather than turned negative.
  const auto length =
      static_cast<std::int64_t>(std::clamp<std::uint64_t>(frames, 1, std::numeric_limits<std::int64_t>::max()));
  edit::place_clip(session, *track, davud_model::clip::Clip::audio(clip, clip_name, source, 0, position, length));

  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["channels"] = channels;
  out["clip"] = clip.value;
  // The source's own count, not the clip's clamped length: for empty audio this is 0 while the
  // clip is 1 long.
  out["frames"] = frames;
  out["source"] = source.value;
  out["track"] = track->value;
  return out;
}

// The name and path used are the caller's; those inside `decoded` are not read.
nlohmann::ordered_json place_decoded(Engine& engine, std::string_view name, DecodedImport decoded,
                                     std::optional<std::string> path, std::optional<davud_model::TrackId> track,
                                     std::int64_t position) {
  return place_import(engine, name, decoded.info, std::move(decoded.audio), std::move(path), track, position);
}

std::expected<nlohmann::ordered_json, EngineError> import_audio_bytes(Engine& engine, std::string_view name,
                                                                      std::span<const std::uint8_t> bytes,
                                                                      std::optional<std::string> path,
                                                                      std::optional<davud_model::TrackId> track,
                                                                      std::int64_t position) {
  // Decoding comes before any change to the session, so a failure here returns with no source,
  // track or clip added.
  auto decoded = decode_import_bytes(name, bytes, engine.session().sample_rate.hz);
  if (!decoded) return std::unexpected(decoded.error());
  return place_import(engine, name, decoded->info, std::move(decoded->audio), std::move(path), track, position);
}

}  // namespace davud_engine::io::import
