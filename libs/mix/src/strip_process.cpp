#include "davud/mix/strip_process.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "davud/mix/automation.h"
#include "davud/mix/block_kernels.h"
#include "davud/mix/channel_spans.h"
#include "davud/mix/click.h"
#include "davud/mix/console.h"
#include "davud/mix/clip_fx.h"
#include "davud/mix/clip_render.h"
#include "davud/mix/covered_clips.h"
#include "davud/mix/fader.h"
#include "davud/mix/instances.h"
#include "davud/mix/midi.h"
#include "davud/mix/pan.h"
#include "davud/mix/params.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_mix::strip {

namespace {

using davud_model::mixer::Insert;
using davud_model::mixer::Route;
using davud_model::track::Track;
using davud_model::track::TrackKind;

// Smallest gain step a 32-bit float can show near 1: a trim closer to unity is skipped.
constexpr float kUnityTolerance = 1.0F / 8388608.0F;

std::size_t add_saturating(std::size_t a, std::size_t b) noexcept {
  return b > std::numeric_limits<std::size_t>::max() - a ? std::numeric_limits<std::size_t>::max() : a + b;
}

void clear_block(Buffers& buffers, std::size_t frames) noexcept {
  for (auto& channel : buffers) std::fill_n(channel.begin(), std::min(frames, channel.size()), 0.0F);
}

void copy_block(const std::vector<float>& from, std::vector<float>& to, std::size_t frames) noexcept {
  const std::size_t n = std::min({frames, from.size(), to.size()});
  std::copy_n(from.begin(), n, to.begin());
}

// The bus's owned buffers as processor views. The matrix mixing only reads
// its source, so the views never write through the const buses.
ChannelViews bus_views(const BusBuf& bus) noexcept { return ChannelViews(const_cast<Buffers&>(bus.buffers)); }

bool slot_runs(const std::optional<Insert>& insert, const std::optional<PluginSlot>& slot) noexcept {
  return insert && slot && slot->instance && insert->active && !insert->bypass && !slot->failed;
}

void read_live_input(const Track& track, Strip& strip, const Buffers& input, std::size_t frames) noexcept {
  if (input.empty()) return;
  const std::size_t channels = std::min(strip.buffers.size(), kMaxStripChannels);
  std::array<std::uint64_t, kMaxStripChannels> map{};
  track.mixer.input.fill_input_channels(std::span<std::uint64_t>(map.data(), channels));
  for (std::size_t k = 0; k < strip.buffers.size(); ++k) {
    const std::uint64_t wanted = k < channels ? map[k] : k;
    copy_block(input[wanted % input.size()], strip.buffers[k], frames);
  }
}

// The clip's read, kept by the strip for the clip it played last.
const clips::ClipRead& clip_read(const davud_model::session::Session& session, const davud_model::clip::Clip& clip,
                                 Strip& strip) noexcept {
  if (strip.read_clip != &clip) {
    strip.clip_read = clips::read_of(session, clip);
    strip.read_clip = &clip;
  }
  return strip.clip_read;
}

void count_late(std::atomic<std::uint64_t>* late_reads, bool resident) noexcept {
  if (late_reads != nullptr && !resident) late_reads->fetch_add(1, std::memory_order_relaxed);
}

void play_clips(const davud_model::session::Session& session, const Track& track, Strip& strip,
                std::int64_t position, std::size_t frames, std::atomic<std::uint64_t>* late_reads) {
  const std::size_t channels = strip.buffers.size();
  ChannelViews out(strip.buffers);
  const std::int64_t block_end = davud_time::sat_add(position, static_cast<std::int64_t>(frames));
  // A project that keeps covered clips plays only the top one where clips overlap.
  const bool layered = session.edit.layered_editing;
  const auto& list = track.clips();
  const auto render = [&](const clips::ClipRead& read, std::size_t index, std::span<const std::span<float>> into) {
    if (layered) {
      clips::render_heard(read, list, index, position, frames, into);
    } else {
      clips::render_clip(read, list[index], position, frames, into);
    }
  };
  std::size_t index = 0;
  for (auto it = list.begin(); it != list.end(); ++it, ++index) {
    const davud_model::clip::Clip& clip = *it;
    if (clip.muted || !std::holds_alternative<davud_model::clip::AudioContent>(clip.content)) continue;
    if (!(clip.start < block_end && position < clip.end())) continue;
    const clips::ClipRead& read = clip_read(session, clip, strip);
    count_late(late_reads, clips::resident(read, clip, position, frames));
    const auto params = clips::clip_fx_params(session, clip.id.value);
    if (!params) {
      render(read, index, out.spans());
      continue;
    }
    if (strip.clip_buffers.size() != channels || strip.clip_buffers.empty() ||
        strip.clip_buffers.front().size() < frames) {
      strip.clip_buffers.assign(channels, std::vector<float>(std::max(frames, strip.mono_scratch.size()), 0.0F));
    }
    clear_block(strip.clip_buffers, frames);
    ChannelViews scratch(strip.clip_buffers);
    render(read, index, scratch.spans());
    auto [entry, made] = strip.clip_fx.try_emplace(clip.id.value);
    if (made) {
      entry->second.channels = channels;
      entry->second.sample_rate = static_cast<float>(session.sample_rate.hz);
    }
    entry->second.configure(*params);
    entry->second.process(scratch.spans(), channels, frames);
    const std::size_t shared = std::min(channels, strip.clip_buffers.size());
    for (std::size_t k = 0; k < shared; ++k) {
      const std::size_t n = std::min({frames, strip.buffers[k].size(), strip.clip_buffers[k].size()});
      for (std::size_t j = 0; j < n; ++j) strip.buffers[k][j] += strip.clip_buffers[k][j];
    }
  }
}

void call_instrument(Strip& strip, PluginSlot& slot, std::size_t frames) {
  const std::size_t channels = strip.buffers.size();
  if (channels >= 2) {
    ChannelViews views(strip.buffers);
    slot.instance->process(views.spans(), frames);
  } else if (channels == 1) {
    // A one-channel strip lends the instrument a second channel and keeps the average.
    std::array<std::span<float>, 2> pair{std::span<float>(strip.buffers[0]), std::span<float>(strip.mono_scratch)};
    std::fill_n(strip.mono_scratch.begin(), std::min(frames, strip.mono_scratch.size()), 0.0F);
    slot.instance->process(std::span<const std::span<float>>(pair), frames);
    const std::size_t n = std::min({frames, strip.buffers[0].size(), strip.mono_scratch.size()});
    for (std::size_t j = 0; j < n; ++j) strip.buffers[0][j] = (strip.buffers[0][j] + strip.mono_scratch[j]) * 0.5F;
  }
}

// False when the instrument's call threw.
bool render_instrument(Strip& strip, std::size_t frames) {
  PluginSlot& slot = *strip.instrument;
  return call_slot(slot, strip.buffers, strip.buffers.size(), frames, [&] { call_instrument(strip, slot, frames); });
}

void run_instrument(const davud_model::session::Session& session, const Track& track, Strip& strip,
                    const BlockCtx& block, const davud_dsp::Transport& transport) {
  if (block.stopped) {
    if (strip.run_on == 0 && !runs_free(track)) return;
    strip.run_on -= std::min(strip.run_on, block.frames);
  }
  if (track.instrument && track.instrument->bypass) return;
  if (!strip.instrument || !strip.instrument->instance || strip.instrument->failed) return;
  PluginSlot& slot = *strip.instrument;
  if (track.instrument) apply_params(slot, *track.instrument, track, kInstrumentSlotIndex, block.position);
  slot.instance->set_transport(transport);
  // While stopped, live notes reach the instrument from the live path and
  // nothing is chased or scheduled.
  if (!block.stopped) midi::drive_instrument(session, track, strip, block.position, block.frames);
  if (!render_instrument(strip, block.frames) || contain_failure(slot, strip.buffers, strip.buffers.size(), block.frames)) {
    note_failure(strip, slot, kInstrumentFailed, block.position);
  }
}

// Where a strip's block comes from.
enum class Source { Nothing, Clips, Bus, Input };

Source source_of(const Track& track, const BlockCtx& block) noexcept {
  const auto& mixer = track.mixer;
  const bool playing = !block.stopped;
  switch (track.kind) {
    case TrackKind::Audio: {
      if (std::holds_alternative<Route::Bus>(mixer.input.target)) {
        if (mixer.input_monitor) return Source::Bus;
        if (mixer.record_arm) return block.stopped || block.recording ? Source::Bus : Source::Clips;
        return playing ? Source::Clips : Source::Nothing;
      }
      const bool live = block.input != nullptr && !block.input->empty();
      if (live && mixer.input_monitor) return Source::Input;
      if (live && mixer.record_arm) return playing && !block.recording ? Source::Clips : Source::Input;
      return playing ? Source::Clips : Source::Nothing;
    }
    case TrackKind::Aux:
    case TrackKind::Folder:
      return Source::Bus;
    default:
      return Source::Nothing;
  }
}

// Adds the block's source onto the strip's buffers.
void add_source(Source source, const davud_model::session::Session& session, const Track& track, Strip& strip,
                const BusMap& buses, const BlockCtx& block) {
  switch (source) {
    case Source::Clips:
      play_clips(session, track, strip, block.position, block.frames, block.late_reads);
      return;
    case Source::Bus:
      read_aux_bus(track, strip.buffers, strip.buffers.size(), buses, block.frames);
      return;
    case Source::Input:
      read_live_input(track, strip, *block.input, block.frames);
      return;
    case Source::Nothing:
      return;
  }
}

// A block that one clip of the track plays alone, steadily over every frame
// (no clip effect, no fade or envelope change, inside its source): its
// samples are stored into the strip, with the bits that clearing the strip
// and adding them would leave, and true is returned. Whether the track
// plays one such clip, and its read, are found once per track object and
// arrival of the session.
bool store_lone_clip(const davud_model::session::Session& session, const Track& track, Strip& strip,
                     const BlockCtx& block) {
  if (strip.lone_of != &track) {
    strip.lone_of = &track;
    strip.lone = {};
    const auto& clips = track.clips();
    if (clips.size() == 1) {
      const davud_model::clip::Clip& clip = clips[0];
      if (!clip.muted && std::holds_alternative<davud_model::clip::AudioContent>(clip.content) &&
          !clips::clip_fx_params(session, clip.id.value)) {
        strip.lone = clips::steady_read_of(clip_read(session, clip, strip), clip);
      }
    }
  }
  const ChannelViews out(strip.buffers);
  if (!clips::store_steady(strip.lone, block.position, block.frames, out.spans())) return false;
  count_late(block.late_reads, clips::resident(strip.lone, block.position, block.frames));
  // The next block most often follows this one: its samples are asked for
  // now, so that they come from memory while this block is worked on.
  clips::prefetch_steady(strip.lone, block.position + static_cast<std::int64_t>(block.frames), block.frames);
  return true;
}

void trim_and_polarity(const Track& track, Buffers& buffers, std::size_t frames) noexcept {
  float g = db_to_gain(track.mixer.trim_db);
  if (track.mixer.phase_invert) g = -g;
  if (std::fabs(g - 1.0F) <= kUnityTolerance) return;
  for (auto& channel : buffers) {
    const std::size_t n = std::min(frames, channel.size());
    for (std::size_t j = 0; j < n; ++j) channel[j] *= g;
  }
}

// Copies the tap into the slot's key buffers, reshaping them only when the
// tap's shape changed.
void fill_key(PluginSlot& slot, const KeyTap& tap, std::size_t frames) {
  if (slot.key.size() != tap.buffers.size() || (!slot.key.empty() && slot.key.front().size() < frames)) {
    const std::size_t length = std::max(frames, tap.buffers.empty() ? std::size_t{0} : tap.buffers.front().size());
    slot.key.assign(tap.buffers.size(), std::vector<float>(length, 0.0F));
  }
  for (std::size_t k = 0; k < tap.buffers.size(); ++k) copy_block(tap.buffers[k], slot.key[k], frames);
}

// A stereo strip's usual block, both sides checked in one pass: whether
// every sample of the first `frames` of its two channels is finite and below
// kFailureMagnitude (false when there are not two whole channels).
[[gnu::always_inline]] inline bool stereo_block_sound(const Buffers& buffers, std::size_t channels,
                                                       std::size_t frames) noexcept {
  return std::min(channels, buffers.size()) == 2 && buffers[0].size() >= frames && buffers[1].size() >= frames &&
         kernels::all_below_pair(buffers[0].data(), buffers[1].data(), frames, kFailureMagnitude);
}

// An insert's block in three parts (before the call, the call, after it),
// which the single and the pair entries put together: each part is inlined
// into both, since out of line the parts cost a live block of 64 strips
// about 2 % more instructions than the one function they came from.

// Everything an insert's block does before its processor's call, for the
// slot at insert position `i`: its switches, its parameters, the
// transport, its key (when it listens to another track's) and the delays
// that align the key with the chain, whose latency so far `strip.latency`
// carries. Null when the slot does not run in this block; `tap` is set to
// the key the call takes (null: none).
[[gnu::always_inline]] inline PluginSlot* prepare_insert(const Track& track, Strip& strip, const KeyTapMap& key_taps,
                                                         const BlockCtx& block, const davud_dsp::Transport& transport,
                                                         std::size_t i, const KeyTap*& tap) {
  tap = nullptr;
  std::optional<PluginSlot>& held = strip.slots[i];
  if (!held || !held->instance || held->failed) return nullptr;
  PluginSlot& slot = *held;
  // The insert lies in the session, away from the strip: its switches are
  // read once per arrival, and it is read again only to send values or to
  // find a key.
  const auto insert_at = [&]() -> const std::optional<Insert>& { return track.mixer.inserts[i]; };
  if (!slot.switches_known) {
    const std::optional<Insert>& insert = insert_at();
    slot.insert_runs = insert && insert->active && !insert->bypass;
    slot.takes_other_key = insert && insert->key && *insert->key != track.id;
    slot.switches_known = true;
  }
  if (!slot.insert_runs) return nullptr;
  const std::size_t channels = strip.buffers.size();
  // A settled slot has nothing to send until the session arrives again.
  if (!slot.settled) apply_params(slot, *insert_at(), track, i, block.position);
  slot.instance->set_transport(transport);
  if (slot.takes_other_key) {
    const auto found = key_taps.find(*insert_at()->key);
    if (found != key_taps.end() && slot.instance->takes_key()) tap = &found->second;
  }
  if (tap == nullptr) {
    if (slot.main_delay.delay != 0) slot.main_delay.set(0, channels);
    return &slot;
  }
  std::size_t& chain = strip.latency;
  const std::size_t key_latency = tap->latency;
  const std::size_t main_delay = chain < key_latency ? std::min(key_latency - chain, kMaxDelay) : 0;
  const std::size_t key_delay = chain < key_latency ? 0 : chain - key_latency;
  slot.main_delay.set(main_delay, channels);
  slot.main_delay.process(strip.buffers, channels, block.frames);
  fill_key(slot, *tap, block.frames);
  slot.key_delay.set(key_delay, tap->buffers.size());
  slot.key_delay.process(slot.key, slot.key.size(), block.frames);
  chain = add_saturating(chain, main_delay);
  return &slot;
}

// The prepared slot's own processing call on the strip's `views`, keyed
// when it takes a key.
[[gnu::always_inline]] inline bool call_insert(Strip& strip, PluginSlot& slot, const KeyTap* tap,
                                               const ChannelViews& views, std::size_t frames) noexcept {
  if (tap != nullptr) {
    KeyViews key(slot.key);
    return call_slot(slot, strip.buffers, strip.buffers.size(), frames,
                     [&] { slot.instance->process_keyed(views.spans(), key.spans(), frames); });
  }
  return call_slot(slot, strip.buffers, strip.buffers.size(), frames,
                   [&] { slot.instance->process(views.spans(), frames); });
}

// Everything after the call of the slot at insert position `i` (`returned`:
// whether the call returned as it should): the failure checks (the last
// insert's left to the fader's pass), the chain's latency and the strip's
// first gain reduction.
[[gnu::always_inline]] inline void finish_insert(Strip& strip, PluginSlot& slot, const BlockCtx& block, std::size_t i,
                                                 bool returned) noexcept {
  const std::size_t channels = strip.buffers.size();
  std::size_t& chain = strip.latency;
  if (!returned) {
    note_failure(strip, slot, static_cast<std::int64_t>(i), block.position);
    return;
  }
  if (i + 1 == strip.block_positions && fader_reads_block(strip, block.frames, block.ramp)) {
    // The last processor's output is next read by the fader's pass, which
    // checks it before anything hears it (`settle_deferred`).
    strip.deferred = {&slot, static_cast<std::int64_t>(i), chain, strip.gain_reduction_db};
  } else if (!stereo_block_sound(strip.buffers, channels, block.frames) &&
             contain_failure(slot, strip.buffers, channels, block.frames)) {
    // (The usual stereo block is checked here without the call.)
    note_failure(strip, slot, static_cast<std::int64_t>(i), block.position);
    return;
  }
  chain = add_saturating(chain, slot.instance->latency());
  if (strip.gain_reduction_db == 0.0F) strip.gain_reduction_db = slot.instance->gain_reduction_db();
}

// Runs the slot at insert position `i` when it runs, carrying the chain's
// latency so far in `strip.latency` and the first reduction in
// `strip.gain_reduction_db` (both cleared by `begin_strip`).
void run_one_insert(const Track& track, Strip& strip, const KeyTapMap& key_taps, const BlockCtx& block,
                    const davud_dsp::Transport& transport, std::size_t i) {
  const KeyTap* tap = nullptr;
  PluginSlot* slot = prepare_insert(track, strip, key_taps, block, transport, i, tap);
  if (slot == nullptr) return;
  const ChannelViews views(strip.buffers);
  finish_insert(strip, *slot, block, i, call_insert(strip, *slot, tap, views, block.frames));
}

// One prepared slot of a strip at an insert position, as a pair call takes it.
struct ReadyInsert {
  Strip* strip = nullptr;
  PluginSlot* slot = nullptr;
  const KeyTap* tap = nullptr;
};

// The prepared slot at `position` of a strip, when the strip has that
// position and its slot runs (`slot` null otherwise).
[[gnu::always_inline]] inline ReadyInsert ready_insert(const Track& track, Strip& strip, const KeyTapMap& key_taps,
                                                       const BlockCtx& block, const davud_dsp::Transport& transport,
                                                       std::size_t position) {
  ReadyInsert ready{&strip};
  if (position < strip.block_positions) {
    ready.slot = prepare_insert(track, strip, key_taps, block, transport, position, ready.tap);
  }
  return ready;
}

// Whether each call returned as it should.
struct PairReturned {
  bool a = true;
  bool b = true;
};

// Two prepared slots without keys through one call of the first's
// processor, when it takes the second's along; otherwise each through its
// own call. An exception, or a host's word that it caught one, fails both:
// the pass cannot tell whose block it was in.
PairReturned call_pair(const ReadyInsert& a, const ReadyInsert& b, std::size_t frames) noexcept {
  const ChannelViews views_a(a.strip->buffers);
  const ChannelViews views_b(b.strip->buffers);
  bool paired = false;
  bool threw = false;
  try {
    paired = a.slot->instance->process_pair(*b.slot->instance, views_a.spans(), views_b.spans(), frames);
    threw = paired && (a.slot->instance->process_threw() || b.slot->instance->process_threw());
  } catch (...) {
    threw = true;
  }
  if (threw) {
    fail_as_thrown(*a.slot, a.strip->buffers, a.strip->buffers.size(), frames);
    fail_as_thrown(*b.slot, b.strip->buffers, b.strip->buffers.size(), frames);
    return {false, false};
  }
  if (paired) return {};
  return {call_insert(*a.strip, *a.slot, nullptr, views_a, frames),
          call_insert(*b.strip, *b.slot, nullptr, views_b, frames)};
}

// A pair of prepared slots as `run_insert_pair` takes them: through
// call_pair where both run and neither takes a key, else each through its
// own call.
PairReturned call_ready_pair(const ReadyInsert& a, const ReadyInsert& b, std::size_t frames) noexcept {
  if (a.slot != nullptr && b.slot != nullptr && a.tap == nullptr && b.tap == nullptr) return call_pair(a, b, frames);
  PairReturned returned;
  if (a.slot != nullptr) {
    returned.a = call_insert(*a.strip, *a.slot, a.tap, ChannelViews(a.strip->buffers), frames);
  }
  if (b.slot != nullptr) {
    returned.b = call_insert(*b.strip, *b.slot, b.tap, ChannelViews(b.strip->buffers), frames);
  }
  return returned;
}

// Four prepared slots through one call of the first's processor, when all
// four run without keys and it takes the other three along; otherwise in
// two pairs. An exception, or a host's word that it caught one, fails all
// four, as a pair's fails both.
std::array<bool, 4> call_ready_four(const std::array<ReadyInsert, 4>& ready, std::size_t frames) noexcept {
  bool all = true;
  for (const ReadyInsert& r : ready) all = all && r.slot != nullptr && r.tap == nullptr;
  if (all) {
    const ChannelViews views[4] = {ChannelViews(ready[0].strip->buffers), ChannelViews(ready[1].strip->buffers),
                                   ChannelViews(ready[2].strip->buffers), ChannelViews(ready[3].strip->buffers)};
    const std::array<davud_dsp::Plugin*, 3> twins = {ready[1].slot->instance.get(), ready[2].slot->instance.get(),
                                                     ready[3].slot->instance.get()};
    const std::array<davud_dsp::Channels, 4> channels = {views[0].spans(), views[1].spans(), views[2].spans(),
                                                         views[3].spans()};
    bool taken = false;
    bool threw = false;
    try {
      taken = ready[0].slot->instance->process_four(twins, channels, frames);
      for (const ReadyInsert& r : ready) threw = threw || (taken && r.slot->instance->process_threw());
    } catch (...) {
      threw = true;
    }
    if (threw) {
      for (const ReadyInsert& r : ready) fail_as_thrown(*r.slot, r.strip->buffers, r.strip->buffers.size(), frames);
      return {false, false, false, false};
    }
    if (taken) return {true, true, true, true};
  }
  const PairReturned first = call_ready_pair(ready[0], ready[1], frames);
  const PairReturned second = call_ready_pair(ready[2], ready[3], frames);
  return {first.a, first.b, second.a, second.b};
}

// Whether the console channel has anything to do in this block. An
// ordinary strip plays the plain Kestra channel, which leaves the signal
// alone with its EQ, compressor and hiss off and only clears its gain
// reduction: with those off in the stored settings, no console lane
// playing and the reduction already 0, the call (and the copy of the
// settings it takes) would change nothing.
bool console_runs(const Track& track, const Strip& strip, const automation::StripLanes& lanes) noexcept {
  if (track.kind == TrackKind::Master || lanes.console || strip.console.gain_reduction_db() != 0.0F) return true;
  const davud_model::console::Channel& stored = track.mixer.channel;
  return stored.eq || stored.comp || stored.hiss > 0.0F;
}

// The check the last processor left to the fader's pass: a failing one's
// block is silenced with every copy made of it since (the pre-fader copy,
// the key), as if it had been caught right after its call.
void settle_deferred(Strip& strip, const BlockCtx& block) noexcept {
  const DeferredCheck deferred = strip.deferred;
  strip.deferred = {};
  if (deferred.slot == nullptr) return;
  PluginSlot& slot = *deferred.slot;
  if (strip.fader_read.given_known) {
    if (strip.fader_read.given_below) return;
    silence(strip.buffers, strip.buffers.size(), block.frames);
    slot.failed = true;
    slot.failure = SlotFailure::InvalidOutput;
  } else if (!contain_failure(slot, strip.buffers, strip.buffers.size(), block.frames)) {
    // (No pass read the block: it is checked as it is now.)
    return;
  }
  silence(strip.pre_fader, strip.pre_fader.size(), block.frames);
  if (strip.is_key_source) silence(strip.key_buffers, strip.key_buffers.size(), block.frames);
  note_failure(strip, slot, deferred.index, block.position);
  strip.latency = std::min(deferred.latency, kMaxDelay);
  strip.gain_reduction_db = deferred.reduction_db;
  if (strip.levels.fresh) strip.levels.silence();
  strip.fader_read.output_below = true;
}

void copy_key_tap(Strip& strip, std::size_t frames) noexcept {
  if (!strip.is_key_source) return;
  const std::size_t n = std::min(strip.buffers.size(), strip.key_buffers.size());
  for (std::size_t k = 0; k < n; ++k) copy_block(strip.buffers[k], strip.key_buffers[k], frames);
}

}  // namespace

davud_dsp::Transport block_transport(const davud_model::session::Session& session, const BlockCtx& block) noexcept {
  return block.transport != nullptr
             ? *block.transport
             : automation::transport_at(session, block.position, !block.stopped, block.recording);
}

void begin_strip(const davud_model::session::Session& session, const Track& track, Strip& strip, const BusMap& buses,
                 const BlockCtx& block, const davud_dsp::Transport& transport) {
  strip.levels.fresh = false;
  const Source source = source_of(track, block);
  if (source != Source::Clips || !store_lone_clip(session, track, strip, block)) {
    clear_block(strip.buffers, block.frames);
    add_source(source, session, track, strip, buses, block);
  }
  if (track.kind == TrackKind::Midi || track.kind == TrackKind::Instrument) {
    run_instrument(session, track, strip, block, transport);
  }
  if (block.click && track.kind == TrackKind::Aux && track.comments == "click") {
    ChannelViews views(strip.buffers);
    click::render(session, block.position, block.frames, views.spans(), views.count);
  }
  trim_and_polarity(track, strip.buffers, block.frames);
  if (strip.lanes_of != &track) {
    strip.lanes = automation::strip_lanes(track);
    strip.lanes_of = &track;
  }
  if (console_runs(track, strip, strip.lanes)) {
    ChannelViews views(strip.buffers);
    strip.console.process(views.spans(), views.count, block.frames, console::channel_at(track, block.position));
  }
  run_curve(track, strip, block.position, block.frames);
  strip.latency = 0;
  strip.gain_reduction_db = 0.0F;
  strip.block_positions = insert_positions(track, strip);
  strip.deferred = {};
  strip.fader_read = {};
}

std::size_t insert_positions(const Track& track, const Strip& strip) noexcept {
  return std::min(strip.slots.size(), track.mixer.inserts.size());
}

void run_insert(const Track& track, Strip& strip, const KeyTapMap& key_taps, const BlockCtx& block,
                const davud_dsp::Transport& transport, std::size_t position) {
  if (position < strip.block_positions) run_one_insert(track, strip, key_taps, block, transport, position);
}

void run_insert_pair(const Track& track_a, Strip& strip_a, const Track& track_b, Strip& strip_b,
                     const KeyTapMap& key_taps, const BlockCtx& block, const davud_dsp::Transport& transport,
                     std::size_t position) {
  const ReadyInsert a = ready_insert(track_a, strip_a, key_taps, block, transport, position);
  const ReadyInsert b = ready_insert(track_b, strip_b, key_taps, block, transport, position);
  const PairReturned returned = call_ready_pair(a, b, block.frames);
  if (a.slot != nullptr) finish_insert(strip_a, *a.slot, block, position, returned.a);
  if (b.slot != nullptr) finish_insert(strip_b, *b.slot, block, position, returned.b);
}

void run_insert_four(std::span<const TrackStrip, 4> strips, const KeyTapMap& key_taps, const BlockCtx& block,
                     const davud_dsp::Transport& transport, std::size_t position) {
  std::array<ReadyInsert, 4> ready;
  for (std::size_t k = 0; k < 4; ++k) {
    ready[k] = ready_insert(*strips[k].first, *strips[k].second, key_taps, block, transport, position);
  }
  const std::array<bool, 4> returned = call_ready_four(ready, block.frames);
  for (std::size_t k = 0; k < 4; ++k) {
    if (ready[k].slot != nullptr) finish_insert(*ready[k].strip, *ready[k].slot, block, position, returned[k]);
  }
}

void end_strip(const davud_model::session::Session& session, const Track& track, Strip& strip, const BlockCtx& block) {
  strip.latency = std::min(strip.latency, kMaxDelay);
  copy_key_tap(strip, block.frames);
  // Found before the fader, which asks for the sends before the fader too.
  BlockFinds& finds = strip.finds;
  finds.track = &track;
  finds.position = block.position;
  finds.pan = strip.lanes.pan;
  if (!strip.sends_known) {
    strip.any_sends = false;
    strip.any_pre_fader_sends = false;
    for (const auto& send : track.mixer.sends) {
      if (!send) continue;
      strip.any_sends = true;
      strip.any_pre_fader_sends = strip.any_pre_fader_sends || send->pre_fader;
    }
    strip.sends_known = true;
  }
  finds.sends = strip.any_sends;
  finds.pre_fader_sends = strip.any_pre_fader_sends;
  apply_fader(session, track, strip, block.position, block.frames, block.solo, block.ramp, &strip.lanes);
  settle_deferred(strip, block);
}

void process_strip(const davud_model::session::Session& session, const Track& track, Strip& strip, const BusMap& buses,
                   const KeyTapMap& key_taps, const BlockCtx& block) {
  const davud_dsp::Transport transport = block_transport(session, block);
  begin_strip(session, track, strip, buses, block, transport);
  for (std::size_t i = 0; i < strip.block_positions; ++i) run_one_insert(track, strip, key_taps, block, transport, i);
  end_strip(session, track, strip, block);
}

void process_strip_pair(const davud_model::session::Session& session, const Track& track_a, Strip& strip_a,
                        const Track& track_b, Strip& strip_b, const BusMap& buses, const KeyTapMap& key_taps,
                        const BlockCtx& block) {
  const davud_dsp::Transport transport = block_transport(session, block);
  begin_strip(session, track_a, strip_a, buses, block, transport);
  begin_strip(session, track_b, strip_b, buses, block, transport);
  const std::size_t positions = std::max(strip_a.block_positions, strip_b.block_positions);
  for (std::size_t i = 0; i < positions; ++i) {
    run_insert_pair(track_a, strip_a, track_b, strip_b, key_taps, block, transport, i);
  }
  end_strip(session, track_a, strip_a, block);
  end_strip(session, track_b, strip_b, block);
}

void process_strip_four(const davud_model::session::Session& session, std::span<const TrackStrip, 4> strips,
                        const BusMap& buses, const KeyTapMap& key_taps, const BlockCtx& block) {
  const davud_dsp::Transport transport = block_transport(session, block);
  std::size_t positions = 0;
  for (const auto& [track, strip] : strips) {
    begin_strip(session, *track, *strip, buses, block, transport);
    positions = std::max(positions, strip->block_positions);
  }
  for (std::size_t i = 0; i < positions; ++i) run_insert_four(strips, key_taps, block, transport, i);
  for (const auto& [track, strip] : strips) end_strip(session, *track, *strip, block);
}

void read_aux_bus(const Track& track, Buffers& buffers, std::size_t channels, const BusMap& buses,
                  std::size_t frames) noexcept {
  const auto* input = std::get_if<Route::Bus>(&track.mixer.input.target);
  if (input == nullptr) return;
  const auto found = buses.find(input->id);
  if (found == buses.end()) return;
  const BusBuf& bus = found->second;
  const std::size_t bus_channels = std::min(bus.buffers.size(), pan::kMatrixSize);
  channels = std::min({channels, buffers.size(), pan::kMatrixSize});
  const auto format = strip_format(track, channels);
  pan::PanMatrix matrix;
  if (bus.format == format && bus.buffers.size() == channels) {
    matrix = pan::identity_matrix(channels);
  } else if (bus_channels > 1) {
    matrix = pan::build_matrix({bus.format, bus_channels, format, channels, {-1.0F, 1.0F, nullptr}});
  } else if (channels == 2) {
    matrix.gains[0][0] = 1.0F;
    matrix.gains[0][1] = 1.0F;
  } else {
    matrix = pan::build_matrix({bus.format, bus_channels, format, channels, {0.0F, 0.0F, nullptr}});
  }
  const ChannelViews from = bus_views(bus);
  ChannelViews to(buffers);
  pan::apply_matrix_span(from.spans(), bus_channels, 0, frames, to.spans(), channels, matrix, 1.0F);
}

void run_curve(const Track& track, Strip& strip, std::int64_t position, std::size_t frames) {
  const auto& curve = track.mixer.curve_eq;
  if (!slot_runs(curve, strip.curve)) return;
  PluginSlot& slot = *strip.curve;
  apply_params(slot, *curve, track, kCurveSlotIndex, position);
  ChannelViews views(strip.buffers);
  const bool returned =
      call_slot(slot, strip.buffers, strip.buffers.size(), frames, [&] { slot.instance->process(views.spans(), frames); });
  if (!returned || contain_failure(slot, strip.buffers, strip.buffers.size(), frames)) {
    note_failure(strip, slot, kCurveFailed, position);
  }
}

bool contain_failure(PluginSlot& slot, Buffers& buffers, std::size_t channels, std::size_t frames) noexcept {
  const std::size_t count = std::min(channels, buffers.size());
  std::size_t k = 0;
  if (stereo_block_sound(buffers, channels, frames)) k = count;
  for (; k < count; ++k) {
    const auto& channel = buffers[k];
    const std::size_t n = std::min(frames, channel.size());
    if (kernels::all_below(channel.data(), n, kFailureMagnitude)) continue;
    silence(buffers, count, frames);
    slot.failed = true;
    slot.failure = SlotFailure::InvalidOutput;
    return true;
  }
  return false;
}

void fail_as_thrown(PluginSlot& slot, Buffers& buffers, std::size_t channels, std::size_t frames) noexcept {
  silence(buffers, channels, frames);
  slot.failed = true;
  slot.failure = SlotFailure::Threw;
}

void silence(Buffers& buffers, std::size_t channels, std::size_t frames) noexcept {
  const std::size_t count = std::min(channels, buffers.size());
  for (std::size_t c = 0; c < count; ++c) std::fill_n(buffers[c].begin(), std::min(frames, buffers[c].size()), 0.0F);
}

void note_failure(Strip& strip, PluginSlot& slot, std::int64_t index, std::int64_t position) noexcept {
  ++strip.failures;
  strip.last_failed = index;
  strip.last_failure = slot.failure;
  slot.failed_at = position;
}

std::size_t note_insert_latency(const Track& track, Strip& strip, std::int64_t position) {
  const auto& inserts = track.mixer.inserts;
  std::size_t total = 0;
  for (std::size_t i = 0; i < strip.slots.size() && i < inserts.size(); ++i) {
    if (!slot_runs(inserts[i], strip.slots[i])) continue;
    PluginSlot& slot = *strip.slots[i];
    apply_params(slot, *inserts[i], track, i, position);
    total = add_saturating(total, slot.instance->latency());
  }
  strip.latency = std::min(total, kMaxDelay);
  return strip.latency;
}

bool runs_free(const Track& track) noexcept {
  if (track.inactive) return false;
  if (track.kind != TrackKind::Midi && track.kind != TrackKind::Instrument) return false;
  const auto& instrument = track.instrument;
  return instrument && instrument->active && !instrument->bypass && instances::is_third_party(instrument->plugin);
}

}  // namespace davud_mix::strip
