#pragma once
// One track's strip for one block: its source (live input, a bus, clips with
// their effects, or its instrument), the click on the click track, trim and
// polarity, the curve EQ slot and the inserts in order (side-chain keys and
// latency alignment included), containment of failing processors, the
// side-chain copy for listeners and the fader stage. Allocates nothing in
// steady state.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <utility>

#include "davud/dsp/plugin.h"
#include "davud/mix/routing.h"
#include "davud/mix/strip.h"

namespace davud_model::session {
struct Session;
}
namespace davud_model::track {
struct Track;
}

namespace davud_mix::strip {

using BusMap = std::map<davud_model::BusId, BusBuf>;
using KeyTapMap = std::map<davud_model::TrackId, KeyTap>;

// Samples at or above this magnitude (and NaN or infinity) mark a failing processor.
inline constexpr float kFailureMagnitude = 10'000.0F;

struct BlockCtx {
  const Buffers* input = nullptr;  // live input of the audio device, if any
  bool stopped = true;
  bool recording = false;
  bool click = false;  // the click sounds in this block
  std::int64_t position = 0;
  std::size_t frames = 0;  // at most the engine's maximum block
  const routing::SoloState* solo = nullptr;  // found once for the block; null: no solo
  // k / (frames - 1) for k < frames, worked out once for every fader of the
  // block; null: each fader divides for itself.
  const double* ramp = nullptr;
  // Where the block lies in the session's time, worked out once for every
  // strip of the block; null: each strip works it out for itself.
  const davud_dsp::Transport* transport = nullptr;
  // Counts the clip blocks whose source frames were not made resident before
  // they were read (the live engine's); null: nobody counts.
  std::atomic<std::uint64_t>* late_reads = nullptr;
};

void process_strip(const davud_model::session::Session& session, const davud_model::track::Track& track, Strip& strip,
                   const BusMap& buses, const KeyTapMap& key_taps, const BlockCtx& block);

// `process_strip` for two strips of the same block side by side, insert
// position by position through `run_insert_pair`: each strip ends as
// `process_strip` would leave it. Neither may read a bus the other feeds.
void process_strip_pair(const davud_model::session::Session& session, const davud_model::track::Track& track_a,
                        Strip& strip_a, const davud_model::track::Track& track_b, Strip& strip_b, const BusMap& buses,
                        const KeyTapMap& key_taps, const BlockCtx& block);

// A track and its strip, as the calls for four strips take them.
using TrackStrip = std::pair<const davud_model::track::Track*, Strip*>;

// `process_strip_pair` for four strips, through `run_insert_four`.
void process_strip_four(const davud_model::session::Session& session, std::span<const TrackStrip, 4> strips,
                        const BusMap& buses, const KeyTapMap& key_taps, const BlockCtx& block);

// The same block in three parts, for a caller that takes many strips through
// it side by side: `begin_strip` (source, trim, console, curve EQ), then
// `run_insert` for each insert position from 0 to `insert_positions`, then
// `end_strip` (the key copy and the fader). Each strip's own steps keep
// their order; between its parts the strip holds what the next part needs.
davud_dsp::Transport block_transport(const davud_model::session::Session& session, const BlockCtx& block) noexcept;
void begin_strip(const davud_model::session::Session& session, const davud_model::track::Track& track, Strip& strip,
                 const BusMap& buses, const BlockCtx& block, const davud_dsp::Transport& transport);
std::size_t insert_positions(const davud_model::track::Track& track, const Strip& strip) noexcept;
void run_insert(const davud_model::track::Track& track, Strip& strip, const KeyTapMap& key_taps, const BlockCtx& block,
                const davud_dsp::Transport& transport, std::size_t position);
void end_strip(const davud_model::session::Session& session, const davud_model::track::Track& track, Strip& strip,
               const BlockCtx& block);
// `run_insert` at `position` for two strips of the same block at once. When
// both slots run and neither takes another track's key, the first's
// processor is offered the second's through `Plugin::process_pair`; where it
// declines, each runs through its own call. Each strip ends as `run_insert`
// would leave it: a thrown pair call fails both slots, output that is not
// finite fails only the slot that made it.
void run_insert_pair(const davud_model::track::Track& track_a, Strip& strip_a, const davud_model::track::Track& track_b,
                     Strip& strip_b, const KeyTapMap& key_taps, const BlockCtx& block,
                     const davud_dsp::Transport& transport, std::size_t position);

// `run_insert_pair` for four strips of the same block at once: when all
// four slots run and none takes another track's key, the first's processor
// is offered the other three through `Plugin::process_four`; where it
// declines, the strips run as two pairs. A thrown call of the four fails
// all four slots.
void run_insert_four(std::span<const TrackStrip, 4> strips, const KeyTapMap& key_taps, const BlockCtx& block,
                     const davud_dsp::Transport& transport, std::size_t position);

// Mixes the track's input bus into the buffers, panned onto the strip's layout.
void read_aux_bus(const davud_model::track::Track& track, Buffers& buffers, std::size_t channels, const BusMap& buses,
                  std::size_t frames) noexcept;

// Runs the curve EQ slot when it is present, active, not bypassed and not failed.
void run_curve(const davud_model::track::Track& track, Strip& strip, std::int64_t position, std::size_t frames);

// True (and the block silenced, the slot marked failed) when a sample of the
// first `frames` of any channel is not finite or reaches kFailureMagnitude.
bool contain_failure(PluginSlot& slot, Buffers& buffers, std::size_t channels, std::size_t frames) noexcept;

// Silences the first `frames` of the channels.
void silence(Buffers& buffers, std::size_t channels, std::size_t frames) noexcept;

// Silences the block and fails the slot as a processing call that threw.
void fail_as_thrown(PluginSlot& slot, Buffers& buffers, std::size_t channels, std::size_t frames) noexcept;

// Runs one processing call of the slot's processor. The call may end in an
// exception thrown by another maker's code, which must not leave the render,
// or in one its host caught (`Plugin::process_threw`): the block is silenced
// and the slot fails, as for output that is not finite. True when the call
// returned as it should.
template <class Call>
[[gnu::always_inline]] inline bool call_slot(PluginSlot& slot, Buffers& buffers, std::size_t channels,
                                             std::size_t frames, Call&& call) noexcept {
  bool threw = false;
  try {
    call();
    threw = slot.instance->process_threw();
  } catch (...) {
    threw = true;
  }
  if (!threw) return true;
  fail_as_thrown(slot, buffers, channels, frames);
  return false;
}

// Books a failure of the slot (`index` as `Strip::last_failed` counts) in the
// block at `position`.
void note_failure(Strip& strip, PluginSlot& slot, std::int64_t index, std::int64_t position) noexcept;

// Applies the parameters of every insert that would run and stores (and
// returns) the sum of their latencies, capped at kMaxDelay.
std::size_t note_insert_latency(const davud_model::track::Track& track, Strip& strip, std::int64_t position);

// A hosted instrument on an active Midi or Instrument track keeps running
// while the transport is stopped.
bool runs_free(const davud_model::track::Track& track) noexcept;

}  // namespace davud_mix::strip
