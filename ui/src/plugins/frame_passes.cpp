#include "davud/ui/plugins/frame_passes.h"

#include <algorithm>

#include <imgui.h>
#include <spdlog/spdlog.h>

#include "davud/engine/cmd/mix/plugin_state.h"
#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/window.h"

namespace davud_ui::app {

namespace {
// How often falling meters are drawn while the transport stands.
constexpr double kFallingFrameSeconds = 0.08;
}  // namespace

bool document_was_replaced(const davud_engine::Engine& engine, const davud_engine::Snapshot& seen) {
  return seen && engine.snapshot() != seen && engine.snapshot() == engine.saved() && engine.undo_list().empty() &&
         engine.redo_list().empty();
}

void store_captured_states(davud_engine::Engine& engine, const std::vector<preset_bar::EditorHost::Captured>& states) {
  std::vector<davud_engine::cmd::plugin_state::HeldState> held;
  held.reserve(states.size());
  for (const auto& captured : states) {
    const auto slot = captured.slot.slot == preset_bar::kInstrumentSlot
                          ? davud_engine::cmd::plugin_state::ProcessorSlot{davud_engine::cmd::plugin_state::InstrumentSlot{}}
                          : davud_engine::cmd::plugin_state::ProcessorSlot{captured.slot.slot};
    held.push_back({captured.slot.track, slot, captured.state});
  }
  for (const auto& failed : davud_engine::cmd::plugin_state::store_states(engine, held)) {
    spdlog::warn("[davud_ui::app::plugins] storing plugin state: {}", failed.display());
  }
}

void FramePasses::document_replaced() {
  presets.document_replaced();
  editor_states.clear();
  editor_request.reset();
  touch.document_replaced();
}

void FramePasses::frame(AppCore& core, const PassServices& more, Window& window) {
  if (document_was_replaced(core.engine, seen_document)) document_replaced();
  seen_document = core.engine.snapshot();

  // A frame may run more than one logic pass; the once-a-frame work (editor
  // edits, meters, the stem job) runs in its first, the one with a new input time.
  const double now = window.input_time();
  const bool first_pass = !last_frame_at || now != *last_frame_at;
  const double dt = !last_frame_at ? 1.0 / 60.0 : std::max(now - *last_frame_at, 0.0);
  last_frame_at = now;
  clock += std::min(dt, 0.25);

  // Without editors of the audio side, edits and bars run without a host,
  // which still keeps editor requests and Apply offers in order.
  preset_bar::BarContext bar{core.engine, core.status, presets};
  bar.host = editors;
  bar.presets_root = more.presets_dir;
  bar.run = [&core](std::string_view id, const nlohmann::ordered_json& params) { return core.run(id, params); };
  bar.open_file = more.services.open_file;
  bar.save_file = more.services.save_file;
  if (first_pass) {
    // Read before idle() frees what has come back: once it reads false, that
    // call has freed the last of it.
    const bool releases_due = editors != nullptr && editors->releases_due();
    plugins::apply_editor_edits(
        core.engine, editors, editor_states,
        [&](const preset_bar::EditorHost::Edit& edit) {
          touch.touch_plugin_param(core.engine, edit.track, edit.slot, edit.param, edit.value);
        },
        [&](const std::vector<preset_bar::EditorHost::Captured>& states) {
          store_captured_states(core.engine, states);
        });
    if (releases_due) core.repaint_wanted = true;
  }
  plugins::service_editor_bars(bar, editor_request, core.state.plugin_windows, core.state.apply_offers);

  // The hands are followed here too: a send's level ridden from a track
  // header, with the console not drawn, is written as one from the console.
  if (ImGui::GetCurrentContext() != nullptr) hands.follow_pointer(ImGui::IsAnyMouseDown());
  touch.frame(core.engine, hands);
  if (!first_pass) return;

  // Meters fall to rest unless something plays or an open input feeds an armed or monitoring track.
  const bool listening = core.player && core.player->has_input() &&
                         std::any_of(core.engine.session().tracks.begin(), core.engine.session().tracks.end(),
                                     [](const auto& t) { return t.mixer.record_arm || t.mixer.input_monitor; });
  const bool at_rest = !core.engine.transport().playing && !listening;
  // The audio side's readings, unless a hook stands in for it.
  const bool readings = take_meters || core.player;
  mixer_shown = core.state.window == state::MainWindow::Mix || core.state.mix_separate;
  if (readings && meters.snapshot_due(clock, mixer_shown)) {
    if (take_meters) {
      take_meters(meter_strips, meter_master);
    } else {
      core.player->take_meters(meter_strips, meter_master);
    }
    meters.last_snapshot_at = clock;
    have_meters = true;
  }
  const auto failed = [&](davud_model::TrackId track, std::int64_t slot) {
    // A failed slot numbers an insert from 0, or -1 for the instrument.
    if (slot < -1) return;
    const std::size_t index = slot == -1 ? preset_bar::kInstrumentSlot : static_cast<std::size_t>(slot);
    const auto reading = meter_strips.find(track);
    const auto failure = reading != meter_strips.end() ? reading->second.last_failure : davud_mix::SlotFailure::InvalidOutput;
    if (auto text = plugins::failed_plugin_status(core.engine.session(), track, index, failure)) {
      core.status = std::move(*text);
    }
  };
  meters.frame(have_meters && readings ? &meter_strips : nullptr, have_meters && readings ? &meter_master : nullptr,
               static_cast<float>(dt), at_rest, failed);
  // Falling meters (and the VU needles swinging with them) get a frame every
  // 80 ms until they rest, never at once: without a vertical sync an
  // immediate request spins the frame loop.
  if (at_rest && meters.falling()) window.request_repaint_after(kFallingFrameSeconds);

  if (stems.job()) {
    stems_ui::JobContext jobs{core.engine, core.status, more.autosave_dir};
    jobs.run = bar.run;
    (void)stems.poll_stems(jobs);
    window.request_repaint();
  }
}

}  // namespace davud_ui::app
