/*
 * Keeps the preview ranges in the UI context's memory under one fixed key, where drawing code can
 * fetch them. show stores a new set, hide removes it, and shown returns null when there is none.
 */
#include "davud/ui/dialogs/silence_lanes.h"

#include "davud/kit/ui/ids.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/app_core.h"
#include "davud/ui/docking/main_area.h"

namespace davud_ui::dialogs::silence_lanes {

namespace {

using Shown = std::shared_ptr<const std::vector<TrackSilence>>;

davud_kit::ui::Id key() { return davud_kit::ui::derive(0, "remove_silence_preview"); }

}  // namespace

void show(AppCore& core, std::vector<TrackSilence> preview) {
  // The three functions must use the same key and the type Shown to reach the same entry.
  docking::kit_context(core).memory().insert(
      key(), Shown(std::make_shared<const std::vector<TrackSilence>>(std::move(preview))));
}

void hide(AppCore& core) { docking::kit_context(core).memory().remove<Shown>(key()); }

Shown shown(AppCore& core) { return docking::kit_context(core).memory().get<Shown>(key()).value_or(nullptr); }

}  // namespace davud_ui::dialogs::silence_lanes
