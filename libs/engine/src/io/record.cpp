#include "davud/engine/io/record.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <span>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/audio-io/decode.h"
#include "davud/engine/engine.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/import.h"
#include "davud/json/mapping.h"
#include "davud/model/session.h"
#include "davud/time/json.h"
#include "davud/time/saturating.h"

namespace davud_engine::io::record {

namespace {

constexpr std::size_t kMaxSegments = 1'000;

// A piece of a take file placed on the timeline.
struct Segment {
  std::int64_t pass = 0;      // where its loop pass starts, counted from the pass the take began in
  std::int64_t offset = 0;    // where it starts in the take file
  std::int64_t position = 0;  // where it starts on the timeline
  std::int64_t length = 0;
};

// The path as text, with bytes that are not UTF-8 replaced.
std::string path_text(const std::filesystem::path& path) {
  const nlohmann::json text = path.string();
  return nlohmann::json::parse(text.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)).get<std::string>();
}

// The take file's stem names its clips and source; "Take" when it has none
// or it is not text.
std::string take_name(const std::filesystem::path& path) {
  std::string stem = io::stem_of(path);
  if (stem.empty() || !io::utf8(path, stem)) return "Take";
  return stem;
}

// The loop passes of a take of `frames` frames that begins with the first
// pass, cut to the punch range.
std::vector<Segment> passes_of(std::int64_t frames, std::int64_t start, std::optional<std::int64_t> pass,
                               std::optional<davud_time::Range> punch) {
  const std::int64_t pass_length = std::max<std::int64_t>(pass.value_or(frames), 1);
  std::vector<std::pair<std::int64_t, std::int64_t>> passes;  // (file offset, length)
  passes.emplace_back(0, std::min(pass_length, frames));
  for (std::int64_t k = 1; passes.size() < kMaxSegments; ++k) {
    const std::int64_t offset = davud_time::sat_mul(k, pass_length);
    if (offset >= frames) break;
    const std::int64_t length = std::min(pass_length, frames - offset);
    if (length < pass_length / 8) break;
    passes.emplace_back(offset, length);
  }
  std::vector<Segment> out;
  for (const auto& [offset, length] : passes) {
    if (!punch) {
      out.push_back(Segment{offset, offset, start, length});
      continue;
    }
    const std::int64_t from = std::max(start, punch->start);
    const std::int64_t to = std::min(davud_time::sat_add(start, length), punch->end);
    if (from >= to) continue;
    out.push_back(Segment{offset, davud_time::sat_add(offset, from - start), from, to - from});
  }
  return out;
}

// The loop passes of a take of `frames` frames, cut to the punch range; a
// loop too short to go round gives one straight take. A take begun `lead`
// frames into the loop's first pass is laid out as if those frames had been
// recorded too, and what falls before its first sample is cut away.
std::vector<Segment> segments_of(std::int64_t frames, std::int64_t start, std::optional<std::int64_t> pass,
                                 std::optional<davud_time::Range> punch, std::int64_t lead) {
  // Playback never went round a loop that short: the take ran straight on.
  if (pass && !davud_model::session::goes_round(davud_time::Range{0, *pass})) pass.reset();
  lead = pass ? std::clamp<std::int64_t>(lead, 0, std::max<std::int64_t>(*pass - 1, 0)) : 0;
  std::vector<Segment> laid = passes_of(davud_time::sat_add(frames, lead), start, pass, punch);
  if (lead == 0) return laid;
  std::vector<Segment> out;
  for (Segment s : laid) {
    s.offset -= lead;
    if (s.offset < 0) {
      const std::int64_t before = -s.offset;
      s.offset = 0;
      s.position = davud_time::sat_add(s.position, before);
      s.length -= before;
    }
    if (s.length > 0) out.push_back(s);
  }
  return out;
}

// Whether `path` still names the file open as `file`.
bool still_at(const davud_anchored::Descriptor& file, const std::filesystem::path& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(file.get(), &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

std::string two_digits(std::size_t number) {
  std::string text = std::to_string(number);
  return text.size() < 2 ? "0" + text : text;
}

}  // namespace

std::string Recording::to_json() const { return davud_json::to_text(*this, davud_json::Layout::Compact); }

davud_json::Result<Recording> Recording::from_json(std::string_view text) {
  return davud_json::from_text<Recording>(text);
}

std::vector<davud_model::ClipId> add_recording_in(Engine& engine, std::int64_t start,
                                                  const std::vector<TakeFile>& takes,
                                                  std::optional<std::int64_t> pass,
                                                  std::optional<davud_time::Range> punch, std::int64_t lead) {
  using davud_model::session::Session;
  const Snapshot base = engine.snapshot();
  std::vector<davud_model::ClipId> made;
  // Takes of a session never saved lie in a temporary folder that may be
  // cleaned: their audio is kept in memory until the first save writes it
  // into the project, instead of referring to those files.
  const bool never_saved = !engine.path().has_value();
  for (const auto& [track_id, path, file] : takes) {
    // A take is read through the descriptor it was written by: what its path
    // names now may be another folder, or nothing.
    auto bytes = file && *file ? io::read_descriptor(file->get(), path) : io::read_file_within(path, false);
    if (!bytes) {
      engine.message(bytes.error().display());
      continue;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    auto decoded = davud_audio_io::decode(std::span<const std::uint8_t>(data, bytes->size()), std::nullopt);
    if (!decoded) {
      engine.message(path.string() + ": " + decoded.error().display());
      continue;
    }
    if (!engine.session().track_index(track_id)) continue;
    auto& buffer = decoded->second;
    const std::uint32_t session_rate = engine.session().sample_rate.hz;
    const std::uint32_t take_rate = buffer.sample_rate;
    const bool converted = take_rate != 0 && session_rate != 0 && take_rate != session_rate;
    if (converted) {
      auto at_session_rate = import::resampled(std::move(buffer), take_rate, session_rate);
      if (!at_session_rate) {
        // The take file stays on disk as it is.
        engine.message(fmt::format("{}: too large to convert to {} Hz", path.string(), session_rate));
        continue;
      }
      buffer = std::move(*at_session_rate);
    }
    const auto frames = static_cast<std::int64_t>(buffer.frames());
    if (frames == 0) continue;
    const auto segments = segments_of(frames, start, pass, punch, lead);
    if (segments.empty()) continue;

    Session& session = engine.session_mut();
    const std::string name = take_name(path);
    // The take's audio goes into the cache of its file rather than staying in memory.
    buffer.sample_rate = session_rate;
    const davud_model::SourceId source_id = import::add_source_audio(
        session, name, decoded_store::keep(path, std::move(buffer)), path_text(path),
        davud_audio_io::FileFormat::Wav);
    // Converted audio exists only in memory until the project is saved; a
    // take at the session rate beside a saved project is read from its file.
    session.sources.back().unsaved = converted || never_saved || (file && *file && !still_at(*file, path));

    for (const Segment& segment : segments) {
      davud_model::track::Track& track = session.tracks.mut(*session.track_index(track_id));
      if (segment.pass > 0) {
        // A later loop pass goes on a new version of the track; a punch
        // that starts into the first pass does not.
        track.clipsets.push_back(davud_model::track::Clipset::create(davud_model::session::fit_with_suffix(
            track.name, fmt::format(".{}", two_digits(track.clipsets.size() + 1)),
            davud_model::session::kMaxNameChars)));
        track.active_clipset = track.clipsets.size() - 1;
      }
      if (track.active_clipset >= track.clipsets.size()) {
        track.clipsets.push_back(davud_model::track::Clipset::create(track.name));
        track.active_clipset = track.clipsets.size() - 1;
      }
      auto clip = davud_model::clip::Clip::audio(session.new_clip_id(), name, source_id, segment.offset,
                                                 segment.position, std::max<std::int64_t>(segment.length, 1));
      made.push_back(clip.id);
      edit::place_clip(session, track_id, std::move(clip));
    }
  }
  if (!made.empty()) engine.push_undo("Record", base);
  return made;
}

std::vector<davud_model::ClipId> place_recording(Engine& engine, const Recording& recording,
                                                 const std::vector<TakeFile>& takes) {
  return add_recording_in(engine, recording.start, takes, recording.pass, recording.punch, recording.lead);
}

}  // namespace davud_engine::io::record

namespace davud_json {

using davud_engine::io::record::Recording;
using davud_engine::io::record::Take;

template <>
struct Mapping<Take> {
  static constexpr std::string_view expecting = "struct Take";
  static void map(auto& io, auto& take) {
    io.required("track", take.track);
    io.required("path", take.path);
    io.required("channels", take.channels);
  }
};

// The pass and punch range may be left out of an object, not off an array;
// the lead, written only when it is not 0, may be left off both.
template <>
struct Mapping<Recording> {
  static constexpr std::string_view expecting = "struct Recording";
  static void map(auto& io, auto& recording) {
    using In = FieldOptions::InArray;
    io.required("start", recording.start);
    io.optional("pass", recording.pass, FieldOptions{.in_array = In::Required});
    io.optional("punch", recording.punch, FieldOptions{.in_array = In::Required});
    io.required("rate", recording.rate);
    io.required("takes", recording.takes);
    io.omissible("lead", recording.lead, FieldOptions{.in_array = In::Optional});
  }
};

void Codec<Take>::write(Writer& out, const Take& value) { write_mapped(out, value); }

Result<Take> Codec<Take>::read(Reader& in) { return read_mapped<Take>(in); }

void Codec<Recording>::write(Writer& out, const Recording& value) { write_mapped(out, value); }

Result<Recording> Codec<Recording>::read(Reader& in) { return read_mapped<Recording>(in); }

}  // namespace davud_json
