/*
 * Opens the folder a file is about to be written to, refusing places the program may not write.
 * folder_of starts from a file path, own_folder makes a named folder inside a parent, and both go
 * through open_folder, which does the checking. Callers get an open Folder to work from, with
 * leaf_of supplying the file's name inside it.
 */
#include "davud/engine/io/target_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "davud/engine/file_access.h"

namespace davud_engine::io {

namespace {

// Adapts the write check to the form the anchored folder code calls, keeping just the message of a
// refusal. The check is fetched once, when the judge is built, and then serves every path that
// judge is asked about.
davud_anchored::Judge target_judge() {
  return [check = file_access::real_write_judge()](const std::filesystem::path& real)
             -> std::expected<void, std::string> {
    auto allowed = check(real);
    if (!allowed) return std::unexpected(std::move(allowed.error().message));
    return {};
  };
}

// A bare file name has no parent path, and an empty path cannot be opened: "take.wav" gives ".",
// while "a/take.wav" gives "a".
std::filesystem::path folder_part(const std::filesystem::path& target) {
  const std::filesystem::path parent = target.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

}  // namespace

EngineError folder_error(std::string text) { return EngineError::io(std::move(text)); }

std::string leaf_of(const std::filesystem::path& target) { return target.filename().string(); }

// The order matters: the path as given is checked, then its links are resolved, then the real
// place is judged, and only then is it opened. The same judge goes into the open, so it can be
// applied there too.
std::expected<davud_anchored::Folder, EngineError> open_folder(const std::filesystem::path& folder,
                                                               davud_anchored::Missing missing) {
  if (auto allowed = file_access::check_write(folder); !allowed) {
    return std::unexpected(EngineError::io(allowed.error().message));
  }
  auto resolved = file_access::resolve(folder, file_access::LinkOwners::UserOrSystem);
  if (!resolved) return std::unexpected(EngineError::io(resolved.error().message));
  // The place resolved now is judged before any part of it is made: a part
  // swapped for a link since the check above would otherwise lead the
  // folders made for the write outside what was checked.
  const davud_anchored::Judge judge = target_judge();
  const std::filesystem::path place = resolved->lexically_normal();
  if (auto allowed = judge(place); !allowed) return std::unexpected(EngineError::io(std::move(allowed.error())));
  auto opened = davud_anchored::Folder::open(place, missing, judge, folder);
  if (!opened) return std::unexpected(folder_error(std::move(opened.error())));
  return std::move(*opened);
}

std::expected<davud_anchored::Folder, EngineError> folder_of(const std::filesystem::path& target,
                                                             davud_anchored::Missing missing) {
  // The file's own path is checked as well as its folder, which open_folder checks separately.
  if (auto allowed = file_access::check_write(target); !allowed) {
    return std::unexpected(EngineError::io(allowed.error().message));
  }
  const std::filesystem::path folder = folder_part(target);
  // A folder that is not there fails the write of the file, as opening it by name would.
  struct stat info {};
  // Only done when a missing folder must not be made; otherwise its absence is expected. The
  // message names the file, since that is what the caller asked to write.
  if (missing == davud_anchored::Missing::Refuse && ::stat(folder.c_str(), &info) != 0) {
    return std::unexpected(EngineError::io(target.string() + ": " + std::error_code(errno, std::generic_category()).message()));
  }
  return open_folder(folder, missing);
}

std::expected<davud_anchored::Folder, EngineError> own_folder(const std::filesystem::path& parent,
                                                              const std::string& name) {
  auto outer = open_folder(parent, davud_anchored::Missing::Make);
  if (!outer) return std::unexpected(std::move(outer.error()));
  // The new folder is made relative to the already open parent, not by walking the full path
  // again.
  auto made = outer->sub(name, davud_anchored::Missing::Make, davud_anchored::Owner::UserWhereShared);
  if (!made) return std::unexpected(folder_error(std::move(made.error())));
  return std::move(*made);
}

}  // namespace davud_engine::io
