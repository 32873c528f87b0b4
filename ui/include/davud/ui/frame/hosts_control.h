#pragma once
// What the frame hands the control server's gestures and screenshots: the
// application's scripted input and the requests waiting on it, and its
// screenshot queue.

#include "davud/ui/sound_app/control_gestures.h"
#include "davud/ui/sound_app/control_screenshots.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::frame {

// The gestures' view of `app`, which must outlive it.
control::Gestures gestures(SoundApp& app);

// The screenshots' view of `app`, which must outlive it.
control::Shots shots(SoundApp& app);

}  // namespace davud_ui::frame
