#pragma once
// The routing plan: pure functions that read one session snapshot and tell
// the engine in which order strips run, in which side-chain wave each track
// runs, which tracks feed keys, and a fingerprint of the routing structure.
// Tracks are addressed by their index in the session's track list.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}
namespace davud_model::track {
struct Track;
}

namespace davud_mix::routing {

using davud_model::session::Session;
using davud_model::track::Track;

// Highest side-chain wave; a session whose keys need it cannot be heard.
inline constexpr std::uint8_t kMaxWave = 3;
// Passes of the depth estimate used when buses feed each other in a circle.
inline constexpr std::uint32_t kBoundedDepthPasses = 8;

// Every track index once: the source tracks in session order, then the
// bus-fed tracks by depth (equal depths in session order).
std::vector<std::size_t> processing_order(const Session& session);

// One side-chain wave (0..3) per track index.
std::vector<std::uint8_t> waves(const Session& session);

// The key source ids of every keyed insert, in track and slot order,
// repetitions kept.
std::vector<davud_model::TrackId> key_sources(const Session& session);

// True when the track takes its input from a bus that a soloed track feeds
// directly (by its output or an occupied send).
bool receives_solo(const Session& session, const Track& track);

// Solo as it stands for one block, found once so that each track's question
// is a look-up rather than a walk over every track.
struct SoloState {
  bool active = false;                  // an active track is soloed
  std::vector<davud_model::BusId> fed;  // buses soloed tracks feed directly, sorted, no repeats
  bool complete = true;                 // false when `fed` had no room for them all
};

// Fills `state` from the session. Allocates nothing: `fed` keeps the
// capacity it was given, and when that is too small the state says so.
void find_solo(const Session& session, SoloState& state) noexcept;

// receives_solo answered from the block's state (from the session when the
// state could not hold every bus).
bool receives_solo(const Session& session, const Track& track, const SoloState& state);

// 64-bit digest of everything that changes how strips are wired. Allocates
// nothing; levels, pans, automation and clips are left out.
std::uint64_t structure_fingerprint(const Session& session);

// The bus of the output route, then the bus target of every occupied send, in
// slot order (a bus may appear twice).
std::vector<davud_model::BusId> aux_output_busses(const Track& track);

// A track whose signal comes from a bus and that must run after its feeders.
bool is_bus_fed(const Track& track);

// Ids named by the keys of the occupied insert slots, then the instrument
// slot, skipping the track's own id; no processor or activity filter.
std::vector<davud_model::TrackId> track_key_sources(const Track& track);

// Depths of the bus-fed tracks (one entry per track index) by a topological
// pass over the buses; empty when the buses form a circle.
std::vector<std::uint32_t> acyclic_aux_depths(const Session& session);
// Depths estimated by at most eight passes; tracks on a circle end at 8.
std::vector<std::uint32_t> bounded_aux_depths(const Session& session);

}  // namespace davud_mix::routing

namespace davud_mix {

// True when no track needs a side-chain wave above 2 (no key chain longer than
// three tracks and no circle of keys).
bool keys_are_heard(const davud_model::session::Session& session);

}  // namespace davud_mix
