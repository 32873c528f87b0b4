#include "davud/mix/soloed.h"

#include <algorithm>
#include <set>
#include <vector>

#include "davud/mix/insert_latency.h"
#include "davud/mix/instances.h"
#include "davud/mix/routing.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_mix::solo {

namespace {

using davud_model::TrackId;
using davud_model::track::Track;
using davud_model::track::TrackKind;

// The block size a stand-in is prepared with to tell its delay.
constexpr std::size_t kLatencyBlock = 2048;

// Master, VCA and inactive tracks run no strip of their own; they stay as they are.
bool strip_less(const Track& track) noexcept {
  return track.inactive || track.kind == TrackKind::Master || track.kind == TrackKind::Vca;
}

// A strip whose processors report a delay: the mix delays every other path
// by it, so it stays even when nothing of it is heard. A built-in tells its
// delay on a stand-in; another maker's plug-in may report one at any time.
bool may_delay(const davud_model::session::Session& session, const Track& track) {
  const auto& inserts = track.mixer.inserts;
  const auto rate = static_cast<float>(session.sample_rate.hz);
  for (std::size_t i = 0; i < inserts.size(); ++i) {
    const auto& insert = inserts[i];
    if (!insert || !insert->active || insert->bypass) continue;
    if (instances::is_third_party(insert->plugin)) return true;
    if (builtin_latency(*insert, track, i, rate, kLatencyBlock, track.channels()) > 0) return true;
  }
  return false;
}

// The mixer's own rule: under an active solo a strip is heard when soloed,
// solo safe, or fed by a bus that a soloed track feeds; a muted one never.
bool heard(const davud_model::session::Session& session, const Track& track) {
  const auto& mixer = track.mixer;
  return !mixer.mute && (mixer.solo || mixer.solo_safe || routing::receives_solo(session, track));
}

// The tracks named by `roots` and every key source they lead to, leaving
// out (and not following) those in `known`.
std::set<TrackId> with_keys(const davud_model::session::Session& session, std::vector<TrackId> roots,
                            const std::set<TrackId>& known) {
  std::set<TrackId> out;
  while (!roots.empty()) {
    const TrackId id = roots.back();
    roots.pop_back();
    if (known.contains(id) || !out.insert(id).second) continue;
    if (const Track* track = session.track(id)) {
      for (const TrackId key : routing::track_key_sources(*track)) roots.push_back(key);
    }
  }
  return out;
}

}  // namespace

davud_model::session::Session soloed(const davud_model::session::Session& session, davud_model::TrackId track,
                                     bool unity) {
  davud_model::session::Session copy = session;
  for (std::size_t i = 0; i < copy.tracks.size(); ++i) {
    const bool chosen = copy.tracks[i].id == track;
    if (copy.tracks[i].mixer.solo != chosen || chosen) {
      auto& strip = copy.tracks.mut(i).mixer;
      strip.solo = chosen;
      // The mixer silences a muted strip even when soloed; the track is
      // measured for what it holds, so its mute is lifted in this copy.
      if (chosen) strip.mute = false;
      if (chosen && unity) strip.volume_db = 0.0F;
    }
  }
  return copy;
}

void keep_what_is_heard(davud_model::session::Session& copy) {
  const bool solo_active = std::any_of(copy.tracks.begin(), copy.tracks.end(),
                                       [](const Track& t) { return !t.inactive && t.mixer.solo; });
  if (!solo_active) return;
  // A silenced strip adds exact zeros to the buses and the main mix and
  // sends nothing; only its key signal (taken before the fader) still
  // reaches another strip, so the keys of every kept strip are kept too.
  std::vector<TrackId> heard_roots;
  std::vector<TrackId> delay_roots;
  for (const Track& track : copy.tracks) {
    if (strip_less(track) || heard(copy, track)) {
      heard_roots.push_back(track.id);
    } else if (may_delay(copy, track)) {
      delay_roots.push_back(track.id);
    }
  }
  const std::set<TrackId> whole = with_keys(copy, std::move(heard_roots), {});
  // A keyed processor's delay depends on its key's delay: the keys of a
  // strip kept for its delay stay too, as silent as it.
  const std::set<TrackId> silent = with_keys(copy, std::move(delay_roots), whole);
  copy.tracks.retain([&](const Track& t) { return whole.contains(t.id) || silent.contains(t.id); });
  for (std::size_t i = 0; i < copy.tracks.size(); ++i) {
    if (!silent.contains(copy.tracks[i].id)) continue;
    Track& track = copy.tracks.mut(i);
    for (auto& clipset : track.clipsets) clipset.clips.clear();
    track.instrument.reset();
  }
}

}  // namespace davud_mix::solo
