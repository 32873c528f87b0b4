#pragma once
// What the mixing engine remembers about one track between blocks: its
// channel buffers, processor slots, clip effects, alignment delays, key
// signal and failure bookkeeping; plus the strip's channel count and layout.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "davud/dsp/plugin.h"
#include "davud/mix/automation.h"
#include "davud/mix/clip_fx.h"
#include "davud/mix/clip_render.h"
#include "davud/mix/console.h"
#include "davud/mix/delay_line.h"
#include "davud/mix/meter.h"
#include "davud/mix/midi.h"
#include "davud/mix/pan.h"
#include "davud/mix/slot_failure.h"
#include "davud/model/channel_format.h"
#include "davud/model/ids.h"
#include "davud/model/send.h"
#include "davud/model/source.h"

namespace davud_model::session {
struct Session;
}
namespace davud_model::track {
struct Track;
}
namespace davud_model::clip {
struct Clip;
}

namespace davud_mix {

// The main mix's channel count: the first output path's when it lies in
// 2..16, else 2 (also without an output path).
std::size_t main_channels(const davud_model::session::Session& session) noexcept;

}  // namespace davud_mix

namespace davud_mix::strip {

using Buffers = std::vector<std::vector<float>>;

// Slot indices beside the insert positions; they key prepared instances and
// `Strip::last_failed`.
inline constexpr std::size_t kInstrumentSlotIndex = std::numeric_limits<std::size_t>::max();
inline constexpr std::size_t kCurveSlotIndex = kInstrumentSlotIndex - 1;
// `Strip::last_failed` values of the two special slots.
inline constexpr std::int64_t kInstrumentFailed = -1;
inline constexpr std::int64_t kCurveFailed = -2;
// No strip is wider than this.
inline constexpr std::size_t kMaxStripChannels = 16;

// The fields every block of a running slot reads come first, beside each
// other; the side-chain parts and the processor id, used by keyed slots and
// by the synchronisation, follow.
struct PluginSlot {
  std::vector<float> values;       // last value sent per stored parameter; NaN: nothing sent yet
  std::vector<std::size_t> lanes;  // reusable scratch of automation lane indices
  std::uint64_t names_print = 0;   // fingerprint of the parameter names `values` belongs to
  std::size_t channels = 0;        // what the instance was prepared for
  std::string id;                  // processor id of the instance
  Buffers key;                     // side-chain signal handed to the instance
  DelayLine key_delay;             // delays the key when the chain is later than it
  // What every block reads of the slot lies last, beside the flag of the
  // optional a strip holds it in, so that a block finds it in one or two
  // cache lines instead of four.
  DelayLine main_delay;            // delays the strip signal when the key is later
  std::unique_ptr<davud_dsp::Plugin> instance;
  std::int64_t failed_at = 0;      // first sample of the block it failed in
  SlotFailure failure = SlotFailure::None;  // why it failed
  bool failed = false;             // skipped until engine reset
  bool started = false;            // the instance has had the session's values once
  // Every stored value has been sent since the session last arrived and no
  // lane drives the slot: until the next arrival a block has nothing to send.
  bool settled = false;
  // Whether its insert in the session that last arrived runs (present,
  // active, not bypassed) and takes another track's key: a block looks at
  // the insert's switches only while `switches_known` is clear.
  bool switches_known = false;
  bool insert_runs = false;
  bool takes_other_key = false;

  // Silences both delay lines' history; their delays and positions stay.
  void clear_key() noexcept;
};

// A side-chain key source's signal of the block, owned by the engine.
struct KeyTap {
  Buffers buffers;
  DelayLine delay;
  std::size_t latency = 0;
};

// One session bus's mixed signal of the block, owned by the engine.
struct BusBuf {
  Buffers buffers;
  davud_model::mixer::ChannelFormat format;
};

// What a strip's block found in its track, kept for the route of the same
// block, which would otherwise look again once every other strip has pushed
// the track out of the cache: its pan lanes and whether its send slots are
// filled. It holds for the track it was found in at the block's position,
// and only once: the route takes it and clears `track`.
struct BlockFinds {
  const davud_model::track::Track* track = nullptr;
  std::int64_t position = 0;
  automation::PanLanes pan;
  bool sends = false;            // some send slot is filled
  bool pre_fader_sends = false;  // some filled slot sends before the fader

  bool holds(const davud_model::track::Track& of, std::int64_t at) const noexcept {
    return track == &of && position == at;
  }
};

// A level in dB and the gain it was last worked out to (NaN: none yet).
struct LevelGain {
  float db = std::numeric_limits<float>::quiet_NaN();
  float gain = 0.0F;
};

// The strip's last running processor of the block, when the fader's pass
// checks its output instead of a pass of its own (its slot null: none), and
// the chain's latency and first reduction before it, which stand again if
// it failed.
struct DeferredCheck {
  PluginSlot* slot = nullptr;
  std::int64_t index = 0;  // as `Strip::last_failed` counts
  std::size_t latency = 0;
  float reduction_db = 0.0F;
};

// What the fader's pass found in the block it scaled: whether the samples
// it was given and those it left are all below the failure magnitude. The
// `known` flags are clear when no such pass ran in the block; the output's
// also when something changed the block after it.
struct FaderRead {
  bool given_known = false;
  bool given_below = true;
  bool output_known = false;
  bool output_below = true;
};

// With 64 strips a block's strips outgrow the core's cache, and a hand-over
// finds them all cold: the fields every block reads lie together at the
// front (a few cache lines), then the console channel, whose state the block
// reads at its end, and the output matrix; the large parts that only some
// strips or the synchronisation use come last.
struct Strip {
  Buffers buffers;
  Buffers pre_fader;
  // By insert position; the engine ends it at the last slot that holds a
  // processor (a position past its end holds none).
  std::vector<std::optional<PluginSlot>> slots;
  std::vector<float> mono_scratch;
  meter::StripMeter* meter = nullptr;  // the engine's meter of it, found once per synchronisation
  std::size_t latency = 0;
  std::size_t run_on = 0;
  std::int64_t last_failed = 0;
  std::uint32_t failures = 0;
  SlotFailure last_failure = SlotFailure::None;
  bool wants_levels = false;
  bool chase_pending = true;
  bool muted = false;
  bool is_key_source = false;
  // Whether its track fills a send slot, and one that sends before the
  // fader: a session's sends stay as they are until it arrives again, so a
  // block walks the send slots only once `sends_known` was cleared.
  bool sends_known = false;
  bool any_sends = false;
  bool any_pre_fader_sends = false;
  float gain_reduction_db = 0.0F;
  // The block's insert positions (`insert_positions`), found by its start
  // while the track is at hand, for the inserts' steps that follow.
  std::size_t block_positions = 0;
  DeferredCheck deferred;
  FaderRead fader_read;
  // The fader's last level in dB and its gain: a steady fader asks again
  // every block.
  float fader_db = std::numeric_limits<float>::quiet_NaN();
  float fader_gain = 0.0F;
  // The rate its console channel was last handed (NaN: none yet): a strip
  // made in a kit gets it there, and the engine hands it again only when
  // its own differs, without reaching into the channel's models.
  float console_rate = std::numeric_limits<float>::quiet_NaN();
  // What its block found in the track, for the rest of the same block.
  BlockFinds finds;
  // The track's lanes as a block's start found them, for its fader, and the
  // track they were found in: a session's lanes stay as they are until it
  // arrives again, so a block looks for them only once `lanes_of` was
  // cleared or the strip plays another track object.
  automation::StripLanes lanes;
  const davud_model::track::Track* lanes_of = nullptr;
  // The track and the destination's format and width whose route
  // `output_pan` holds while no pan lane plays: its stored pans and its
  // destination stay as they are until the session arrives again (null: to
  // work out again). A run's blocks each have a mix and buses of their
  // own, of the same shapes: the matrix holds for all of them.
  const davud_model::track::Track* output_of = nullptr;
  davud_model::mixer::ChannelFormat output_format;
  std::size_t output_channels = 0;
  // The read of the clip it played last (null: none since the session last
  // arrived): a clip and the source it reads stay as they are until then,
  // so the blocks a clip plays through look them up once.
  const davud_model::clip::Clip* read_clip = nullptr;
  clips::ClipRead clip_read;
  // The steady read of the track's one clip, for the track whose clips it
  // was found in (null: none since the session last arrived): a block of it
  // stores the clip's samples without looking at the clips again.
  const davud_model::track::Track* lone_of = nullptr;
  clips::SteadyRead lone;
  // The block's levels from its failure check, for the meter; taken only
  // when the engine meters.
  meter::BlockLevels levels;
  DelayLine comp_delay;
  DelayLine output_delay;
  DelayLine pre_fader_delay;
  console::ChannelDsp console;  // its rate is set when the engine synchronises
  pan::MatrixMemo output_pan;   // the matrix of the route to its output
  Buffers clip_buffers;
  std::map<std::uint64_t, clips::ClipFx> clip_fx;
  Buffers output_scratch;
  Buffers key_buffers;
  std::optional<PluginSlot> instrument;
  std::optional<PluginSlot> curve;
  davud_model::source::SharedAudio sample;
  std::shared_ptr<const davud_dsp::SampleSource> sample_source;  // the view handed to the instrument
  std::vector<std::uint8_t> note_state;  // held note numbers (at most 128, no repeats)
  midi::HeldKeyswitch keyswitch;         // a keyswitch whose note-off is still due
  // The matrices of its sends to buses, slot by slot.
  std::array<pan::MatrixMemo, davud_model::mixer::kSendSlots> send_pan;
  // And their last levels in dB with their gains: a steady send asks again every block.
  std::array<LevelGain, davud_model::mixer::kSendSlots> send_gains;
};

// The session may have changed (it arrived again, or is rendered without an
// owner that says when it changes): the strip's next block looks again at
// its slots' stored values and switches, at its track's send slots, lanes
// and pans and at the read of its clip.
void session_arrived(Strip& strip) noexcept;

// A Master track takes the main channel count, a mono Instrument track 2,
// every other track its format's count capped at 16.
std::size_t strip_channels(const davud_model::track::Track& track, std::size_t main_channels) noexcept;
// The track's format when its (capped) count equals `channels`, else the
// default layout for that count.
davud_model::mixer::ChannelFormat strip_format(const davud_model::track::Track& track, std::size_t channels) noexcept;

}  // namespace davud_mix::strip
