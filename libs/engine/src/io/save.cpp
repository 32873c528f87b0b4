#include "davud/engine/io/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/kept_file.h"
#include "davud/anchored/write_notes.h"
#include "davud/audio-io/error.h"
#include "davud/engine/engine.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/backup.h"
#include "davud/engine/io/damaged_audio.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/float_copies.h"
#include "davud/engine/io/float_wav.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/whole_file.h"
#include "davud/engine/io/target_folder.h"
#include "davud/engine/io/trusted_audio.h"
#include "davud/engine/io/render_name.h"
#include "davud/engine/io/session_size.h"
#include "davud/engine/io/taken_files.h"
#include "davud/json/writer.h"
#include "early_writeback.h"
#include "davud/model/integrity.h"
#include "huge_pages.h"

namespace davud_engine::io {

namespace {

using davud_model::session::Session;
using davud_model::source::SourceAudio;

constexpr std::string_view kAudioFolder = "Audio Files";
constexpr int kMaxNumber = 9999;

// One decoded audio object to write, and the sources (by index) that use it;
// the file it was read from, where it has one, reads it again should its
// cache turn out damaged.
struct Pending {
  std::string base;
  const SourceAudio* audio = nullptr;
  std::vector<std::size_t> sources;
  davud_model::source::SharedAudio held;
  std::string name;
  std::optional<fs::path> origin;
  std::vector<fs::path> named;  // every file the sources using it name
  std::vector<davud_model::source::ImportedFrom> originals;  // where those sources were imported from
  // The project's own file kept as it is on disk in place of the audio (damaged, no copy left).
  std::optional<std::string> kept_on_disk;
  // The project's own file in the audio folder that no longer held the audio, which the audio
  // written again takes the place of (under its name): no file is left there named by nothing.
  std::optional<std::string> replaces;
};

std::string placeholder(const std::string& base) { return std::string(kAudioFolder) + "/" + base + "_9999.wav"; }

std::string candidate_name(const std::string& base, int number) {
  if (number == 0) return base + ".wav";
  std::string digits = std::to_string(number);
  if (digits.size() < 2) digits = "0" + digits;
  return base + "_" + digits + ".wav";
}

bool is_regular(const fs::path& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The rest of `path` below `folder`, compared component by component.
std::optional<fs::path> below(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return std::nullopt;
  }
  fs::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  if (rest.empty()) return std::nullopt;
  return rest;
}

std::string forward_slashes(const fs::path& relative) {
  std::string out;
  for (const fs::path& part : relative) {
    if (!out.empty()) out += '/';
    out += part.string();
  }
  return out;
}

// Whether the files behind two descriptors hold the same bytes, compared piece by piece.
bool same_contents(int a, int b) {
  struct stat one{};
  struct stat two{};
  if (::fstat(a, &one) != 0 || ::fstat(b, &two) != 0 || one.st_size != two.st_size) return false;
  constexpr std::size_t kPiece = 1 << 20;
  std::vector<char> left(kPiece);
  std::vector<char> right(kPiece);
  for (off_t at = 0; at < one.st_size;) {
    const ssize_t got = ::pread(a, left.data(), kPiece, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    for (ssize_t done = 0; done < got;) {
      const ssize_t n = ::pread(b, right.data() + done, static_cast<std::size_t>(got - done), at + done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += n;
    }
    if (std::memcmp(left.data(), right.data(), static_cast<std::size_t>(got)) != 0) return false;
    at += got;
  }
  return true;
}

// Whether `path` is a regular file that can be read and holds something
// other than `text`. Compared piece by piece, so that a large session is not
// read whole into memory just to learn that it is unchanged.
bool readable_and_different(const fs::path& path, std::string_view text) {
  if (!file_access::check_read(path)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info{};
  bool readable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  bool different = false;
  if (readable && static_cast<std::uint64_t>(info.st_size) != text.size()) {
    different = true;
  } else if (readable) {
    constexpr std::size_t kPiece = 1 << 20;
    std::unique_ptr<char[]> piece(new char[kPiece]);
    std::size_t done = 0;
    for (;;) {
      const ssize_t got = ::read(fd, piece.get(), kPiece);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        readable = false;
        break;
      }
      const auto n = static_cast<std::size_t>(got);
      if (n == 0) {
        different = done != text.size();
        break;
      }
      if (n > text.size() - done || std::memcmp(piece.get(), text.data() + done, n) != 0) {
        different = true;
        break;
      }
      done += n;
    }
  }
  ::close(fd);
  return readable && different;
}

// The error of writing the audio meant for `path`: an encoding refusal as
// its display, a system error as "<path>: <system text>".
EngineError audio_write_error(const fs::path& path, const davud_audio_io::AudioError& error) {
  if (error.kind != davud_audio_io::AudioErrorKind::Io) return EngineError::failed(error.display());
  return EngineError::io(path.string() + ": " + davud_anchored::write_failure_text(error.io));
}

// `audio` written into a new temporary of `folder` for the file `name`, each
// block checked as it is read (a block found changed on disk stops the
// write). Nothing is under a name of the project until the save commits it.
std::expected<davud_anchored::Temporary, EngineError> write_temporary(const davud_anchored::Folder& folder,
                                                                      const std::string& name,
                                                                      const SourceAudio& audio) {
  const fs::path path = folder.shown() / name;
  auto part = folder.temporary(name);
  if (!part) return std::unexpected(EngineError::io(part.error()));
  taken_files::watched(part->fd());
  auto written = write_float_wav(part->fd(), audio);
  if (written && ::fsync(part->fd()) != 0) {
    written = std::unexpected(davud_audio_io::AudioError::io_error({errno, std::generic_category()}));
  }
  if (!written) return std::unexpected(audio_write_error(path, written.error()));
  return std::move(*part);
}

// Whether `audio` is read in place from the file open at `fd`.
bool read_in_place_from(int fd, const SourceAudio& audio) {
  const auto* integrity = audio.integrity();
  struct stat st {};
  return integrity != nullptr && ::fstat(fd, &st) == 0 && st.st_ino == integrity->mapped_from().inode &&
         st.st_dev == integrity->mapped_from().device;
}

// A whole float copy of this very audio that the autosave holds (or the
// program's own float copy the audio is read from in place), taken in
// instead of writing the same bytes again: it was written from the audio
// checked stretch by stretch (or from the decoder), and is taken only while
// nothing found the audio damaged since. One the autosave's session names is linked
// (`may_link`): `lent` gets what to settle once the project is saved. The
// file the audio is read from in place is read and checked whole as it is
// taken, but where it is still as the decoder wrote it (same file, length,
// links and times): a link then writes and reads no audio.
std::optional<davud_anchored::Temporary> take_offered(const davud_anchored::Folder& folder, const Pending& entry,
                                                      bool may_link, float_copies::Lent& lent) {
  if (entry.held->damaged()) return std::nullopt;
  auto taken = float_copies::take(*entry.held, folder, candidate_name(entry.base, 0), may_link, lent);
  if (taken) taken_files::watched(taken->fd());
  if (!taken || !read_in_place_from(taken->fd(), *entry.held)) return taken;
  // The very file the audio is read from in place: every stretch checked as
  // it is taken unless nothing touched it since it was written whole, and on
  // disk before the project names it.
  if ((!lent.as_checked && !trusted_audio::as_written(*entry.held)) || ::fsync(taken->fd()) != 0) {
    taken->discard();
    lent = {};
    return std::nullopt;
  }
  return taken;
}

// The entry's audio written into a temporary, and only audio that is whole:
// audio whose cache lost pages, found before or while it is written, is made
// again first from a copy known to hold it (or what of it is whole, the rest
// silence), the pool of `written` takes it and `remade` tells of it, and what
// was written from it is dropped, so that the save holds the true audio or
// fails. None where the audio made again is what was whole of the project's
// own file in `folder`, no copy holding the rest: that file is kept as it is
// (`entry.kept_on_disk`).
std::expected<std::optional<davud_anchored::Temporary>, EngineError> write_true_audio(
    const davud_anchored::Folder& folder, Pending& entry, Session& written, std::vector<RemadeAudio>& remade) {
  constexpr int kReads = 3;
  for (int read = 0;; ++read) {
    // Audio already found changed on disk is made again, and the pool takes it.
    if (entry.held->damaged()) {
      damaged::Damaged found{entry.held,  entry.name,      entry.origin,
                             entry.named, entry.originals, damaged::clips_playing(written, *entry.held)};
      auto again = read < kReads ? trusted_audio::remake(*entry.held, entry.named, entry.originals)
                                 : std::unexpected(std::string("it was damaged again each time it was read"));
      if (!again) {
        return std::unexpected(EngineError::failed("The project was not saved: " + damaged::lost_text(found, again.error())));
      }
      entry.held = again->audio;
      entry.audio = entry.held.get();
      for (const std::size_t index : entry.sources) written.pool.insert(written.sources[index].id, entry.held);
      const bool kept = again->kept_on_disk && same_path(again->file.parent_path(), folder.shown());
      remade.push_back(RemadeAudio{std::move(found), std::move(*again)});
      if (kept) {
        entry.kept_on_disk = remade.back().remade.file.filename().string();
        return std::nullopt;
      }
    }
    auto part = write_temporary(folder, candidate_name(entry.base, 0), *entry.audio);
    // Its samples were checked as they were written; the overview is left.
    if (const auto* integrity = entry.held->integrity(); part && integrity != nullptr) {
      (void)integrity->verify_overview();
    }
    // Found changed, or pages lost, while it was written: what was written
    // holds what the cache held there, not the audio.
    if (!entry.held->damaged()) return part;
  }
}

// One pending audio object made ready under a temporary of the audio
// folder, and the name it takes once every other one is ready.
struct Ready {
  std::optional<davud_anchored::Temporary> file;
  std::string name;
  bool committed = false;  // under its name now
  bool found_there = false;  // a file of the project's already holding these very bytes, kept instead
  bool replacing = false;  // put in place of the project's file of its name, which no longer held the audio
  std::optional<float_copies::Lent> lent;
  // A file taken in rather than written keeps the mode its writer gave it
  // (a cache's copy is the user's alone); it gets the project's once the
  // project names it.
  davud_anchored::Descriptor taken;
};

// The mode the user's umask (and the folder) give a new file of the
// project, read from one the save just made there; none where it cannot be read.
std::optional<mode_t> new_file_mode(int made) {
  struct stat info {};
  if (::fstat(made, &info) != 0) return std::nullopt;
  return info.st_mode & 07777;
}

// The name the ready file takes: the first of the entry's names that is
// neither chosen for another file of this save nor taken, or that holds just
// what the file holds already (the file is then dropped and that one used,
// as a save of the same audio before left it).
std::expected<void, EngineError> choose_name(const davud_anchored::Folder& folder, const std::string& base,
                                             Ready& ready, std::set<std::string>& chosen) {
  const std::string temporary = ready.file->path().filename().string();
  for (int number = 0; number <= kMaxNumber; ++number) {
    std::string name = candidate_name(base, number);
    if (chosen.contains(name)) continue;
    struct stat info {};
    // A take being recorded (or left for its recovery) takes this name when it is complete.
    if (::fstatat(folder.fd(), davud_anchored::kept_name(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) continue;
    if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return std::unexpected(EngineError::io((folder.shown() / name).string() + ": " + std::strerror(errno)));
      ready.name = name;
      chosen.insert(std::move(name));
      return {};
    }
    if (!S_ISREG(info.st_mode)) continue;
    const davud_anchored::Descriptor existing(::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const davud_anchored::Descriptor ours(::openat(folder.fd(), temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (existing && ours && same_contents(existing.get(), ours.get())) {
      ready.file->discard();
      ready.file.reset();
      ready.lent.reset();
      ready.taken.reset();
      ready.found_there = true;
      ready.name = name;
      chosen.insert(std::move(name));
      return {};
    }
  }
  return std::unexpected(EngineError::io(folder.shown().string() + ": no free file name for " + base));
}

std::uint64_t counted_length(const Session& session) {
  davud_json::CountSink sink;
  {
    davud_json::TextWriter writer(sink, davud_json::Layout::Pretty);
    session.write_json(writer);
    writer.flush();
  }
  return sink.count();
}

// The session text built in one pass: room for the largest text a session
// may have is asked for up front (address space only; pages are used as the
// text fills them), so the text is never copied to grow. Past the limit only
// the length is counted: such a save is refused.
class LimitedText final : public davud_json::Sink {
 public:
  explicit LimitedText(std::uint64_t limit) : limit_(limit) {
    try {
      text_.reserve(static_cast<std::size_t>(limit));
      huge_pages::advise(text_.data(), text_.capacity());
    } catch (const std::bad_alloc&) {
      // No room in one piece: the text grows as it goes.
    }
  }
  void write(std::string_view bytes) override {
    length_ += bytes.size();
    if (length_ <= limit_) text_.append(bytes);
  }
  std::uint64_t length() const { return length_; }
  std::string take() && { return std::move(text_); }

 private:
  std::uint64_t limit_;
  std::uint64_t length_ = 0;
  std::string text_;
};

// The session's text and its full length; the text is whole only when the
// length is within the limit.
LimitedText session_text(const Session& session) {
  LimitedText text(kSessionSizeLimit);
  {
    davud_json::TextWriter writer(text, davud_json::Layout::Pretty);
    session.write_json(writer);
    writer.flush();
  }
  return text;
}

// The session text written to a new temporary file piece by piece as it is
// made, and compared along the way with the file it is to replace: the text
// is never held whole in memory, and the old file is read once, in step.
// Past the size limit only the length is counted: such a save is refused.
class StreamedText final : public davud_json::Sink {
 public:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;

  // `out` is the temporary (or -1 when it could not be made: the text is
  // then only measured and compared), `old` the open file being replaced
  // (or -1 when there is none to compare with), `old_size` its length. A
  // failed write stops the writing, not the comparison.
  StreamedText(int out, int old, std::uint64_t old_size, std::uint64_t limit)
      : out_(out), old_(old), old_size_(old_size), limit_(limit), piece_(new char[kPiece]),
        old_piece_(old >= 0 ? new char[kPiece] : nullptr), writeback_(out) {}

  void write(std::string_view bytes) override {
    length_ += bytes.size();
    if (length_ > limit_) return;
    while (!bytes.empty()) {
      const std::size_t n = std::min(bytes.size(), kPiece - used_);
      std::memcpy(piece_.get() + used_, bytes.data(), n);
      used_ += n;
      bytes.remove_prefix(n);
      if (used_ == kPiece) put_piece();
    }
  }
  // Writes what is left of the text; call once, after the last write.
  void finish() {
    if (length_ <= limit_ && used_ > 0) put_piece();
  }

  std::uint64_t length() const { return length_; }
  std::error_code error() const { return error_; }
  // Whether the old file could be read and holds something other than the text.
  bool old_differs() const { return old_ >= 0 && old_readable_ && (differs_ || old_size_ != length_); }

 private:
  void put_piece() {
    const std::string_view piece(piece_.get(), used_);
    used_ = 0;
    if (old_ >= 0 && old_readable_ && !differs_) compare(piece);
    if (out_ < 0 || error_) return;
    if (auto error = davud_anchored::write_all(out_, piece)) {
      error_ = error;
      return;
    }
    writeback_.wrote(piece.size());
  }

  // Reads as many bytes of the old file as the piece holds and compares them.
  void compare(std::string_view piece) {
    if (length_ > old_size_) {
      differs_ = true;  // longer than the old file: no need to read it
      return;
    }
    std::size_t got = 0;
    while (got < piece.size()) {
      const ssize_t n = ::read(old_, old_piece_.get() + got, piece.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        old_readable_ = false;
        return;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got != piece.size() || std::memcmp(old_piece_.get(), piece.data(), got) != 0) differs_ = true;
  }

  int out_;
  int old_;
  std::uint64_t old_size_;
  std::uint64_t limit_;
  std::unique_ptr<char[]> piece_;
  std::unique_ptr<char[]> old_piece_;
  EarlyWriteback writeback_;  // the flush after the last piece waits for little more than that piece
  std::size_t used_ = 0;
  std::uint64_t length_ = 0;
  std::error_code error_;
  bool old_readable_ = true;
  bool differs_ = false;
};

// The replaced file opened for the comparison, when it can be read and is a
// regular file; its size beside it.
davud_anchored::Descriptor open_old(const fs::path& file, std::uint64_t& size) {
  if (!file_access::check_read(file)) return davud_anchored::Descriptor();
  davud_anchored::Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info{};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return davud_anchored::Descriptor();
  size = static_cast<std::uint64_t>(info.st_size);
  taken_files::watched(fd.get());
  return fd;
}

// The text of `written` in a temporary beside `file`, made and written in
// one pass; the old file is backed up when it differs. The caller renames it
// over the file. A text over the size limit is refused and leaves no temporary.
std::expected<davud_anchored::Temporary, EngineError> prepare_streamed(const Session& written, const fs::path& file) {
  fs::path temporary = file;
  temporary.replace_extension(".kelx.tmp");
  if (auto allowed = file_access::check_write(temporary); !allowed) {
    return std::unexpected(EngineError::io(allowed.error().message));
  }
  auto folder = folder_of(file, davud_anchored::Missing::Refuse);
  if (!folder) return std::unexpected(std::move(folder.error()));
  taken_files::watched(folder->fd());
  std::uint64_t old_size = 0;
  davud_anchored::Descriptor old = open_old(file, old_size);
  auto part = folder->part(leaf_of(temporary), leaf_of(file));
  if (part) taken_files::watched(part->fd());
  std::error_code outcome;
  if (!part) outcome = std::make_error_code(std::errc::permission_denied);
  StreamedText text(part ? part->fd() : -1, old.get(), old_size, kSessionSizeLimit);
  {
    davud_json::TextWriter writer(text, davud_json::Layout::Pretty);
    written.write_json(writer);
    writer.flush();
  }
  text.finish();
  if (auto fits = session_size(file.string(), text.length(), true); !fits) return std::unexpected(fits.error());
  if (!outcome) outcome = text.error();
  // A save that changes the file keeps the old one as a backup, even when
  // the replace then fails.
  if (text.old_differs()) {
    old.close();
    back_up(file);
  }
  if (!part) return std::unexpected(folder_error(std::move(part.error())));
  if (outcome) {
    part->discard();
    return std::unexpected(EngineError::io(file.string() + ": " + davud_anchored::write_failure_text(outcome)));
  }
  return std::move(*part);
}

std::expected<void, EngineError> save_streamed(const Session& written, const fs::path& file,
                                               const taken_files::Watch& watch) {
  // A kill before the rename leaves the temporary for the next start to remove.
  auto folder = folder_of(file, davud_anchored::Missing::Refuse);
  const davud_anchored::WriteNote noted({folder ? &*folder : nullptr});
  auto part = prepare_streamed(written, file);
  if (!part) return std::unexpected(std::move(part.error()));
  // Written through a descriptor a plug-in's call took: not put in the project's place.
  if (watch.taker() != 0) {
    part->discard();
    return std::unexpected(EngineError::io(file.string() + ": the project was not saved"));
  }
  if (auto committed = part->commit(); !committed) return std::unexpected(folder_error(std::move(committed.error())));
  return {};
}

// Whether the project's own copy at `file` is no longer what the pool holds
// of it: another program wrote to it, cut it or put another file in its
// place since it was read, or audio read in place from it was found changed
// (its bytes rotted, its stamp as before) and it no longer holds the pool's
// audio. Unknown (no cache tells) counts as unchanged. A file read in place
// whose status alone moved (the autosave's or the cache folder's name of it
// gone) is unchanged once every stretch of it passes its check: only then is
// it recorded as it now is.
bool copy_changed(const fs::path& file, const davud_model::source::SharedAudio& audio, std::uint32_t sample_rate) {
  if (!audio) return false;
  if (decoded_store::unchanged_since_cached(file, sample_rate) == false) {
    if (!decoded_store::only_status_changed(file, *audio) || !trusted_audio::as_written(*audio)) return true;
    if (!decoded_store::record_as_it_is(file, sample_rate)) return true;
  }
  if (!decoded_store::found_changed_in_place(file)) return false;
  if (!trusted_audio::held_in(*audio, file)) return true;
  // Whole after all: the saves after this one need not read it again.
  decoded_store::forget_changed_in_place(file);
  return false;
}

// The stored name ("Audio Files/x.wav") of the project's own file that
// `audio` was made of in part (what of it was whole, no copy holding the
// rest), where that file lies in `audio_folder`: the save names it as it is
// on disk instead of writing the silence in its place. None otherwise.
std::optional<std::string> kept_on_disk_name(const davud_model::source::SharedAudio& audio,
                                             const fs::path& audio_folder) {
  if (!audio) return std::nullopt;
  const auto kept = decoded_store::kept_in_part_of(*audio);
  if (!kept || !same_path(kept->file.parent_path(), audio_folder)) return std::nullopt;
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(kept->file, error))) return std::nullopt;
  const std::string leaf = kept->file.filename().string();
  if (!io::utf8(fs::path(), leaf)) return std::nullopt;
  return std::string(kAudioFolder) + "/" + leaf;
}

std::string rewritten_text(const std::string& stored) {
  return stored + " changed on disk since it was read: the project's audio was written again";
}

// A source whose audio the program does not hold (its file gone, empty or
// no sound when the project opened): the save names the file as it is, and
// says so rather than answering as if the project held all of its audio.
std::string not_held_text(const std::string& stored) {
  return stored + " is missing or cannot be read, and no audio of it is held: the project goes on naming the file, "
                  "and its clips play silence in the mix and in a bounce";
}

// ---- the steps of a save, in the order write_session takes them ----

// Stored paths that name different audio (or audio and none) are contested.
using PathUsers = std::map<std::string, std::set<const SourceAudio*>>;

// What one save works on, filled in step by step: the project file and its
// folders, the answer with the session as it is written (a copy whose
// stored paths are rewritten) and the audio the project does not hold yet.
struct SaveWork {
  fs::path file;
  fs::path folder;
  fs::path audio_folder;
  WrittenSession result;
  std::vector<Pending> pending;
};

// The project's audio folder as the save opened (or made) it, and the
// project's folder, held open until the save ends.
struct OpenedAudioFolder {
  davud_anchored::Folder audio_files;
  std::optional<davud_anchored::Folder> project;
  bool was_there = false;  // not made by this save
};

// What the save is to keep is recoverable at every instant of it: the
// document is first autosaved whole, its session text and the float copies
// of its audio, which the save then takes in rather than writing them again.
void make_autosave_whole(AutosaveForSave* autosave) {
  if (autosave != nullptr) autosave->make_whole();
}

// The project file `path` names, when the user may write it.
std::expected<fs::path, EngineError> writable_project_file(const fs::path& path) {
  fs::path file = session_file(path);
  if (auto allowed = file_access::check_write(file); !allowed) {
    return std::unexpected(EngineError::io(allowed.error().message));
  }
  return file;
}

// Damaged with no copy of it left: the user's file stays as it is, named,
// and the reply says so. False where the source's audio is no such file's.
bool keep_damaged_file(SaveWork& work, davud_model::source::Source& source,
                       const davud_model::source::SharedAudio& audio) {
  const auto kept = kept_on_disk_name(audio, work.audio_folder);
  if (!kept) return false;
  source.path = *kept;
  source.unsaved = false;
  const auto told = decoded_store::kept_in_part_of(*audio);
  const std::string note =
      damaged::kept_on_disk_text(work.folder / *kept, told->silent_frames, told->silent_runs, audio->sample_rate(),
                                 damaged::clips_playing(work.result.session, *audio));
  if (std::ranges::find(work.result.notes, note) == work.result.notes.end()) work.result.notes.push_back(note);
  return true;
}

// What the save does for a source's audio: keeps the project's file the
// source names (its stored path made the project's), writes it again over
// a copy of the project's that no longer holds it, or writes it anew.
enum class AudioChoice { Keep, Rewrite, Write };

AudioChoice choose_for_source(const SaveWork& work, const PathUsers& users, davud_model::source::Source& source,
                              const davud_model::source::SharedAudio& audio) {
  const Session& written = work.result.session;
  const fs::path& folder = work.folder;
  const bool same_folder = written.project_folder && same_path(*written.project_folder, folder);
  const std::uint32_t rate = written.sample_rate.hz;
  const bool absolute = fs::path(source.path).is_absolute();
  // Whether the stored path names the file on disk that the source was read
  // from. A relative one means that only against the folder it was opened
  // from: against another folder (or with none, as from a bundle) it may
  // name another project's file, which the save must not take for this audio.
  bool located = absolute;
  // A copy of the project's the save would keep, but that is no longer
  // what the program holds of it, is written again.
  bool rewrite = false;
  if (same_folder) {
    if (!absolute) {
      std::error_code error;
      const bool present = fs::exists(folder / source.path, error);
      const auto sharing = users.find(source.path);
      if (present && !source.unsaved && (sharing == users.end() || sharing->second.size() <= 1)) {
        if (!copy_changed(folder / source.path, audio, rate)) return AudioChoice::Keep;
        // Written anew by the user or another program: the project keeps naming it (the open
        // session reads it again as it is now), and nothing is written over it.
        if (audio && decoded_store::new_version_of(folder / source.path, *audio)) return AudioChoice::Keep;
        rewrite = true;
      }
    }
  } else if (written.project_folder && !absolute) {
    source.path = (*written.project_folder / source.path).string();
    located = true;
  }
  // Already inside this project's audio folder.
  if (!rewrite && !source.unsaved && located) {
    if (auto rest = below(fs::path(source.path), work.audio_folder);
        rest && io::utf8(fs::path(), rest->string()) && is_regular(source.path)) {
      const std::string stored = std::string(kAudioFolder) + "/" + forward_slashes(*rest);
      const bool keep = !copy_changed(source.path, audio, rate) ||
                        (audio && decoded_store::new_version_of(source.path, *audio));
      source.path = stored;
      if (keep) return AudioChoice::Keep;
      rewrite = true;
    }
  }
  return rewrite ? AudioChoice::Rewrite : AudioChoice::Write;
}

// Source `index` among the audio to write (sharing audio shares one file),
// named by a placeholder until its file's name is chosen.
void queue_audio(SaveWork& work, std::size_t index, const davud_model::source::SharedAudio& audio, bool rewrite) {
  Session& written = work.result.session;
  auto& source = written.sources[index];
  if (rewrite) work.result.notes.push_back(rewritten_text(source.path));
  auto& pending = work.pending;
  auto shared = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.audio == audio.get(); });
  if (shared == pending.end()) {
    pending.push_back(Pending{render::sanitize_name(source.name),
                              audio.get(),
                              {},
                              audio,
                              source.name,
                              damaged::file_of(written, source.path),
                              damaged::files_naming(written, *audio),
                              damaged::originals_of(written, *audio)});
    shared = pending.end() - 1;
  }
  if (const fs::path stored(source.path);
      rewrite && !shared->replaces && stored.parent_path() == fs::path(kAudioFolder)) {
    shared->replaces = stored.filename().string();
  }
  shared->sources.push_back(index);
  source.path = placeholder(shared->base);
  source.unsaved = false;
  source.format = davud_audio_io::FileFormat::Wav;
}

// Where source `index` of the session being written finds its audio once
// the project is saved: a file the project keeps as it is, or a place among
// the audio to write.
void place_saved_source(SaveWork& work, const PathUsers& users, std::size_t index) {
  auto& source = work.result.session.sources[index];
  const davud_model::source::SharedAudio audio = work.result.session.pool.get(source.id);
  if (keep_damaged_file(work, source, audio)) return;
  const AudioChoice choice = choose_for_source(work, users, source, audio);
  if (!audio) {
    if (const std::string note = not_held_text(source.path); std::ranges::find(work.result.notes, note) == work.result.notes.end()) {
      work.result.notes.push_back(note);
    }
    return;
  }
  if (choice == AudioChoice::Keep) return;
  queue_audio(work, index, audio, choice == AudioChoice::Rewrite);
}

// The session as the project file is to hold it, and the audio the project
// lacks: each source placed, the project folder and name the file's.
SaveWork plan_the_audio(const Session& session, const fs::path& file) {
  SaveWork work{file, file.parent_path(), file.parent_path() / kAudioFolder, WrittenSession{session, 0, file, {}}, {}};
  Session& written = work.result.session;
  PathUsers users;
  for (const auto& source : written.sources) users[source.path].insert(written.pool.get(source.id).get());
  for (std::size_t index = 0; index < written.sources.size(); ++index) place_saved_source(work, users, index);
  written.project_folder = work.folder;
  if (const std::string stem = stem_of(file); io::utf8(fs::path(), stem)) written.name = stem;
  return work;
}

// A save with no audio to write: the project text alone takes the file's
// place. A folder is made only for a text that may be saved: the text is
// built and measured first.
std::expected<void, EngineError> write_text_alone(const SaveWork& work, const taken_files::Watch& watch) {
  std::error_code not_a_folder;
  if (fs::is_directory(work.folder, not_a_folder)) return save_streamed(work.result.session, work.file, watch);
  LimitedText made = session_text(work.result.session);
  if (auto fits = session_size(work.file.string(), made.length(), true); !fits) return std::unexpected(fits.error());
  const std::string text = std::move(made).take();
  if (auto made_folder = make_dir(work.folder); !made_folder) return std::unexpected(made_folder.error());
  if (readable_and_different(work.file, text)) back_up(work.file);
  fs::path temporary = work.file;
  temporary.replace_extension(".kelx.tmp");
  if (auto replaced = replace_file(temporary, work.file, text); !replaced) return std::unexpected(replaced.error());
  return {};
}

// The project's audio folder, made when it is missing: it is the program's
// own, and a project may lie in a shared place.
std::expected<OpenedAudioFolder, EngineError> open_audio_folder(const SaveWork& work) {
  const fs::path parent = work.folder.empty() ? fs::path(".") : work.folder;
  std::error_code absent;
  const bool was_there = fs::exists(fs::symlink_status(parent / kAudioFolder, absent));
  auto made = own_folder(parent, std::string(kAudioFolder));
  if (!made) return std::unexpected(made.error());
  taken_files::watched(made->fd());
  auto project = folder_of(work.file, davud_anchored::Missing::Refuse);
  if (project) taken_files::watched(project->fd());
  std::optional<davud_anchored::Folder> project_folder;
  if (project) project_folder.emplace(std::move(*project));
  return OpenedAudioFolder{std::move(*made), std::move(project_folder), was_there};
}

// Whatever fails leaves the project as it was: nothing this save put in
// its audio folder stays (the autosave keeps its own copies), and an audio
// folder it made for nothing goes again.
std::unexpected<EngineError> undo_save(const SaveWork& work, const OpenedAudioFolder& audio, std::vector<Ready>& ready,
                                       EngineError error) {
  for (std::size_t e = 0; e < ready.size(); ++e) {
    Ready& entry = ready[e];
    if (entry.file) entry.file->discard();
    // One put in place of the project's file stays: the project as it was names it, and it holds the audio.
    if (entry.committed && !entry.replacing) ::unlinkat(audio.audio_files.fd(), entry.name.c_str(), 0);
    // A file linked in from the cache or the autosave is still there under
    // its own name: the next save links it again.
    if (entry.lent) float_copies::give_back(work.pending[e].held, *entry.lent);
  }
  if (!audio.was_there) {
    ::unlinkat(audio.project ? audio.project->fd() : AT_FDCWD,
               (audio.project ? std::string(kAudioFolder) : work.audio_folder.string()).c_str(), AT_REMOVEDIR);
  }
  return std::unexpected(std::move(error));
}

// Each audio the project lacks made ready under a temporary of its audio
// folder: a whole float copy on offer (the autosave's, the program's own)
// taken in, else the true audio written.
std::expected<void, EngineError> write_temporaries(SaveWork& work, const davud_anchored::Folder& audio_files,
                                                   AutosavedCopies copies, std::vector<Ready>& ready) {
  for (std::size_t e = 0; e < work.pending.size(); ++e) {
    Pending& entry = work.pending[e];
    float_copies::Lent lent;
    auto taken = take_offered(audio_files, entry, copies == AutosavedCopies::Take, lent);
    if (taken) {
      ready[e].taken = davud_anchored::Descriptor(::fcntl(taken->fd(), F_DUPFD_CLOEXEC, 0));
      ready[e].file.emplace(std::move(*taken));
      if (lent.folder) ready[e].lent = std::move(lent);
    } else {
      auto wrote = write_true_audio(audio_files, entry, work.result.session, work.result.remade);
      if (!wrote) return std::unexpected(std::move(wrote.error()));
      if (*wrote) ready[e].file.emplace(std::move(**wrote));
    }
  }
  return {};
}

// The names the ready files are to take, and the stored paths of the
// sources using them: a project's file kept as it is keeps its name, one
// written in place of the project's file of its name takes that name, the
// rest the first free one.
std::expected<void, EngineError> name_audio(SaveWork& work, const davud_anchored::Folder& audio_files,
                                            std::vector<Ready>& ready) {
  auto& pending = work.pending;
  auto& sources = work.result.session.sources;
  std::set<std::string> chosen;
  for (const Pending& entry : pending) {
    if (entry.kept_on_disk) chosen.insert(*entry.kept_on_disk);
  }
  for (std::size_t e = 0; e < pending.size(); ++e) {
    if (pending[e].kept_on_disk) {
      const std::string stored = std::string(kAudioFolder) + "/" + *pending[e].kept_on_disk;
      for (const std::size_t index : pending[e].sources) sources[index].path = stored;
      std::erase(work.result.notes, rewritten_text(stored));  // nothing is written again
      const auto told = decoded_store::kept_in_part_of(*pending[e].held).value_or(decoded_store::KeptInPart{});
      work.result.notes.push_back(damaged::kept_on_disk_text(work.audio_folder / *pending[e].kept_on_disk,
                                                             told.silent_frames, told.silent_runs,
                                                             pending[e].held->sample_rate(),
                                                             damaged::clips_playing(work.result.session,
                                                                                    *pending[e].held)));
      continue;
    }
    // The file holds the audio as the program plays it: at its rate and
    // length, which a file converted on its open records apart from.
    if (const auto& held = *pending[e].held; held.sample_rate() != 0) {
      for (const std::size_t index : pending[e].sources) {
        sources[index].sample_rate = held.sample_rate();
        sources[index].frames = held.frames();
      }
    }
    // Written under the very name of the project's file it takes the place of.
    if (pending[e].replaces && ready[e].file && *pending[e].replaces == candidate_name(pending[e].base, 0) &&
        !chosen.contains(*pending[e].replaces)) {
      ready[e].name = *pending[e].replaces;
      ready[e].replacing = true;
      chosen.insert(ready[e].name);
      for (const std::size_t index : pending[e].sources) {
        sources[index].path = std::string(kAudioFolder) + "/" + ready[e].name;
      }
      continue;
    }
    if (auto named = choose_name(audio_files, pending[e].base, ready[e], chosen); !named) return named;
    for (const std::size_t index : pending[e].sources) {
      sources[index].path = std::string(kAudioFolder) + "/" + ready[e].name;
    }
  }
  return {};
}

// Should a kill come between the audio's renames and the text's, the next
// start removes the audio files of this save again, the project file not
// being the text that names them.
void note_renames(davud_anchored::WriteNote& noted, const OpenedAudioFolder& audio, const std::vector<Ready>& ready,
                  const fs::path& file, const davud_anchored::Temporary& text) {
  std::vector<std::pair<std::string, int>> named;
  for (const auto& entry : ready) {
    // A file put in place of one the project named already is no file of this save's alone to remove.
    if (entry.file && !entry.replacing) named.emplace_back(entry.name, entry.file->fd());
  }
  if (audio.project) (void)noted.until_renamed(audio.audio_files, named, *audio.project, leaf_of(file), text.fd());
}

// The ready files under the names chosen for them.
std::expected<void, EngineError> rename_audio(std::vector<Ready>& ready) {
  for (auto& entry : ready) {
    if (!entry.file) continue;
    if (auto committed = entry.replacing ? entry.file->commit() : entry.file->commit_new(entry.name); !committed) {
      entry.file.reset();
      return std::unexpected(EngineError::io(committed.error()));
    }
    entry.file.reset();
    entry.committed = true;
  }
  return {};
}

// The autosave whose copies the project now names keeps the project as its
// document's file before those copies' autosave names go (when they settle).
void hand_autosave_new_document(const std::vector<Ready>& ready, const fs::path& file) {
  for (const auto& entry : ready) {
    if (entry.committed && entry.lent && entry.lent->saved_into) entry.lent->saved_into(fs::absolute(file));
  }
}

// Only now, with the project naming them for good, do the files taken in
// get the project's mode: until then a file taken from the cache has no
// name but the cache's own private folder's (and temporaries), so that a
// save that fails or is killed on the way leaves no cache file others may
// read. A file the audio goes on being read from in place stays written by
// its owner alone, whatever else the umask gives: what plays from it is
// checked as it is brought in, which holds only while no one else may
// change it after.
void give_taken_in_files_the_project_mode(const SaveWork& work, const std::vector<Ready>& ready,
                                   std::optional<mode_t> project_mode) {
  if (!project_mode) return;
  for (std::size_t e = 0; e < work.pending.size(); ++e) {
    if (!ready[e].committed || !ready[e].taken) continue;
    mode_t mode = *project_mode;
    if (read_in_place_from(ready[e].taken.get(), *work.pending[e].held)) mode &= ~mode_t{S_IWGRP | S_IWOTH};
    (void)::fchmod(ready[e].taken.get(), mode);
  }
}

// The project holds the linked files now: their autosave names go, and
// each file gets its cache as a file of the project alone (its name, and
// for a linked one its links, are final now).
void settle_lent_copies(const std::vector<Ready>& ready) {
  for (const auto& entry : ready) {
    if (entry.lent) float_copies::settle(*entry.lent);
  }
}

// Each audio file of the project this save wrote or found holding the very
// bytes is indexed as it is now: its index of before (a file touched since,
// say) would have it found changed.
void index_saved_audio(const SaveWork& work, const davud_anchored::Folder& audio_files, const std::vector<Ready>& ready) {
  for (std::size_t e = 0; e < work.pending.size(); ++e) {
    if (ready[e].committed || ready[e].found_there) {
      decoded_store::adopt(audio_files.shown() / ready[e].name, *work.pending[e].held);
    }
  }
}

// The project's files in the save's order, read top to bottom: its audio
// written under temporaries, the project text whole under its own, the
// audio renamed, the project file last, and then the autosave handed the
// project as its document. `watch` holds every descriptor the save writes
// through.
std::expected<WrittenSession, EngineError> write_watched_session(const davud_model::session::Session& session,
                                                                 const fs::path& path, AutosavedCopies copies,
                                                                 const taken_files::Watch& watch) {
  auto file = writable_project_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  SaveWork work = plan_the_audio(session, *file);
  if (work.pending.empty()) {
    if (auto saved = write_text_alone(work, watch); !saved) return std::unexpected(std::move(saved.error()));
    return std::move(work.result);
  }
  if (auto fits = session_size(work.file.string(), counted_length(work.result.session), true); !fits) {
    return std::unexpected(fits.error());
  }
  auto opened = open_audio_folder(work);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const OpenedAudioFolder& audio = *opened;
  // A kill from here on leaves nothing under a name of the project that no
  // project file names: the audio waits under temporaries, noted so that
  // the next start removes them, until the session text naming it is ready.
  davud_anchored::WriteNote noted(
      {&audio.audio_files, audio.project ? &*audio.project : static_cast<const davud_anchored::Folder*>(nullptr)});
  std::vector<Ready> ready(work.pending.size());
  if (auto written = write_temporaries(work, audio.audio_files, copies, ready); !written) {
    return undo_save(work, audio, ready, std::move(written.error()));
  }
  if (auto named = name_audio(work, audio.audio_files, ready); !named) {
    return undo_save(work, audio, ready, std::move(named.error()));
  }
  // The text naming the audio is whole before the audio takes its names.
  auto text = prepare_streamed(work.result.session, work.file);
  if (!text) return undo_save(work, audio, ready, std::move(text.error()));
  // Written through a descriptor a plug-in's call took (closed, or put
  // /dev/null in its place), a file may not hold what every write said it
  // did: nothing of this save takes its name.
  if (watch.taker() != 0) {
    text->discard();
    return undo_save(work, audio, ready, EngineError::io(work.file.string() + ": the project was not saved"));
  }
  const std::optional<mode_t> project_mode = new_file_mode(text->fd());
  note_renames(noted, audio, ready, work.file, *text);
  if (auto renamed = rename_audio(ready); !renamed) return undo_save(work, audio, ready, std::move(renamed.error()));
  if (auto committed = text->commit(); !committed) {
    return undo_save(work, audio, ready, folder_error(std::move(committed.error())));
  }
  work.result.audio_written = static_cast<std::uint64_t>(std::ranges::count_if(ready, &Ready::committed));
  hand_autosave_new_document(ready, work.file);
  give_taken_in_files_the_project_mode(work, ready, project_mode);
  settle_lent_copies(ready);
  index_saved_audio(work, audio.audio_files, ready);
  return std::move(work.result);
}

}  // namespace

// The save's order: the autosave made whole, then the project's files
// written in theirs (above) under a watch over their descriptors.
std::expected<WrittenSession, EngineError> write_session(const davud_model::session::Session& session,
                                                         const fs::path& path, AutosavedCopies copies,
                                                         AutosaveForSave* autosave) {
  // The autosave is whole before the save's watch begins: what plug-ins do
  // to descriptors while the autosave writes is no matter of the save's.
  make_autosave_whole(autosave);
  taken_files::Watch watch;
  auto written = write_watched_session(session, path, copies, watch);
  if (!written) watch.add_folders_to(session_file(path).parent_path() / kAudioFolder);
  // A descriptor of the save's that a plug-in's call took names the plug-in,
  // whether the save failed for it or went through (into another file,
  // maybe, as far as it wrote after the taking): it is never told as done.
  if (std::string note = watch.note("written"); !note.empty()) {
    if (written) {
      return std::unexpected(EngineError::io(session_file(path).string() +
                                             ": the project may not have been saved whole; save it again" + note));
    }
    written.error().message += note;
  }
  return written;
}

}  // namespace davud_engine::io

namespace davud_engine::io::session {

std::expected<std::uint64_t, EngineError> save_session(Engine& engine, const fs::path& path, AutosavedCopies copies,
                                                       std::vector<std::string>* notes, AutosaveForSave* autosave) {
  auto written = write_session(engine.session(), path, copies, autosave);
  if (!written) return std::unexpected(written.error());
  if (notes != nullptr) *notes = std::move(written->notes);
  engine.session_mut() = std::move(written->session);
  engine.set_path(written->file.string());
  engine.mark_clean();
  for (const RemadeAudio& one : written->remade) engine.audio_made_again(one.found, one.remade);
  return written->audio_written;
}

std::expected<std::uint64_t, EngineError> save_session_copy(const Engine& engine, const fs::path& path,
                                                            AutosaveForSave* autosave) {
  auto written = write_session(engine.session(), path, AutosavedCopies::Leave, autosave);
  if (!written) return std::unexpected(written.error());
  return written->audio_written;
}

}  // namespace davud_engine::io::session
