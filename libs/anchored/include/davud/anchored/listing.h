#pragma once
// What a folder holds, read through its handle: the one listing every sweep,
// emptying and tidy of the program's folders goes through, so that none of
// them names the folder by its path again.

#include <expected>
#include <string>
#include <system_error>
#include <vector>

namespace davud_anchored {

// One entry of a folder as the listing gave it. The name may be gone, or
// hold something else, by the time the caller looks at it again.
struct Listed {
  std::string name;
  // False where the listing says the entry is no folder; true for a folder,
  // and where the file system does not say.
  bool may_be_folder = true;
};

// Every entry of the folder open at `folder` (any handle of it, one opened
// with O_PATH too) except "." and "..", in the order the system lists them.
// It is read through a descriptor of its own, so `folder` is left as it
// was. The system's error when the folder cannot be opened for reading; an
// error part-way gives the entries read until then.
std::expected<std::vector<Listed>, std::error_code> list_folder(int folder);

}  // namespace davud_anchored
