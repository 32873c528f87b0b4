#pragma once
// The long jobs the application runs between frames: the mix export, the
// MIDI-to-audio conversion and the import queue, with the two calls the
// frame makes for them over what it hands the jobs (jobs/host.h).

#include <optional>
#include <string_view>

#include "davud/ui/jobs/bounce.h"
#include "davud/ui/jobs/host.h"
#include "davud/ui/jobs/import.h"
#include "davud/ui/jobs/to_audio.h"

namespace davud_ui {
struct AppCore;
class Window;
}  // namespace davud_ui

namespace davud_ui::jobs {

struct LongJobs {
  std::optional<bounce::Export> exporting;
  std::optional<to_audio::Conversion> converting;
  import::Imports importing;
};

// The logic pass: the export, the conversion, then the imports advance.
void logic(AppCore& core, const Host& host, Window& window);
// The modal layer: the export and conversion dialogs and the import indicator.
void show(AppCore& core, const Host& host);
// The toolkit id of the modal job dialog showing, for the window's report; none without one.
std::optional<std::string_view> dialog_name(const LongJobs& jobs);

}  // namespace davud_ui::jobs
