/*
 * Reads files whole into memory, checks their text as UTF-8, and answers questions about paths
 * that saving and deleting depend on. A read by path passes the access check, then the file's kind
 * and, for sessions, its size, before read_up_to fills the string; the text readers then hand the
 * bytes to utf8. Failures of these reads come back as an EngineError that names the path. The path
 * questions resolve names against the disk, so their answers hold for the moment they are asked.
 */
#include "davud/engine/io/guarded.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "davud/anchored/descriptor.h"
#include "davud/engine/engine.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/session_size.h"
#include "davud/engine/io/target_folder.h"
#include "davud/model/text.h"
#include "huge_pages.h"

namespace davud_engine::io {

namespace {

EngineError io_error(const fs::path& path, const std::error_code& error) {
  return EngineError::io(path.string() + ": " + error.message());
}

EngineError io_error(const fs::path& path, int error) { return io_error(path, std::error_code(error, std::generic_category())); }

std::expected<void, EngineError> allowed(std::expected<void, file_access::AccessError> check) {
  if (!check) return std::unexpected(EngineError::io(check.error().message));
  return {};
}

// Reads up to `limit` bytes (to the end of the file when it comes first),
// straight into the text: room for the expected size is made once, and more
// only when the file turns out longer.
std::expected<std::string, int> read_up_to(int fd, std::uint64_t limit, std::uint64_t expected_size) {
  constexpr std::size_t kMore = 1 << 16;
  const auto read_some = [fd](char* data, std::size_t size) -> ssize_t {
    for (;;) {
      const ssize_t got = ::read(fd, data, size);
      if (got >= 0 || errno != EINTR) return got;
    }
  };
  std::string out;
  // A file that reports size 0 starts with no room and goes straight to the probe, so content it
  // does have is still read.
  std::size_t room = static_cast<std::size_t>(std::min(limit, expected_size));
  out.reserve(room);
  // The hint comes before the first bytes are written, since memory is backed by pages when it is
  // first touched.
  huge_pages::advise(out.data(), out.capacity());
  for (;;) {
    if (out.size() >= limit) break;
    if (out.size() == room) {
      // The expected size is filled: only a file that grew has more.
      char probe[4096];
      // The probe is capped by what the limit still leaves, at least one byte here because a full
      // string has already left the loop.
      const ssize_t got = read_some(probe, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof probe, limit - out.size())));
      if (got < 0) return std::unexpected(errno);
      if (got == 0) break;
      out.append(probe, static_cast<std::size_t>(got));
      // Growing by half keeps the number of reallocations small. A file of 1,048,576 bytes that
      // grew by a full probe holds 1,052,672, and room becomes 1,579,008.
      room = static_cast<std::size_t>(std::min<std::uint64_t>(limit, out.size() + std::max(kMore, out.size() / 2)));
      out.reserve(room);
      continue;
    }
    int error = 0;
    bool at_end = false;
    const std::size_t start = out.size();
    // The callback sees the bytes read so far kept in front and writes after them without the rest
    // being zeroed first. Its return value becomes the length, so a short read leaves no unfilled
    // tail in the text.
    out.resize_and_overwrite(room, [&](char* data, std::size_t size) {
      std::size_t filled = start;
      while (filled < size) {
        const ssize_t got = read_some(data + filled, size - filled);
        if (got <= 0) {
          error = got < 0 ? errno : 0;
          at_end = got == 0;
          break;
        }
        filled += static_cast<std::size_t>(got);
      }
      return filled;
    });
    if (error != 0) return std::unexpected(error);
    if (at_end) break;
  }
  return out;
}

// The components of a path text, "/" and "\" both separating, empty and "." dropped.
std::vector<std::string_view> loose_components(std::string_view text) {
  // The pieces are views into `text`, which must outlive them. "a\b/./c" gives a, b, c; ".." is
  // kept as a piece and not resolved.
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = at;
    while (end < text.size() && text[end] != '/' && text[end] != '\\') ++end;
    const std::string_view piece = text.substr(at, end - at);
    if (!piece.empty() && piece != ".") out.push_back(piece);
    at = end + 1;
  }
  return out;
}

std::optional<fs::path> resolved_path(const fs::path& path) {
  std::error_code error;
  // canonical fails for a path that does not exist, so a missing file gives nullopt here. An empty
  // path stands for the working folder.
  fs::path out = fs::canonical(path.empty() ? fs::path(".") : path, error);
  if (error) return std::nullopt;
  return out;
}

}  // namespace

std::expected<std::string, EngineError> read_file_within(const fs::path& path, bool session_limit) {
  if (auto ok = allowed(file_access::check_read(path)); !ok) return std::unexpected(ok.error());
  struct stat info{};
  // The kind is asked for before the open, because opening a pipe for reading can wait until
  // something opens it for writing.
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(io_error(path, errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(EngineError::io(path.string() + ": not a regular file"));
  // Device files and pipes are never read: they have no end or no size.
  if (!S_ISREG(info.st_mode)) return std::unexpected(EngineError::io(path.string() + ": not a regular file"));
  // The size on disk is judged first, so that a session too large is refused before memory is set
  // aside for it.
  if (session_limit) {
    if (auto fits = session_size(path.string(), static_cast<std::uint64_t>(info.st_size), false); !fits) {
      return std::unexpected(fits.error());
    }
  }
  davud_anchored::Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(io_error(path, errno));
  // One byte past the limit is enough to tell a file that is over it from one exactly at it,
  // without reading the rest.
  const std::uint64_t limit = session_limit ? kSessionSizeLimit + 1 : std::numeric_limits<std::uint64_t>::max();
  auto bytes = read_up_to(fd.get(), limit, static_cast<std::uint64_t>(info.st_size));
  if (!bytes) return std::unexpected(io_error(path, bytes.error()));
  // Judged again by the bytes actually read, since the file may have grown after its size was
  // taken.
  if (session_limit) {
    if (auto fits = session_size(path.string(), bytes->size(), false); !fits) return std::unexpected(fits.error());
  }
  return std::move(*bytes);
}

std::expected<std::string, EngineError> read_file(const fs::path& path) { return read_file_within(path, false); }

// Reads from the start wherever the descriptor stood, and leaves its position moved. The
// descriptor stays open and belongs to the caller; `shown` serves the messages alone.
std::expected<std::string, EngineError> read_descriptor(int fd, const fs::path& shown) {
  struct stat info{};
  if (::fstat(fd, &info) != 0) return std::unexpected(io_error(shown, errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected(EngineError::io(shown.string() + ": not a regular file"));
  if (::lseek(fd, 0, SEEK_SET) < 0) return std::unexpected(io_error(shown, errno));
  auto bytes = read_up_to(fd, std::numeric_limits<std::uint64_t>::max(),
                                          static_cast<std::uint64_t>(info.st_size));
  if (!bytes) return std::unexpected(io_error(shown, bytes.error()));
  return std::move(*bytes);
}

std::expected<std::string, EngineError> read_session_text(const fs::path& path) {
  auto bytes = read_file_within(path, true);
  if (!bytes) return bytes;
  return utf8(path, std::move(*bytes));
}

std::expected<std::string, EngineError> read_text(const fs::path& path) {
  auto bytes = read_file_within(path, false);
  if (!bytes) return bytes;
  return utf8(path, std::move(*bytes));
}

// Gives back the same bytes when they are valid; taking them by value lets a caller move a large
// text through without a copy.
std::expected<std::string, EngineError> utf8(const fs::path& path, std::string bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Plain ASCII, eight bytes at a time.
    std::uint64_t word = 0;
    // The mask picks the top bit of each of the eight bytes, so zero means plain ASCII whatever
    // the byte order. memcpy allows a word to start at an unaligned address. The last few bytes,
    // fewer than eight, go through the single-byte path below.
    while (i + sizeof word <= bytes.size() && (std::memcpy(&word, bytes.data() + i, sizeof word),
                                              (word & 0x8080808080808080ULL) == 0)) {
      i += sizeof word;
    }
    if (i >= bytes.size()) break;
    const unsigned char lead = at(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Allowed second-byte ranges per lead byte (Unicode table 3-7).
    std::size_t length = 0;
    // The narrowed ranges apply to the second byte alone. After E0 and F0 they shut out characters
    // written longer than needed, after ED the surrogates, and after F4 values past U+10FFFF. So
    // E0 80 80 fails at its second byte, while E2 82 AC passes.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // `valid` counts the bytes that fitted before the break: E2 82 41 is reported as a sequence of
    // 2 bytes.
    const auto bad = [&](std::size_t valid) {
      return EngineError::io(path.string() + ": invalid utf-8 sequence of " + std::to_string(valid) +
                             " bytes from index " + std::to_string(i));
    };
    // Reached by a stray continuation byte, and by C0, C1 and F5 upwards, which start no valid
    // sequence.
    if (length == 0) return std::unexpected(bad(1));
    std::size_t k = 1;
    for (; k < length; ++k) {
      // Asked byte by byte, so a wrong byte is reported ahead of a missing one: a text ending in
      // E2 41 is invalid, one ending in E2 82 is incomplete.
      if (i + k >= bytes.size()) {
        return std::unexpected(
            EngineError::io(path.string() + ": incomplete utf-8 byte sequence from index " + std::to_string(i)));
      }
      const unsigned char next = at(i + k);
      const bool fits = k == 1 ? (next >= low && next <= high) : (next & 0xC0) == 0x80;
      if (!fits) return std::unexpected(bad(k));
    }
    i += length;
  }
  return bytes;
}

std::expected<std::string, EngineError> session_bytes_text(std::string_view name, std::string bytes) {
  if (auto fits = session_size(name, bytes.size(), false); !fits) return std::unexpected(fits.error());
  auto text = utf8(fs::path(std::string(name)), std::move(bytes));
  // The position of the bad byte is dropped: bytes that are not text are reported as not being a
  // project at all.
  if (!text) return std::unexpected(EngineError::io(std::string(name) + ": not a DAVUD project"));
  return text;
}

// A path that may not be read counts as not found, so callers cannot tell the two apart from the
// result.
bool file_found(const fs::path& path) {
  if (!file_access::check_read(path)) return false;
  std::error_code error;
  return fs::is_regular_file(path, error) && !error;
}

std::expected<void, EngineError> make_dir(const fs::path& path) {
  // An empty path means the working folder: there is nothing to make, and just the right to write
  // there is checked.
  if (path.empty()) return allowed(file_access::check_write(fs::path(".")));
  auto folder = open_folder(path, davud_anchored::Missing::Make);
  if (!folder) return std::unexpected(std::move(folder.error()));
  return {};
}

// Flushing the folder itself is what makes names created or renamed in it last through a power
// loss. It is best effort: a failure is not reported.
void sync_dir(const fs::path& folder) {
  const fs::path name = folder.empty() ? fs::path(".") : folder;
  davud_anchored::Descriptor fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

std::expected<void, EngineError> copy_new(const fs::path& source, const fs::path& destination) {
  davud_anchored::Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return std::unexpected(io_error(source, errno));
  auto folder = folder_of(destination, davud_anchored::Missing::Refuse);
  if (!folder) return std::unexpected(std::move(folder.error()));
  if (auto copied = folder->copy_new(leaf_of(destination), in.get()); !copied) {
    return std::unexpected(folder_error(std::move(copied.error())));
  }
  return {};
}

// Paths that lie outside, are refused or cannot be removed are skipped without an error; the
// returned list tells what is really gone. Links are resolved for the test, so a link in the
// folder that leads out of it is left alone.
std::vector<fs::path> delete_files_in(const fs::path& folder, const std::vector<fs::path>& paths) {
  std::vector<fs::path> deleted;
  for (const fs::path& path : paths) {
    if (!inside_folder(folder, path)) continue;
    if (!file_access::check_write(path)) continue;
    if (::unlink(path.c_str()) == 0) deleted.push_back(path);
  }
  return deleted;
}

std::optional<std::string> extension_of(const fs::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  // "a.tar.gz" gives "gz" and ".hidden" gives none, while "name." gives an empty extension, which
  // still counts as having one. ".." needs its own test because its last dot is not at the front.
  if (name.empty() || name == ".." || dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string stem_of(const fs::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (name == ".." || dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

fs::path session_file(const fs::path& path) {
  // Bundles are only read: a save never writes session text under their name.
  if (const auto extension = extension_of(path);
      extension && davud_model::session::equals_ascii_nocase(*extension, kBundleExtension)) {
    fs::path out = path;
    out.replace_extension(".kelx");
    return out;
  }
  bool existing = false;
  // The disk is looked at only where writing is allowed. An existing file without an extension
  // keeps its name; a folder does not count, so "mix" beside a folder "mix" becomes "mix.kelx".
  if (file_access::check_write(path)) {
    struct stat info{};
    existing = ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
  }
  if (extension_of(path) || existing) return path;
  fs::path out = path;
  out += ".kelx";
  return out;
}

bool replaces(const Engine& engine, std::string_view command_id, const fs::path& path) {
  std::error_code error;
  // The link itself is asked about, not its target, so a link that leads nowhere still counts as
  // something to replace.
  const bool exists = fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
  if (command_id == "session.save" || command_id == "session.save_as" || command_id == "session.save_copy") {
    // Saving the open project over its own file is no replacement; a project without a path yet
    // has no such file.
    return exists && (!engine.path() || !same_path(fs::path(*engine.path()), path));
  }
  // A new project saved at once must not replace a file either: it is not the open project's.
  if (command_id == "session.new" || command_id == "session.save_template" || command_id == "file.export_session_text" ||
      command_id == "file.export_selected_tracks_as_session") {
    return exists;
  }
  return false;
}

bool same_path(const fs::path& a, const fs::path& b) {
  const std::string a_text = a.string();
  const std::string b_text = b.string();
  // The split drops a leading separator, so without this "/a/b" and "a/b" would compare equal.
  const bool a_rooted = !a_text.empty() && (a_text[0] == '/' || a_text[0] == '\\');
  const bool b_rooted = !b_text.empty() && (b_text[0] == '/' || b_text[0] == '\\');
  if (a_rooted == b_rooted &&
      loose_components(a_text) == loose_components(b_text)) {
    return true;
  }
  // The texts differ, so the disk decides, which can find two names for one place through links or
  // "..". Both must exist; paths not yet written can match by their text alone.
  const auto ca = resolved_path(a);
  const auto cb = resolved_path(b);
  return ca && cb && *ca == *cb;
}

bool inside_folder(const fs::path& folder, const fs::path& path) {
  const auto cf = resolved_path(folder);
  const auto cp = resolved_path(path);
  if (!cf || !cp) return false;
  auto f = cf->begin();
  auto p = cp->begin();
  // Compared piece by piece and not as text, so "/a/bc" is not inside "/a/b". The folder counts as
  // inside itself, and a path that does not exist is inside nothing.
  for (; f != cf->end(); ++f, ++p) {
    if (p == cp->end() || *f != *p) return false;
  }
  return true;
}

}  // namespace davud_engine::io
