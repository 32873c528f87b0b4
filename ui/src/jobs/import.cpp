/*
 * Imports audio and video files without blocking the frame on the decode. Requests with a path
 * wait in a queue, and step takes one at a time: it decodes the file on a detached thread,
 * collects the result from the shared handoff in a later call, offers it to the engine and runs
 * the import command on its own thread. Session changes therefore stay off the decode thread.
 */
#include "davud/ui/jobs/import.h"

#include <utility>

#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/jobs/corner_progress.h"

namespace davud_ui::import {

namespace {

// Decoded holds either the decoded audio or an error text; a failure comes back as the string
// alternative.
Decoded engine_decode(const std::filesystem::path& path, std::uint32_t rate) {
  auto decoded = davud_engine::io::import::decode_import(path, rate);
  if (!decoded) return decoded.error().display();
  return std::move(*decoded);
}

bool detached_thread(std::function<void()> body) { return jobs::start_detached("audio-import", std::move(body)); }

// The decode thread's body: its last act marks the handoff closed, with or without a result.
void decode_body(const std::shared_ptr<Handoff>& handoff, const Decoder& decode, const std::filesystem::path& path,
                 std::uint32_t rate) {
  // Without a result the UI reports the import stopped.
  jobs::hand_off(*handoff, [&] { return decode(path, rate); });
}

// Without a string path there is nothing to decode ahead, so the command runs at once and any
// error goes to the status.
void queue_or_run(AppCore& core, Imports& imports, Kind kind, const nlohmann::ordered_json& params) {
  if (params.is_object() && params.contains("path") && params["path"].is_string()) {
    imports.queue.push_back({kind, params});
    return;
  }
  (void)run_now(core, kind, params);
}

// A circle with a gap turning with the frame clock.
}  // namespace

void start(AppCore& core, Imports& imports, const nlohmann::ordered_json& params) {
  queue_or_run(core, imports, Kind::Audio, params);
}

void start_video(AppCore& core, Imports& imports, const nlohmann::ordered_json& params) {
  queue_or_run(core, imports, Kind::Video, params);
}

bool run_now(AppCore& core, Kind kind, const nlohmann::ordered_json& params) {
  auto result = core.run(kind == Kind::Video ? "file.import_video" : "file.import_audio", params);
  if (!result) {
    core.status = result.error();
    return false;
  }
  if (kind == Kind::Video && result->is_object() && result->contains("video") && (*result)["video"].is_object()) {
    core.state.show_video = true;
  }
  return true;
}

std::string indicator_text(const std::string& name, std::size_t waiting) {
  std::string text = "Importing " + name;
  if (waiting > 0) text += " (" + std::to_string(waiting) + " more)";
  return text;
}

void step(AppCore& core, Imports& imports) {
  if (imports.in_flight) {
    auto polled = imports.in_flight->handoff->poll();
    // The outer optional is empty while the thread still works. A filled outer with an empty inner
    // one means the thread ended without a result.
    if (!polled) return;
    InFlight done = std::move(*imports.in_flight);
    // The slot is freed before the result is handled, so this same call can go on to start the
    // next file.
    imports.in_flight.reset();
    Decoded result = *polled ? std::move(**polled) : Decoded{done.name + ": the import stopped"};
    if (core.engine.session().sample_rate.hz != done.rate) {
      // Decoded at a rate the session no longer has: decode it again.
      imports.queue.push_front({done.kind, std::move(done.params)});
    } else {
      bool run = true;
      if (auto* error = std::get_if<std::string>(&result)) {
        if (done.kind == Kind::Audio) {
          core.status = *error;
          run = false;
        } else if (done.params.is_object()) {
          // The picture comes in without its sound.
          done.params["audio"] = false;
        }
      } else {
        core.engine.offer_import(std::get<davud_engine::io::import::DecodedImport>(std::move(result)));
      }
      if (run) {
        if (run_now(core, done.kind, done.params)) core.status = "Imported " + done.name;
        // Removes an offer the command did not take up, so that it cannot reach a later import.
        core.engine.drop_offered_imports();
      }
    }
  }
  if (imports.queue.empty()) return;
  Waiting next = std::move(imports.queue.front());
  imports.queue.pop_front();
  std::string path;
  if (next.params.is_object() && next.params.contains("path") && next.params["path"].is_string()) {
    path = next.params["path"].get<std::string>();
  }
  const std::filesystem::path file(path);
  std::string name = file.filename().string();
  // A path that ends in a separator has an empty filename; the whole path then serves as the name.
  if (name.empty()) name = path;
  const std::uint32_t rate = core.engine.session().sample_rate.hz;
  auto handoff = std::make_shared<Handoff>();
  Decoder decode = imports.decode ? imports.decode : Decoder(engine_decode);
  auto body = [handoff, decode = std::move(decode), file, rate] { decode_body(handoff, decode, file, rate); };
  const bool started = imports.spawn ? imports.spawn(body) : detached_thread(body);
  // When no thread could be started, the import runs here without a decode made ahead, and the
  // slot stays free for the next call.
  if (!started) {
    (void)run_now(core, next.kind, next.params);
    return;
  }
  imports.in_flight = InFlight{std::move(handoff), std::move(name), std::move(next.params), rate, next.kind};
}

void show(const Imports& imports) {
  if (!imports.in_flight) return;
  jobs::show_corner_progress("audio_import_progress", indicator_text(imports.in_flight->name, imports.queue.size()));
}

}  // namespace davud_ui::import
