#pragma once
// The set-aside list as the Guardian folder keeps it: a JSON array of
// [id, reason] pairs in one file, replaced whole and durably, so that a
// process that dies right after a change still leaves the changed list.

#include <filesystem>
#include <vector>

#include "davud/plugin_guard/guardian.h"

namespace davud_plugin_guard::guardian_list_detail {

// The kept list; empty when there is none or it cannot be read. Entries
// without an id, or with an id given before, are dropped.
std::vector<BlockedPlugin> read(const std::filesystem::path& folder);

// Replaces the kept list durably (davud_plugin_formats::replace_file).
// False when that failed; the list then stays as it was.
bool write(const std::filesystem::path& folder, const std::vector<BlockedPlugin>& list);

}  // namespace davud_plugin_guard::guardian_list_detail
