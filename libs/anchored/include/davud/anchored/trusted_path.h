#pragma once
// The real place of a path, its links followed one at a time and only when
// the user or the system's root made them. Another user's link anywhere on
// the way (in a folder anyone may write, where the kernel's protection of
// links in sticky folders does not reach) could send a write into the
// user's own files; it is refused instead, naming the link.

#include <expected>
#include <filesystem>
#include <string>

namespace davud_anchored {

// Why a path has no trusted real place: a refusal (another user's link),
// or the system's error number for the part that failed (ENOENT for a
// missing part or a link that leads nowhere).
struct PathFault {
  int error = 0;
  std::string refusal;  // "write refused: <link> is a link of another user (uid N)"; empty for a system error
};

// Whose link the last name of a path may be. A writer replaces its target
// by name and never writes through a link there, so another user's link
// under the target's own name is judged by where it leads, not refused.
enum class LastName : bool { Trusted, AnyOwner };

// The absolute `path` (which must exist) with every link resolved and every
// ".." applied to the real folder before it.
std::expected<std::filesystem::path, PathFault> trusted_real_path(const std::filesystem::path& path,
                                                                  LastName last = LastName::Trusted);

// The refusal of `link`, which belongs to `uid`.
std::string foreign_link_refusal(const std::filesystem::path& link, unsigned long uid);

}  // namespace davud_anchored
