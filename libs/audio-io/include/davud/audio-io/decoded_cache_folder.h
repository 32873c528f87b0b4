#pragma once
// The folder that holds the decoded-audio caches: private to the user and
// kept within a size. The caches hold the whole decoded audio of the user's
// files, so no one else may read the folder or put anything into it,
// whatever the umask; and since a cache can always be made again from its
// source, the ones used longest ago go first when the folder grows past its
// limit, except those some process has mapped (a project that is open).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "davud/anchored/folder.h"

namespace davud_audio_io::decoded_cache {

// The cache folder `folder`, opened for writing: its last two parts ("DAVUD
// FREE/Decoded Audio") are the program's own, each made when missing, used
// only when it is the user's (a folder or link of another user is refused)
// and closed to everyone else (mode 0700) where it was open to them.
std::expected<davud_anchored::Folder, std::string> private_folder(const std::filesystem::path& folder);

// The limit a cache folder gets when none is asked for: a tenth of the file
// system that holds it (or would hold it, while it does not exist yet).
std::uint64_t default_limit(const std::filesystem::path& folder);

// What a tidy left and took.
struct Tidied {
  std::uint64_t kept_bytes = 0;  // disk space of the caches that stay
  std::uint64_t removed_bytes = 0;
  std::uint64_t removed = 0;  // files removed
};

// Removes what writers killed on the way left behind (temporaries no writer
// holds, audio rendered by a process that is gone), then, while the caches
// take more than `limit` bytes of disk, the one used longest ago that no
// process maps (a float WAV kept here goes with its index, "<name>.wav"
// with "<name>.pcm"). Made when missing, as private_folder makes it.
std::expected<Tidied, std::string> tidy(const std::filesystem::path& folder, std::uint64_t limit);

}  // namespace davud_audio_io::decoded_cache
