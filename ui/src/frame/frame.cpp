/*
 * Holds the small upkeep steps of a frame, each comparing a wanted state in SoundApp with what was
 * last applied and returning early when nothing changed. One-shot requests are flags or optionals
 * that a step clears as it uses them. Font changes take two stages: language() and fonts() leave
 * definitions in pending_fonts, and install_pending_fonts() hands them to the toolkit. Steps
 * needing another frame ask the window for a repaint, and next_frame() sets the usual pace.
 */
#include "davud/ui/frame/frame.h"

#include <algorithm>
#include <utility>
#include <variant>

#include <imgui.h>
#include <spdlog/spdlog.h>

#include "davud/engine/io/audio_repairs.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/kit/imgui/popups.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/recent.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/edit_window/drag_drive.h"
#include "davud/ui/gesture.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::app::frame {

namespace {

bool cjk(std::uint8_t lang) {
  return lang == static_cast<std::uint8_t>(i18n::Lang::Zh) || lang == static_cast<std::uint8_t>(i18n::Lang::Ja);
}

}  // namespace

void clipboard_mark(SoundApp& app) {
  if (!app.copy_marker_due) return;
  // Cleared before the context check, so a request made without an ImGui context is used up, not
  // retried.
  app.copy_marker_due = false;
  if (ImGui::GetCurrentContext()) ImGui::SetClipboardText(kClipboardMark);
}

void language(SoundApp& app, Window& window) {
  const auto wanted = static_cast<std::uint8_t>(app.state.language);
  // The exchange stores the new language and returns the old one, so the definitions built below
  // already see the new value.
  const std::uint8_t old = i18n::CURRENT.exchange(wanted);
  if (old == wanted) return;
  app.language_changed = true;
  // Chinese and Japanese draw from faces of their own script.
  if (app.fonts_ready && cjk(old) != cjk(wanted)) {
    app.pending_fonts = fonts::definitions(app.system_fonts);
  }
  window.request_repaint();
}

// Compares counts, so several failures between two calls give one warning with the latest text:
// going from 3 to 5 warns once.
void cache_warnings(SoundApp& app) {
  const auto failures = davud_engine::io::decoded_store::failures();
  if (failures.count == app.cache_failures_seen) return;
  app.cache_failures_seen = failures.count;
  app.warn(failures.last);
}

void damaged_audio(SoundApp& app, Window& window) {
  const davud_engine::io::damaged::Told told = app.engine.repair_damaged_audio();
  for (const std::string& text : told.texts) app.warn(text);
  // Asks to be called again in a tenth of a second while repairs are under way, since an idle
  // window might otherwise not report their end soon.
  if (told.under_way) window.request_repaint_after(0.1);
}

void undo_depth(SoundApp& app) {
  // The clamped value is written back to the state, so a stored 0 becomes 1.
  const auto levels = std::clamp<std::uint64_t>(app.state.undo_levels, 1, kMaxUndoLevels);
  app.state.undo_levels = levels;
  if (app.engine.history_limit() != levels ||
      app.engine.undo_list().size() + app.engine.redo_list().size() > levels) {
    app.engine.set_history_limit(levels);
  }
}

// Takes two calls. The first queues the definitions and requests a repaint; the next marks the
// fonts ready. Definitions prepared ahead are used if present, then released.
void fonts(SoundApp& app, Window& window) {
  if (app.fonts_ready) return;
  if (app.fonts_requested) {
    app.fonts_ready = true;
    return;
  }
  app.pending_fonts = app.fonts_ahead ? app.fonts_ahead->take(app.system_fonts, i18n::lang())
                                      : fonts::definitions(app.system_fonts);
  app.fonts_ahead.reset();
  app.fonts_requested = true;
  window.request_repaint();
}

void track_look(SoundApp& app) { theme::set_track_look(app.state.track_look); }

void theme(SoundApp& app, ImGuiContext& context) {
  const bool light = theme::wants_light(context, app.state.theme);
  const auto wanted = static_cast<std::uint8_t>(light ? 1 : 0);
  // Both the app's record and the theme module's own state must agree before the work is skipped.
  if (app.applied_light == wanted && theme::is_light() == light) return;
  theme::apply(context, light);
  app.applied_light = wanted;
}

void recent_projects(SoundApp& app) {
  const auto& path = app.engine.path();
  if (path == app.noted_path) return;
  // Noted even when there is no path, so closing a project and opening the same one again counts
  // as a change.
  app.noted_path = path;
  if (!path) return;
  if (dialogs::recent::note(app.state.recent_sessions, *path)) app.prefs_save_requested = true;
}

void space_bar(SoundApp& app) {
  // The press is consumed before the modal check, so one made during a dialog is dropped and
  // doesn't start playback once the dialog closes.
  if (!app.space_bar_pressed.exchange(false)) return;
  const bool modal_open =
      app.dialogs->pending.has_value() || (ImGui::GetCurrentContext() && davud_kit::imgui::modal_open());
  if (modal_open) return;
  (void)app.run("transport.toggle", nlohmann::ordered_json::object());
}

bool window_inactive(const Window& window) {
  const auto minimised = window.minimised();
  // An unknown minimised state counts as not minimised.
  return minimised.value_or(false) || window.hidden();
}

merge_expiry::Holds focus_and_gestures(SoundApp& app, const Window& window) {
  merge_expiry::Holds holds;
  if (ImGui::GetCurrentContext()) {
    ImGuiIO& io = ImGui::GetIO();
    if ((ImGui::GetMainViewport()->Flags & ImGuiViewportFlags_IsMinimized) != 0 || window_inactive(window)) {
      // The toolkit lets go of every key and button when it loses the focus.
      if (ImGui::IsAnyMouseDown() || io.WantTextInput) io.AddFocusEvent(false);
    } else {
      holds.button_held = ImGui::IsAnyMouseDown();
      holds.keyboard_to_gui = io.WantTextInput;
    }
  }
  auto& slot = app.gestures->slot;
  // With no button held, a fader or send drag is over and its slot is emptied; other kinds of
  // gesture are left alone.
  if (!holds.button_held && slot &&
      (std::holds_alternative<gesture::VolumeFader>(*slot) || std::holds_alternative<gesture::SendLevel>(*slot))) {
    slot.reset();
  }
  return holds;
}

void expire_merge(SoundApp& app, double now, merge_expiry::Holds holds) {
  auto& memory = docking::kit_context(app.core).memory();
  const auto id = davud_kit::ui::derive(0, "davud.app.merge_watch");
  // The watch is a copy, or a fresh one the first time. It has to be inserted again after the
  // step, or its progress would be lost.
  auto watch = memory.get<merge_expiry::Watch>(id).value_or(merge_expiry::Watch{});
  merge_expiry::step(watch, app.engine, now, holds);
  memory.insert(id, std::move(watch));
}

void next_frame(SoundApp& app, Window& window) {
  double after = kIdleFrameSeconds;
  // An open editor replaces the idle delay; the later rules can only shorten the result.
  if (app.player && app.player->any_editor_open()) after = kEditorFrameSeconds;
  const auto& tracks = app.engine.session().tracks;
  const bool live = app.engine.transport().playing ||
                    std::any_of(tracks.begin(), tracks.end(),
                                [](const auto& t) { return t.mixer.record_arm || t.mixer.input_monitor; });
  if (live) {
    after = std::min(after, app.state.window == davud_ui::state::MainWindow::Mix ? kMixerLiveFrameSeconds
                                                                        : kEditLiveFrameSeconds);
  }
  // Taking the value out limits the request to one frame.
  if (const auto within = std::exchange(app.repaint_within, std::nullopt)) after = std::min(after, *within);
  window.request_repaint_after(after);
}

// A shot not yet issued needs both calls: leave to paint while hidden and a frame to paint in.
// Synthetic input asks for each separately.
void paint_while_hidden(SoundApp& app, Window& window) {
  const bool unissued = std::any_of(app.pending_shots.begin(), app.pending_shots.end(),
                                    [](const control::PendingShot& shot) { return !shot.issued; });
  if (unissued) {
    window.keep_painting_while_hidden();
    window.request_repaint();
  }
  if (app.synthetic.in_flight()) window.keep_painting_while_hidden();
  if (app.synthetic.wants_frames()) window.request_repaint();
}

void install_pending_fonts(SoundApp& app, ImGuiContext& context) {
  // New fonts come with an atlas of their own.
  const bool afresh = std::exchange(app.glyphs_afresh, false);
  if (!app.pending_fonts) {
    if (afresh) fonts::lay_glyphs_afresh(context);
    return;
  }
  auto definitions = std::move(*app.pending_fonts);
  app.pending_fonts.reset();
  fonts::install(context, definitions);
}

}  // namespace davud_ui::app::frame
