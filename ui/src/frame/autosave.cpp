#include "davud/ui/app/autosave.h"

#include <filesystem>
#include <span>

#include "davud/engine/autosave/recovery.h"
#include "davud/model/b64.h"
#include "davud/model/session.h"
#include "davud/ui/sound_app/playback.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/welcome.h"

namespace davud_ui {

namespace autosave_detail {

bool begins_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Commands after which the open document is another one.
bool switches_document(std::string_view id) {
  return id == "session.new" || id == "session.open" || id == "session.close" || id == "session.revert";
}

bool unsaved_work(const SoundApp& app) {
  return app.engine.is_dirty() || !app.autosave.pending_plugin_states.empty();
}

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

// The writer deletes the document's autosave folder; the next job starts a new
// one. A running recording keeps it even when the document is clean: the plan in
// it is what finds the takes again after a crash.
void discard(SoundApp& app) {
  if (app.autosave.writer && !app.autosave.recording_plan) app.autosave.writer->close(false);
}

}  // namespace autosave_detail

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
  const bool unsaved = autosave_detail::unsaved_work(*this);
  const bool keep =
      after_recording ? unsaved : unsaved && (!quit_requested || autosave_detail::holds_audio_no_file_holds(*this));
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
  for (auto& captured : side->capture_states()) {
    nlohmann::ordered_json params{{"track", captured.track.value}};
    if (captured.slot == app::autosave::kInstrumentSlot) {
      params["slot"] = "instrument";
    } else {
      params["slot"] = captured.slot;
    }
    params["state"] = davud_model::b64::encode(std::span<const std::uint8_t>(captured.state));
    // Inside a merged gesture the states join it rather than ending it.
    const auto stored = engine.merge_key() ? engine.execute_merged("mix.insert_state", params, *engine.merge_key())
                                           : engine.execute("mix.insert_state", params);
    if (!stored) engine.message("storing plugin state: " + stored.error().display());
  }
  autosave.pending_plugin_states.clear();
}

}  // namespace davud_ui

namespace davud_ui::app::autosave {

void schedule(SoundApp& app) {
  if (app.autosave.writer) {
    if (auto failure = app.autosave.writer->failure()) app.status = failed_text(*failure);
  }
  if (!app.autosave_dir || app.engine.revision() == app.autosave.autosaved_revision) return;
  app.autosave.autosaved_revision = app.engine.revision();
  // A running recording's plan goes with every new state of the document.
  if (app.engine.is_dirty() || app.autosave.recording_plan) {
    app.queue_autosave(*app.autosave_dir);
  } else {
    // Undone back to the saved state: nothing is left to recover.
    davud_ui::autosave_detail::discard(app);
  }
}

void timed(SoundApp& app) {
  if (!app.autosave_dir) return;
  const auto now = app.autosave.now();
  if (!app.autosave.last_periodic) app.autosave.last_periodic = now;
  if (now - *app.autosave.last_periodic < app.autosave.period) return;
  if (!davud_ui::autosave_detail::unsaved_work(app) || app.engine.transport().recording) return;
  app.autosave.last_periodic = now;
  app.capture_plugin_states();
  (void)app.autosave_to(*app.autosave_dir);
}

std::optional<davud_engine::autosave::Autosaver::AudioHold> before_save(SoundApp& app, std::string_view id) {
  using namespace davud_ui::autosave_detail;
  if (!app.autosave.writer || !begins_with(id, "session.save")) return std::nullopt;
  auto hold = app.autosave.writer->hold_audio();
  // The copies the save takes in are the autosave's own, whole and named by
  // its session before the save begins: what the document holds now is
  // recoverable at every instant of the save. A template carries no audio.
  if (id != "session.save_template" && app.autosave_dir && unsaved_work(app)) (void)app.autosave_to(*app.autosave_dir);
  return hold;
}

void after_command(SoundApp& app, std::string_view id) {
  using namespace davud_ui::autosave_detail;
  if (switches_document(id) || (begins_with(id, "session.save") && !app.engine.is_dirty())) discard(app);
}

std::string failed_text(std::string_view error) { return "Autosave failed: " + std::string(error); }

std::string recovered_text(std::string_view name, std::size_t missing) {
  const std::string quoted = "\u201C" + std::string(name) + "\u201D";
  if (missing == 0) return "Recovered " + quoted + ". Save it to keep the changes.";
  return "Recovered " + quoted + ", but " + std::to_string(missing) +
         " audio file(s) are missing. Save it to keep the changes.";
}

std::string not_recovered_text(std::string_view name, std::string_view error) {
  return "Couldn't recover \u201C" + std::string(name) + "\u201D: " + std::string(error);
}

}  // namespace davud_ui::app::autosave
