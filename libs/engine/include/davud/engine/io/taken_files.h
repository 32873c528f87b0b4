#pragma once
// The files a save, an autosave or an import goes through, watched for a
// call into a plug-in that takes one of their descriptors away while they
// are in use (closes it, or puts another file in its place:
// own_descriptors.h). Such a write fails, or goes into another file while
// every call says it went through: the failure names the plug-in, which is
// set aside, and a write whose descriptor was taken is never told as done.
//
// A watch is the calling thread's while it lives, so that the places that
// open the files for it (deep in a save) add them without being handed it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace davud_engine::io::taken_files {

class Watch {
 public:
  Watch() noexcept;
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // A descriptor just opened, as the file it is now.
  void add(int fd) noexcept;
  // A file read through descriptors out of sight (a decoder's), as it is now.
  void add_file(const std::filesystem::path& file) noexcept;
  // The folders a failed write went through to reach `folder` (it and
  // every one above it), as they are now: a failure on the way (a folder
  // found to be no folder, say) is the plug-in's that took one of them.
  void add_folders_to(const std::filesystem::path& folder) noexcept;
  // The plug-in whose call took one of them since the watch began; 0 none.
  std::uint32_t taker() const noexcept;
  // Its note, said of a file that was `doing` ("written", "read"), the
  // plug-in set aside (bounce_notes.h); empty when none took one.
  std::string note(std::string_view doing) const;

 private:
  struct Entry {
    int fd = -1;  // -1: any descriptor of the file
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };
  std::uint64_t since_;
  std::vector<Entry> entries_;
  Watch* outer_;
};

// Adds `fd` to the calling thread's watch, when there is one.
void watched(int fd) noexcept;

}  // namespace davud_engine::io::taken_files
