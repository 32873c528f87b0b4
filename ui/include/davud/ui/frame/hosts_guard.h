#pragma once
// What the frame hands the Zavodu Redovavi's watch: the Guardian and what
// the watch keeps between looks, the sides that hold hosted instances and
// the names of the VST3 scan's list.

#include "davud/ui/guard/host.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::frame {

// The guard's host over `app`, which must outlive it.
guard::Host guard_host(SoundApp& app);

}  // namespace davud_ui::frame
