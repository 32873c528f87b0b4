/*
 * Runs the application's frame and its commands around one engine and an optional player. Dropped
 * files and scripted input enter in raw_input_hook, logic handles control requests, playback and
 * autosave, and ui draws the windows. Buttons and other callers go through run, which answers a
 * few UI commands itself and passes the rest to the engine, then brings playback, autosave, the
 * welcome window and the player up to date. Quitting is only requested here, through the
 * quit_requested flag.
 */
#include "davud/ui/sound_app.h"

#include <exception>
#include <utility>

#include <imgui.h>

#include "davud/engine/autosave/autosaver.h"
#include "davud/model/session.h"
#include "davud/mix/guardian.h"
#include "davud/ui/app/audio.h"
#include "davud/ui/app/ui_set.h"
#include "davud/ui/control_handle.h"
#include "davud/ui/dialogs_files.h"
#include "davud/ui/dialogs_recovery.h"
#include "davud/ui/docking/main_area.h"

namespace davud_ui {

namespace detail_sound_app {

// The application's own UI commands, in table order.
const std::vector<std::pair<std::string_view, std::string_view>> kUiCommands = {
    {"window.clip_list_view", "Clip List"},
    {"app.leftovers", "Work to Recover"},
    {"app.recover", "Recover Work"},
    {"app.discard_leftover", "Discard Recoverable Work"},
    {"ui.set", "Set UI State"},
    {"app.quit", "Quit"},
};

// Gives nullopt for a missing or non-boolean `value` as well as for params that are no object,
// which lets the caller tell "not given" from false.
std::optional<bool> value_flag(const nlohmann::ordered_json& params) {
  if (!params.is_object()) return std::nullopt;
  auto found = params.find("value");
  if (found == params.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

}  // namespace detail_sound_app

SoundApp::SoundApp(davud_engine::Engine engine_in, std::unique_ptr<AudioSide> player_in,
                   services::Services services_in)
    : engine(std::move(engine_in)), player(std::move(player_in)), services(std::move(services_in)) {}

SoundApp::~SoundApp() = default;

const std::vector<std::pair<std::string_view, std::string_view>>& SoundApp::ui_commands() {
  return detail_sound_app::kUiCommands;
}

void SoundApp::raw_input_hook(Window&, RawInput& input) {
  // Paths wait in incoming_drops_ until ui moves them to dropped_files. The input's list is
  // cleared because its strings have been moved from.
  for (auto& path : input.dropped_files) incoming_drops_.push_back(std::move(path));
  input.dropped_files.clear();
  control::expire_gestures(*this, control::GestureClock::now());
  if (ImGuiContext* context = ImGui::GetCurrentContext()) synthetic.before_frame(*context);
}

void SoundApp::logic(Window& window) {
  upgrade_console_views(state);
  control::expire_gestures(*this, control::GestureClock::now());
  control::drain(*this, window);
  app::playback::frame(*this, window);
  app::autosave::schedule(*this);
  app::autosave::timed(*this);
}

void SoundApp::ui(Window& window) {
  // Appends, so paths from earlier frames that are still in dropped_files are kept.
  for (auto& path : incoming_drops_) dropped_files.push_back(std::move(path));
  incoming_drops_.clear();
  control::synthetic_delivered(*this, synthetic.after_begin(*ImGui::GetCurrentContext()));
  // Scripted input goes on a batch a frame until it is all in.
  if (synthetic.busy()) window.request_repaint();

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  constexpr ImGuiWindowFlags kMainFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::Begin("##main", nullptr, kMainFlags)) {
    draw_header(window);
    ImGui::Separator();
    const auto& session = engine.session();
    ImGui::Text("%s", session.name.c_str());
    ImGui::Text("%zu tracks", session.tracks.size());
    if (!status.empty()) ImGui::TextWrapped("%s", status.c_str());

    // ---- docked main area: the edit or console layout fills the rest ----
    docking::show(*this, state.window == state::MainWindow::Mix);
  }
  // ImGui needs End after every Begin, also when Begin returned false, so this stays outside the
  // if.
  ImGui::End();

  if (clip_list_open) {
    ImGui::SetNextWindowSize(ImVec2(320, 240), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Clip List", &clip_list_open, ImGuiWindowFlags_NoSavedSettings)) {
      ImGui::Text("%zu sources", engine.session().sources.size());
    }
    ImGui::End();
  }
  if (welcome.showing) {
    ImGui::SetNextWindowSize(ImVec2(420, 220), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Welcome", &welcome.showing, ImGuiWindowFlags_NoSavedSettings)) {
      ImGui::TextUnformatted("DAVUD FREE");
      if (ImGui::Button("New Project") && !run("session.new", nlohmann::ordered_json::object())) welcome.showing = false;
    }
    ImGui::End();
  }
  dialogs::recovery::show(*this);
  draw_save_question(window);
}

void SoundApp::draw_header(Window& window) {
  // The window has no frame of the system's, so the header bar is ours.
  ImGui::TextUnformatted("DAVUD FREE");
  ImGui::SameLine(ImGui::GetWindowWidth() - 60.0f);
  if (ImGui::SmallButton("Close")) {
    // The window is sent a close only when ask_to_save returns false. Otherwise the dialog takes
    // over, with "app.quit" as the command it was asked about.
    if (!dialogs::files::ask_to_save(*this, "app.quit", nlohmann::ordered_json::object())) window.send_close();
  }
}

void SoundApp::draw_save_question(Window&) {
  // The flag decides whether the question is shown, and the popup is opened from it on every pass.
  // Each button therefore clears the flag as well as closing the popup, or the question would be
  // back on the next frame.
  if (!save_question_open) return;
  ImGui::OpenPopup("Save changes?");
  if (ImGui::BeginPopupModal("Save changes?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::TextUnformatted("Save the changes to this project before quitting?");
    // A project that has its file is saved there; a new one has no file to go to yet.
    if (engine.path() && ImGui::Button("Save")) {
      auto saved = run("session.save", nlohmann::ordered_json::object());
      save_question_open = false;
      if (saved) {
        quit_requested = true;
      } else {
        // A failed save does not quit. The question closes and the reason appears in the main
        // window, so the unsaved project stays open.
        status = "not saved: " + saved.error();
      }
      ImGui::CloseCurrentPopup();
    }
    // Without a project path no Save button was drawn, so there is nothing to share the line with.
    if (engine.path()) ImGui::SameLine();
    if (ImGui::Button("Don't Save")) {
      save_question_open = false;
      quit_requested = true;
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) {
      save_question_open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
}

// Runs a pass and turns anything it throws into a status message, so the exception does not reach
// the caller. If the project has unsaved changes, an autosave is tried as well. An exception that
// is not a std::exception has no text to add, and the message then has no detail.
void SoundApp::guarded(const std::function<void()>& pass) {
  std::string what;
  try {
    pass();
    return;
  } catch (const std::exception& failure) {
    what = std::string(": ") + failure.what();
  } catch (...) {
  }
  // Only work that was really written is reported as saved.
  const bool saved = engine.is_dirty() && write_autosave();
  status = "something went wrong" + what + (saved ? "; your work was saved to the autosave" : "");
}

std::expected<nlohmann::ordered_json, std::string> SoundApp::run(std::string_view id,
                                                                 const nlohmann::ordered_json& params) {
  // The recovery dialogs are asked first. Whatever they answer, success or error, is final, and
  // the engine does not see the command.
  if (auto answered = dialogs::recovery::run_command(*this, id, params)) return std::move(*answered);
  if (id == "window.clip_list_view") {
    // Without a boolean `value` the command toggles the list: open becomes closed and the other
    // way round.
    clip_list_open = detail_sound_app::value_flag(params).value_or(!clip_list_open);
    return nlohmann::ordered_json{{"value", clip_list_open}};
  }
  if (id == "ui.audio_device") return app::audio::audio_device_command(*this, params);
  if (id == "ui.set") return app::ui_set::set_ui_state(state, params);
  // Rows that replace the document stop playback first, so the player never
  // reads a project that is being swapped out.
  const bool replaces_document = id == "session.new" || id == "session.open" || id == "session.close" ||
                                 id == "session.revert";
  // This has to come before execute, which swaps the document. While a recording is running,
  // playback is not stopped here.
  if (replaces_document && player && !engine.transport().recording) player->stop();
  // The plug-ins keep their inner states to themselves until asked: what is
  // saved, bounced or kept as a preset must carry them.
  if (id.starts_with("session.save") || id.starts_with("file.bounce") || id == "track.save_preset") {
    // Must run before execute, or the engine would write the plug-in states it had from an earlier
    // capture.
    capture_plugin_states();
  }
  auto result = engine.execute(id, params);
  // A failed command ends here, so it does not request a quit, change the welcome window or
  // publish to the player.
  if (!result) return std::unexpected(result.error().display());
  app::playback::carry_out_requests(*this);
  app::autosave::after_command(*this, id);
  if (id == "app.quit") quit_requested = true;
  if (id == "session.close") welcome::Welcome::open(welcome);
  if (id == "session.new" || id == "session.open") welcome.showing = false;
  // Comes last, so the player gets the engine as the command and its follow-up steps left it.
  if (player) player->publish(engine);
  return std::move(*result);
}

void SoundApp::start_guardian(const std::filesystem::path& folder) {
  // The player is detached first because the next line destroys the guardian it was pointed at.
  // The new one is handed over only after start has run.
  if (player) player->set_guardian(nullptr);
  guardian = std::make_unique<davud_mix::guardian::Guardian>();
  auto found = guardian->start(folder, {});
  if (player) player->set_guardian(guardian.get());
  // The status is left alone when start finds nothing, so an earlier message is not wiped.
  if (!found.empty()) {
    status = std::to_string(found.size()) + " plug-in(s) crashed the last run and are set aside";
  }
}

}  // namespace davud_ui
