#pragma once
// The libraries whose load was tried in a process of their own, with what
// came of it, kept in a file of the settings folder from one start to the
// next: a library file already tried and not changed since is not tried
// again at every start (a trial starts a process; a few dozen plug-in
// libraries would add a good part of a second to each start, and one whose
// load never comes back would hold each start for the time a call may take).
// A file is known by where it lies, its device and inode, its size and both
// its times: one replaced, rebuilt, touched or rewritten in place is another
// library, tried again.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace davud_plugin_guard::library::tried_libraries_detail {

struct FileIdentity {
  std::string path;
  std::int64_t device = 0;
  std::int64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What came of a library's trial.
enum class Outcome {
  Loaded,   // its load came back loaded
  Failed,   // the loader refused it; `reason` holds the loader's own words
  Crashed,  // its constructors crashed or ended the process; `reason` says how
  Stopped,  // its load did not come back in the time a call may take
};

struct Tried {
  FileIdentity file;
  Outcome outcome = Outcome::Loaded;
  std::string reason;
  // Tried as loaded into a namespace apart (library_loader.h's Place::Apart),
  // kept beside the trial of its load among the program's libraries.
  bool apart = false;
  bool operator==(const Tried&) const = default;
};

// The file at `path` as the system knows it now; only the path when it
// cannot be asked (no such file).
FileIdentity identity_of(const std::string& path);

// The kept record; empty when there is none or it cannot be read. Entries
// that are not well formed are dropped; one of the form an earlier release
// wrote (a path and the file's facts alone) is a library that loaded.
std::vector<Tried> read(const std::filesystem::path& file);

// Adds `tried` to the record as the file holds it now (another start may
// have added to it), in place of any entry for the same path and place, and replaces
// the file durably. False when that failed; the record then stays as it was.
bool add(const std::filesystem::path& file, const Tried& tried);

// Removes every entry of `outcome` from the record, replacing the file
// durably; true when there was none or that went through.
bool remove_all_of(const std::filesystem::path& file, Outcome outcome);

}  // namespace davud_plugin_guard::library::tried_libraries_detail
