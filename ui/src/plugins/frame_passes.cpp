#include "davud/ui/plugins/frame_passes.h"

#include <algorithm>

#include "davud/model/session.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/window.h"

namespace davud_ui::app {

bool document_was_replaced(const davud_engine::Engine& engine, const davud_engine::Snapshot& seen) {
  return seen && engine.snapshot() != seen && engine.snapshot() == engine.saved() && engine.undo_list().empty() &&
         engine.redo_list().empty();
}

void FramePasses::document_replaced() {
  presets.document_replaced();
  editor_states.clear();
  editor_request.reset();
  touch.document_replaced();
}

void FramePasses::frame(SoundApp& app, Window& window) {
  if (document_was_replaced(app.engine, seen_document)) document_replaced();
  seen_document = app.engine.snapshot();

  const double now = window.input_time();
  const double dt = last_frame_at ? std::max(now - *last_frame_at, 0.0) : 1.0 / 60.0;
  last_frame_at = now;

  // The audio side offers no plug-in editors of its own here; edits and bars
  // run without a host, which keeps requests and Apply offers in order.
  preset_bar::BarContext bar{app.engine, app.status, presets};
  bar.presets_root = app.presets_dir;
  bar.run = [&app](std::string_view id, const nlohmann::ordered_json& params) { return app.run(id, params); };
  bar.open_file = app.services.open_file;
  bar.save_file = app.services.save_file;
  plugins::apply_editor_edits(app.engine, nullptr, editor_states, {}, {});
  plugins::service_editor_bars(bar, editor_request, app.state.plugin_windows, app.state.apply_offers);

  touch.frame(app.engine, hands);

  // Meters fall to rest unless something plays or an open input feeds an armed or monitoring track.
  const bool listening = app.player && app.player->has_input() &&
                         std::any_of(app.engine.session().tracks.begin(), app.engine.session().tracks.end(),
                                     [](const auto& t) { return t.mixer.record_arm || t.mixer.input_monitor; });
  const bool at_rest = !app.engine.transport().playing && !listening;
  meters.frame(nullptr, nullptr, static_cast<float>(dt), at_rest, {});
  if (at_rest && meters.falling()) window.request_repaint();

  if (stems.job()) {
    stems_ui::JobContext jobs{app.engine, app.status, app.autosave_dir};
    jobs.run = bar.run;
    (void)stems.poll_stems(jobs);
    window.request_repaint();
  }
}

}  // namespace davud_ui::app
