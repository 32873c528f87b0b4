#include "davud/engine/autosave/recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/folder.h"
#include "davud/anchored/kept_file.h"
#include "davud/anchored/own_folder.h"
#include "davud/engine/dirty.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/file_key.h"
#include "davud/engine/io/record.h"
#include "davud/engine/io/render_name.h"
#include "davud/engine/io/session_open.h"
#include "davud/engine/io/session_size.h"
#include "davud/engine/io/take_repair.h"
#include "davud/json/mapping.h"
#include "davud/json/text_reader.h"
#include "davud/model/channel_format.h"
#include "davud/model/session.h"
#include "../log.h"
#include "loose_takes.h"

namespace davud_engine::autosave {

namespace {

namespace fs = std::filesystem;

// The part of a session file that names a leftover: its top-level "name".
struct Named {
  std::string name;
};

}  // namespace

}  // namespace davud_engine::autosave

template <>
struct davud_json::Mapping<davud_engine::autosave::Named> {
  static constexpr std::string_view expecting = "struct Named";
  static void map(auto& io, auto& named) { io.required("name", named.name); }
};

namespace davud_engine::autosave {

namespace {

std::string error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

bool valid_utf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size()) return false;
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr std::uint32_t kMinOf[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kMinOf[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}

// A file's text when it is at most `limit` bytes long and can be read.
std::optional<std::string> read_small(const fs::path& path, std::uint64_t limit) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error || size > limit) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || text.size() > limit) return std::nullopt;
  return text;
}

std::optional<std::string> name_in(const fs::path& session_file) {
  auto text = read_small(session_file, io::kSessionSizeLimit);
  if (!text) return std::nullopt;
  davud_json::TextReader reader(*text);
  auto named = davud_json::read_mapped<Named>(reader);
  if (!named || !reader.finish()) return std::nullopt;
  return std::move(named->name);
}

// Paths of a stored session made absolute against `folder`, so that the
// autosaved copy and the saved project compare as the same document.
void absolute_sources(davud_model::session::Session& session, const fs::path& folder) {
  for (auto& source : session.sources) {
    fs::path path(source.path);
    if (path.is_relative() && !source.path.empty()) path = folder / path;
    source.path = path.lexically_normal().string();
  }
}

// A source of the autosave that the saved project holds in a file of its
// own, the autosave's copy taken into the project by a save that then ended
// before the autosave went, is stored as the project stores it: the very
// file under both names, or the autosave's name of it gone (the save let it
// go) while the project's file of the same source, of the same length, is there.
void take_files_the_project_shares(davud_model::session::Session& left, const davud_model::session::Session& saved) {
  for (auto& source : left.sources) {
    const auto found = std::find_if(saved.sources.begin(), saved.sources.end(),
                                    [&](const auto& other) { return other.id == source.id; });
    if (found == saved.sources.end() || found->path == source.path) continue;
    std::error_code error;
    const bool same_file = fs::equivalent(fs::path(source.path), fs::path(found->path), error) && !error;
    const bool taken_in = fs::symlink_status(fs::path(source.path), error).type() == fs::file_type::not_found &&
                          fs::is_regular_file(fs::symlink_status(fs::path(found->path), error)) && !error &&
                          found->frames == source.frames &&
                          found->channels == source.channels;
    if (!same_file && !taken_in) continue;
    source.path = found->path;
    source.unsaved = found->unsaved;
    source.format = found->format;
  }
}

// True only when both files read as sessions holding the same document: a
// folder is never deleted on file times alone, since anything that touches
// the project file would then throw away unsaved work.
bool same_as_saved(const fs::path& session_file, const fs::path& origin) {
  auto left_text = read_small(session_file, io::kSessionSizeLimit);
  auto saved_text = read_small(origin, io::kSessionSizeLimit);
  if (!left_text || !saved_text) return false;
  auto left = davud_model::session::Session::from_json(*left_text);
  auto saved = davud_model::session::Session::from_json(*saved_text);
  if (!left || !saved) return false;
  const fs::path folder = fs::absolute(origin).parent_path();
  absolute_sources(*left, folder);
  absolute_sources(*saved, folder);
  take_files_the_project_shares(*left, *saved);
  return dirty::same_document(*left, *saved);
}

bool regular(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  return !error && fs::is_regular_file(status);
}

std::optional<fs::path> canonical_if_any(const fs::path& path) {
  std::error_code error;
  fs::path out = fs::canonical(path, error);
  if (error) return std::nullopt;
  return out;
}

// `path` at or below `folder`, compared component by component.
std::optional<fs::path> relative_inside(const fs::path& path, const fs::path& folder) {
  const fs::path normal = path.lexically_normal();
  const fs::path base = folder.lexically_normal();
  auto p = normal.begin();
  for (auto f = base.begin(); f != base.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == normal.end() || *p != *f) return std::nullopt;
  }
  fs::path rest;
  for (; p != normal.end(); ++p) rest /= *p;
  return rest;
}

std::string joined_with_slash(const fs::path& relative) {
  std::string out;
  for (const auto& part : relative) {
    if (!out.empty()) out += '/';
    out += part.string();
  }
  return out;
}

TakeError invalid(std::string text) { return TakeError{TakeError::Kind::InvalidData, std::move(text)}; }
TakeError system_error(int error) { return TakeError{TakeError::Kind::Io, error_text(error)}; }

// Removes the autosave folder `dir` through a handle of the folder that
// holds it, which must be the user's own (a link of another user on the way
// is refused, and nothing is removed); inside, no link is followed.
void remove_run(const fs::path& dir) {
  auto root = davud_anchored::own_folder(dir.parent_path(), 1, davud_anchored::Missing::Refuse);
  if (root) root->remove(dir.filename().string());
}

// The audio of the sources whose files are gone (a card taken out after an
// import, before the autosave had written its copy), as the caches made of
// those files hold it: lent to the open that recovers them, which reads the
// other files as any open does.
//
// A source whose file is gone with no cache of it, but that the project the
// work came from names (the same source, of the same length) by a file that
// is there, takes that file's audio: the project holds it, and the recovered
// work names it as the project does (`from_project`), so that saving it
// over the project never leaves the project with less audio than it held.
io::session::DecodedFiles audio_left_behind(const fs::path& session_file, const fs::path& link,
                                            const std::optional<fs::path>& origin,
                                            std::map<davud_model::SourceId, fs::path>& from_project) {
  io::session::DecodedFiles out;
  auto text = read_small(session_file, io::kSessionSizeLimit);
  if (!text) return out;
  auto session = davud_model::session::Session::from_json(*text);
  if (!session) return out;
  out.sample_rate = session->sample_rate.hz;
  std::optional<davud_model::session::Session> project;
  io::session::DecodeCache decoded;
  for (const auto& source : session->sources) {
    auto path = io::stored_path(source.path, link);
    std::error_code error;
    if (!path || fs::exists(fs::symlink_status(*path, error))) continue;
    if (auto audio = io::decoded_store::left_behind(*path, out.sample_rate)) {
      out.outcomes.emplace(io::file_key(*path), std::move(audio));
      continue;
    }
    if (!origin) continue;
    if (!project) {
      project.emplace();
      if (auto saved_text = read_small(*origin, io::kSessionSizeLimit)) {
        if (auto saved = davud_model::session::Session::from_json(*saved_text)) project = std::move(*saved);
      }
    }
    const auto kept = std::find_if(project->sources.begin(), project->sources.end(),
                                   [&](const auto& other) { return other.id == source.id; });
    if (kept == project->sources.end() || kept->frames != source.frames || kept->channels != source.channels ||
        project->sample_rate.hz != out.sample_rate) {
      continue;
    }
    auto file = io::stored_path(kept->path, *origin);
    if (!file || !regular(*file)) continue;
    auto audio = io::session::decode_file(decoded, *file, out.sample_rate);
    if (!audio || !*audio || (*audio)->frames() != source.frames || (*audio)->channel_count() != source.channels) continue;
    out.outcomes.emplace(io::file_key(*path), std::move(*audio));
    from_project.emplace(source.id, std::move(*file));
  }
  return out;
}

// The sources whose audio the clips of `session` play, every version of
// every track, kept by `plays` (the source and its record).
std::set<std::uint64_t> played_sources(const davud_model::session::Session& session,
                                       const std::function<bool(const davud_model::source::Source&)>& plays) {
  std::set<std::uint64_t> out;
  for (const auto& track : session.tracks) {
    for (const auto& version : track.clipsets) {
      for (const auto& clip : version.clips) {
        const auto id = clip.audio_source();
        if (!id) continue;
        const auto source = std::find_if(session.sources.begin(), session.sources.end(),
                                         [&](const auto& s) { return s.id == *id; });
        if (source != session.sources.end() && plays(*source)) out.insert(id->value);
      }
    }
  }
  return out;
}

// Whether the project at `project` plays audio, from a file that is there,
// that `recovered` does not: saved over it, that audio would leave the
// project's tracks.
bool drops_audio_of(const davud_model::session::Session& recovered, const fs::path& project) {
  auto text = read_small(project, io::kSessionSizeLimit);
  if (!text) return false;
  auto saved = davud_model::session::Session::from_json(*text);
  if (!saved) return false;
  const auto kept = played_sources(recovered, [&](const auto& source) { return recovered.pool.contains(source.id); });
  const auto held = played_sources(*saved, [&](const auto& source) {
    auto file = io::stored_path(source.path, project);
    return file && regular(*file);
  });
  return std::any_of(held.begin(), held.end(), [&](std::uint64_t id) { return !kept.contains(id); });
}

// The folder of the take `path`, when it is one of `take_folders`, opened
// without following a link further.
std::expected<davud_anchored::Folder, TakeError> take_folder_of(const fs::path& path,
                                                               const std::vector<fs::path>& take_folders) {
  const auto parent = path.has_parent_path() ? canonical_if_any(path.parent_path()) : std::nullopt;
  if (!parent || std::find(take_folders.begin(), take_folders.end(), *parent) == take_folders.end()) {
    return std::unexpected(invalid("not in a folder DAVUD records into"));
  }
  auto folder = davud_anchored::Folder::open(*parent, davud_anchored::Missing::Refuse);
  if (!folder) return std::unexpected(TakeError{TakeError::Kind::Io, folder.error()});
  return std::move(*folder);
}

// A take a crash cut short, repaired: its frames and, when it could not take
// its name (a file stood there), the file it is to be read through.
struct RecoveredTake {
  std::uint64_t frames = 0;
  std::shared_ptr<const davud_anchored::Descriptor> file;
};

// A take still being recorded when its writer died stands under its kept
// name: it is claimed, repaired and given its name (or, a file standing
// there, read through its descriptor and left for discard() once the
// recovered work is autosaved); one without a whole frame goes. A take
// already under its name (finished, or written by a recorder that wrote
// takes under their names) is repaired where it is.
std::expected<RecoveredTake, TakeError> recover_take(const fs::path& path, const std::vector<fs::path>& take_folders,
                                                     std::uint64_t channels, std::uint32_t rate) {
  auto folder = take_folder_of(path, take_folders);
  const std::string name = path.filename().string();
  if (davud_anchored::Descriptor kept = folder ? davud_anchored::claim_kept(*folder, name) : davud_anchored::Descriptor()) {
    auto frames = io::record::repair_open_take(kept.get(), channels, rate);
    if (!frames) return std::unexpected(std::move(frames.error()));
    if (*frames == 0) {
      davud_anchored::discard_kept(*folder, name, kept.get());
      return RecoveredTake{};
    }
    if (davud_anchored::name_kept(*folder, name, kept.get())) return RecoveredTake{*frames, nullptr};
    return RecoveredTake{*frames, std::make_shared<const davud_anchored::Descriptor>(std::move(kept))};
  }
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  if (error) return std::unexpected(TakeError{TakeError::Kind::Io, error.message()});
  if (!fs::is_regular_file(status)) return std::unexpected(invalid("not a regular file"));
  if (!folder) return std::unexpected(std::move(folder.error()));
  davud_anchored::Descriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return std::unexpected(system_error(errno));
  auto frames = io::record::repair_open_take(fd.get(), channels, rate);
  if (!frames) return std::unexpected(std::move(frames.error()));
  if (const int closed = fd.close(); closed != 0) return std::unexpected(system_error(closed));
  return RecoveredTake{*frames, nullptr};
}

// The recording pass a leftover holds, when its "recording.json" reads as one.
std::optional<io::record::Recording> pass_of(const fs::path& dir) {
  auto text = read_small(dir / "recording.json", io::kSessionSizeLimit);
  if (!text) return std::nullopt;
  auto parsed = io::record::Recording::from_json(*text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// The folders a leftover's takes may be in: the "Audio Files" beside its
// document, and the one a never-saved document of its name records into.
std::vector<fs::path> take_folders_of(const Leftover& leftover) {
  std::vector<fs::path> folders;
  if (leftover.origin && fs::path(*leftover.origin).has_parent_path()) {
    const fs::path origin_folder = fs::absolute(fs::path(*leftover.origin).parent_path());
    if (auto folder = canonical_if_any(origin_folder / "Audio Files")) folders.push_back(std::move(*folder));
  }
  if (auto folder = canonical_if_any(leftover.dir.parent_path() / io::render::sanitize_name(leftover.name) / "Audio Files")) {
    folders.push_back(std::move(*folder));
  }
  return folders;
}

// Takes no recording plan names, offered with the newest leftover of a
// document that records into their folder, else as a leftover of their own.
void offer_loose_takes(const fs::path& root, std::vector<Leftover>& out) {
  const std::set<fs::path> planned = loose::planned_takes(root);
  const std::size_t listed = out.size();
  for (const fs::path& folder : loose::never_saved_take_folders(root)) {
    std::vector<fs::path> takes = loose::unplanned_takes(folder, planned);
    if (takes.empty()) continue;
    const auto owner = std::find_if(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(listed),
                                    [&](const Leftover& leftover) {
                                      const std::vector<fs::path> folders = take_folders_of(leftover);
                                      return std::find(folders.begin(), folders.end(), folder) != folders.end();
                                    });
    if (owner != out.begin() + static_cast<std::ptrdiff_t>(listed)) {
      owner->loose_takes.insert(owner->loose_takes.end(), takes.begin(), takes.end());
      owner->recording = true;
      continue;
    }
    Leftover alone;
    alone.dir = folder.parent_path();
    alone.name = alone.dir.filename().string();
    alone.recording = true;
    alone.takes_only = true;
    for (const fs::path& take : takes) {
      std::error_code error;
      const auto time = fs::last_write_time(folder / davud_anchored::kept_name(take.filename().string()), error);
      if (!error && time > alone.modified) alone.modified = time;
    }
    alone.loose_takes = std::move(takes);
    out.push_back(std::move(alone));
  }
}

// Loose takes finished under their names, each placed from the start on an
// audio track of its own named after it; one without a whole frame goes.
// What could not be used is told in `messages`.
void place_loose_takes(Engine& engine, const std::vector<fs::path>& takes, std::vector<std::string>& messages) {
  std::vector<io::record::TakeFile> to_add;
  for (const fs::path& take : takes) {
    auto folder = davud_anchored::Folder::open(take.parent_path(), davud_anchored::Missing::Refuse);
    if (!folder) {
      messages.push_back(take.string() + ": " + folder.error());
      continue;
    }
    const std::string name = take.filename().string();
    davud_anchored::Descriptor kept = davud_anchored::claim_kept(*folder, name);
    if (!kept) continue;  // gone since it was listed, or a writer holds it again
    const auto format = io::record::take_format(kept.get());
    if (!format) {
      messages.push_back(take.string() + ": not a take DAVUD recorded");
      continue;
    }
    auto frames = io::record::repair_open_take(kept.get(), format->first, format->second);
    if (!frames) {
      messages.push_back(take.string() + ": " + frames.error().text);
      continue;
    }
    if (*frames == 0) {
      davud_anchored::discard_kept(*folder, name, kept.get());
      continue;
    }
    std::shared_ptr<const davud_anchored::Descriptor> file;
    if (!davud_anchored::name_kept(*folder, name, kept.get())) {
      file = std::make_shared<const davud_anchored::Descriptor>(std::move(kept));
    }
    const auto format_label = davud_model::mixer::ChannelFormat::for_channels(format->first).label();
    auto made = engine.execute(
        "track.new", nlohmann::ordered_json{{"name", take.stem().string()}, {"format", std::string(format_label)}});
    if (!made || !made->contains("tracks") || (*made)["tracks"].empty()) {
      messages.push_back(take.string() + ": " + (made ? std::string("no track was made for it") : made.error().display()));
      continue;
    }
    const davud_model::TrackId track{(*made)["tracks"][0].get<std::uint64_t>()};
    to_add.push_back(io::record::TakeFile{track, take, std::move(file)});
  }
  if (!to_add.empty()) io::record::add_recording_in(engine, 0, to_add, std::nullopt, std::nullopt);
}

// The file names of the takes whose audio an autosave holds copies of in
// its own "Audio Files": a source made of a take bears its name, and so
// "<its name>.wav" is the take's file name.
std::set<std::string> takes_copied_into(const fs::path& run) {
  std::set<std::string> out;
  auto text = read_small(left_session(run), io::kSessionSizeLimit);
  if (!text) return out;
  auto session = davud_model::session::Session::from_json(*text);
  if (!session) return out;
  for (const auto& source : session->sources) {
    const fs::path stored(source.path);
    const fs::path folder = (stored.is_relative() ? run / stored : stored).lexically_normal().parent_path();
    std::error_code differ;
    if (folder.filename() == "Audio Files" && fs::equivalent(folder.parent_path(), run, differ)) {
      out.insert(source.name + ".wav");
    }
  }
  return out;
}

// Whether a session file names `file` among its sources, its stored paths
// read against `link`.
bool session_names(const fs::path& session_file, const fs::path& link, const fs::path& file) {
  auto text = read_small(session_file, io::kSessionSizeLimit);
  if (!text) return false;
  auto session = davud_model::session::Session::from_json(*text);
  if (!session) return false;
  for (const auto& source : session->sources) {
    const auto path = io::stored_path(source.path, link);
    std::error_code error;
    if (path && fs::equivalent(*path, file, error)) return true;
  }
  return false;
}

// Whether anything but `leftover` itself may still want the finished take
// `file`: another autosave below the same folder (its session or its
// recording plan), or a project file beside the document's own.
bool wanted_elsewhere(const Leftover& leftover, const fs::path& file) {
  const fs::path root = leftover.dir.parent_path();
  std::error_code error;
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const fs::path run = it->path();
    if (run == leftover.dir || !regular(run / "lock")) continue;
    const fs::path session_file = left_session(run);
    const auto origin = read_small(run / "origin", io::kSessionSizeLimit);
    const fs::path link = origin && !origin->empty() ? fs::path(*origin) : session_file;
    if (session_names(session_file, link, file)) return true;
    // Another document of the same name may hold its own copy of a take of
    // this name: that take may be its own.
    if (!origin || origin->empty()) {
      if (takes_copied_into(run).contains(file.filename().string())) return true;
    }
    if (const auto pass = pass_of(run)) {
      for (const io::record::Take& take : pass->takes) {
        std::error_code differ;
        if (fs::equivalent(fs::path(take.path), file, differ)) return true;
      }
    }
  }
  if (leftover.origin && fs::path(*leftover.origin).has_parent_path()) {
    const fs::path folder = fs::absolute(fs::path(*leftover.origin).parent_path());
    std::error_code listing;
    for (fs::directory_iterator it(folder, listing), end; !listing && it != end; it.increment(listing)) {
      const fs::path extension = it->path().extension();
      if ((extension == ".kelx" || extension == ".klx") && session_names(it->path(), it->path(), file)) return true;
    }
  }
  return false;
}

// Whether `path`, in one of `folders`, is a take the program recorded, the user's own.
bool finished_take_at(const fs::path& path, const std::vector<fs::path>& folders) {
  auto folder = take_folder_of(path, folders);
  if (!folder) return false;
  const davud_anchored::Descriptor fd(
      ::openat(folder->fd(), path.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return false;
  return io::record::take_format(fd.get()).has_value();
}

// The takes the leftover's recording finished under their names, in the
// folders it records into: those its plan names, and for a never-saved
// document those its autosave holds its own copies of (the take the
// autosave after the stop copied, its plan gone with that write).
std::vector<fs::path> finished_takes_of(const Leftover& leftover) {
  std::vector<fs::path> out;
  const std::vector<fs::path> folders = take_folders_of(leftover);
  if (const auto pass = pass_of(leftover.dir)) {
    for (const io::record::Take& take : pass->takes) {
      if (finished_take_at(fs::path(take.path), folders)) out.emplace_back(take.path);
    }
  }
  if (leftover.origin || leftover.takes_only) return out;
  const fs::path never_saved = leftover.dir.parent_path() / io::render::sanitize_name(leftover.name) / "Audio Files";
  for (const std::string& name : takes_copied_into(leftover.dir)) {
    const fs::path take = never_saved / name;
    if (std::find(out.begin(), out.end(), take) == out.end() && finished_take_at(take, folders)) out.push_back(take);
  }
  return out;
}

}  // namespace

std::filesystem::path left_session(const std::filesystem::path& dir) {
  if (regular(dir / "session.kelx")) return dir / "session.kelx";
  if (regular(dir / "session.klx")) return dir / "session.klx";
  return dir / "session.kelx";
}

std::vector<Leftover> leftovers(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::vector<Leftover> out;
  std::error_code error;
  fs::directory_iterator it(root, error);
  if (error) return out;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::path dir = it->path();
    const fs::path lock_path = dir / "lock";
    const int fd = ::open(lock_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);  // a running writer owns it
      continue;
    }
    std::optional<std::string> origin;
    std::optional<fs::file_time_type> origin_time;
    if (auto text = read_small(dir / "origin", io::kSessionSizeLimit);
        text && !text->empty() && valid_utf8(*text)) {
      origin = *text;
      std::error_code time_error;
      const auto time = fs::last_write_time(fs::path(*text), time_error);
      if (!time_error) origin_time = time;
    }
    const fs::path session_file = left_session(dir);
    std::error_code session_error;
    const auto session_time = fs::last_write_time(session_file, session_error);
    const bool recording = regular(dir / "recording.json");

    bool stale = static_cast<bool>(session_error);
    if (!stale && origin_time && !recording && session_time <= *origin_time) {
      stale = same_as_saved(session_file, *origin);
    }
    if (stale) {
      remove_run(dir);  // still under our lock
      ::close(fd);
      continue;
    }
    ::close(fd);

    Leftover leftover;
    leftover.dir = dir;
    if (auto name = name_in(session_file)) {
      leftover.name = std::move(*name);
    } else {
      leftover.name = dir.filename().string();
    }
    leftover.origin = std::move(origin);
    leftover.modified = session_time;
    leftover.recording = recording;
    out.push_back(std::move(leftover));
  }
  std::stable_sort(out.begin(), out.end(), [](const Leftover& a, const Leftover& b) { return a.modified > b.modified; });
  offer_loose_takes(root, out);
  std::stable_sort(out.begin(), out.end(), [](const Leftover& a, const Leftover& b) { return a.modified > b.modified; });
  return out;
}

void discard(const Leftover& leftover) {
  // The takes its recording was writing when it was cut short go with it:
  // only the program's own kept files that no writer holds.
  for (const std::filesystem::path& take : leftover.loose_takes) {
    if (auto folder = davud_anchored::Folder::open(take.parent_path(), davud_anchored::Missing::Refuse)) {
      davud_anchored::remove_kept(*folder, take.filename().string());
    }
  }
  // Loose takes alone have no autosave folder: `dir` is where they were recorded.
  if (leftover.takes_only) return;
  if (const auto pass = pass_of(leftover.dir)) {
    const std::vector<std::filesystem::path> folders = take_folders_of(leftover);
    for (const io::record::Take& take : pass->takes) {
      const std::filesystem::path path(take.path);
      if (auto folder = take_folder_of(path, folders)) {
        davud_anchored::remove_kept(*folder, path.filename().string());
      }
    }
  }
  remove_run(leftover.dir);
}

void decline(const Leftover& leftover) {
  // Read before the folder holding the plan goes.
  const std::vector<std::filesystem::path> finished = finished_takes_of(leftover);
  discard(leftover);
  for (const std::filesystem::path& take : finished) {
    if (wanted_elsewhere(leftover, take)) continue;
    if (auto folder = davud_anchored::Folder::open(take.parent_path(), davud_anchored::Missing::Refuse)) {
      ::unlinkat(folder->fd(), take.filename().c_str(), 0);
    }
  }
}

std::expected<std::uint64_t, TakeError> repair_take(const std::filesystem::path& path,
                                                    const std::vector<std::filesystem::path>& take_folders,
                                                    std::uint64_t channels, std::uint32_t rate) {
  auto recovered = recover_take(path, take_folders, channels, rate);
  if (!recovered) return std::unexpected(std::move(recovered.error()));
  return recovered->frames;
}

std::expected<std::vector<std::string>, EngineError> recover(Engine& engine, const Leftover& leftover) {
  namespace fs = std::filesystem;
  if (leftover.takes_only) {
    // A new document of the name they were recorded under holds them.
    Engine scratch(Session{}, engine.commands());
    if (auto made = scratch.execute("session.new", nlohmann::ordered_json{{"name", leftover.name}}); !made) {
      return std::unexpected(made.error());
    }
    engine.replace_session(Session{});
    engine.session_mut() = scratch.session();
    engine.set_path(std::nullopt);
    std::vector<std::string> messages;
    place_loose_takes(engine, leftover.loose_takes, messages);
    return messages;
  }
  const fs::path session_file = left_session(leftover.dir);
  const fs::path link = leftover.origin ? fs::path(*leftover.origin) : session_file;

  Engine scratch(Session{}, engine.commands());
  std::map<davud_model::SourceId, fs::path> from_project;
  const std::optional<fs::path> origin_file =
      leftover.origin ? std::optional<fs::path>(fs::absolute(fs::path(*leftover.origin))) : std::nullopt;
  const io::session::LentAudio kept(audio_left_behind(session_file, link, origin_file, from_project));
  auto opened = io::session::open_session_linked(scratch, session_file, link);
  if (!opened) return std::unexpected(opened.error());
  std::vector<std::string> result = std::move(*opened);
  Session copy = scratch.session();

  const std::optional<io::record::Recording> pass = pass_of(leftover.dir);

  const std::optional<fs::path> origin_folder =
      leftover.origin && fs::path(*leftover.origin).has_parent_path()
          ? std::optional<fs::path>(fs::absolute(fs::path(*leftover.origin).parent_path()))
          : std::nullopt;

  std::vector<io::record::TakeFile> to_add;
  if (pass) {
    std::vector<fs::path> loaded;
    const fs::path link_folder = fs::absolute(link).parent_path();
    for (const auto& source : copy.sources) {
      if (!copy.pool.contains(source.id)) continue;
      fs::path stored(source.path);
      if (stored.is_relative()) stored = link_folder / stored;
      if (auto canonical = canonical_if_any(stored)) loaded.push_back(std::move(*canonical));
    }
    const std::vector<fs::path> folders = take_folders_of(leftover);
    for (const io::record::Take& take : pass->takes) {
      const auto canonical = canonical_if_any(take.path);
      if (canonical && std::find(loaded.begin(), loaded.end(), *canonical) != loaded.end()) continue;
      auto recovered = recover_take(take.path, folders, take.channels, pass->rate);
      if (!recovered) {
        if (log_detail::enabled(spdlog::level::warn)) {
          log_detail::write(spdlog::level::warn, log_detail::kAutosave,
                            "recovery skipped the take " + take.path + ": " + recovered.error().text);
        }
        result.push_back(take.path + ": " + recovered.error().text);
        continue;
      }
      if (recovered->frames >= 1) to_add.push_back({take.track, fs::path(take.path), std::move(recovered->file)});
    }
  }

  for (auto& source : copy.sources) {
    if (auto kept_there = from_project.find(source.id); kept_there != from_project.end()) {
      source.path = kept_there->second.string();
      source.unsaved = false;
    }
  }
  // Work that came back without some of its audio, from a project holding
  // audio it no longer names, is not saved over that project unasked: its
  // first save asks where.
  const bool keeps_origin = result.empty() || !origin_file || !drops_audio_of(copy, *origin_file);
  if (origin_folder && keeps_origin) {
    for (auto& source : copy.sources) {
      if (source.unsaved) continue;
      if (auto inside = relative_inside(fs::path(source.path), *origin_folder)) {
        if (!inside->empty()) source.path = joined_with_slash(*inside);
      }
    }
  }

  engine.replace_session(Session{});
  engine.session_mut() = std::move(copy);
  engine.set_path(keeps_origin ? leftover.origin : std::nullopt);
  if (pass) io::record::place_recording(engine, *pass, to_add);
  place_loose_takes(engine, leftover.loose_takes, result);
  return result;
}

}  // namespace davud_engine::autosave
