#pragma once
// What the frame hands the menu layer: its state, the Guardian, the hosted
// instances and the audio side's session, what the
// menu items' states read besides the core, and what a pick opens first.

#include "davud/ui/menus/host.h"
#include "davud/ui/menus/invoke.h"
#include "davud/ui/menus/item_state.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::frame {

// The menu layer's host over `app`, which must outlive it.
menus::Host menus_host(SoundApp& app);

// What the menu items' states read of `app`, which must outlive it.
menus::ItemSources item_sources(const SoundApp& app);

// What a menu pick opens first of `app` (the save question, dialogs, file
// pickers), which must outlive it.
menus::PickHost pick_host(SoundApp& app);

}  // namespace davud_ui::frame
