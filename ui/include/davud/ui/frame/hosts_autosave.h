#pragma once
// What the frame hands the autosave's steps: the engine, what the autosaves
// keep, their folder and the status line of the application, and its own
// writing of a copy and storing of the plug-in states.

#include "davud/ui/app/autosave.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::frame {

// The autosave's host over `app`, which must outlive it.
app::autosave::Host autosave_host(SoundApp& app);

}  // namespace davud_ui::frame
