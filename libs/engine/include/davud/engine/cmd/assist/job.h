#pragma once
// The background side of the assistant: one slow action run on a private
// copy of a session snapshot, the changes object it leaves, and
// `assist.apply`, which brings those changes into the document.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/engine/cmd/assist/measure.h"
#include "davud/engine/error.h"
#include "davud/model/insert.h"

namespace davud_engine::cmd::assist {

// One strip as `assist.apply` reads it.
struct StripChange {
  std::vector<std::optional<davud_model::mixer::Insert>> inserts;
  float trim_db = 0.0F;
  float volume_db = 0.0F;

  static std::expected<StripChange, EngineError> read(const Json& value);
};

struct JobResult {
  Json report;
  std::optional<Json> changes;  // none for the analysis
};

// Runs `action` ("assist.analyze", "assist.gain_stage", "assist.mix",
// "assist.master") on a copy of `session`; never touches an engine.
std::expected<JobResult, std::string> job(const std::shared_ptr<const davud_model::session::Session>& session,
                                          std::string_view action, const Json& params, Progress& progress);

// The names of the tracks of `changes` whose mixer in `now` is no longer
// the one of `start` (the snapshot the job began from): edits made while
// the job ran, which applying would silently undo. A Master made meanwhile,
// when the changes would make one, counts too.
std::vector<std::string> edited_meanwhile(const davud_model::session::Session& start,
                                          const davud_model::session::Session& now, const Json& changes);

// `assist.apply`.
CommandResult apply(Engine& engine, const Json& params);

}  // namespace davud_engine::cmd::assist
