// The transport family. A transport command never touches the audio device:
// it queues a request that the application carries out once per frame, and
// the commands that move the position also write the document's playhead
// (and collapse the selection when the position leaves it).

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/view_handlers.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"
#include "view_common.h"

namespace davud_engine::cmd {
namespace {

// Locates to `position`: playhead, selection (kept when the position lies
// inside it) and a locate request. Answers {"at": position}.
nlohmann::ordered_json locate(Engine& engine, std::int64_t position) {
  // Writes the document at once, while the audio side follows only when the request queued below
  // is carried out.
  auto& edit = engine.session_mut().edit;
  edit.playhead = position;
  auto& selection = edit.selection;
  // The selection is half-open and an empty one contains nothing. With a selection of 100 to 200,
  // position 199 keeps it, while 200 collapses it to 200..200.
  if (position >= selection.end || selection.end <= selection.start || position < selection.start) {
    selection = {position, position};
  }
  engine.transport_requests().push_back({TransportRequest::Kind::Locate, position});
  return {{"at", position}};
}

}  // namespace
}  // namespace davud_engine::cmd

namespace davud_engine::cmd {

namespace {

// Upper bound of one wind step: 24 hours in seconds.
constexpr double kMaxWindSeconds = 86'400.0;

// For the kinds that need no position; the 0 only fills the field.
CommandResult queue_transport(Engine& engine, TransportRequest::Kind kind) {
  engine.transport_requests().push_back({kind, 0});
  return nlohmann::ordered_json::object();
}

// The locate target of rewind (-1) and fast forward (+1).
std::int64_t wind_target(const Engine& engine, const nlohmann::ordered_json& params, int direction) {
  const auto given = view_common::number(params, "seconds");
  // A missing, non-numeric or non-finite value means 1 second. Negative values become 0, so a
  // rewind can't turn into a fast forward.
  const double seconds = std::clamp(given && std::isfinite(*given) ? *given : 1.0, 0.0, kMaxWindSeconds);
  // 2.5 seconds at 48000 Hz gives 120000 samples.
  const std::int64_t amount = davud_time::round_to_i64(seconds * static_cast<double>(engine.session().sample_rate.hz));
  // During playback the step counts from the running position. When stopped it counts from the
  // selection start, not from the playhead field.
  const std::int64_t base =
      engine.transport().playing ? engine.transport().position : engine.session().edit.selection.start;
  // Rewinding stops at 0. Fast forward isn't held to the end of the content; it only saturates at
  // the 64-bit limit.
  if (direction < 0) return std::max<std::int64_t>(davud_time::sat_sub(base, amount), 0);
  return davud_time::sat_add(base, amount);
}

}  // namespace

CommandResult transport_play(Engine& engine, const nlohmann::ordered_json& params) {
  // The result has two layers: an error for a parameter that was refused, and an empty optional
  // when no start was given. The second is valid here and queues a plain Play.
  auto from = position_param(engine, "transport.play", params, "from");
  if (!from) return std::unexpected(std::move(from.error()));
  if (*from) {
    // Negative starts become 0. Neither branch moves the playhead or the selection, unlike the
    // locate commands.
    engine.transport_requests().push_back({TransportRequest::Kind::PlayFrom, std::max<std::int64_t>(**from, 0)});
  } else {
    engine.transport_requests().push_back({TransportRequest::Kind::Play, 0});
  }
  return nlohmann::ordered_json::object();
}

CommandResult transport_stop(Engine& engine, const nlohmann::ordered_json&) {
  return queue_transport(engine, TransportRequest::Kind::Stop);
}

CommandResult transport_toggle(Engine& engine, const nlohmann::ordered_json&) {
  return queue_transport(engine, TransportRequest::Kind::Toggle);
}

CommandResult transport_record(Engine& engine, const nlohmann::ordered_json&) {
  return queue_transport(engine, TransportRequest::Kind::Record);
}

CommandResult transport_pause(Engine& engine, const nlohmann::ordered_json&) {
  return queue_transport(engine, TransportRequest::Kind::Pause);
}

CommandResult transport_half_speed(Engine& engine, const nlohmann::ordered_json&) {
  return queue_transport(engine, TransportRequest::Kind::HalfSpeed);
}

CommandResult transport_play_selection(Engine& engine, const nlohmann::ordered_json&) {
  return queue_transport(engine, TransportRequest::Kind::PlaySelection);
}

CommandResult transport_rtz(Engine& engine, const nlohmann::ordered_json&) { return locate(engine, 0); }

// The target is read from the session when the command runs, so later edits don't move a request
// already queued.
CommandResult transport_go_to_end(Engine& engine, const nlohmann::ordered_json&) {
  return locate(engine, engine.session().content_end());
}

CommandResult transport_rewind(Engine& engine, const nlohmann::ordered_json& params) {
  return locate(engine, wind_target(engine, params, -1));
}

CommandResult transport_fast_forward(Engine& engine, const nlohmann::ordered_json& params) {
  return locate(engine, wind_target(engine, params, +1));
}

CommandResult transport_locate(Engine& engine, const nlohmann::ordered_json& params) {
  auto at = position_param(engine, "transport.locate", params, "at");
  if (!at) return std::unexpected(std::move(at.error()));
  // The position is mandatory here, whereas transport_play accepts a missing one.
  if (!*at) return std::unexpected(bad("transport.locate", "`at` required"));
  return locate(engine, std::max<std::int64_t>(**at, 0));
}

// Reads the status the engine holds. The commands above only queue requests and don't write it, so
// the answer doesn't reflect a request merely because it was queued.
CommandResult transport_status(Engine& engine, const nlohmann::ordered_json&) {
  const auto& status = engine.transport();
  return nlohmann::ordered_json{
      {"playing", status.playing}, {"position", status.position}, {"recording", status.recording}};
}

}  // namespace davud_engine::cmd
