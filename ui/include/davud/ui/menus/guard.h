#pragma once
// Plug-ins of other makers set apart: the Zavodu Redovavi started at launch
// and its report of what it set aside, and the "ZAVODU REDOVAVI" section of
// the VST3 window, where each one can be allowed again.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

namespace davud_ui {
struct AppCore;
class Window;
}  // namespace davud_ui

namespace davud_ui::menus {

struct Host;
class Vst3Scanner;

// The name a blocked plug-in id is listed by: a built-in processor's, the
// name in the VST3 scan's list, the name `recorded` when it was set aside,
// else the id itself. Nothing is loaded to find it.
std::string blocked_name(Vst3Scanner& registry, std::string_view id, std::string_view recorded = {});
// The name a guarded bundle is listed by: its file name without its extension.
std::string bundle_name(const std::filesystem::path& bundle);
// The status text reporting newly set-aside plug-ins (first one named, with
// its track when one alone was found and its track is known); empty for none.
std::string found_text(std::string_view first_name, std::size_t count, std::string_view track = {});

// Starts the Guardian on `folder` with the stored blocked list and reports what it set aside.
void guardian_start(AppCore& core, const Host& host, const std::filesystem::path& folder);
// Takes the CLAP bundles kept set aside in `folder`, sets aside those a
// crash or a kill left marked there, and reports the new ones.
void clap_guard_start(AppCore& core, const std::filesystem::path& folder);
// Tells of a CLAP bundle the launch's listing set aside as it went (its
// library did not come back as it was loaded), one not among `kept` before it.
void tell_set_aside_while_listed(AppCore& core, const std::vector<std::pair<std::filesystem::path, std::string>>& kept);
// Puts the report of newly set-aside plug-ins in the status and opens the VST3 window.
void guardian_found(AppCore& core, const Host& host, const std::vector<std::pair<std::string, std::string>>& found);
// Draws the section into the current window.
void plugin_guard(AppCore& core, const Host& host);
// The message for a plug-in that stopped answering: its name, its track
// (none when no track holds it) and what it was doing, as the reason says.
std::string hang_text(std::string_view name, std::string_view track, std::string_view reason);
// The message for a plug-in set aside, bypassed where it is inserted: its
// name, its track (none when no track holds it) and the reason it was set aside.
std::string set_aside_text(std::string_view name, std::string_view track, std::string_view reason);
// Tells the user about the plug-ins found stuck since the last look.
void tell_stuck(AppCore& core, const Host& host);
// At a quit: a process call still stuck (the sound stopped only a moment
// ago) sets its plug-in aside in the settings about to be written.
void set_aside_stuck_at_quit(AppCore& core, const Host& host);
// Looks, at most twice a second, for a plug-in whose process call stopped
// coming back; sets it aside at once and tells the user. While the
// transport runs it asks for the frame that looks next.
void watch_processing(AppCore& core, const Host& host, Window& window);

}  // namespace davud_ui::menus
