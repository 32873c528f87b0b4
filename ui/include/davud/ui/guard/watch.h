#pragma once
// The Zavodu Redovavi's side in the window: started at launch with the
// stored list of plug-ins set aside, its report of what it set aside, and
// its watch while the program runs, which tells the user of a plug-in that
// stopped answering, is set aside in a project just opened, is too slow for
// the audio cycle or plays while the memory grows fast.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace davud_ui {
struct AppCore;
class Window;
}  // namespace davud_ui

namespace davud_ui::guard {

struct Host;

// Starts the Guardian on `folder` with the stored blocked list, hands it to
// the sides that hold hosted instances and to the engine, watches for calls
// that stop answering, and reports what it set aside.
void guardian_start(AppCore& core, const Host& host, const std::filesystem::path& folder);
// Takes the CLAP bundles kept set aside in `folder`, sets aside those a
// crash or a kill left marked there, and reports the new ones.
void clap_guard_start(AppCore& core, const std::filesystem::path& folder);
// Tells of each CLAP bundle the launch's listing set aside as it went (its
// library did not come back as it was loaded), those not among `kept` before it.
void tell_set_aside_while_listed(AppCore& core, const std::vector<std::pair<std::filesystem::path, std::string>>& kept);
// Puts the report of newly set-aside plug-ins in the status and opens the VST3 window.
void guardian_found(AppCore& core, const Host& host, const std::vector<std::pair<std::string, std::string>>& found);
// Tells the user about the plug-ins found stuck since the last look, each
// in turn, after those told just before (`now`, the input time).
void tell_stuck(AppCore& core, const Host& host, double now);
// At a quit: a process call still stuck (the sound stopped only a moment
// ago) sets its plug-in aside in the settings about to be written.
void set_aside_stuck_at_quit(AppCore& core, const Host& host);
// Looks, at most twice a second, for a plug-in whose process call stopped
// coming back; sets it aside at once and tells the user. While the
// transport runs it asks for the frame that looks next.
void watch_processing(AppCore& core, const Host& host, Window& window);

}  // namespace davud_ui::guard
