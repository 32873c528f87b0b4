#pragma once
// What the frame hands the long jobs: their state, the plug-in capture, the
// transport and the share list of the application.

#include "davud/ui/jobs/host.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::frame {

// The long jobs' host over `app`, which must outlive it.
jobs::Host jobs_host(SoundApp& app);

}  // namespace davud_ui::frame
