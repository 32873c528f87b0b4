#pragma once
// The guard's marks around the listing of plug-in bundles, before any
// Guardian is started (the CLAP listing's): keeps a bundle that took the
// program down as it was listed from taking it down again. Plug-ins of this
// kind run in this process, so a bundle that aborts, crashes or hangs while
// it is opened ends the program with it. Every call that opens a bundle or
// creates one of its plug-ins first leaves a marker file naming the bundle in
// the marker folder, locked by this process, and removes it when the call
// returns; a marker found at the next start whose lock nobody holds was left
// by a process that died there, and its bundle is set aside. The list of
// bundles set aside is kept in the same folder between runs.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/anchored/folder.h"
#include "davud/plugin_formats/kept_file.h"

namespace davud_plugin_guard::bundle_marks {

inline constexpr std::string_view kFolderName = "Clap Guard";
inline constexpr std::string_view kMarkerExtension = ".opening";
inline constexpr std::string_view kListName = "set-aside.json";
inline constexpr std::string_view kClosedReason = "DAVUD closed while this plug-in was being loaded";

// One marked call: the marker file goes, and its lock with it, when dropped.
// An empty Marker (no folder, or the file could not be written) does nothing.
class Marker {
 public:
  Marker() = default;
  // The marker `name` written in `folder`, whose lock `fd` holds; it is
  // removed through that folder, never through what its path names later.
  Marker(davud_anchored::Folder folder, const std::string& name, int fd)
      : file_(folder.shown() / name), folder_(std::move(folder)), fd_(fd) {}
  Marker(Marker&& other) noexcept
      : file_(std::exchange(other.file_, std::nullopt)),
        folder_(std::exchange(other.folder_, std::nullopt)),
        fd_(std::move(other.fd_)) {}
  Marker& operator=(Marker&&) = delete;
  Marker(const Marker&) = delete;
  Marker& operator=(const Marker&) = delete;
  ~Marker();

  const std::optional<std::filesystem::path>& file() const { return file_; }

 private:
  std::optional<std::filesystem::path> file_;
  std::optional<davud_anchored::Folder> folder_;
  davud_anchored::Descriptor fd_;  // holds the lock
};

// The folder markers go to from now on (made when missing, as the program's
// own: markers are written only while it is the user's); none, the
// default, writes no markers.
void set_folder(std::optional<std::filesystem::path> folder);
std::optional<std::filesystem::path> folder();

// Marks a call into `bundle`.
Marker mark(const std::filesystem::path& bundle);

// The bundles named by markers in `folder` that no live process holds, each
// once, in the order found; those markers are removed. Markers of a process
// still running are left alone.
std::vector<std::filesystem::path> leftovers(const std::filesystem::path& folder);

// A bundle set aside, with the reason shown to the user.
using Entry = std::pair<std::filesystem::path, std::string>;

// The list kept in `folder`: empty when there is none or it cannot be read.
std::vector<Entry> read_list(const std::filesystem::path& folder);
// Replaces the kept list (through replace_file); the reason when it could not be written.
std::expected<void, std::string> write_list(const std::filesystem::path& folder, const std::vector<Entry>& list);

// Replaces a small file whole and durably (the program's other kept lists of
// set-aside plug-ins are written with it as well).
using davud_plugin_formats::replace_file;

}  // namespace davud_plugin_guard::bundle_marks
