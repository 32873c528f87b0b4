#pragma once
// The program's own folder in the shared temporary folder, for the files it
// writes for itself there (a score sent to a notation program or printed
// without a path): made once per process under a name no one had
// (davud/anchored/private_folder.h), the user's alone (0700, each file 0600),
// so that another user can neither read those files nor block or redirect
// them with something put at a name first; removed with what it holds when
// the program ends.

#include <expected>
#include <filesystem>
#include <string_view>

#include "davud/engine/error.h"

namespace davud_engine::io::private_temp {

// Writes the whole file `name` into the folder (made on first use); its path.
std::expected<std::filesystem::path, EngineError> write(std::string_view name, std::string_view bytes);

// Removes the folder with what it holds, when one was made; the program's end.
void remove();

}  // namespace davud_engine::io::private_temp
