/*
 * Sets or clears the surround panner of whole tracks or of one send. Both commands choose a
 * starting panner, lay the given fields over it and repair the result, so omitted fields carry on
 * from the start. Tracks without a surround panner start from one derived from their ordinary pan.
 * With `clear` the stored panner is removed and the other fields are ignored.
 */
#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/mix/readers.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/surround/surround.h"
#include "davud/engine/engine.h"
#include "davud/json/value_codec.h"
#include "davud/model/mixer.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::surround {

namespace {

using davud_model::mixer::SurroundPan;
using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;

constexpr std::string_view kPanId = "mix.surround_pan";
constexpr std::string_view kSendId = "mix.send_surround_pan";

// A finite double narrowed to float; beyond the float range it becomes
// infinite, which the repair then turns into the field's fallback.
void take(const Json& params, std::string_view key, float& field) {
  // The caller must have checked that params is an object. A missing or non-numeric key leaves the
  // field as it was.
  const auto found = params.find(key);
  if (found == params.end() || !found->is_number()) return;
  const double value = found->get<double>();
  if (!std::isfinite(value)) return;
  constexpr double kMax = std::numeric_limits<float>::max();
  // Casting a double outside the float range is undefined behaviour, so a value such as 1e39 is
  // turned into infinity by hand.
  if (value > kMax) {
    field = std::numeric_limits<float>::infinity();
  } else if (value < -kMax) {
    field = -std::numeric_limits<float>::infinity();
  } else {
    field = static_cast<float>(value);
  }
}

Json panner_value(const std::optional<SurroundPan>& panner) {
  return panner ? davud_json::to_value(*panner) : Json(nullptr);
}

// These tracks are passed over without an error and do not appear in the reply.
bool skipped(TrackKind kind) { return kind == TrackKind::Master || kind == TrackKind::Vca; }

}  // namespace

davud_model::mixer::SurroundPan apply_fields(davud_model::mixer::SurroundPan start, const nlohmann::ordered_json& params) {
  if (params.is_object()) {
    take(params, "x", start.x);
    take(params, "y", start.y);
    take(params, "z", start.z);
    take(params, "divergence", start.divergence);
    take(params, "center", start.center);
    take(params, "lfe_db", start.lfe_db);
  }
  // Runs once all fields are in, and even when params is not an object, so the starting panner is
  // repaired too.
  start.sanitize();
  return start;
}

davud_model::mixer::SurroundPan channel_panner(const davud_model::mixer::Mixer& mixer) {
  if (mixer.surround) return *mixer.surround;
  // Only a single pan value carries over; with none or several the panner starts from 0.
  const float mono = mixer.pan.size() == 1 ? mixer.pan.front() : 0.0F;
  return davud_model::mixer::SurroundPan::from_stereo(mono);
}

CommandResult surround_pan(Engine& engine, const nlohmann::ordered_json& params) {
  auto ids = tracks_required(engine, kPanId, params);
  if (!ids) return std::unexpected(ids.error());
  const bool clear = bool_or(params, "clear", false);
  auto& session = engine.session_mut();
  Json entries = Json::array();
  for (const davud_model::TrackId id : *ids) {
    const auto index = session.track_index(id);
    if (!index) continue;
    auto& track = session.tracks.mut(*index);
    if (skipped(track.kind)) continue;
    auto& mixer = track.mixer;
    if (clear) {
      mixer.surround.reset();
    } else {
      // Even without any field given, this stores the derived panner, which from then on takes
      // precedence over the ordinary pan.
      mixer.surround = apply_fields(channel_panner(mixer), params);
    }
    entries.push_back(Json{{"track", id.value}, {"surround", panner_value(mixer.surround)}});
  }
  return Json{{"tracks", std::move(entries)}};
}

CommandResult send_surround_pan(Engine& engine, const nlohmann::ordered_json& params) {
  const auto target = mix::track_slot(engine, params, kSendId);
  if (!target) return std::unexpected(target.error());
  const auto [id, slot] = *target;
  const bool clear = bool_or(params, "clear", false);
  auto& session = engine.session_mut();
  const auto index = session.track_index(id);
  if (!index) return std::unexpected(bad(kSendId, "empty send slot"));
  auto& mixer = session.tracks.mut(*index).mixer;
  if (slot >= mixer.sends.size() || !mixer.sends[slot]) return std::unexpected(bad(kSendId, "empty send slot"));
  auto& send = *mixer.sends[slot];
  // Later lines override earlier ones: the send's own panner comes first, then its stereo pan if
  // it does not follow the main pan, then the track's panner. A send with pan -0.5, not following
  // and without a panner, starts from from_stereo(-0.5).
  SurroundPan start = channel_panner(mixer);
  if (!send.follow_main_pan) start = SurroundPan::from_stereo(send.pan);
  if (send.surround) start = *send.surround;
  if (clear) {
    // Only the send's surround panner goes; its stereo pan and follow setting stay and decide the
    // next starting point.
    send.surround.reset();
  } else {
    send.surround = apply_fields(start, params);
  }
  return Json{{"track", id.value}, {"slot", slot}, {"surround", panner_value(send.surround)}};
}

}  // namespace davud_engine::cmd::surround
