#pragma once
// What the frame hands the dialog layer and the recovery of earlier runs'
// work: their state, the file pickers, the long jobs, the fonts' readiness
// and the application's leftovers and recovery.

#include "davud/ui/dialogs/app_host.h"
#include "davud/ui/dialogs/recovery.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::frame {

// The dialog layer's host over `app`, which must outlive it.
dialogs::AppHost dialogs_host(SoundApp& app);

// The leftovers `app` holds and its recovery; `app` must outlive them.
dialogs::recovery::Leftovers leftovers(SoundApp& app);

}  // namespace davud_ui::frame
