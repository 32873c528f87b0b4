#pragma once
// Takes a killed recording of a never-saved document left under their kept
// names (see davud/anchored/kept_file.h) that no recording plan names: the
// plan never reached the autosave, or went with it. Nothing opens the folder
// such a take lies in (it is below the settings folder, where the document
// recorded for want of a project), so it is found here, to be offered with
// the work of its document or on its own, instead of staying hidden for good.

#include <filesystem>
#include <set>
#include <vector>

namespace davud_engine::autosave::loose {

// The folders below the autosave folder `root` that never-saved documents
// record into: "<root>/<name>/Audio Files" for each <name> that is no
// autosave of its own (holds no "lock"), made canonical.
std::vector<std::filesystem::path> never_saved_take_folders(const std::filesystem::path& root);

// Every take a recording plan below `root` names, whether its writer is
// still at work or not, as its folder made canonical and its name.
std::set<std::filesystem::path> planned_takes(const std::filesystem::path& root);

// The takes (as the paths they are to have) left in `folder` under their
// kept names by a writer that died, and that `planned` does not hold. Only
// the program's own kept files count; one its writer holds is at work.
std::vector<std::filesystem::path> unplanned_takes(const std::filesystem::path& folder,
                                                   const std::set<std::filesystem::path>& planned);

// The take `path` in the same form as planned_takes() gives.
std::filesystem::path planned_form(const std::filesystem::path& path);

}  // namespace davud_engine::autosave::loose
