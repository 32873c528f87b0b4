// The application object's autosaves: handing the document to the writer,
// writing a copy now, the last autosave at exit, recovering an earlier run's
// work, and storing the live plug-in states into the document.

#include "davud/ui/sound_app.h"

#include <filesystem>
#include <vector>

#include "davud/engine/autosave/recovery.h"
#include "davud/engine/cmd/mix/plugin_state.h"
#include "davud/model/session.h"
#include "davud/ui/app/autosave.h"
#include "davud/ui/sound_app/playback.h"
#include "davud/ui/welcome.h"

namespace davud_ui {

namespace {

// Whether the document holds audio that no file holds: a take whose folder
// went while it was recorded, an import whose file is gone. Quitting without
// a question (through the control server) keeps such work for the next
// start's offer, as a crash would, rather than losing it.
bool holds_audio_no_file_holds(const SoundApp& app) {
  const auto& session = app.engine.session();
  for (const auto& source : session.sources) {
    if (!source.unsaved || !session.pool.contains(source.id)) continue;
    std::filesystem::path file(source.path);
    if (file.is_relative()) {
      if (!session.project_folder) return true;
      file = *session.project_folder / file;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) return true;
  }
  return false;
}

}  // namespace

void SoundApp::queue_autosave(const std::filesystem::path& folder) {
  autosave.autosaved_revision = engine.revision();
  if (!autosave.writer) autosave.writer = std::make_unique<davud_engine::autosave::Autosaver>(folder);
  autosave.writer->write(engine.snapshot(), engine.path(), autosave.recording_plan);
}

bool SoundApp::autosave_to(const std::filesystem::path& folder) {
  queue_autosave(folder);
  auto written = autosave.writer->flush();
  if (written) return true;
  status = app::autosave::failed_text(written.error().display());
  return false;
}

bool SoundApp::write_autosave() {
  if (!autosave_dir) return false;
  return autosave_to(*autosave_dir);
}

void SoundApp::close_autosave() {
  const bool after_recording = engine.transport().recording;
  // Finishing the recording places its takes, so they are in the last autosave.
  if (after_recording) app::playback::stop_play(stage);
  const bool unsaved = app::autosave::unsaved_work(engine, autosave);
  const bool keep = after_recording
                        ? unsaved
                        : unsaved && (!quit_requested || holds_audio_no_file_holds(*this));
  if (keep) {
    capture_plugin_states();
    (void)write_autosave();
  }
  if (autosave.writer) {
    autosave.writer->close(keep);
    (void)autosave.writer->flush();
  }
}

bool SoundApp::recover(const davud_engine::autosave::Leftover& leftover) {
  if (engine.transport().recording) {
    status = std::string(app::autosave::kStopRecordingFirst);
    return false;
  }
  close_autosave();
  auto missing = davud_engine::autosave::recover(engine, leftover);
  if (!missing) {
    status = app::autosave::not_recovered_text(leftover.name, missing.error().display());
    return false;
  }
  welcome->showing = false;
  publish_now();
  // The recovered work lives in a new autosave folder before the old one goes.
  if (write_autosave()) davud_engine::autosave::discard(leftover);
  status = app::autosave::recovered_text(leftover.name, missing->size());
  return true;
}

void SoundApp::capture_plugin_states() {
  AudioSide* side = instance_side();
  if (side == nullptr) return;
  // The player makes the instances of a session when it is handed over; an
  // insert put in since the last frame has none yet and its state would be
  // missed.
  publish_now();
  const std::vector<app::autosave::PluginState> captured = side->capture_states();
  std::vector<davud_engine::cmd::plugin_state::HeldState> states;
  states.reserve(captured.size());
  for (const auto& one : captured) states.push_back({one.track, app::autosave::processor_slot(one.slot), one.state});
  // Inside a merged gesture the states join it rather than ending it.
  for (const auto& failed : davud_engine::cmd::plugin_state::store_states(engine, states)) {
    engine.message("storing plugin state: " + failed.display());
  }
  autosave.pending_plugin_states.clear();
}

}  // namespace davud_ui
