#include "davud/ui/app/merge_expiry.h"

#include "davud/engine/engine.h"

namespace davud_ui::app::merge_expiry {

void step(Watch& watch, davud_engine::Engine& engine, double now, Holds holds) {
  const auto& key = engine.merge_key();
  if (!key) {
    watch = {};
    return;
  }
  // A new run, or the run took another edit since the last frame: it is alive.
  if (watch.key != key || watch.revision != engine.revision()) {
    watch = {key, engine.revision(), now};
    return;
  }
  // A drag held still or a pause in typing does not close the run; once let
  // go, a run already quiet for a second closes at once.
  if (engine.held_merge() || holds.button_held || holds.keyboard_to_gui) return;
  if (now - watch.grew_at < kQuietSeconds) return;
  engine.end_merge();
  watch = {};
}

}  // namespace davud_ui::app::merge_expiry
