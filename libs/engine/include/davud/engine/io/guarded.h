#pragma once
// The small file layer every reader and writer of the engine goes through.
// Reads and writes ask the file-access guard first (sync_dir leaves that to
// its callers; the path comparisons never ask). Every write opens the
// target's folder once without following links (target_folder.h) and works
// inside that handle.
// Session files are never written in place: the text goes to a temporary
// sibling, is flushed to disk and renamed over the target, and the folder is
// flushed, so a crash leaves either the old file or the new one.
// Errors are message-only EngineErrors: "<path>: <system error text>" or the
// guard's refusal unchanged.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "davud/engine/error.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::io {

namespace fs = std::filesystem;

// ---- reading ----
// The whole file; with `session_limit` at most 256 MiB ("<path> is too large
// to open (over 256 MiB)"), checked before and after reading. A folder is
// "<path>: not a regular file".
std::expected<std::string, EngineError> read_file_within(const fs::path& path, bool session_limit);
std::expected<std::string, EngineError> read_file(const fs::path& path);
// The whole of the regular file open as `fd`, from its start, whatever its
// path names now (errors name it `shown`); no file-access check, as the
// program itself opened it.
std::expected<std::string, EngineError> read_descriptor(int fd, const fs::path& shown);
std::expected<std::string, EngineError> read_session_text(const fs::path& path);
std::expected<std::string, EngineError> read_text(const fs::path& path);
// The bytes as UTF-8 text (moved, not copied), or "<path>: invalid utf-8
// sequence of N bytes from index I" / "<path>: incomplete utf-8 byte sequence
// from index I".
std::expected<std::string, EngineError> utf8(const fs::path& path, std::string bytes);
// Plain session bytes handed over whole: the open size limit, then
// "<name>: not a DAVUD project" when they are not UTF-8.
std::expected<std::string, EngineError> session_bytes_text(std::string_view name, std::string bytes);
// True when reading is allowed and the path names a regular file.
bool file_found(const fs::path& path);

// ---- writing ----
// (Whole files and audio files through a temporary beside them: whole_file.h.)
// Creates the folder with its parents; an existing folder and an empty path succeed.
std::expected<void, EngineError> make_dir(const fs::path& path);
// Flushes a folder's entries to disk; best effort.
void sync_dir(const fs::path& folder);
// Copies into a file that must not exist yet, through a temporary beside it.
std::expected<void, EngineError> copy_new(const fs::path& source, const fs::path& destination);
// Deletes those of `paths` that lie inside `folder` and may be written; the deleted ones, in order.
std::vector<fs::path> delete_files_in(const fs::path& folder, const std::vector<fs::path>& paths);

// ---- names and comparisons ----
// The extension of a session bundle (without the dot).
inline constexpr std::string_view kBundleExtension = "kelxz";
// The file a save writes: a bundle's name with the extension "kelx" in place
// of the bundle's; the path itself when it has another extension or names an
// existing file; else the path with ".kelx".
fs::path session_file(const fs::path& path);
// The extension of a file name: after its last ".", none for "..", for names
// without "." and for names whose only "." is the first character.
std::optional<std::string> extension_of(const fs::path& path);
// The file name without its last extension (the rule of extension_of).
std::string stem_of(const fs::path& path);
// Whether the file command `command_id` would replace an existing file at
// `path`: the saving rows when it is not the open project's own file, a new
// project saved at once, templates and the text and project exports whenever
// it exists.
bool replaces(const Engine& engine, std::string_view command_id, const fs::path& path);
// Same file: equal component by component ("/" and "\" both separate), or
// equal canonical forms when both exist.
bool same_path(const fs::path& a, const fs::path& b);
// True when both exist and `path`'s canonical form lies at or below `folder`'s.
bool inside_folder(const fs::path& folder, const fs::path& path);

}  // namespace davud_engine::io
