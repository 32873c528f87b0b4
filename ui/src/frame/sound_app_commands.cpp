// The command runner of the application object: refusals, the UI-side
// commands, the plug-in states a save must carry, the timeline width of view
// commands, the engine call and the follow-ups of a success.

#include "davud/ui/sound_app.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "davud/model/session.h"
#include "davud/ui/app/commands.h"
#include "davud/ui/sound_app/audio.h"
#include "davud/ui/app/autosave.h"
#include "davud/ui/sound_app/playback.h"
#include "davud/ui/dialogs/recent.h"
#include "davud/ui/dialogs/recovery.h"
#include "davud/ui/frame/hosts_autosave.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/frame/hosts_jobs.h"
#include "davud/ui/jobs/long_jobs.h"
#include "davud/ui/dialogs/project_open.h"
#include "davud/ui/panels/midi_editor/state.h"
#include "davud/ui/share/link_command.h"
#include "davud/ui/shortcuts/ui_commands.h"
#include "davud/ui/panels/windows/audio_interface.h"
#include "davud/ui/assistant/assist_ui.h"
#include "davud/ui/frame/surface_desk.h"
#include "davud/ui/frame/ui_command_runner.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/mix_window/console_menus.h"
#include "davud/ui/welcome.h"

namespace davud_ui {

namespace {

constexpr std::string_view kLogTarget = "davud_ui::app::commands";

// Whether the session has a video track with clips in its active version.
bool has_video(const davud_engine::Session& session) {
  for (const auto& track : session.tracks) {
    if (track.kind == davud_model::track::TrackKind::Video && !track.clips().empty()) return true;
  }
  return false;
}

// The name of the file a save answered with ("path"), or none.
std::string saved_file_name(const nlohmann::ordered_json& result) {
  if (!result.is_object() || !result.contains("path") || !result["path"].is_string()) return {};
  return std::filesystem::path(result["path"].get<std::string>()).filename().string();
}

// What the status line says of a project just opened: its name, and how many
// of its audio files were not found (each is in the log).
std::string opened_status(const nlohmann::ordered_json& result) {
  const auto missing = result.is_object() && result.contains("missing") && result["missing"].is_array()
                           ? result["missing"].size()
                           : std::size_t{0};
  std::string text = mix_window::saved_message(
      i18n::tr(missing == 0 ? "Opened %N" : "Opened %N, but %C audio file(s) are missing"), result);
  if (const auto at = text.find("%C"); at != std::string::npos) text.replace(at, 2, std::to_string(missing));
  return text;
}

// What the status line says when an import set the song to a MIDI file's tempo.
std::string tempo_taken_status(double was, double now) {
  std::string text(i18n::tr("The song now plays at the MIDI file's tempo, %N BPM (it was %B BPM): Undo takes back "
                            "the import and its tempo"));
  const auto bpm = [](double value) {
    std::string shown = fmt::format("{:.2f}", value);
    while (shown.ends_with('0')) shown.pop_back();
    if (shown.ends_with('.')) shown.pop_back();
    return shown;
  };
  if (const auto at = text.find("%N"); at != std::string::npos) text.replace(at, 2, bpm(now));
  if (const auto at = text.find("%B"); at != std::string::npos) text.replace(at, 2, bpm(was));
  return text;
}

}  // namespace

const std::vector<UiCommandRow>& SoundApp::ui_commands() {
  // The UI command table, then the application's own commands of recovery and quitting.
  static const std::vector<UiCommandRow> rows = [] {
    std::vector<UiCommandRow> out;
    for (const auto& row : shortcuts::ui_command_table()) out.push_back({row.id, row.label, row.menu_path});
    out.push_back({"app.leftovers", "Work to Recover", ""});
    out.push_back({"app.recover", "Recover Work", ""});
    out.push_back({"app.discard_leftover", "Discard Recoverable Work", ""});
    out.push_back({"app.quit", "Quit", ""});
    return out;
  }();
  return rows;
}

std::vector<std::pair<std::string, std::string>> SoundApp::ui_aliases() {
  std::vector<std::pair<std::string, std::string>> aliases;
  for (const auto& row : ui_commands()) {
    if (!row.menu.empty()) aliases.emplace_back(std::string(row.menu), std::string(row.id));
  }
  return aliases;
}

std::optional<std::expected<nlohmann::ordered_json, std::string>> SoundApp::run_ui_command(
    std::string_view id, const nlohmann::ordered_json& params) {
  if (auto answered = dialogs::recovery::run_command(core, frame::leftovers(*this), id, params))
    return std::move(*answered);
  if (auto answered = surface::run_command(*this, *desk, id, params)) return std::move(*answered);
  if (id == "ui.audio_device") return app::audio::audio_device_command(stage, params);
  if (id == "track.midi_to_audio") return to_audio::start(core, frame::jobs_host(*this), params);
  if (id == "setup.hardware" || id == "setup.playback_engine") {
    const auto device_command = [this](const nlohmann::ordered_json& forwarded) {
      return app::audio::audio_device_command(stage, forwarded);
    };
    return panels::windows::setup_audio_command(core, device_command, id, params);
  }
  return menus::run_ui_command(*this, id, params);
}

std::expected<nlohmann::ordered_json, std::string> SoundApp::run(std::string_view id,
                                                                 const nlohmann::ordered_json& params_in) {
  namespace commands = app::commands;
  if (auto answered = run_ui_command(id, params_in)) return std::move(*answered);
  // A slow assistant action (the palette's, a key's) runs as the Assist
  // window's job beside the window, which shows how far it is and offers to
  // cancel it; what it did comes in as one step when it ends.
  if (gui_context && assist_ui::is_slow(id, params_in)) {
    state.assist_queue.emplace_back(assist_ui::job_label(id, params_in), std::string(id), params_in);
    return nlohmann::ordered_json{{"queued", true}};
  }
  if (commands::switches_session(id) && bounce::refuses_session_switch(core, *long_jobs))
    return std::unexpected(status);

  // Rows that replace the document stop playback first, so the player never
  // reads a project that is being swapped out.
  if (commands::switches_session(id) && player && !engine.transport().recording) player->stop();
  // The plug-ins keep their inner states to themselves until asked: what is
  // saved, bounced or kept as a preset must carry them.
  if (commands::captures_plugin_states(id)) capture_plugin_states();
  const auto params = commands::with_timeline_width(id, params_in, edit_layout.timeline_width());

  // A MIDI file imported may bring its own tempo: the song's, kept to say what changed.
  std::optional<davud_time::tempo::TempoMap> tempo_before;
  if (id == "file.import_midi") tempo_before = engine.session().tempo;
  auto result = engine.execute(id, params);
  if (!result) {
    const std::string text = result.error().display();
    post_status(text);
    spdlog::warn("[{}] {}: {}", kLogTarget, id, text);
    return std::unexpected(text);
  }
  // What a command asks of the transport holds for the next command already.
  app::playback::carry_out_requests(stage);

  if (commands::switches_session(id)) {
    document_replaced();
    // The document the user has now is not to be replaced by an open still decoding.
    project_open::drop(core);
  }
  app::autosave::after_command(frame::autosave_host(*this), id);

  const bool playing = engine.transport().playing;
  if (id == "app.quit") {
    quit_requested = true;
  } else if (id == "edit.cut" || id == "edit.copy") {
    copy_marker_due = true;
  } else if (id == "view.back" || id == "view.forward" || id == "view.show_cursor") {
    edit_layout.follow_hold = playing;
  } else if (id == "view.show_playhead" || id == "options.scrolling") {
    edit_layout.follow_hold = false;
  } else if (id == "session.close") {
    welcome::Welcome::open(*welcome);
  } else if (id == "file.bounce_mix" && result->is_object() && result->contains("path")) {
    // A finished export: what "Share Link..." offers next, and its link at once when links follow exports.
    if (const auto& path = (*result)["path"]; path.is_string())
      share::after_export(core, {shares, last_export}, path.get<std::string>());
  } else if (commands::saves_document(id)) {
    // The line says what this save did, over what it said before (a failed
    // save's error, a recovery's request to save): left standing, either
    // would tell the user the project is still unsaved.
    post_status(mix_window::saved_message(i18n::tr("Saved %N"), {{"name", saved_file_name(*result)}}));
    // A copy of the project's found changed on disk and written again.
    if (result->is_object() && result->contains("notes")) {
      for (const auto& note : (*result)["notes"]) {
        if (note.is_string()) warn(note.get<std::string>());
      }
    }
  } else if (id == "session.open") {
    // Over what the line said before (a failed open's error above all):
    // the project named is open now, and what of it is missing is said too.
    const std::string opened = opened_status(*result);
    if (result->is_object() && result->contains("missing") && !(*result)["missing"].empty()) {
      warn(opened);
    } else {
      post_status(opened);
    }
  } else if (id == "track.new") {
    // The tracks made are selected; the first of them is brought into view
    // on the Timeline, wherever it landed.
    if (result->is_object() && result->contains("tracks") && (*result)["tracks"].is_array() &&
        !(*result)["tracks"].empty() && (*result)["tracks"][0].is_number_unsigned()) {
      const auto made = (*result)["tracks"][0].get<std::uint64_t>();
      ui_requests.reveal_edit_track = made;
    }
  } else if (tempo_before && !(engine.session().tempo == *tempo_before)) {
    // Every bar line moved under the audio: the musician hears of it, and of the way back.
    post_status(tempo_taken_status(tempo_before->tempo_at_tick(0), engine.session().tempo.tempo_at_tick(0)));
  } else if (id == "transport.rtz") {
    reveal_locate(false);
  } else if (id == "transport.go_to_end") {
    reveal_locate(true);
  } else if (id == "edit.go_to_selection_start" || id == "edit.go_to_selection_end") {
    edit_layout.follow_hold = false;
    const double width = std::max(edit_layout.timeline_width(), 100.0F);
    (void)engine.execute("view.show_playhead", nlohmann::ordered_json{{"width_px", width}, {"if_hidden", true}});
  } else if (id == "view.zoom_toggle_cancel") {
    if (result->is_object() && result->value("canceled", nlohmann::ordered_json()) == true) {
      edit_layout.zoom_back.reset();
    }
  }
  if (id == "session.new" || id == "session.open") welcome->showing = false;
  if (id == "session.open") note_opened_bundle(params);
  return std::move(*result);
}

// A bundle opens as a document without a folder, under a bare name that
// reopens nothing; the recent list keeps the bundle's own path instead.
void SoundApp::note_opened_bundle(const nlohmann::ordered_json& params) {
  const auto& opened = engine.path();
  const auto asked = params.is_object() && params.contains("path") && params["path"].is_string()
                         ? std::optional<std::string>(params["path"].get<std::string>())
                         : std::nullopt;
  if (!opened || !asked || *opened == *asked || !opened->ends_with(".kelxz")) return;
  noted_path = opened;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(*asked, error);
  const std::string kept = error ? *asked : absolute.lexically_normal().string();
  if (dialogs::recent::note(state.recent_sessions, kept)) prefs_save_requested = true;
}

void SoundApp::reveal_locate(bool to_end) {
  std::int64_t target = 0;
  if (to_end) {
    const auto& session = engine.session();
    target = app::commands::end_scroll_target(session.content_end(), edit_layout.timeline_width(),
                                              session.edit.zoom.samples_per_px);
  }
  edit_layout.follow_hold = false;
  (void)engine.execute("view.scroll", nlohmann::ordered_json{{"to", target}});
}

void SoundApp::document_replaced() {
  ++document_serial;
  // A new, opened or closed document has its master bus before anyone asks
  // for it, not only from the next frame on.
  engine.ensure_master();
  // Another document opens at the top of its tracks.
  edit_layout.scroll_y = 0.0F;
  edit_layout.zoom_back.reset();
  edit_layout.height_wheel.reset();
  *midi_editor = panels::midi_editor::MidiEditorState{};
  state.show_video = has_video(engine.session());
}

}  // namespace davud_ui
