#pragma once
// Files whose content outlives a writer that is killed: a take being
// recorded. Unlike a temporary, what such a file holds when its writer dies
// is worth keeping, so it is written under a hidden name beside the name it
// is to have, ".<target>.recording", marked as this program's (an extended
// attribute, where the file system keeps them) and locked while its writer
// lives. No sweep of orphaned temporaries ever removes one: the writer gives
// it its name when it is complete, and after a kill the recovery of the work
// it belongs to claims it and names it, or removes it when the user discards
// that work. A file under the hidden name without the mark, or one another
// writer still holds, is never touched.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/folder.h"

namespace davud_anchored {

// The hidden name the kept file for `target` is written under.
std::string kept_name(std::string_view target);
// The target the hidden name `name` is the kept file for; none when it is not such a name.
std::optional<std::string> kept_target(std::string_view name);

// A new kept file for `target` in `folder` (never over an existing file or a
// link), open for reading and writing, locked and marked. Fails with
// "<target path>: <system error text>".
std::expected<Descriptor, std::string> create_kept(const Folder& folder, std::string_view target, mode_t mode = 0644);

// Gives the kept file that `fd` holds its name `target`, never replacing a
// file there ("<target path>: File exists"), once it is on disk; its mark goes.
// The file must still stand under its hidden name in `folder`.
std::expected<void, std::string> name_kept(const Folder& folder, std::string_view target, int fd);

// Removes the kept file for `target` that its writer holds open as `fd`
// (one it finds it has no use for), while the hidden name is still that file's.
void discard_kept(const Folder& folder, std::string_view target, int fd);

// The kept file for `target` left by a writer that died (marked, the user's
// own, a regular file nobody holds), opened for reading and writing and
// locked for the caller; an empty descriptor when there is none.
Descriptor claim_kept(const Folder& folder, std::string_view target);

// Removes the kept file for `target` left by a writer that died; true when
// one was removed.
bool remove_kept(const Folder& folder, std::string_view target);

}  // namespace davud_anchored
