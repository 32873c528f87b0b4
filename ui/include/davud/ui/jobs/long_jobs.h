#pragma once
// The long jobs the application runs between frames: the mix export, the
// MIDI-to-audio conversion and the import queue, with the two calls the
// frame makes for them.

#include <optional>
#include <string_view>

#include "davud/ui/jobs/bounce.h"
#include "davud/ui/jobs/import.h"
#include "davud/ui/jobs/to_audio.h"

namespace davud_ui {
class SoundApp;
class Window;
}  // namespace davud_ui

namespace davud_ui::jobs {

struct LongJobs {
  std::optional<bounce::Export> exporting;
  std::optional<to_audio::Conversion> converting;
  import::Imports importing;
};

// The logic pass: the export, the conversion, then the imports advance.
void logic(SoundApp& app, Window& window);
// The modal layer: the export and conversion dialogs and the import indicator.
void show(SoundApp& app);
// The toolkit id of the modal job dialog showing, for the window's report; none without one.
std::optional<std::string_view> dialog_name(const SoundApp& app);

}  // namespace davud_ui::jobs
