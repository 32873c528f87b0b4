/*
 * Finds takes still lying under their kept names by comparing two sets of paths. planned_takes()
 * gathers what the recording plans name, each path put through planned_form(), and
 * unplanned_takes() looks up its own paths in that set. The lookup compares paths, not files, so
 * its folder must be canonical, as never_saved_take_folders() returns it. What cannot be read is
 * skipped without an error, and no file is renamed or repaired here.
 */
#include "loose_takes.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "davud/anchored/folder.h"
#include "davud/anchored/kept_file.h"
#include "davud/anchored/listing.h"
#include "davud/engine/io/record.h"
#include "davud/engine/io/session_size.h"

namespace davud_engine::autosave::loose {

namespace {

namespace fs = std::filesystem;

// The link itself is looked at, so a dangling link counts as an entry too.
bool is_entry(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

std::optional<std::string> plan_text(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  // Checked before reading, so that an oversized file is never loaded into memory.
  if (error || size > io::kSessionSizeLimit) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// The folders directly below `root`, listed without following a link.
std::vector<fs::path> folders_below(const fs::path& root) {
  std::vector<fs::path> out;
  std::error_code error;
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    std::error_code status_error;
    if (fs::is_directory(it->symlink_status(status_error))) out.push_back(it->path());
  }
  return out;
}

}  // namespace

fs::path planned_form(const fs::path& path) {
  std::error_code error;
  const fs::path parent = fs::canonical(path.parent_path(), error);
  // Only the parent is resolved, since a take under its kept name has no file at `path` yet. With
  // /a/link pointing to /b, /a/link/T.wav becomes /b/T.wav.
  return error ? path.lexically_normal() : parent / path.filename();
}

std::vector<fs::path> never_saved_take_folders(const fs::path& root) {
  std::vector<fs::path> out;
  for (const fs::path& document : folders_below(root)) {
    // An autosave of a run, not a folder takes are recorded into.
    if (is_entry(document / "lock")) continue;
    std::error_code error;
    const fs::path takes = document / "Audio Files";
    // A link named "Audio Files" is no directory by this status and is passed over.
    if (!fs::is_directory(fs::symlink_status(takes, error))) continue;
    if (fs::path canonical = fs::canonical(takes, error); !error) out.push_back(std::move(canonical));
  }
  return out;
}

std::set<fs::path> planned_takes(const fs::path& root) {
  std::set<fs::path> out;
  for (const fs::path& run : folders_below(root)) {
    const auto text = plan_text(run / "recording.json");
    if (!text) continue;
    const auto plan = io::record::Recording::from_json(*text);
    if (!plan) continue;
    for (const io::record::Take& take : plan->takes) out.insert(planned_form(fs::path(take.path)));
  }
  return out;
}

std::vector<fs::path> unplanned_takes(const fs::path& folder, const std::set<fs::path>& planned) {
  std::vector<fs::path> out;
  auto opened = davud_anchored::Folder::open(folder, davud_anchored::Missing::Refuse);
  if (!opened) return out;
  const auto entries = davud_anchored::list_folder(opened->fd());
  if (!entries) return out;
  for (const davud_anchored::Listed& entry : *entries) {
    const std::optional<std::string> target = davud_anchored::kept_target(entry.name);
    // Planned takes drop out before the claim, so their locks are not touched here.
    if (!target || planned.contains(folder / *target)) continue;
    // Claimed only to learn that it is the program's and that no writer
    // holds it: the lock goes again at once.
    if (!davud_anchored::claim_kept(*opened, *target)) continue;
    out.push_back(folder / *target);
  }
  // A folder lists its entries in no fixed order; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace davud_engine::autosave::loose
