// The remove-silence scan job and its preview.

#include "davud/engine/cmd/clip/remove_silence.h"

#include <atomic>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/remove_silence/strip_settings.h"
#include "davud/engine/engine.h"

namespace davud_engine::cmd::remove_silence {

// Gathers the settings of a remove-silence command into a scan job that carries a session snapshot
// and a stop flag along with them. The preview builds that same job, runs it, waits for the result
// and answers with the ranges found per track as JSON. A fault in the settings or in the scan is
// passed on as the answer, and the preview itself writes nothing to the session.
std::expected<io::strip::StripScan, EngineError> remove_silence_scan(const Engine& engine,
                                                                     const nlohmann::ordered_json& params) {
  auto settings = strip_settings(engine, "edit.remove_silence_preview", params);
  if (!settings) return std::unexpected(std::move(settings.error()));
  io::strip::StripScan job;
  job.tracks = std::move(settings->tracks);
  job.session = engine.snapshot();
  // Copies of the job point at this one flag, so setting it through one copy reaches the others.
  job.stop = std::make_shared<std::atomic<bool>>(false);
  job.start = settings->start;
  job.end = settings->end;
  job.min_length = settings->min_length;
  job.pad_before = settings->pad_before;
  job.pad_after = settings->pad_after;
  job.threshold_db = settings->threshold_db;
  return job;
}

CommandResult preview(Engine& engine, const nlohmann::ordered_json& params) {
  using Json = nlohmann::ordered_json;
  const auto job = remove_silence_scan(engine, params);
  if (!job) return std::unexpected(job.error());
  const auto found = job->run();
  if (!found) return std::unexpected(found.error());
  Json tracks = Json::array();
  for (const auto& [track, ranges] : *found) {
    Json list = Json::array();
    // A range from 100 to 400 becomes the pair [100, 400].
    for (const auto& range : ranges) list.push_back(Json::array({range.start, range.end}));
    tracks.push_back(Json{{"ranges", std::move(list)}, {"track", track.value}});
  }
  return Json{{"tracks", std::move(tracks)}};
}

}  // namespace davud_engine::cmd::remove_silence
