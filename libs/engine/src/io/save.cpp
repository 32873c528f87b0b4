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
#include "davud/json/writer.h"
#include "early_writeback.h"
#include "davud/model/integrity.h"
#include "huge_pages.h"

namespace davud_engine::io {

namespace save_detail {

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

// Writes `audio` as the new file `name` of `folder`, each block checked as it
// is read (a block found changed on disk stops the write); a partial file is removed.
std::expected<void, davud_audio_io::AudioError> create_flushed(const davud_anchored::Folder& folder,
                                                               const std::string& name, const SourceAudio& audio) {
  using davud_audio_io::AudioError;
  if (!folder.may_write(name)) return std::unexpected(AudioError::io_error(std::make_error_code(std::errc::permission_denied)));
  const int fd = ::openat(folder.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(AudioError::io_error({errno, std::generic_category()}));
  auto written = write_float_wav(fd, audio);
  if (written && ::fsync(fd) != 0) written = std::unexpected(AudioError::io_error({errno, std::generic_category()}));
  if (::close(fd) != 0 && written) written = std::unexpected(AudioError::io_error({errno, std::generic_category()}));
  if (!written) ::unlinkat(folder.fd(), name.c_str(), 0);
  return written;
}

// Whether the file `name` of `folder` holds just what writing `audio` would
// give: the audio is written into a nameless file of the folder and the two
// compared, so neither is ever whole in memory.
bool holds(const davud_anchored::Folder& folder, const std::string& name, const SourceAudio& audio) {
  const int existing = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (existing < 0) return false;
  bool same = false;
  const int fresh = ::openat(folder.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fresh >= 0) {
    same = write_float_wav(fresh, audio) && same_contents(existing, fresh);
    ::close(fresh);
  }
  ::close(existing);
  return same;
}

// Writes one pending audio object under the first free (or identical) name.
// Its cache is checked stretch by stretch as the file is written, not in a
// pass of its own before: audio found damaged ends the write (the caller
// reads it again).
std::expected<std::string, EngineError> write_audio(const davud_anchored::Folder& folder, const Pending& entry,
                                                    std::uint64_t& written) {
  const fs::path& audio_folder = folder.shown();
  const SourceAudio& audio = *entry.audio;
  for (int number = 0; number <= kMaxNumber; ++number) {
    const std::string name = candidate_name(entry.base, number);
    const fs::path path = audio_folder / name;
    const auto created = create_flushed(folder, name, audio);
    if (created) {
      ++written;
      return name;
    }
    const davud_audio_io::AudioError& error = created.error();
    if (error.kind != davud_audio_io::AudioErrorKind::Io) return std::unexpected(EngineError::failed(error.display()));
    if (error.io != std::errc::file_exists) return std::unexpected(EngineError::io(path.string() + ": " + error.io.message()));
    if (holds(folder, name, audio)) return name;
  }
  return std::unexpected(EngineError::io(audio_folder.string() + ": no free file name for " + entry.base));
}

// A whole float copy of this very audio that the autosave holds, taken in
// under the name a write would take first instead of writing the same bytes
// again: it was written from the audio checked stretch by stretch, and is
// taken only while nothing found the audio damaged since. One the autosave's
// session names is linked (`may_link`): `lent` gets what to settle once the
// project is saved, and its cache is made then, when the file is the
// project's alone.
struct Borrowed {
  float_copies::Lent lent;
  std::string name;  // in the project's audio folder
  davud_model::source::SharedAudio audio;
};

std::optional<std::string> take_offered(const davud_anchored::Folder& folder, const Pending& entry, bool may_link,
                                        std::vector<Borrowed>& borrowed, std::uint64_t& written) {
  if (entry.held->damaged()) return std::nullopt;
  const std::string name = candidate_name(entry.base, 0);
  if (!folder.may_write(name)) return std::nullopt;
  float_copies::Lent lent;
  const float_copies::Taken taken = float_copies::take(*entry.held, folder, name, may_link, lent);
  if (taken == float_copies::Taken::Linked) {
    borrowed.push_back(Borrowed{std::move(lent), name, entry.held});
  } else if (taken == float_copies::Taken::Moved) {
    decoded_store::adopt(folder.shown() / name, *entry.held);
  } else {
    return std::nullopt;
  }
  ++written;
  return name;
}

// Writes the entry's audio as write_audio does, and only audio that is whole:
// audio whose cache lost pages, found before or while it is written, is made
// again first from a copy known to hold it (or what of it is whole, the rest
// silence), the pool of `written` takes it and `remade` tells of it, and a
// file this save wrote from it is removed, so that the save holds the true
// audio or fails.
std::expected<std::string, EngineError> write_true_audio(const davud_anchored::Folder& folder, Pending& entry,
                                                         Session& written, std::uint64_t& count,
                                                         std::vector<RemadeAudio>& remade) {
  constexpr int kReads = 3;
  for (int read = 0;; ++read) {
    // Audio already found changed on disk is made again, and the pool takes it.
    if (entry.held->damaged()) {
      damaged::Damaged found{entry.held, entry.name, entry.origin, entry.named};
      auto again = read < kReads ? trusted_audio::remake(*entry.held, entry.named)
                                 : std::unexpected(std::string("it was damaged again each time it was read"));
      if (!again) {
        return std::unexpected(EngineError::failed("The project was not saved: " + damaged::lost_text(found, again.error())));
      }
      entry.held = again->audio;
      entry.audio = entry.held.get();
      for (const std::size_t index : entry.sources) written.pool.insert(written.sources[index].id, entry.held);
      remade.push_back(RemadeAudio{std::move(found), std::move(*again)});
    }
    const std::uint64_t before = count;
    auto name = write_audio(folder, entry, count);
    // Its samples were checked as they were written; the overview is left.
    if (const auto* integrity = entry.held->integrity(); name && integrity != nullptr) {
      (void)integrity->verify_overview();
    }
    if (!entry.held->damaged()) {
      // A later open of the project reads this file: its cache is made now,
      // from the audio at hand, rather than by decoding it then.
      if (name) decoded_store::adopt(folder.shown() / *name, *entry.held);
      return name;
    }
    // Found changed, or pages lost, while it was written: a file made from
    // it holds what the cache held there, not the audio.
    if (name && count != before) {
      ::unlinkat(folder.fd(), name->c_str(), 0);
      count = before;
    }
  }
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
  return fd;
}

// The text of `written` saved as `file` through a temporary beside it, made
// and written in one pass: the old file is backed up when it differs, then
// replaced; a text over the size limit is refused and leaves no temporary.
std::expected<void, EngineError> save_streamed(const Session& written, const fs::path& file) {
  fs::path temporary = file;
  temporary.replace_extension(".kelx.tmp");
  if (auto allowed = file_access::check_write(temporary); !allowed) {
    return std::unexpected(EngineError::io(allowed.error().message));
  }
  auto folder = folder_of(file, davud_anchored::Missing::Refuse);
  if (!folder) return std::unexpected(std::move(folder.error()));
  std::uint64_t old_size = 0;
  davud_anchored::Descriptor old = open_old(file, old_size);
  auto part = folder->part(leaf_of(temporary), leaf_of(file));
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
  if (auto committed = part->commit(); !committed) return std::unexpected(folder_error(std::move(committed.error())));
  return {};
}

}  // namespace save_detail

std::expected<WrittenSession, EngineError> write_session(const davud_model::session::Session& session,
                                                         const fs::path& path, AutosavedCopies copies) {
  using save_detail::Pending;
  const fs::path file = session_file(path);
  if (auto allowed = file_access::check_write(file); !allowed) {
    return std::unexpected(EngineError::io(allowed.error().message));
  }
  const fs::path folder = file.parent_path();
  const fs::path audio_folder = folder / save_detail::kAudioFolder;

  WrittenSession result{session, 0, file};
  davud_model::session::Session& written = result.session;
  const bool same_folder = written.project_folder && same_path(*written.project_folder, folder);

  // Stored paths that name different audio (or audio and none) are contested.
  std::map<std::string, std::set<const davud_model::source::SourceAudio*>> users;
  for (const auto& source : written.sources) users[source.path].insert(written.pool.get(source.id).get());

  std::vector<Pending> pending;
  for (std::size_t i = 0; i < written.sources.size(); ++i) {
    auto& source = written.sources[i];
    const davud_model::source::SharedAudio audio = written.pool.get(source.id);
    const bool absolute = fs::path(source.path).is_absolute();
    // Whether the stored path names the file on disk that the source was read
    // from. A relative one means that only against the folder it was opened
    // from: against another folder (or with none, as from a bundle) it may
    // name another project's file, which the save must not take for this audio.
    bool located = absolute;
    if (same_folder) {
      if (!absolute) {
        std::error_code error;
        const bool present = fs::exists(folder / source.path, error);
        if (present && !source.unsaved && users[source.path].size() <= 1) continue;
      }
    } else if (written.project_folder && !absolute) {
      source.path = (*written.project_folder / source.path).string();
      located = true;
    }
    // Already inside this project's audio folder.
    if (!source.unsaved && located) {
      if (auto rest = save_detail::below(fs::path(source.path), audio_folder);
          rest && io::utf8(fs::path(), rest->string()) && save_detail::is_regular(source.path)) {
        source.path = std::string(save_detail::kAudioFolder) + "/" + save_detail::forward_slashes(*rest);
        continue;
      }
    }
    if (!audio) continue;
    auto shared = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.audio == audio.get(); });
    if (shared == pending.end()) {
      pending.push_back(Pending{render::sanitize_name(source.name), audio.get(), {}, audio, source.name,
                                damaged::file_of(written, source.path), damaged::files_naming(written, *audio)});
      shared = pending.end() - 1;
    }
    shared->sources.push_back(i);
    source.path = save_detail::placeholder(shared->base);
    source.unsaved = false;
    source.format = davud_audio_io::FileFormat::Wav;
  }

  written.project_folder = folder;
  if (const std::string stem = stem_of(file); io::utf8(fs::path(), stem)) written.name = stem;

  std::error_code folder_error;
  if (pending.empty() && !fs::is_directory(folder, folder_error)) {
    // The folder is made only for a text that may be saved: the text is
    // built and measured first.
    save_detail::LimitedText made = save_detail::session_text(written);
    if (auto fits = session_size(file.string(), made.length(), true); !fits) return std::unexpected(fits.error());
    const std::string text = std::move(made).take();
    if (auto made_folder = make_dir(folder); !made_folder) return std::unexpected(made_folder.error());
    if (save_detail::readable_and_different(file, text)) back_up(file);
    fs::path temporary = file;
    temporary.replace_extension(".kelx.tmp");
    if (auto replaced = replace_file(temporary, file, text); !replaced) return std::unexpected(replaced.error());
    return result;
  }

  // Files linked from the autosave, removed again should the save fail (the
  // autosave keeps its own); their caches are made once the project is saved.
  std::vector<save_detail::Borrowed> borrowed;
  std::optional<davud_anchored::Folder> audio_folder_made;
  const auto give_back = [&] {
    for (const auto& entry : borrowed) ::unlinkat(audio_folder_made->fd(), entry.name.c_str(), 0);
  };
  if (!pending.empty()) {
    if (auto fits = session_size(file.string(), save_detail::counted_length(written), true); !fits) {
      return std::unexpected(fits.error());
    }
    // The audio folder is the program's own, and a project may lie in a shared place.
    auto made = own_folder(folder.empty() ? fs::path(".") : folder, std::string(save_detail::kAudioFolder));
    if (!made) return std::unexpected(made.error());
    audio_folder_made.emplace(std::move(*made));
    for (Pending& entry : pending) {
      auto name = save_detail::take_offered(*audio_folder_made, entry, copies == AutosavedCopies::Take, borrowed,
                                            result.audio_written);
      if (!name) {
        auto written_name =
            save_detail::write_true_audio(*audio_folder_made, entry, written, result.audio_written, result.remade);
        if (!written_name) {
          give_back();
          return std::unexpected(written_name.error());
        }
        name = std::move(*written_name);
      }
      for (const std::size_t index : entry.sources) {
        written.sources[index].path = std::string(save_detail::kAudioFolder) + "/" + *name;
      }
    }
    if (result.audio_written > 0) audio_folder_made->sync();
  }
  if (auto saved = save_detail::save_streamed(written, file); !saved) {
    give_back();
    return std::unexpected(saved.error());
  }
  // The project holds the linked files now: their autosave names go, and
  // each gets its cache as a file of the project alone.
  for (const auto& entry : borrowed) float_copies::settle(entry.lent);
  for (const auto& entry : borrowed) decoded_store::adopt(audio_folder_made->shown() / entry.name, *entry.audio);
  return result;
}

}  // namespace davud_engine::io

namespace davud_engine::io::session {

std::expected<std::uint64_t, EngineError> save_session(Engine& engine, const fs::path& path, AutosavedCopies copies) {
  auto written = write_session(engine.session(), path, copies);
  if (!written) return std::unexpected(written.error());
  engine.session_mut() = std::move(written->session);
  engine.set_path(written->file.string());
  engine.mark_clean();
  for (const RemadeAudio& one : written->remade) engine.audio_made_again(one.found, one.remade);
  return written->audio_written;
}

std::expected<std::uint64_t, EngineError> save_session_copy(const Engine& engine, const fs::path& path) {
  auto written = write_session(engine.session(), path);
  if (!written) return std::unexpected(written.error());
  return written->audio_written;
}

}  // namespace davud_engine::io::session
