#pragma once
// The block renderer of the whole mixer. One engine runs inside the audio
// callback of the player; every offline render makes one of its own. The
// engine never owns a session: each call reads a shared snapshot, and the
// engine keeps only what must survive from one block to the next (strips
// with their processors, bus buffers, the main mix, meters, the processing
// plan and the latency bookkeeping).
//
// Real-time hand-over (live engine, `awaits_prepared` set):
//   UI thread                                  audio thread
//   kit = preparer.prepare(session)  ------->  engine.adopt(std::move(kit))
//                                              engine.ensure_synced(session)
//                                              engine.render(...) per sub-block
//   free(batch)                      <-------  batch = engine.take_retired()
// The kit (sync_kit.h) carries every processor the session needs made
// (built-in, hosted and clip effects) and all the memory that synchronising
// with that session would otherwise allocate; whatever the engine replaces
// or removes goes back inside the same kit and leaves through
// `take_retired`, so neither adopting, synchronising nor rendering allocates
// or frees on the audio thread. Without a kit (offline engines, tests) the
// engine makes what it needs in place, with the same results.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "davud/mix/instances.h"
#include "davud/mix/meter.h"
#include "davud/mix/slot_ctx.h"
#include "davud/mix/strip.h"
#include "davud/mix/strip_process.h"
#include "davud/mix/sync_kit.h"
#include "davud/mix/threads.h"
#include "davud/model/channel_format.h"
#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}
namespace davud_model::track {
struct Track;
}
namespace davud_model::mixer {
struct Insert;
}
namespace davud_plugin_guard {
class Guardian;
}

namespace davud_mix {

// One queued live MIDI message for a track's instrument.
struct LiveEvent {
  davud_model::TrackId track;
  std::uint8_t status = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  friend bool operator==(const LiveEvent&, const LiveEvent&) = default;
};

// A bus's signal as the last block left it.
struct BusBlock {
  const strip::Buffers* buffers = nullptr;
  std::size_t channels = 0;
  std::uint64_t latency = 0;  // samples
};

// First-stage strips of one block: (track index, strip).
using StripItem = threads::StripItem;

class MixEngine {
 public:
  static constexpr std::size_t kMinBlock = 16;
  static constexpr std::size_t kMaxBlock = 16384;
  static constexpr std::size_t kLiveCapacity = 256;
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};

  // The block is clamped to 16..16384; a rate that is not finite or not
  // above 0 becomes 48000.
  MixEngine(float sample_rate, std::size_t max_block);
  ~MixEngine();
  MixEngine(const MixEngine&) = delete;
  MixEngine& operator=(const MixEngine&) = delete;
  MixEngine(MixEngine&&) noexcept;
  MixEngine& operator=(MixEngine&&) noexcept;

  // ---- set by the owner before rendering ----
  bool stopped = false;          // transport not rolling (or counting in)
  bool recording = false;
  bool click_allowed = false;    // only the live engine plays the click
  bool awaits_prepared = false;  // hosted instances arrive only through adopt
  bool offline = false;          // instances are made for offline rendering
  // Measure block levels into the strip, send and output meters. A render
  // whose meters nobody reads turns it off; failure counts are kept either way.
  bool metering = true;
  // The owner calls ensure_synced itself whenever the session it renders is
  // another one or has changed (the live playback does on each arrival), so
  // render leaves out the structure check every block; it still
  // synchronises when nothing has been synchronised yet or since the
  // structure was forgotten (an adoption, a reset of the slots).
  bool synced_by_owner = false;
  strip::Buffers input;          // monitoring input of the coming block
  // Counts clip blocks read from source frames not made resident (the live
  // engine's; not owned); null: nobody counts.
  std::atomic<std::uint64_t>* late_reads = nullptr;

  // Hosted instances made in place (offline engines) run under this guard.
  void set_guardian(davud_plugin_guard::Guardian* guardian) noexcept { guardian_ = guardian; }

  // ---- synchronisation and hand-over ----
  // Synchronises when the structure fingerprint, the track count or the bus
  // count differs from the last synchronisation.
  void ensure_synced(const davud_model::session::Session& session);
  // Takes the instances over; a replaced entry for the same (track, slot) is
  // retired. The next ensure_synced synchronises. Allocates map nodes.
  void adopt(std::vector<instances::PreparedInstance> prepared);
  // The allocation-free form: takes a kit made off the audio thread for the
  // session that is about to be rendered. The kit's instances join
  // `prepared` (a replaced entry is retired); its memory is used by the next
  // synchronisation, and it travels back, filled with what that
  // synchronisation discarded, through take_retired.
  void adopt(std::unique_ptr<SyncKit> kit);
  // Everything the engine stopped using since the last call: retired
  // instances and the spent kits. Free it off the audio thread.
  RetiredBatch take_retired() noexcept;
  // Every instance the engine holds (retired, slots, prepared), leaving every
  // slot empty; the next ensure_synced rebuilds the built-in processors.
  std::vector<std::unique_ptr<davud_dsp::Plugin>> drain_plugins();
  // Clears processor, note, delay and meter states; keeps buffers and slots.
  void reset();

  // ---- rendering ----
  // Renders min(frames, max_block) frames at `position` into `out`.
  void render(const davud_model::session::Session& session, std::int64_t position, std::size_t frames,
              std::span<const std::span<float>> out);
  // Renders `frames` frames from `position` into `out` as the blocks that
  // consecutive render calls of max_block frames each (the last shorter)
  // would make, with the same result to the last bit. Where no first-stage
  // strip waits within a block for another (no key inputs, no latency that
  // could change during the run), each strip renders its run of blocks in
  // order while the others work on theirs (a pipeline over blocks on the
  // data-parallel pool); the strips, their sends and the bus-fed tracks are
  // summed into each block's buses and main mix in the engine's order, and
  // the bus-fed tracks and the master follow once a block has every strip.
  // Otherwise block after block. Never on the audio thread: it allocates.
  void render_run(const davud_model::session::Session& session, std::int64_t position, std::size_t frames,
                  std::span<const std::span<float>> out);

  // For a block the owner does not render because nothing plays or sounds:
  // other makers' plug-ins that run take the session's values at `position`
  // now, as a render would give them, and hand them on at once (flush_params),
  // so that a state saved meanwhile holds them. Allocates only where a render
  // would.
  void flush_stopped_params(const davud_model::session::Session& session, std::int64_t position);

  // ---- live MIDI and audition ----
  void audition(davud_model::TrackId track, std::uint8_t note, std::uint8_t velocity) noexcept;
  void live_midi(davud_model::TrackId track, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept;
  bool auditioning() const noexcept;
  // Releases every instrument's notes and lets it ring for `tail` frames.
  void release(std::uint64_t tail) noexcept;

  // ---- queries of the last block ----
  bool strip_muted(davud_model::TrackId track) const noexcept;
  double strip_energy(davud_model::TrackId track, std::size_t frames) const noexcept;
  std::vector<davud_model::TrackId> hosted_instruments() const;
  std::uint64_t bus_latency(davud_model::BusId bus) const noexcept;
  std::optional<BusBlock> bus_block(davud_model::BusId bus) const noexcept;
  // Overwrites the first `frames` samples of `out` with the bus (silence
  // when the engine has no such bus); non-finite samples become 0.
  void copy_bus(davud_model::BusId bus, std::size_t frames, std::span<const std::span<float>> out) const noexcept;

  // ---- state readers ----
  float sample_rate() const noexcept { return sample_rate_; }
  std::size_t max_block() const noexcept { return max_block_; }
  davud_model::mixer::ChannelFormat main_format() const noexcept { return main_format_; }
  const strip::Buffers& mix() const noexcept { return mix_; }
  const std::map<davud_model::TrackId, meter::StripMeter>& meters() const noexcept { return meters_; }
  const meter::StripMeter& output_meter() const noexcept { return output_meter_; }
  std::uint64_t total_latency() const noexcept { return total_latency_; }
  std::uint64_t track_latency() const noexcept { return track_latency_; }
  std::uint64_t aux_latency() const noexcept { return aux_latency_; }
  std::int64_t next_position() const noexcept { return next_position_; }
  const std::vector<davud_model::BusId>& aux_fed_buses() const noexcept { return aux_fed_buses_; }
  const std::vector<LiveEvent>& live_queue() const noexcept { return live_; }
  const std::map<davud_model::TrackId, strip::Strip>& strips() const noexcept { return strips_; }
  const strip::BusMap& buses() const noexcept { return buses_; }
  const strip::KeyTapMap& key_taps() const noexcept { return key_taps_; }
  const strip::PreparedMap& prepared() const noexcept { return prepared_; }
  const strip::Retired& retired() const noexcept { return retired_; }
  // Processors the engine had to make itself while a kit was adopted (the
  // kit did not foresee them); 0 when the hand-over worked as meant.
  std::size_t made_in_place() const noexcept { return made_in_place_; }
  // Synchronisations run since construction.
  std::size_t syncs() const noexcept { return syncs_; }
  // Calls of render_run that pipelined their strips, since construction.
  std::size_t pipelined_runs() const noexcept { return pipelined_runs_; }

 private:
  void sync(const davud_model::session::Session& session, const std::vector<davud_model::TrackId>& key_sources);
  void sync_track(const davud_model::session::Session& session, const davud_model::track::Track& track,
                  std::size_t main_channels);
  void sync_buses(const davud_model::session::Session& session);
  void sync_key_taps(const std::vector<davud_model::TrackId>& key_sources);
  void sync_sample(const davud_model::session::Session& session, const davud_model::track::Track& track,
                   strip::Strip& strip, bool renewed);
  void provision_delays();
  void provision_strip_delays(const davud_model::session::Session& session, const davud_model::track::Track& track,
                              strip::Strip& strip, std::size_t main_channels);
  // Fills the empty `slot` in place (a slot is large, and after a hand-over
  // its memory is cold: moving one in would write it twice); it stays empty
  // when no processor can be had for the insert.
  void make_slot(std::optional<strip::PluginSlot>& slot, davud_model::TrackId track, std::size_t index,
                 const davud_model::mixer::Insert& insert, std::size_t channels);
  void retire_slot(std::optional<strip::PluginSlot>& slot);
  void discard(strip::Buffers& buffers);
  strip::Strip& strip_for(davud_model::TrackId track);
  void take_shape(davud_model::TrackId track, strip::Strip& strip);
  void take_clip_fx(davud_model::TrackId track, strip::Strip& strip);
  meter::StripMeter& meter_for(davud_model::TrackId track);
  // meter_for, remembered by the strip until the next synchronisation (the
  // only time meters leave the engine).
  meter::StripMeter& strip_meter(davud_model::TrackId track, strip::Strip& s);
  void forget_structure() noexcept;
  // Makes plan_ for the synchronised strips and order_.
  void make_plan(const davud_model::session::Session& session);
  // The strip of `track`, found at position k of order_: the plan's when it
  // still names that track there, else looked up.
  strip::Strip* order_strip(std::size_t k, const davud_model::track::Track& track) noexcept;

  void set_delay(strip::DelayLine& line, std::size_t delay, std::size_t channels);
  void jump_notes() noexcept;
  // Live notes of the block starting at `position` into their instruments.
  void deliver_live(const davud_model::session::Session& session, std::int64_t position);
  // Fills work_ with the first stage, the strips of tracks that no bus feeds,
  // in the engine's order, and first_bus_fed_ with the first position of
  // order_ whose track runs in the bus-fed stage (order_.size(): none).
  void gather_first_stage(const davud_model::session::Session& session);
  // strip_latency: the largest latency of this block's first-stage strips.
  void compensate_delay(const davud_model::session::Session& session, std::int64_t position, std::size_t frames,
                        std::uint64_t strip_latency);
  // Meters the strip into `meter`, feeds its sends and adds its panned
  // output into `main` (when it goes to the main mix) or its bus.
  void route_strip(const davud_model::track::Track& track, strip::Strip& strip, std::int64_t position,
                   std::size_t frames, strip::Buffers& main, meter::StripMeter& meter);
  // The same into the given buses instead of the engine's own.
  void route_strip(const davud_model::track::Track& track, strip::Strip& strip, std::int64_t position,
                   std::size_t frames, strip::Buffers& main, strip::BusMap& buses, meter::StripMeter& meter);
  // The end of a block once every strip is routed: master, click, output, output meter.
  void finish_block(const davud_model::session::Session& session, std::int64_t position, std::size_t frames,
                    bool click, std::span<const std::span<float>> out);
  // True when the synced session lets render_run pipeline its strips.
  bool run_fits(const davud_model::session::Session& session) const;
  void pipeline_run(const davud_model::session::Session& session, std::int64_t position, std::size_t frames,
                    std::span<const std::span<float>> out);
  // The bus-fed stage of one block, block by block or of a pipelined run:
  // the bus-fed tracks in dependency order, each reading the engine's
  // complete buses, routed into the mix.
  void bus_fed_block(const davud_model::session::Session& session, const strip::BlockCtx& block);
  void master_stage(const davud_model::session::Session& session, const davud_model::track::Track& track,
                    strip::Strip& strip, std::int64_t position, std::size_t frames,
                    const davud_dsp::Transport& transport);
  // The faders' positions for a block of `frames` (ramp_, divided again
  // only when the length changed), or null where a block has none to share.
  const double* fader_ramp(std::size_t frames) noexcept;

  strip::StripMap strips_;
  strip::BusMap buses_;
  strip::Buffers mix_;
  std::map<davud_model::TrackId, meter::StripMeter> meters_;
  MeterMap meter_spares_;  // shaped by a kit, taken on a strip's first routing
  meter::StripMeter output_meter_;
  std::vector<std::size_t> order_;
  // Beside each entry of order_, its track's strip as the last
  // synchronisation left strips_ (null: none). Only a synchronisation
  // changes strips_, and it makes the plan anew, so the pointers never
  // dangle; a session handed without its synchronisation only misses the
  // plan where a position holds another track than the plan names.
  std::vector<StripPlanEntry> plan_;
  // Set by gather_first_stage for the bus-fed stage of the same session.
  std::size_t first_bus_fed_ = 0;
  std::vector<davud_model::BusId> aux_fed_buses_;
  // Found at the start of a block once the session arrived: a session's
  // solos stay as they are until it arrives again.
  routing::SoloState solo_;
  bool solo_known_ = false;
  std::vector<LiveEvent> live_;
  strip::PreparedMap prepared_;
  strip::Retired retired_;
  std::vector<StripItem> work_;
  std::vector<strip::Buffers> run_mixes_;  // main mixes of the blocks a run has in flight
  std::vector<strip::BusMap> run_buses_;   // and their buses, shaped as `buses_`
  std::vector<meter::StripMeter*> run_meters_;  // the meter of each strip of a run
  std::vector<davud_dsp::Transport> run_transports_;  // each block's of a run, worked out once for its strips
  strip::KeyTapMap key_taps_;
  std::vector<std::uint8_t> waves_;
  std::vector<davud_model::TrackId> key_sources_;
  // k / (ramp_frames_ - 1) for k < ramp_frames_: the positions of every
  // fader's ramp, divided once while the block length stays.
  std::vector<double> ramp_;
  std::size_t ramp_frames_ = 0;
  std::unique_ptr<SyncKit> kit_;  // adopted kits, newest first, chained
  davud_plugin_guard::Guardian* guardian_ = nullptr;
  std::size_t max_block_ = 512;
  std::int64_t next_position_ = 0;
  // kNone: nothing synchronised yet, or the structure was forgotten.
  std::uint64_t synced_fingerprint_ = kNone;
  std::uint64_t synced_tracks_ = kNone;
  std::uint64_t synced_buses_ = kNone;
  std::uint64_t total_latency_ = 0;
  std::uint64_t track_latency_ = 0;
  std::uint64_t aux_latency_ = 0;
  std::size_t made_in_place_ = 0;
  std::size_t syncs_ = 0;
  std::size_t pipelined_runs_ = 0;
  float sample_rate_ = 48000.0F;
  davud_model::mixer::ChannelFormat main_format_ = davud_model::mixer::ChannelFormat::stereo();
};

}  // namespace davud_mix
