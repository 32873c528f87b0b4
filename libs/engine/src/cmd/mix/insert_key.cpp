// The key input of a compressor or gate insert: the track its detector
// listens to in place of the insert's own signal.

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/mix/inserts.h"
#include "davud/engine/cmd/mix/readers.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/mix/routing.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::mix {

namespace {

constexpr std::string_view kInsertKeyId = "mix.insert_key";

// Whether a track may serve as a key: it has to be active and of a kind listed here, which leaves
// out Master and Vca among others.
bool can_key(const davud_model::track::Track& track) {
  using davud_model::track::TrackKind;
  if (track.inactive) return false;
  return track.kind == TrackKind::Audio || track.kind == TrackKind::Midi || track.kind == TrackKind::Instrument;
}

}  // namespace

// The request is checked piece by piece and the key is then stored. The check for circles comes
// last, as it looks at the session as a whole.
CommandResult insert_key(Engine& engine, const nlohmann::ordered_json& params) {
  using davud_model::track::TrackKind;
  using Json = nlohmann::ordered_json;
  auto addressed = track_slot(engine, params, kInsertKeyId);
  if (!addressed) return std::unexpected(addressed.error());
  const auto [target, slot] = *addressed;
  // A missing `key` is an error while null is a valid value that removes the key, so the two must
  // be told apart before the value is read.
  if (!params.contains("key")) {
    return std::unexpected(bad(kInsertKeyId, "`key` required: a track, or null for the module's own signal"));
  }
  std::optional<davud_model::TrackId> key;
  if (!params["key"].is_null()) {
    auto found = track_param(engine, kInsertKeyId, params, "key");
    if (!found) return std::unexpected(found.error());
    key = *found;
  }
  auto& session = engine.session_mut();
  // These checks apply only when a key is being set. Removing one skips them and needs just a
  // filled slot with a plug-in that takes a key.
  if (key) {
    const auto* listener = session.track(target);
    if (listener == nullptr) return std::unexpected(bad(kInsertKeyId, "no track"));
    if (listener->kind == TrackKind::Master || listener->kind == TrackKind::Vca) {
      return std::unexpected(bad(kInsertKeyId, "the modules of a master fader take no key input"));
    }
    if (*key == target) return std::unexpected(bad(kInsertKeyId, "a module already listens to its own track"));
    const auto* source = session.track(*key);
    if (source == nullptr || !can_key(*source)) {
      return std::unexpected(bad(kInsertKeyId, "the key has to be an audio, instrument or MIDI track in use"));
    }
  }
  const auto index = session.track_index(target);
  // Runs for null keys as well, because the plug-in name on the next step is read straight out of
  // this slot.
  if (!index || slot >= session.tracks[*index].mixer.inserts.size() || !session.tracks[*index].mixer.inserts[slot]) {
    return std::unexpected(bad(kInsertKeyId, "empty slot"));
  }
  const std::string& plugin = session.tracks[*index].mixer.inserts[slot]->plugin;
  if (plugin != "compressor" && plugin != "expander_gate") {
    return std::unexpected(bad(kInsertKeyId, "this module takes no key input (Diro Zovidazudu and Zova Vuro do)"));
  }
  // The key has to be in the session before keys_are_heard can take it into account, as that
  // function is given nothing but the session.
  session.tracks.mut(*index).mixer.inserts[slot]->key = key;
  if (!davud_mix::keys_are_heard(session)) {
    return std::unexpected(
        bad(kInsertKeyId, "that would make the tracks listen to one another in a circle, or more than three in a row"));
  }
  // Both fields are present in either reply, as null when the key was removed.
  if (!key) return Json{{"key", nullptr}, {"key_name", nullptr}};
  return Json{{"key", key->value}, {"key_name", session.track(*key)->name}};
}

}  // namespace davud_engine::cmd::mix
