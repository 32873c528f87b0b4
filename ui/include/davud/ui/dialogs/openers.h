#pragma once
// The helpers the openers build their dialogs from, kept apart so that they
// can be checked without a window: free default names, the group's rows, the
// Clear question and the Export Mix's MP3 rate.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/dialogs/dialog.h"

namespace davud_ui::dialogs {

// "Bus n" from n = buses + 1 up, the first that no bus or track is named (ASCII case ignored).
std::string first_free_bus_name(const davud_model::session::Session& session);
// "Group n" from 1 up, the first that no group is named (exactly).
std::string first_free_group_name(const davud_model::session::Session& session);
// One row per track, the ticked ones first, each part in session order; and the number ticked.
std::pair<std::vector<GroupRow>, std::uint64_t> ticked_first(
    const davud_model::session::Session& session, const std::function<bool(davud_model::TrackId)>& ticked);
// The Clear question; none when none of the clips and none of the sources is found.
std::optional<std::string> clear_message(const davud_model::session::Session& session,
                                         const std::vector<davud_model::ClipId>& clips,
                                         const std::vector<davud_model::SourceId>& sources);
// The Remove Unused state; none when nothing is unused.
std::optional<RemoveUnused> remove_unused_state(const davud_model::session::Session& session,
                                                const std::optional<std::string>& project_path);
// The MP3 rate an Export Mix starts with for a project at `rate`.
std::uint32_t mp3_rate_for(std::uint32_t rate);
// The folder an Export Mix proposes: the project's own, else the home folder.
std::string bounce_folder(const std::optional<std::string>& project_path, const std::string& home);
// The path Save As Template proposes: the suggested one, unless that is the
// open project's own file, when " Template" is added to its name.
std::string template_path(const std::string& suggested, const std::optional<std::string>& project);

}  // namespace davud_ui::dialogs
