/*
 * Turns a session's tracks, outputs, sends and insert keys into an order in which strips can run,
 * and answers the solo and change tests that go with it. processing_order puts the tracks that
 * read no bus first, then the bus-fed ones by depth, taken from acyclic_aux_depths or, when buses
 * form a loop, from bounded_aux_depths. waves ranks the tracks of the first group by their key
 * signals. find_solo fills the SoloState that one receives_solo overload reads, so it must run
 * first, and again after solo or routing changes.
 */
#include "davud/mix/routing.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/mix/siphash.h"

namespace davud_mix::routing {

namespace {

using davud_model::BusId;
using davud_model::TrackId;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Route;
using davud_model::track::TrackKind;

const Route::Bus* bus_route(const Route& route) noexcept { return std::get_if<Route::Bus>(&route.target); }

// Calls f(bus id) for every output bus of the track without allocating.
template <class F>
void for_each_output_bus(const Track& track, F&& f) {
  // The output comes before the sends. A bus reached by both is passed to f twice, so callers that
  // count must drop repeats themselves.
  if (const auto* b = bus_route(track.mixer.output)) f(b->id);
  for (const auto& send : track.mixer.sends) {
    if (!send) continue;
    if (const auto* b = bus_route(send->target)) f(b->id);
  }
}

bool feeds_bus(const Track& track, BusId bus) {
  bool found = false;
  for_each_output_bus(track, [&](BusId b) { found = found || b == bus; });
  return found;
}

// A key counts only on an active compressor or expander_gate that names another track, and that
// track must exist, be active and be of kind Audio, Midi or Instrument. Otherwise the insert is
// treated as unkeyed and raises no wave.
bool is_keyed_insert(const Session& session, const Track& track, const davud_model::mixer::Insert& insert) {
  if (!insert.active) return false;
  if (insert.plugin != "compressor" && insert.plugin != "expander_gate") return false;
  if (!insert.key || *insert.key == track.id) return false;
  const Track* key = session.track(*insert.key);
  if (key == nullptr || key->inactive) return false;
  return key->kind == TrackKind::Audio || key->kind == TrackKind::Midi || key->kind == TrackKind::Instrument;
}

template <class F>
void for_each_keyed_source(const Session& session, const Track& track, F&& f) {
  for (const auto& slot : track.mixer.inserts) {
    if (slot && is_keyed_insert(session, track, *slot)) f(*slot->key);
  }
}

bool has_keyed_insert(const Session& session, const Track& track) {
  bool any = false;
  for_each_keyed_source(session, track, [&](TrackId) { any = true; });
  return any;
}

// One bus's bookkeeping in acyclic_aux_depths. pending is the number of bus-fed tracks still to be
// ordered before the bus is complete, and level is one more than the deepest feeder so far. The
// two stamps hold the last track that counted or released the bus, so that an output and a send to
// the same bus count once.
struct BusDependencies {
  std::optional<std::size_t> counted_by;
  std::optional<std::size_t> released_by;
  std::vector<std::size_t> consumers;
  std::size_t pending = 0;
  std::uint32_t level = 0;
};

void feed_format(detail::SipHasher13& h, const ChannelFormat& format) noexcept {
  h.write_u64(static_cast<std::uint64_t>(format.kind));
  if (format.kind == ChannelFormat::Kind::Ambisonics) h.write_byte(format.order);
}

// The closing 0xFF byte, which cannot occur in UTF-8 text, keeps neighbouring strings apart: "ab"
// then "c" feeds other bytes than "a" then "bc".
void feed_string(detail::SipHasher13& h, std::string_view text) noexcept {
  h.write_bytes(text);
  h.write_byte(0xFF);
}

void feed_route(detail::SipHasher13& h, const Route& route) noexcept {
  h.write_u64(static_cast<std::uint64_t>(route.target.index()));
  if (const auto* b = bus_route(route)) h.write_u64(b->id.value);
  if (const auto* hw = std::get_if<Route::Hardware>(&route.target)) feed_string(h, hw->name);
}

}  // namespace

bool is_bus_fed(const Track& track) {
  switch (track.kind) {
    case TrackKind::Aux:
    case TrackKind::Folder:
      return true;
    case TrackKind::Audio:
      // An audio track with a bus input depends on that bus only while armed or monitoring;
      // otherwise it runs with the tracks that need no bus.
      return bus_route(track.mixer.input) != nullptr && (track.mixer.record_arm || track.mixer.input_monitor);
    default:
      return false;
  }
}

std::vector<BusId> aux_output_busses(const Track& track) {
  std::vector<BusId> out;
  for_each_output_bus(track, [&](BusId b) { out.push_back(b); });
  return out;
}

// Looser than is_keyed_insert: inactive inserts, other plug-ins and missing key tracks count too,
// and so does the instrument's key. A source can appear more than once.
std::vector<TrackId> track_key_sources(const Track& track) {
  std::vector<TrackId> out;
  for (const auto& slot : track.mixer.inserts) {
    if (slot && slot->key && *slot->key != track.id) out.push_back(*slot->key);
  }
  if (track.instrument && track.instrument->key && *track.instrument->key != track.id) {
    out.push_back(*track.instrument->key);
  }
  return out;
}

// Repeatedly takes the bus-fed tracks whose input bus has no feeder left to wait for. If A feeds
// the bus B reads and B feeds the bus C reads, the depths are 0, 1 and 2. Tracks in a loop, or
// behind one, are never queued, and the result is then empty.
std::vector<std::uint32_t> acyclic_aux_depths(const Session& session) {
  const std::size_t n = session.tracks.size();
  std::map<BusId, BusDependencies> deps;
  std::size_t bus_fed_count = 0;
  for (std::size_t t = 0; t < n; ++t) {
    const Track& track = session.tracks[t];
    if (!is_bus_fed(track)) continue;
    ++bus_fed_count;
    for_each_output_bus(track, [&](BusId b) {
      BusDependencies& d = deps[b];
      if (d.counted_by != t) {
        d.counted_by = t;
        ++d.pending;
      }
    });
  }
  std::vector<std::uint32_t> depth(n, 0);
  std::deque<std::size_t> queue;
  for (std::size_t t = 0; t < n; ++t) {
    const Track& track = session.tracks[t];
    if (!is_bus_fed(track)) continue;
    if (const auto* in = bus_route(track.mixer.input)) {
      BusDependencies& d = deps[in->id];
      d.consumers.push_back(t);
      // The first loop has counted all feeders by now. A bus fed only by tracks outside the
      // bus-fed group has pending 0, so its reader starts at depth 0.
      if (d.pending != 0) continue;
    }
    queue.push_back(t);
  }
  std::size_t ordered = 0;
  while (!queue.empty()) {
    const std::size_t t = queue.front();
    queue.pop_front();
    ++ordered;
    const std::uint32_t d = depth[t];
    for_each_output_bus(session.tracks[t], [&](BusId b) {
      BusDependencies& dep = deps[b];
      if (dep.released_by == t) return;
      dep.released_by = t;
      dep.level = std::max(dep.level, d + 1);
      if (dep.pending > 0) --dep.pending;
      // Reached once per bus, by its last feeder, so level has seen them all and a consumer is not
      // queued twice.
      if (dep.pending == 0) {
        for (const std::size_t c : dep.consumers) {
          depth[c] = dep.level;
          queue.push_back(c);
        }
      }
    });
  }
  if (ordered != bus_fed_count) return {};
  return depth;
}

// Each pass keeps marked only the tracks whose input bus is fed by a marked bus-fed track and
// gives them the pass number, so a track ends with the length of the longest chain before it.
// Tracks in a loop stay marked until the pass limit, which ends the search with their depth at
// kBoundedDepthPasses.
std::vector<std::uint32_t> bounded_aux_depths(const Session& session) {
  const std::size_t n = session.tracks.size();
  std::vector<bool> marked(n);
  for (std::size_t t = 0; t < n; ++t) marked[t] = is_bus_fed(session.tracks[t]);
  std::vector<std::uint32_t> depth(n, 0);
  std::set<BusId> fed;
  for (std::uint32_t pass = 1; pass <= kBoundedDepthPasses; ++pass) {
    fed.clear();
    for (std::size_t t = 0; t < n; ++t) {
      if (marked[t] && is_bus_fed(session.tracks[t])) {
        for_each_output_bus(session.tracks[t], [&](BusId b) { fed.insert(b); });
      }
    }
    bool any = false;
    for (std::size_t j = 0; j < n; ++j) {
      const auto* in = bus_route(session.tracks[j].mixer.input);
      if (in != nullptr && fed.contains(in->id)) {
        marked[j] = true;
        depth[j] = pass;
        any = true;
      } else {
        marked[j] = false;
      }
    }
    if (!any) break;
  }
  return depth;
}

std::vector<std::size_t> processing_order(const Session& session) {
  const std::size_t n = session.tracks.size();
  std::vector<std::size_t> order;
  std::vector<std::size_t> bus_fed;
  order.reserve(n);
  for (std::size_t t = 0; t < n; ++t) {
    (is_bus_fed(session.tracks[t]) ? bus_fed : order).push_back(t);
  }
  if (bus_fed.empty()) return order;
  std::vector<std::uint32_t> depth = acyclic_aux_depths(session);
  if (depth.empty()) depth = bounded_aux_depths(session);
  auto depth_of = [&](std::size_t t) { return t < depth.size() ? depth[t] : 0U; };
  // The sort is stable, so tracks of equal depth keep their session order.
  std::stable_sort(bus_fed.begin(), bus_fed.end(),
                   [&](std::size_t a, std::size_t b) { return depth_of(a) < depth_of(b); });
  order.insert(order.end(), bus_fed.begin(), bus_fed.end());
  return order;
}

// A keyed track gets one more than the highest wave among its keys, up to kMaxWave: if A keys B
// and B keys C, they get 0, 1 and 2. Bus-fed tracks stay at 0, even as key sources. Waves only
// rise, so the passes settle whatever the session order, and two tracks that key each other climb
// until the cap stops them.
std::vector<std::uint8_t> waves(const Session& session) {
  const std::size_t n = session.tracks.size();
  std::vector<std::uint8_t> wave(n, 0);
  bool any = false;
  for (const Track& t : session.tracks) any = any || has_keyed_insert(session, t);
  if (!any) return wave;
  std::unordered_map<TrackId, std::size_t> index;
  for (std::size_t t = 0; t < n; ++t) index.emplace(session.tracks[t].id, t);
  for (int pass = 0; pass < kMaxWave; ++pass) {
    bool changed = false;
    for (std::size_t t = 0; t < n; ++t) {
      const Track& track = session.tracks[t];
      if (is_bus_fed(track)) continue;
      unsigned candidate = 0;
      bool keyed = false;
      unsigned highest = 0;
      for_each_keyed_source(session, track, [&](TrackId key) {
        keyed = true;
        const auto it = index.find(key);
        if (it != index.end()) highest = std::max<unsigned>(highest, wave[it->second]);
      });
      if (keyed) candidate = std::min<unsigned>(std::min<unsigned>(highest + 1, 255U), kMaxWave);
      if (candidate > wave[t]) {
        wave[t] = static_cast<std::uint8_t>(candidate);
        changed = true;
      }
    }
    if (!changed) break;
  }
  return wave;
}

std::vector<TrackId> key_sources(const Session& session) {
  std::vector<TrackId> out;
  for (const Track& t : session.tracks) for_each_keyed_source(session, t, [&](TrackId key) { out.push_back(key); });
  return out;
}

bool receives_solo(const Session& session, const Track& track) {
  const auto* in = bus_route(track.mixer.input);
  if (in == nullptr) return false;
  return std::ranges::any_of(session.tracks, [&](const Track& t) { return t.mixer.solo && feeds_bus(t, in->id); });
}

// Adds buses only within the capacity state.fed already has, so it does not allocate. When that is
// full, complete turns false and receives_solo scans the tracks instead. The list is sorted at the
// end because receives_solo searches it by halves.
void find_solo(const Session& session, SoloState& state) noexcept {
  state.active = std::ranges::any_of(session.tracks, [](const Track& t) { return !t.inactive && t.mixer.solo; });
  state.fed.clear();
  state.complete = true;
  if (!state.active) return;
  for (const Track& t : session.tracks) {
    // Only the solo flag is tested, as in the scanning receives_solo, so both overloads agree
    // while a solo is active.
    if (!t.mixer.solo) continue;
    for_each_output_bus(t, [&](BusId bus) {
      if (std::ranges::find(state.fed, bus) != state.fed.end()) return;
      if (state.fed.size() == state.fed.capacity()) {
        state.complete = false;
        return;
      }
      state.fed.push_back(bus);
    });
  }
  std::ranges::sort(state.fed);
}

bool receives_solo(const Session& session, const Track& track, const SoloState& state) {
  if (!state.complete) return receives_solo(session, track);
  const auto* in = bus_route(track.mixer.input);
  return in != nullptr && std::ranges::binary_search(state.fed, in->id);
}

// Covers ids, kinds, formats, routes, plug-in names, keys and the sample buffer. Mute and solo are
// left out, so changing them gives the same value. The buffer enters by its address, so values can
// be compared only within one run of the program.
std::uint64_t structure_fingerprint(const Session& session) {
  detail::SipHasher13 h;
  for (const Track& track : session.tracks) {
    const auto& mixer = track.mixer;
    h.write_u64(track.id.value);
    h.write_u64(static_cast<std::uint64_t>(track.kind));
    feed_format(h, track.format);
    h.write_byte(track.inactive ? 1 : 0);
    h.write_u64(mixer.inserts.size());
    feed_route(h, mixer.input);
    feed_route(h, mixer.output);
    for (const auto& slot : mixer.inserts) {
      if (!slot) {
        h.write_byte(0);
        h.write_byte(0);
        continue;
      }
      h.write_byte(1);
      feed_string(h, slot->plugin);
      if (slot->key) {
        h.write_byte(1);
        h.write_u64(slot->key->value);
      } else {
        h.write_byte(0);
      }
    }
    for (const auto& send : mixer.sends) {
      if (send) feed_route(h, send->target);
    }
    if (!track.instrument) {
      h.write_byte(0);
      h.write_byte(0);
      h.write_byte(0);
    } else {
      h.write_byte(1);
      feed_string(h, track.instrument->plugin);
      if (const auto& sample = track.instrument->sample) {
        h.write_byte(1);
        h.write_u64(sample->value);
        // The identity of the decoded buffer: a reload under the same id is
        // another object and must rebuild the sampler.
        const auto& entries = session.pool.entries();
        const auto it = entries.find(*sample);
        if (it != entries.end() && it->second) {
          h.write_byte(1);
          h.write_u64(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(it->second.get())));
        } else {
          h.write_byte(0);
        }
      } else {
        h.write_byte(0);
        h.write_byte(0);
      }
    }
  }
  for (const auto& bus : session.busses) {
    h.write_u64(bus.id.value);
    feed_format(h, bus.format);
  }
  feed_format(h, session.main_format());
  return h.finish();
}

}  // namespace davud_mix::routing

namespace davud_mix {

// False once a track reaches wave 3. A chain where A keys B and B keys C stops at wave 2 and
// passes.
bool keys_are_heard(const davud_model::session::Session& session) {
  const auto w = routing::waves(session);
  return std::ranges::all_of(w, [](std::uint8_t v) { return v <= 2; });
}

}  // namespace davud_mix
