#pragma once
// Opening a folder the program keeps for itself (its settings, its logs, its
// caches), which may lie in a place other users share. The folders above the
// program's own are the user's setup: their links are followed when the user
// or the system made them, and refused when another user did. Each folder of
// the program's own is made with the user's permissions when it is missing
// and used only when it (or a link under its name) belongs to the user.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "davud/anchored/folder.h"

namespace davud_anchored {

// The folder at `path` (made absolute from the working folder), whose last
// `own` parts are the program's own (as "DAVUD FREE/Decoded Audio" is), each
// owned as `owner` asks. Missing parts are made (with `mode`, less what the
// umask takes) unless `missing` says otherwise.
std::expected<Folder, std::string> own_folder(const std::filesystem::path& path, std::size_t own = 1,
                                              Missing missing = Missing::Make, Owner owner = Owner::User,
                                              mode_t mode = 0777);

// Whether an error of the folder writer is a refusal (a link or a folder of
// another user, a link that leaves what was checked) rather than a failure
// of the system such as a missing permission.
bool is_refusal(std::string_view error);

}  // namespace davud_anchored
