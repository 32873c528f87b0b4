// Reading a clip group file into the session: every audio file decoded and
// converted first, then new sources, one new group and the lanes placed.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "davud/audio-io/decode.h"
#include "davud/audio-io/media_file.h"
#include "davud/engine/clip_group_file.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/engine.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/file_key.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/import.h"
#include "davud/model/session.h"

namespace davud_engine::clip_group_file {

namespace {

namespace fs = std::filesystem;
using davud_model::clip::Clip;

constexpr std::string_view kImportCommand = "file.import_clip_groups";

struct DecodedFile {
  std::string relative;
  davud_audio_io::AudioBuffer audio;  // moved into its source once the session is written
  // Kept separately because the buffer has been moved away by the time target_track() asks for the
  // count.
  std::size_t channels = 0;
};

// Accepts the exact format name or a longer one ending in the suffix; the bare suffix does not
// pass through the second test.
bool format_accepted(std::string_view format) {
  return format == kFormat || (format.size() > kFormatSuffix.size() && format.ends_with(kFormatSuffix));
}

bool over_limits(const GroupFile& file) {
  std::size_t clips = 0;
  // An empty lane counts as one clip because it can still create a track. Lanes of 3, 0 and 0
  // clips count as 5, so the limit also bounds files made of empty lanes.
  for (const auto& lane : file.lanes) clips += std::max<std::size_t>(lane.size(), 1);
  return clips > kMaxClips || file.audio.size() > kMaxAudio;
}

// Whether a stored relative path could reach outside the group folder: a
// root, a drive or share prefix, or a ".." component, with either separator.
bool escapes(std::string_view relative, const fs::path& folder) {
  if (relative.empty()) return false;
  if (relative.front() == '/' || relative.front() == '\\') return true;
  // Tested on every platform, so "C:take.wav" is refused even where a drive prefix has no meaning.
  // The cast is needed because isalpha() is undefined for negative values.
  if (relative.size() >= 2 && relative[1] == ':' && std::isalpha(static_cast<unsigned char>(relative[0])) != 0) {
    return true;
  }
  std::size_t at = 0;
  // Splits at both separators, so "a\..\b" is caught even where the platform treats a backslash as
  // an ordinary character. Only a whole ".." component matches; "a..b" passes.
  while (at <= relative.size()) {
    std::size_t end = relative.find_first_of("/\\", at);
    if (end == std::string_view::npos) end = relative.size();
    if (relative.substr(at, end - at) == "..") return true;
    at = end + 1;
  }
  // The normalized joined path must begin with every component of the normalized folder. An empty
  // folder, from a document given by bare name, has no components to compare.
  const fs::path base = folder.lexically_normal();
  const fs::path joined = (folder / fs::path(relative)).lexically_normal();
  auto b = base.begin();
  auto j = joined.begin();
  for (; b != base.end(); ++b, ++j) {
    if (b->empty()) continue;  // the trailing empty name of "dir/"
    if (j == joined.end() || *b != *j) return true;
  }
  return false;
}

std::expected<davud_audio_io::AudioBuffer, EngineError> decode_audio(const fs::path& path,
                                                                    const std::string& relative,
                                                                    std::uint32_t rate) {
  if (auto allowed = file_access::check_read(path); !allowed) {
    return std::unexpected(EngineError::io(allowed.error().message));
  }
  auto bytes = davud_audio_io::read_media_file(path.string());
  if (!bytes) return std::unexpected(EngineError::io(path.string() + ": " + bytes.error().display()));
  const auto too_large = [&] { return EngineError::failed(relative + ": too large to import"); };
  // Decoding stops as soon as the output passes the limit at the session rate.
  auto decoded = davud_audio_io::decode(*bytes, "wav", davud_audio_io::OutputLimit{kMaxAudioSamples, rate});
  // Gives up the encoded bytes before the rate conversion needs its own memory; clear() alone
  // would keep the capacity.
  bytes->clear();
  bytes->shrink_to_fit();
  if (!decoded && decoded.error().kind == davud_audio_io::AudioErrorKind::OverLimit) {
    return std::unexpected(too_large());
  }
  if (!decoded) return std::unexpected(EngineError::failed(relative + ": " + decoded.error().display()));
  // The same sample limit applies after conversion, and a failure here is reported as too large as
  // well.
  auto converted = io::import::at_rate(std::move(decoded->second), rate, kMaxAudioSamples);
  if (!converted) return std::unexpected(too_large());
  return std::move(*converted);
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // Overflow needs both operands to have the same sign, so the sign of b tells which end was
  // passed.
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Positions of the file's rate at the session's rate: rounded half away from
// zero, saturated, a result that is not a number giving 0.
struct Scale {
  double ratio = 1.0;

  // With a ratio of 0.5, 3 becomes 2 and -3 becomes -2.
  std::int64_t operator()(std::int64_t x) const {
    const double scaled = std::round(static_cast<double>(x) * ratio);
    if (std::isnan(scaled)) return 0;
    // The constant is 2^63, one above the largest int64, so equality must saturate too: casting an
    // out-of-range double is undefined. NaN fails both comparisons and therefore has its own test
    // first.
    if (scaled >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (scaled <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(scaled);
  }
};

bool is_audio(const Clip& clip) { return std::holds_alternative<davud_model::clip::AudioContent>(clip.content); }

// The lane's target track: the existing track at base + lane, else a new one.
davud_model::TrackId target_track(davud_model::session::Session& session, std::optional<std::size_t> base,
                                  std::size_t lane_index, const std::vector<Clip>& lane,
                                  const std::map<std::uint64_t, std::size_t>& mapped,
                                  const std::vector<DecodedFile>& decoded) {
  // With a base of 2 in a session of 4 tracks, lanes 0 and 1 go to tracks 2 and 3, and lane 2 gets
  // a new track.
  if (base && *base + lane_index < session.tracks.size()) return session.tracks[*base + lane_index].id;
  // One audio clip is enough to make the new track an audio track. Its width follows the first
  // clip whose source was decoded; a lane without such a clip gets stereo.
  const bool any_audio = std::any_of(lane.begin(), lane.end(), is_audio);
  bool mono = false;
  for (const Clip& clip : lane) {
    const auto source = clip.audio_source();
    if (!source) continue;
    const auto index = mapped.find(source->value);
    if (index == mapped.end()) continue;
    mono = decoded[index->second].channels == 1;
    break;
  }
  const auto kind = any_audio ? davud_model::track::TrackKind::Audio : davud_model::track::TrackKind::Midi;
  const auto format = mono ? davud_model::mixer::ChannelFormat::mono() : davud_model::mixer::ChannelFormat::stereo();
  return session.add_track(kind, format, std::string("Clip Group"));
}

}  // namespace

// Position 0 of the file lands at `at`. Without a track, each lane gets a new one. The answer
// holds the new clip ids in lane order, without the clips that were dropped.
std::expected<std::vector<davud_model::ClipId>, EngineError> import_group(Engine& engine, std::string_view path,
                                                                          std::optional<davud_model::TrackId> track,
                                                                          std::int64_t at) {
  namespace fs = std::filesystem;
  const fs::path document(path);
  auto bytes = io::read_file_within(document, false);
  if (!bytes) return std::unexpected(bytes.error());
  auto text = io::utf8(document, std::move(*bytes));
  if (!text) return std::unexpected(text.error());
  auto parsed = parse(*text);
  if (!parsed) return std::unexpected(cmd::bad(kImportCommand, "not a clip group file: " + parsed.error()));
  const GroupFile& file = *parsed;
  if (!format_accepted(file.format)) return std::unexpected(cmd::bad(kImportCommand, "not a DAVUD clip group file"));
  if (over_limits(file)) return std::unexpected(cmd::bad(kImportCommand, "clip group file has too many clips"));

  // Every audio file is read, decoded and converted before the session changes.
  const fs::path folder = document.parent_path();
  const std::uint32_t rate = engine.session().sample_rate.hz;
  std::vector<DecodedFile> decoded;
  std::map<std::uint64_t, std::size_t> mapped;  // old source id -> index into `decoded`
  // Two ids whose paths have the same file key share one decoded buffer and so one new source: if
  // ids 3 and 7 name one file, both map to the same index.
  std::map<fs::path, std::size_t> by_identity;
  for (const auto& [id, relative] : file.audio) {
    if (escapes(relative, folder)) {
      return std::unexpected(cmd::bad(kImportCommand, "audio path escapes the group folder: " + relative));
    }
    const fs::path full = folder / fs::path(relative);
    const fs::path identity = io::file_key(full);
    if (const auto known = by_identity.find(identity); known != by_identity.end()) {
      mapped.emplace(id, known->second);
      continue;
    }
    auto audio = decode_audio(full, relative, rate);
    if (!audio) return std::unexpected(audio.error());
    by_identity.emplace(identity, decoded.size());
    mapped.emplace(id, decoded.size());
    const std::size_t channels = audio->channels.size();
    decoded.push_back({relative, std::move(*audio), channels});
  }

  auto& session = engine.session_mut();
  // Filled in the order of `decoded`, so an index from `mapped` is valid in both lists.
  std::vector<davud_model::SourceId> new_sources;
  for (auto& entry : decoded) {
    const std::string name = fs::path(entry.relative).filename().string();
    const bool valid = io::utf8(fs::path(), name).has_value();
    auto source = io::import::add_source(session, valid ? name : "clip group", std::move(entry.audio),
                                           std::nullopt);
    if (!source) return std::unexpected(source.error());
    new_sources.push_back(*source);
  }
  std::optional<std::size_t> base;
  if (track) base = session.track_index(*track);
  const std::uint64_t group = session.alloc();
  // A file at 44100 in a session at 88200 gives a ratio of 2. A stored rate of 0 is taken as 1 to
  // avoid dividing by zero.
  const Scale scale{static_cast<double>(rate) / static_cast<double>(file.sample_rate == 0 ? 1 : file.sample_rate)};

  std::vector<davud_model::ClipId> result;
  for (std::size_t lane_index = 0; lane_index < file.lanes.size(); ++lane_index) {
    const auto& lane = file.lanes[lane_index];
    const davud_model::TrackId target = target_track(session, base, lane_index, lane, mapped, decoded);
    std::vector<davud_model::clip::Clip> kept;
    for (davud_model::clip::Clip clip : lane) {
      if (auto* audio = std::get_if<davud_model::clip::AudioContent>(&clip.content)) {
        const auto index = mapped.find(audio->source.value);
        // Audio clips whose source is not in the file's audio map are left out, as are video clips
        // below; no ids are spent on them.
        if (index == mapped.end()) continue;
        audio->source = new_sources[index->second];
        audio->offset = scale(audio->offset);
      } else if (std::holds_alternative<davud_model::clip::VideoContent>(clip.content)) {
        continue;
      }
      clip.id = session.new_clip_id();
      // A negative stored start counts as 0. With `at` 1000 and a ratio of 2, a start of 100 lands
      // at 1200.
      clip.start = saturating_add(at, scale(std::max<std::int64_t>(clip.start, 0)));
      clip.length = scale(clip.length);
      clip.fade_in.len = scale(clip.fade_in.len);
      clip.fade_out.len = scale(clip.fade_out.len);
      clip.snap_point = scale(clip.snap_point);
      for (auto& point : clip.gain_env) point.first = scale(point.first);
      // The key belongs to the name table of the session that wrote the file and could match an
      // unrelated record here.
      clip.auto_name.reset();
      clip.group = group;
      // Comes after the scaling because each field is rounded on its own: at a ratio of 0.5, two
      // fades of 1 in a clip of 2 stay 1 each while the clip shrinks to 1.
      clip.sanitize();
      result.push_back(clip.id);
      kept.push_back(std::move(clip));
    }
    // Done for the whole lane before any of its clips is placed, so that overlapping clips of one
    // lane do not clear each other.
    for (const auto& clip : kept) edit::clear_range(session, target, clip.start, clip.end(), false);
    auto& owner = session.tracks.mut(*session.track_index(target));
    if (owner.active() == nullptr) {
      // A track without an active version gets one, so the placed clips are heard.
      owner.clipsets.push_back(davud_model::track::Clipset::create(owner.name));
      owner.active_clipset = owner.clipsets.size() - 1;
    }
    auto& clipset = owner.clipsets[owner.active_clipset];
    for (auto& clip : kept) clipset.clips.push_back(std::move(clip));
    // The lane may hold its clips in the order they were chosen for export, so the list is sorted
    // once after all are added.
    clipset.sort();
  }
  return result;
}

}  // namespace davud_engine::clip_group_file
