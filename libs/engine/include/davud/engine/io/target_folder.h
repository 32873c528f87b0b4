#pragma once
// The folder a write goes into, opened once for it and bound to the calling
// thread's file-access roots. The folder's path is resolved (the links the
// user made that stay inside the roots keep working) and checked by name as
// every write is; then it is opened part by part without following a link,
// and every file written into it is judged again on the folder's real place,
// read from the handle. Errors are message-only EngineErrors: the guard's
// refusal, or the folder writer's text.

#include <expected>
#include <filesystem>
#include <string>

#include "davud/anchored/folder.h"
#include "davud/engine/error.h"

namespace davud_engine::io {

// The folder `folder`, with missing parts made when `missing` says so.
std::expected<davud_anchored::Folder, EngineError> open_folder(const std::filesystem::path& folder,
                                                               davud_anchored::Missing missing);
// The folder that holds `target`, after the guard allowed writing `target`.
std::expected<davud_anchored::Folder, EngineError> folder_of(const std::filesystem::path& target,
                                                             davud_anchored::Missing missing);
// A program's own folder `name` inside `parent` (such as the audio or the
// light copies beside a project): made with the user's permissions. Where
// `parent` is a place users share it is used only when it is the user's
// own; in a project folder the user's group shares, a plain folder a member
// made is used too. A link under its name must be the user's.
std::expected<davud_anchored::Folder, EngineError> own_folder(const std::filesystem::path& parent,
                                                              const std::string& name);

// The last name of `target`, the one written inside its folder.
std::string leaf_of(const std::filesystem::path& target);

// A folder writer's text as an engine error.
EngineError folder_error(std::string text);

}  // namespace davud_engine::io
