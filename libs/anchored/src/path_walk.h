#pragma once
// Opening an absolute path as a folder handle without following any link.

#include <expected>
#include <filesystem>
#include <string>

#include "davud/anchored/folder.h"

namespace davud_anchored::walk {

// An O_PATH handle of the folder `path`, every part opened without following a
// link; missing parts made (mode 0777 less the umask) when `missing` says so.
std::expected<int, std::string> open_folder(const std::filesystem::path& path, Missing missing);

// The text of a system error number.
std::string system_text(int error);

// Renames `from` to `to` inside `folder` without replacing: a file already
// under the target name stays. File systems without that kind of rename get
// a new link and the old name removed, which also never replaces. 0, or -1
// with errno set.
int rename_new(int folder, const std::string& from, const std::string& to);

// The refusal for a part of a path that is a link where a folder was expected.
std::string link_refusal(const std::filesystem::path& part);

}  // namespace davud_anchored::walk
