// Reading and decoding audio files for import, away from the session: the
// import's order first, then its steps in that order, the walk that decodes
// a file block by block into its record in the decoded store (which opening
// a project's file takes too), and the whole decode where no walk can be had.

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "davud/audio-io/decode.h"
#include "davud/audio-io/decoded_audio.h"
#include "davud/audio-io/decoded_cache.h"
#include "davud/audio-io/media_file.h"
#include "davud/audio-io/media_stream.h"
#include "davud/dsp/offline/resample.h"
#include "davud/dsp/offline/stream_resample.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/taken_files.h"
#include "davud/engine/io/file_key.h"
#include "davud/engine/io/import.h"
#include "davud/model/source.h"
#include "decoded_store_walk.h"

namespace davud_engine::io::import {

namespace {

std::expected<void, EngineError> open_source(const std::filesystem::path& path, taken_files::Watch& watch);
std::expected<DecodedAudio, EngineError> decode_import_source(const std::filesystem::path& path, std::uint32_t rate,
                                                              std::string_view name);
std::expected<DecodedAudio, EngineError> checked_against_takers(std::expected<DecodedAudio, EngineError> decoded,
                                                                const std::filesystem::path& path,
                                                                taken_files::Watch& watch);
DecodedImport recorded_from(const std::filesystem::path& path, std::string name, std::uint32_t rate,
                            DecodedAudio decoded);
EngineError too_large(std::string_view name);
std::expected<void, EngineError> check_import_file(const std::filesystem::path& path);

}  // namespace

// The import's order, top to bottom: the source opened (checked before any
// of it is read), decoded (its copy, index and checks made in the decoded
// store), found read whole, and recorded with where it came from. A
// descriptor of the file that a plug-in's call took while it was read
// (closed it, or put /dev/null in its place), or of a folder on its way,
// names the plug-in.
std::expected<DecodedImport, EngineError> decode_import(const std::filesystem::path& path, std::uint32_t rate) {
  taken_files::Watch watch;
  watch.add_file(path);
  if (auto opened = open_source(path, watch); !opened) return std::unexpected(opened.error());
  std::string name = import_display_name(path);
  auto decoded = checked_against_takers(decode_import_source(path, rate, name), path, watch);
  if (!decoded) return std::unexpected(decoded.error());
  return recorded_from(path, std::move(name), rate, std::move(*decoded));
}

namespace {

// Whether the file at `path` may be read as an import's source, before any
// of it is: a refusal names whatever took a descriptor of the file or of a
// folder on its way.
std::expected<void, EngineError> open_source(const std::filesystem::path& path, taken_files::Watch& watch) {
  if (auto checked = check_import_file(path); !checked) {
    watch.add_folders_to(path.parent_path());
    checked.error().message += watch.note("read");
    return std::unexpected(checked.error());
  }
  return {};
}

// The audio of the file at `path` at `rate`: probed and decoded block by
// block into the decoded store (the project's float copy and its index,
// checked and handed to the pool: `decoded_store::stream` below) where it
// can be, else read and decoded whole.
std::expected<DecodedAudio, EngineError> decode_import_source(const std::filesystem::path& path, std::uint32_t rate,
                                                              std::string_view name) {
  auto streamed = decoded_store::stream(path, rate, kImportSampleLimit);
  if (streamed) return DecodedAudio{std::move(streamed->info), std::move(streamed->audio)};
  if (streamed.error() == decoded_store::NotStreamed::TooLarge) return std::unexpected(too_large(name));
  auto bytes = read_import_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  return decode_import_bytes(name, *bytes, rate, kImportSampleLimit, &path);
}

// `decoded`, unless a plug-in's call took the file while it was read: what
// was read may be cut short, or none of the file's.
std::expected<DecodedAudio, EngineError> checked_against_takers(std::expected<DecodedAudio, EngineError> decoded,
                                                                const std::filesystem::path& path,
                                                                taken_files::Watch& watch) {
  if (!decoded) watch.add_folders_to(path.parent_path());
  if (std::string note = watch.note("read"); !note.empty()) {
    if (decoded) return std::unexpected(EngineError::io(path.string() + ": the file was not read whole" + note));
    decoded.error().message += note;
  }
  return decoded;
}

// The import as the session takes it, with where its audio came from: the
// file's key, the name it shows and the rate it was decoded at.
DecodedImport recorded_from(const std::filesystem::path& path, std::string name, std::uint32_t rate,
                            DecodedAudio decoded) {
  return DecodedImport{.path = file_key(path),
                       .name = std::move(name),
                       .info = std::move(decoded.info),
                       .sample_rate = rate,
                       .audio = std::move(decoded.audio)};
}

}  // namespace

}  // namespace davud_engine::io::import

namespace davud_engine::io::decoded_store {

namespace {

namespace cache = davud_audio_io::decoded_cache;
namespace decoded = davud_audio_io::decoded_audio;

// Where a walk of a file puts its record, and the file as it was before any
// of it was read: a record of a file that changed meanwhile is not trusted.
struct WalkStart {
  std::filesystem::path record;
  cache::SourceStamp stamp;
};

// None without a folder, or for a file that cannot be looked at.
std::optional<WalkStart> start_walk(const std::filesystem::path& source, std::uint32_t sample_rate) {
  auto record = cache_path(source, sample_rate);
  const auto stamp = cache::stamp_of(source);
  if (!record || !stamp) return std::nullopt;
  return WalkStart{std::move(*record), *stamp};
}

// Where a walk hands what it meets: the file's info to `probe`, which takes
// a whole record made before (from the file as it is) or else begins a
// writer of decoded audio, and each block to `write_block`, converted to the
// session rate on the way where the file has another. Remembers whether
// anything went wrong and whether the audio grew past what may be loaded.
struct StreamSink {
  std::filesystem::path path;
  cache::SourceStamp stamp;
  std::uint32_t sample_rate = 0;
  std::uint64_t sample_limit = 0;
  std::filesystem::path source;
  FileRole role = FileRole::Imported;
  std::optional<decoded::Writer> writer;
  std::optional<decoded::Reader> found;
  davud_audio_io::AudioInfo found_info;  // the file's info as the probe saw it, beside `found`
  std::optional<davud_dsp::offline::StreamResampler> resampler;
  std::uint32_t file_rate = 0;
  std::uint64_t frames_in = 0;
  std::uint64_t frames_written = 0;
  bool failed = false;
  bool too_large = false;

  bool probe(const davud_audio_io::AudioInfo& info) {
    if (info.sample_rate == 0 || info.channels == 0) return false;
    file_rate = info.sample_rate;
    if (auto whole = decoded::open(path, source, stamp, sample_rate, role, decoded::Unindexed::Indexed);
        whole && whole->channels() == info.channels) {
      found = std::move(*whole);
      found_info = info;
      // At another rate the file's own length is known only by decoding it on.
      return file_rate != sample_rate;
    }
    auto begun = begin_writer(info);
    if (!begun) return false;
    writer.emplace(std::move(*begun));
    if (file_rate != sample_rate) resampler.emplace(info.channels, file_rate, sample_rate);
    return true;
  }

  // The writer of the record, with room for what the file says it holds at
  // the session rate where its form needs it.
  std::expected<decoded::Writer, std::string> begin_writer(const davud_audio_io::AudioInfo& info) const {
    const std::uint64_t expected = file_rate == sample_rate
                                       ? info.frames
                                       : davud_dsp::offline::resampled_length(info.frames, file_rate, sample_rate);
    // Only plain PCM and FLAC files tell their length exactly; others estimate it.
    const bool estimated = info.format != davud_audio_io::FileFormat::Wav &&
                           info.format != davud_audio_io::FileFormat::Aiff &&
                           info.format != davud_audio_io::FileFormat::Flac;
    return decoded::Writer::begin(path, info.channels, sample_rate, std::min<std::uint64_t>(expected, sample_limit),
                                  estimated);
  }

  // Whether `frames` at the file's rate, converted, pass what may be loaded.
  bool past_limit(std::size_t channels, std::uint64_t frames) const {
    return davud_audio_io::OutputLimit{sample_limit, sample_rate}.passed_by(channels, frames, file_rate) ||
           davud_dsp::offline::resampled_length(frames, file_rate, sample_rate) >
               davud_dsp::offline::kMaxResampleLength;
  }

  bool append(davud_audio_io::ChannelSpans block) {
    if (!writer->append(block)) return false;
    frames_written += block.front().size();
    return true;
  }

  bool append(std::span<const std::vector<float>> ready) {
    if (ready.empty() || ready.front().empty()) return true;
    std::vector<std::span<const float>> views(ready.begin(), ready.end());
    return append(views);
  }

  bool write_block(davud_audio_io::ChannelSpans block) {
    frames_in += block.front().size();
    if (past_limit(block.size(), frames_in)) {
      too_large = true;
      return false;
    }
    if (!writer) return true;  // only counting the frames of a file whose record is whole
    const bool appended = resampler ? append(resampler->feed(block)) : append(block);
    failed = failed || !appended;
    return !failed;
  }

  // The last of the conversion written; whether every block was, and any at all.
  bool end() {
    if (resampler && !failed) failed = !append(resampler->finish());
    return !failed && frames_written != 0;
  }
};

// What walking a file gave: its info (none where the probe declined it, its
// frames those walked) or the error that stopped the walk.
using Walked = std::expected<std::optional<davud_audio_io::AudioInfo>, davud_audio_io::AudioError>;

// Whether the walk stopped where the audio grew past what may be loaded.
bool walked_too_far(const StreamSink& sink, const Walked& walked) {
  return sink.too_large || (!walked && walked.error().kind == davud_audio_io::AudioErrorKind::OverLimit);
}

// Puts what the walk wrote (the project's float copy and its index, or a
// planar cache) under its name, made from the file with `stamp`, once the
// file is found unchanged since the walk began; false where anything stopped
// it, which leaves the file to be decoded whole.
bool put_under_its_name(StreamSink& sink, const Walked& walked, const std::filesystem::path& source,
                        const cache::SourceStamp& stamp) {
  if (!walked || !*walked || !sink.writer || !sink.end()) return false;
  // A file written to while it was read gives no record that could be trusted.
  if (cache::stamp_of(source) != stamp) return false;
  const bool finished = static_cast<bool>(sink.writer->finish(stamp));
  // The writer and the conversion are done with (a finished writer leaves
  // what it put under its name). What they and the walk freed stays with the
  // allocator's arena of this thread (one of many while files are opened
  // together) unless it is told to give it back.
  sink.writer.reset();
  sink.resampler.reset();
  ::malloc_trim(0);
  return finished;
}

}  // namespace

// The walk, top to bottom: where the record goes and the file as it is; the
// file walked (a record made before, perhaps by another process, taken as it
// is, else every block written on its way); what was written put under its
// name; opened again as any record is, which checks it; handed to the pool.
// Anything that stops the walk leaves the file to be decoded whole.
std::expected<Streamed, NotStreamed> stream(const std::filesystem::path& source, std::uint32_t sample_rate,
                                            std::uint64_t sample_limit, FileRole role) {
  const std::optional<WalkStart> start = start_walk(source, sample_rate);
  if (!start) return std::unexpected(NotStreamed::DecodeWhole);
  StreamSink sink{start->record, start->stamp, sample_rate, sample_limit, source, role};
  const Walked walked = davud_audio_io::stream_audio_file(
      source.string(), 0, [&](const davud_audio_io::AudioInfo& info) { return sink.probe(info); },
      [&](davud_audio_io::ChannelSpans block) { return sink.write_block(block); });
  if (walked_too_far(sink, walked)) return std::unexpected(NotStreamed::TooLarge);
  if (walked && sink.found) {
    // What the record found holds now is checked as it is read, and as a save takes its copy.
    if (!*walked) sink.found_info.frames = sink.found->frames();
    return Streamed{*walked ? **walked : sink.found_info,
                    hand_to_pool(std::move(*sink.found), source, start->stamp, start->record, false)};
  }
  if (!put_under_its_name(sink, walked, source, start->stamp)) return std::unexpected(NotStreamed::DecodeWhole);
  auto written = decoded::open(start->record, source, start->stamp, sample_rate, FileRole::Imported);
  if (!written) return std::unexpected(NotStreamed::DecodeWhole);
  tidy_folder();
  return Streamed{**walked, hand_to_pool(std::move(*written), source, start->stamp, start->record, true)};
}

}  // namespace davud_engine::io::decoded_store

namespace davud_engine::io::import {

namespace {

EngineError too_large(std::string_view name) {
  return EngineError::failed(std::string(name) + ": file is too large to import");
}

std::string lower_ascii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Whether the file may be read and is a regular file, before any of it is.
std::expected<void, EngineError> check_import_file(const std::filesystem::path& path) {
  if (auto allowed = file_access::check_read(path); !allowed) {
    return std::unexpected(EngineError::io(allowed.error().message));
  }
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) {
    return std::unexpected(
        EngineError::io(path.string() + ": " + std::error_code(errno, std::generic_category()).message()));
  }
  if (!S_ISREG(info.st_mode)) return std::unexpected(EngineError::io(path.string() + ": not a regular file"));
  return {};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, EngineError> read_import_file(const std::filesystem::path& path) {
  if (auto checked = check_import_file(path); !checked) return std::unexpected(checked.error());
  const std::string text = path.string();
  // The media read stops at its size cap instead of taking whatever the file holds.
  auto bytes = davud_audio_io::read_media_file(text);
  if (bytes) return std::move(*bytes);
  const davud_audio_io::AudioError& error = bytes.error();
  switch (error.kind) {
    case davud_audio_io::AudioErrorKind::Io: return std::unexpected(EngineError::io(text + ": " + error.io.message()));
    case davud_audio_io::AudioErrorKind::TooLarge:
      return std::unexpected(too_large(import_display_name(path)));
    default: return std::unexpected(EngineError::io(text + ": not a regular file"));
  }
}

std::expected<DecodedAudio, EngineError> decode_import_bytes(std::string_view name,
                                                             std::span<const std::uint8_t> bytes, std::uint32_t rate,
                                                             std::uint64_t sample_limit,
                                                             const std::filesystem::path* source) {
  std::optional<std::string> extension = file_extension_of(name);
  if (extension) extension = lower_ascii(std::move(*extension));
  const davud_audio_io::OutputLimit limit{sample_limit, rate};
  auto decoded = davud_audio_io::decode(bytes, extension ? std::optional<std::string_view>(*extension) : std::nullopt,
                                        limit);
  if (!decoded) {
    if (decoded.error().kind == davud_audio_io::AudioErrorKind::OverLimit) {
      return std::unexpected(too_large(name));
    }
    return std::unexpected(EngineError::failed(std::string(name) + ": " + decoded.error().display()));
  }
  auto converted = at_rate(std::move(decoded->second), rate, sample_limit);
  if (!converted) return std::unexpected(too_large(name));
  if (converted->channels.empty() || converted->frames() == 0) {
    return std::unexpected(EngineError::failed(std::string(name) + ": no audio"));
  }
  SharedSourceAudio audio = source != nullptr
                                ? decoded_store::keep(*source, std::move(*converted))
                                : std::make_shared<const davud_model::source::SourceAudio>(std::move(*converted));
  return DecodedAudio{std::move(decoded->first), std::move(audio)};
}

}  // namespace davud_engine::io::import
