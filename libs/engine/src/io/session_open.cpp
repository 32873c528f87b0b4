#include "davud/engine/io/session_open.h"

#include <sys/stat.h>

#include <tbb/parallel_for.h>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "davud/audio-io/decode.h"
#include "davud/audio-io/media_file.h"
#include "davud/docpath/resolve.h"
#include "davud/engine/engine.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/backup.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/file_key.h"
#include "davud/engine/io/gone_audio.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/import.h"
#include "davud/engine/io/open_videos.h"
#include "davud/model/session.h"

namespace davud_engine::io {

namespace {

constexpr std::uint64_t kLoadLimit = std::uint64_t{1} << 30;  // samples after rate conversion

bool in_kernel_tree(const fs::path& path) {
  auto part = path.begin();
  if (part == path.end() || *part != "/") return false;
  ++part;
  if (part == path.end()) return false;
  if (*part == "dev") {
    // Below /dev only /dev/shm holds users' files: a tmpfs any user may write.
    ++part;
    return part == path.end() || *part != "shm";
  }
  return *part == "proc" || *part == "sys";
}

}  // namespace

std::expected<fs::path, std::string> stored_path(std::string_view stored, const fs::path& link) {
  std::optional<std::string> base;
  if (!link.empty()) {
    std::error_code error;
    const fs::path absolute = fs::absolute(link, error);
    base = (error ? link : absolute.lexically_normal()).string();
  }
  auto resolved = davud_docpath::resolve_absolute(stored, base);
  if (!resolved) return std::unexpected("not opened: " + std::string(davud_docpath::display(resolved.error())));
  const fs::path path(*resolved);
  // A link inside the project must not lead into the kernel's trees either.
  std::error_code error;
  const fs::path real = fs::weakly_canonical(path, error);
  if (!error && in_kernel_tree(real)) {
    return std::unexpected("not opened: " + std::string(davud_docpath::display(davud_docpath::Refused::Device)));
  }
  return path;
}

}  // namespace davud_engine::io

namespace davud_engine::io::session {

namespace {

// The whole file's audio at the session rate, or the text of the warning.
std::expected<davud_audio_io::AudioBuffer, std::string> decoded_buffer(std::span<const std::uint8_t> bytes,
                                                                      std::optional<std::string_view> extension,
                                                                      std::uint32_t sample_rate) {
  // Decoding stops as soon as the output passes the load limit at the session rate.
  auto decoded = davud_audio_io::decode(bytes, extension, davud_audio_io::OutputLimit{kLoadLimit, sample_rate});
  if (!decoded && decoded.error().kind == davud_audio_io::AudioErrorKind::OverLimit) {
    return std::unexpected(std::string("too large to load"));
  }
  if (!decoded) return std::unexpected(decoded.error().display());
  auto converted = import::at_rate(std::move(decoded->second), sample_rate, kLoadLimit);
  if (!converted) return std::unexpected(std::string("too large to load"));
  return std::move(*converted);
}

}  // namespace

DecodeOutcome decode_source(std::span<const std::uint8_t> bytes, std::optional<std::string_view> extension,
                            std::uint32_t sample_rate) {
  auto buffer = decoded_buffer(bytes, extension, sample_rate);
  if (!buffer) return std::unexpected(buffer.error());
  return std::make_shared<const davud_model::source::SourceAudio>(std::move(*buffer));
}

namespace {

// Whether a file is one of the project's own, which holds its audio itself
// (its float copy in "Audio Files"), and the length and channels the project
// says its audio has: changed since the program indexed it, it is what was
// damaged, not a new version to take as it is.
struct FileHolder {
  bool project = false;
  std::uint64_t frames = 0;
  std::size_t channels = 0;
};

// One file's audio, its access already checked: from its cache when the file
// is unchanged since it was made, else streamed into a new one where it can
// be, else read, decoded and kept.
DecodeOutcome read_and_decode(const fs::path& path, std::uint32_t sample_rate, const FileHolder& holder = {}) {
  if (SharedAudio kept = decoded_store::cached(path, sample_rate)) return kept;
  if (holder.project) {
    if (SharedAudio changed = decoded_store::changed_since_kept(path, sample_rate, holder.frames, holder.channels)) {
      return changed;
    }
  }
  auto streamed = decoded_store::stream(path, sample_rate, kLoadLimit, decoded_store::FileRole::Named);
  if (streamed) return streamed->audio;
  if (streamed.error() == decoded_store::NotStreamed::TooLarge) {
    return std::unexpected(path.string() + ": too large to load");
  }
  DecodeOutcome outcome;
  // Read through the capped media read: never a file larger than any audio that could load.
  auto bytes = davud_audio_io::read_media_file(path.string());
  if (!bytes) {
    outcome = std::unexpected(path.string());
  } else {
    std::optional<std::string> extension = extension_of(path);
    if (extension && !utf8(fs::path(), *extension)) extension.reset();
    auto buffer = decoded_buffer(*bytes, extension ? std::optional<std::string_view>(*extension) : std::nullopt,
                                 sample_rate);
    *bytes = {};  // the file's bytes are done with before its cache is written
    if (buffer) {
      outcome = decoded_store::keep(path, std::move(*buffer));
    } else {
      outcome = std::unexpected(path.string() + ": " + buffer.error());
    }
  }
  return outcome;
}

}  // namespace

DecodeOutcome decode_file(DecodeCache& cache, const fs::path& path, std::uint32_t sample_rate) {
  if (auto allowed = file_access::check_read(path); !allowed) return std::unexpected(allowed.error().message);
  const fs::path key = file_key(path);
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  DecodeOutcome outcome = read_and_decode(path, sample_rate);
  cache.emplace(key, outcome);
  return outcome;
}

DecodeOutcome decode_again(const fs::path& path, std::uint32_t sample_rate) {
  if (auto allowed = file_access::check_read(path); !allowed) return std::unexpected(allowed.error().message);
  decoded_store::mark_damaged(path, sample_rate);
  return read_and_decode(path, sample_rate);
}

namespace {

// The session file at `read_path`, read within the session size limit and parsed.
std::expected<davud_model::session::Session, EngineError> read_session(const fs::path& read_path) {
  auto bytes = read_file_within(read_path, true);
  if (!bytes) return std::unexpected(bytes.error());
  auto text = utf8(read_path, std::move(*bytes));
  if (!text) return std::unexpected(text.error());
  auto parsed = davud_model::session::Session::from_json(*text);
  if (!parsed) return std::unexpected(EngineError::failed(parsed.error().message()));
  return std::move(*parsed);
}

// The files behind a session's sources: each source's file, or why it has
// none, and each distinct file once, by its key.
struct SourceFiles {
  std::vector<DecodeOutcome> refused;  // per source; an error where the source was refused
  std::vector<std::optional<std::size_t>> file_of_source;
  std::vector<fs::path> files;
  std::vector<fs::path> keys;
  std::vector<FileHolder> holders;  // per file
};

// What holds the audio of `source` at `file`: the project at `link_path`, when it lies in its "Audio Files".
FileHolder file_holder(const fs::path& file, const fs::path& link_path, const davud_model::source::Source& source) {
  std::error_code error;
  const fs::path absolute = fs::absolute(link_path, error);
  const fs::path folder = ((error ? link_path : absolute).parent_path() / "Audio Files").lexically_normal();
  return FileHolder{file.lexically_normal().parent_path() == folder, source.frames, source.channels};
}

SourceFiles source_files(const davud_model::session::Session& session, const fs::path& link_path) {
  SourceFiles out;
  out.refused.assign(session.sources.size(), std::unexpected(std::string()));
  out.file_of_source.resize(session.sources.size());
  std::map<fs::path, std::size_t> file_of_key;
  for (std::size_t s = 0; s < session.sources.size(); ++s) {
    auto resolved = stored_path(session.sources[s].path, link_path);
    if (!resolved) {
      out.refused[s] = std::unexpected(session.sources[s].path + ": " + resolved.error());
      continue;
    }
    if (auto allowed = file_access::check_read(*resolved); !allowed) {
      out.refused[s] = std::unexpected(allowed.error().message);
      continue;
    }
    fs::path key = file_key(*resolved);
    const auto [at, fresh] = file_of_key.try_emplace(key, out.files.size());
    if (fresh) {
      out.holders.push_back(file_holder(*resolved, link_path, session.sources[s]));
      out.files.push_back(*resolved);
      out.keys.push_back(std::move(key));
    }
    out.file_of_source[s] = at->second;
  }
  return out;
}

// Each file read and decoded, all at the same time: a project of many tracks
// opens in about the time of its longest file. A file decoded ahead at the
// same rate is taken as it is.
std::vector<DecodeOutcome> decode_files(const SourceFiles& found, std::uint32_t sample_rate,
                                        std::optional<DecodedFiles> ahead, DecodeProgress* progress) {
  std::vector<DecodeOutcome> decoded(found.files.size(), std::unexpected(std::string()));
  std::vector<std::size_t> left;
  for (std::size_t f = 0; f < found.files.size(); ++f) {
    if (ahead && ahead->sample_rate == sample_rate) {
      if (auto taken = ahead->outcomes.find(found.keys[f]); taken != ahead->outcomes.end()) {
        decoded[f] = std::move(taken->second);
        continue;
      }
    }
    left.push_back(f);
  }
  ahead.reset();  // audio nobody asked for leaves with it
  if (progress) progress->total = found.files.size();
  if (progress) progress->done = found.files.size() - left.size();
  tbb::parallel_for(std::size_t{0}, left.size(), [&](std::size_t i) {
    decoded[left[i]] = read_and_decode(found.files[left[i]], sample_rate, found.holders[left[i]]);
    if (progress) progress->done.fetch_add(1);
  });
  return decoded;
}

// Every source's audio, or why it has none. Sources are matched to files, and
// their warnings ordered, as one after another would.
std::vector<DecodeOutcome> decode_sources(const davud_model::session::Session& session, const fs::path& link_path,
                                          std::optional<DecodedFiles> ahead) {
  const SourceFiles found = source_files(session, link_path);
  const std::vector<DecodeOutcome> decoded =
      decode_files(found, session.sample_rate.hz, std::move(ahead), nullptr);
  std::vector<DecodeOutcome> outcomes = found.refused;
  for (std::size_t s = 0; s < session.sources.size(); ++s) {
    if (found.file_of_source[s]) outcomes[s] = decoded[*found.file_of_source[s]];
  }
  return outcomes;
}

}  // namespace

namespace {
// What the thread lent for its next open; none when nothing is lent.
thread_local std::optional<DecodedFiles> lent;
}  // namespace

LentAudio::LentAudio(DecodedFiles files)
    : previous_(std::exchange(lent, std::optional<DecodedFiles>(std::move(files)))) {}

LentAudio::~LentAudio() { lent = std::move(previous_); }

bool LentAudio::taken() const { return !lent.has_value(); }

std::expected<DecodedFiles, EngineError> decode_ahead(const fs::path& path, DecodeProgress* progress) {
  auto session = read_session(path);
  if (!session) return std::unexpected(session.error());
  const fs::path link_path = backup_owner(path).value_or(path);
  const SourceFiles found = source_files(*session, link_path);
  std::vector<DecodeOutcome> decoded =
      decode_files(found, session->sample_rate.hz, std::nullopt, progress);
  DecodedFiles out{.sample_rate = session->sample_rate.hz, .outcomes = {}};
  for (std::size_t f = 0; f < found.files.size(); ++f) out.outcomes.emplace(found.keys[f], std::move(decoded[f]));
  return out;
}

std::optional<DecodedFiles> kept_ahead(const fs::path& path) {
  auto session = read_session(path);
  if (!session) return std::nullopt;
  const fs::path link_path = backup_owner(path).value_or(path);
  const SourceFiles found = source_files(*session, link_path);
  const std::uint32_t sample_rate = session->sample_rate.hz;
  std::vector<SharedAudio> kept(found.files.size());
  tbb::parallel_for(std::size_t{0}, found.files.size(),
                    [&](std::size_t f) { kept[f] = decoded_store::cached(found.files[f], sample_rate); });
  if (std::ranges::any_of(kept, [](const SharedAudio& audio) { return !audio; })) return std::nullopt;
  DecodedFiles out{.sample_rate = sample_rate, .outcomes = {}};
  for (std::size_t f = 0; f < found.files.size(); ++f) out.outcomes.emplace(found.keys[f], std::move(kept[f]));
  return out;
}

namespace {

// Whether `source` names a file of the project's own "Audio Files" (the
// project at `link_path`) that is no longer there.
bool gone_projects_file(const davud_model::source::Source& source, const fs::path& link_path) {
  auto resolved = stored_path(source.path, link_path);
  if (!resolved) return false;
  std::error_code error;
  // Only a name that is not there at all: a file there, whatever it holds, is the user's.
  if (fs::symlink_status(*resolved, error).type() != fs::file_type::not_found) return false;
  return file_holder(*resolved, link_path, source).project;
}

}  // namespace

std::expected<std::vector<std::string>, EngineError> open_session_linked(Engine& engine, const fs::path& read_path,
                                                                         const fs::path& link_path) {
  // Audio decoded ahead is for this open only, whether or not it succeeds.
  std::optional<DecodedFiles> ahead = std::exchange(lent, std::nullopt);
  auto parsed = read_session(read_path);
  if (!parsed) return std::unexpected(parsed.error());
  davud_model::session::Session session = std::move(*parsed);

  std::vector<std::string> warnings;
  std::vector<davud_model::SourceId> read_again;
  std::vector<std::string> read_again_told;
  const auto outcomes = decode_sources(session, link_path, std::move(ahead));
  for (std::size_t s = 0; s < session.sources.size(); ++s) {
    const davud_model::source::Source& source = session.sources[s];
    if (outcomes[s]) {
      session.pool.insert(source.id, *outcomes[s]);
    } else if (SharedAudio again = gone_projects_file(source, link_path)
                                       ? gone_audio::read_from_original(source, session.sample_rate.hz)
                                       : nullptr) {
      session.pool.insert(source.id, std::move(again));
      read_again.push_back(source.id);
      read_again_told.push_back(gone_audio::read_again_text(source.path, source.imported_from->path));
    } else {
      warnings.push_back(outcomes[s].error());
    }
  }
  for (std::string& warning : import::relink_videos(session, link_path)) warnings.push_back(std::move(warning));
  session.project_folder = read_path.parent_path();
  engine.replace_session(std::move(session));
  // A file written anew at another length while the program was away: its clips follow it, a save due.
  (void)engine.follow_new_lengths();
  // A file gone, its audio read again from where it was imported: a save due, which writes it back.
  if (!read_again.empty()) engine.take_audio_read_again(read_again, std::move(read_again_told));
  const std::string path_text = read_path.string();
  engine.set_path(utf8(fs::path(), path_text) ? std::optional<std::string>(path_text) : std::nullopt);
  for (const std::string& warning : warnings) engine.message("missing media: " + warning);
  return warnings;
}

std::expected<std::vector<std::string>, EngineError> open_session(Engine& engine, const fs::path& path) {
  // A backup lies in Backups/ but names its audio as its project does.
  return open_session_linked(engine, path, backup_owner(path).value_or(path));
}

}  // namespace davud_engine::io::session

namespace davud_engine::io::import {

std::vector<std::string> relink_videos(davud_model::session::Session& session, const fs::path& link_path) {
  std::vector<std::string> warnings;
  const fs::path folder = link_path.parent_path();
  for (auto& movie : session.videos) {
    movie.offline.reset();
    auto resolved = stored_path(movie.path, link_path);
    if (resolved && file_found(*resolved)) {
      movie.path = resolved->string();
      continue;
    }
    // A moved project keeps its movies beside it or in its "Video Files"
    // folder, also when the stored path can no longer be resolved at all.
    const std::size_t cut = movie.path.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? movie.path : movie.path.substr(cut + 1);
    bool found = false;
    if (!name.empty() && name != "." && name != "..") {
      for (const fs::path& candidate : {folder / name, folder / "Video Files" / name}) {
        if (file_found(candidate)) {
          movie.path = candidate.string();
          found = true;
          break;
        }
      }
    }
    if (found) continue;
    if (!resolved) {
      movie.offline = resolved.error();
      warnings.push_back(movie.path + " (video): " + resolved.error());
    } else {
      warnings.push_back(resolved->string() + " (video)");
    }
  }
  return warnings;
}

}  // namespace davud_engine::io::import
