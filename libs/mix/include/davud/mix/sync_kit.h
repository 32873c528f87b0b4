#pragma once
// The hand-over between the UI thread and the live mixing engine for one
// published session. `SyncPreparer::prepare` (UI thread) makes every
// processor instance that the session needs and the engine does not yet
// hold (built-in inserts, instruments and curve EQs, hosted plug-ins, clip
// effects), and all memory that synchronising with the session would
// otherwise allocate (strips of new tracks, bus and meter entries, the
// processing plan, scratch lists, the main mix for a new output width, key
// buffers for a key source's width, the sampler's view of its sample) or
// that the blocks after it would allocate when a latency appears (room for
// the delay lines, sized by the longest chain of insert latencies the
// preparer measured: built-ins on a stand-in with their stored values and
// automation, hosted instances when made). `MixEngine::adopt` takes the kit; the
// engine's next synchronisation places what it needs and puts everything it
// replaces or removes back into the kit, which returns to the UI thread
// through `MixEngine::take_retired` and is freed there.
//
// The preparer remembers what it has handed over, so it makes only what
// changed; it is told to `forget` when the engine it feeds is replaced or
// drained. Whatever a kit failed to foresee the engine still makes in place
// (counted by `MixEngine::made_in_place`), so the sound never depends on it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "davud/mix/clip_fx.h"
#include "davud/mix/meter.h"
#include "davud/mix/slot_ctx.h"
#include "davud/mix/strip.h"
#include "davud/mix/strip_process.h"
#include "davud/model/ids.h"
#include "davud/model/source.h"

namespace davud_model::session {
struct Session;
}
namespace davud_plugin_guard {
class Guardian;
}

namespace davud_mix::strip {
using StripMap = std::map<davud_model::TrackId, Strip>;
using ClipFxMap = std::map<std::uint64_t, clips::ClipFx>;
}  // namespace davud_mix::strip

namespace davud_mix {

using MeterMap = std::map<davud_model::TrackId, meter::StripMeter>;

// A clip's effect processors as the session now wants them.
struct ClipFxKit {
  davud_model::TrackId track;
  strip::ClipFxMap::node_type node;  // key: clip id; processors made for newly wanted effects
  bool want_eq = false;
  bool want_comp = false;
};

// Fresh buffer sets for a strip the engine already has.
struct StripShape {
  davud_model::TrackId track;
  std::size_t channels = 0;
  bool taken = false;  // the engine swapped these sets in
  std::optional<strip::Buffers> buffers;  // the channel count changed
  std::optional<strip::Buffers> clip_buffers;
  std::optional<strip::Buffers> pre_fader;
  std::optional<strip::Buffers> output_scratch;
  std::optional<strip::Buffers> key_buffers;
};

// The sampler's view of a track's sample, made for the engine to hand over.
// After the hand-over it holds what the strip held before.
struct SampleKit {
  davud_model::TrackId track;
  davud_model::source::SharedAudio audio;  // the pool's audio the strip will hold
  std::shared_ptr<const davud_dsp::SampleSource> source;
  bool taken = false;
};

// Side-chain buffers for a keyed slot, shaped for its key source's channels.
// After the swap they hold the slot's old ones.
struct SlotKeyKit {
  davud_model::TrackId track;
  std::size_t slot = 0;
  strip::Buffers key;
  bool taken = false;
};

// A track's strip as the engine's last synchronisation found it, beside
// the track's place in the processing order (see MixEngine).
struct StripPlanEntry {
  davud_model::TrackId track;
  strip::Strip* strip = nullptr;
};

struct SyncKit {
  // ---- for the engine to take ----
  // The structure these plans were made for; the engine uses the plans only
  // for a session with the same fingerprint and counts.
  std::uint64_t fingerprint = 0;
  std::uint64_t tracks = 0;
  std::uint64_t buses = 0;
  bool plans_taken = false;  // order, waves and key sources went to an engine
  std::vector<strip::PreparedMap::node_type> instances;  // every kind, keyed (track, slot)
  std::vector<ClipFxKit> clip_fx;
  std::vector<strip::StripMap::node_type> strips;  // shaped strips for tracks new to the engine
  std::vector<StripShape> shapes;
  std::vector<strip::BusMap::node_type> buses_new;
  std::vector<MeterMap::node_type> meters;
  std::vector<strip::KeyTapMap::node_type> key_taps;
  std::vector<std::size_t> order;
  std::vector<std::uint8_t> waves;
  std::vector<davud_model::TrackId> key_sources;  // sorted, unique
  std::vector<std::pair<std::size_t, strip::Strip*>> work;  // capacity for the block's strips
  std::vector<StripPlanEntry> plan;                          // capacity for the engine's strip plan
  std::vector<std::vector<float>> spare_values;         // parameter scratch for new slots
  std::vector<std::vector<std::size_t>> spare_lanes;
  strip::Retired retired;  // empty, with room for what the session can retire
  // The main mix for the session's main channel count, when it differs from
  // what the last kit saw; after the swap it holds the old mix.
  std::optional<strip::Buffers> mix;
  std::vector<SampleKit> samples;
  std::vector<SlotKeyKit> slot_keys;
  // Storage for the engine's delay lines to grow into: every ring has room
  // for a delay up to `ring_room - 1` samples (0: the session reports no
  // latency). Rings and lists the lines give up come back in its spent lists.
  std::size_t ring_room = 0;
  strip::RingStock rings;

  // ---- filled by the engine, freed with the kit ----
  std::vector<strip::StripMap::node_type> removed_strips;
  std::vector<strip::BusMap::node_type> removed_buses;
  std::vector<MeterMap::node_type> removed_meters;
  std::vector<strip::KeyTapMap::node_type> removed_key_taps;
  std::vector<strip::PluginSlot> removed_slots;  // without their instances
  std::vector<strip::Buffers> removed_buffers;
  std::unique_ptr<SyncKit> older;  // a kit adopted before this one
};

// What leaves the engine: retired instances and spent kits.
struct RetiredBatch {
  strip::Retired plugins;
  std::unique_ptr<SyncKit> kits;
  bool empty() const noexcept { return plugins.empty() && !kits; }
};

class SyncPreparer {
 public:
  // The engine's rate and maximum block.
  SyncPreparer(float sample_rate, std::size_t max_block);

  // Hosted instances are made under this guard.
  void set_guardian(davud_plugin_guard::Guardian* guardian) noexcept { guardian_ = guardian; }
  // Makes the kit for a session about to be published to the engine.
  std::unique_ptr<SyncKit> prepare(const davud_model::session::Session& session);
  // The same for an engine whose hosted plug-ins ("vst3:", "clap:", "au:")
  // are made by the caller: none is made here. `hosted` holds those made for
  // this session since the last kit; they travel inside the kit, ready for
  // the engine to take without allocating, and their latencies size the
  // delay lines.
  std::unique_ptr<SyncKit> prepare(const davud_model::session::Session& session,
                                   std::vector<instances::PreparedInstance> hosted);
  // The engine no longer holds what was handed over (new engine, drained).
  void forget() noexcept;

 private:
  struct SlotRecord {
    std::string id;
    std::size_t channels = 0;
    std::size_t latency = 0;       // as measured with the insert's stored parameters
    std::size_t key_channels = 0;  // of its key source, 0 without a key
    std::uint64_t print = 0;       // of what decided a built-in's measured latency
  };
  struct ClipRecord {
    bool eq = false;
    bool comp = false;
    std::size_t channels = 0;  // what the clip's processors are made for
  };
  struct TrackRecord {
    std::size_t channels = 0;
    std::map<std::size_t, SlotRecord> slots;        // by slot index
    std::map<std::uint64_t, ClipRecord> clip_fx;  // by clip id
    bool key_source = false;
    std::weak_ptr<const davud_model::source::SourceAudio> sample;  // the audio handed to its sampler
  };

  float sample_rate_;
  std::size_t max_block_;
  davud_plugin_guard::Guardian* guardian_ = nullptr;
  // While the hosted form runs: latencies of the caller's hosted instances.
  const std::map<strip::PreparedKey, std::size_t>* hosted_elsewhere_ = nullptr;
  std::map<davud_model::TrackId, TrackRecord> tracks_;
  std::map<davud_model::BusId, std::size_t> buses_;
  std::set<davud_model::TrackId> meters_;
  std::map<davud_model::TrackId, std::size_t> key_taps_;  // channels
  std::size_t main_ = 0;       // main channels the last kit was made for; 0: unknown
  std::size_t ring_room_ = 0;  // ring room the delay lines were last stocked for
};

}  // namespace davud_mix
