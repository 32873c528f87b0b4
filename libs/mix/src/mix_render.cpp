// One block of the whole mix: the strips in dependency order, the master
// stage, the click and the output; live MIDI delivery and the queries that
// read what the last block left behind.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "davud/dsp/flush_denormals.h"
#include "davud/mix/automation.h"
#include "davud/mix/block_kernels.h"
#include "davud/mix/channel_spans.h"
#include "davud/mix/click.h"
#include "davud/mix/console.h"
#include "davud/mix/fader.h"
#include "davud/mix/instances.h"
#include "davud/mix/mix_engine.h"
#include "davud/mix/params.h"
#include "davud/mix/routing.h"
#include "davud/mix/threads.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"
#include "render_steps.h"

namespace davud_mix {

namespace render_steps_detail {

using davud_model::track::Track;
using davud_model::track::TrackKind;

namespace {

// Master and VCA tracks and inactive tracks never run as strips.
bool skipped(const Track& track) noexcept {
  return track.inactive || track.kind == TrackKind::Master || track.kind == TrackKind::Vca;
}

}  // namespace

// Of the tracks that run as strips, exactly one of these two tests holds, so no strip is taken
// into both stages. A skipped track satisfies neither.
bool first_stage(const Track& track) { return !skipped(track) && !routing::is_bus_fed(track); }
bool bus_fed_stage(const Track& track) { return !skipped(track) && routing::is_bus_fed(track); }

// Touches only the samples of the current block: with 64 frames in a buffer of 512, the other 448
// keep their old content. A buffer shorter than the block is cleared to its own end.
void clear_first(strip::Buffers& buffers, std::size_t frames) noexcept {
  for (auto& b : buffers) std::fill_n(b.begin(), std::min(frames, b.size()), 0.0F);
}

// A strip whose block carries a sample that is not finite or reaches the
// failure magnitude would poison the buses, the master processors and the
// meters; its block is silenced whatever produced it, and the rest plays.
// A metered strip's levels are read in the same pass.
void silence_broken(strip::Strip& s, std::size_t frames) noexcept {
  const auto broken = [&](const std::vector<float>& b) {
    return !kernels::all_below(b.data(), std::min(frames, b.size()), strip::kFailureMagnitude);
  };
  // The fader's pass, when it read the block, has checked it (and taken the
  // levels of a metered strip).
  const bool output_fine = s.fader_read.output_known ? s.fader_read.output_below
                           : s.wants_levels ? s.levels.check(s.buffers, frames, strip::kFailureMagnitude)
                                            : std::none_of(s.buffers.begin(), s.buffers.end(), broken);
  // The pre-fader copy is made, and read, only for a pre-fader send; without
  // one it still holds an older block that nothing reads.
  const bool pre_fader_read = s.finds.track == nullptr || s.finds.pre_fader_sends;
  // The key copy is checked only for a strip that feeds a key tap. One bad buffer is enough to
  // fail the strip.
  if (output_fine && (!pre_fader_read || std::none_of(s.pre_fader.begin(), s.pre_fader.end(), broken)) &&
      (!s.is_key_source || std::none_of(s.key_buffers.begin(), s.key_buffers.end(), broken))) {
    return;
  }
  // All three copies go silent together, even if only one was bad, and the levels follow so that
  // the meter agrees with the silence.
  clear_first(s.buffers, frames);
  clear_first(s.pre_fader, frames);
  clear_first(s.key_buffers, frames);
  s.levels.silence();
}

// The scratch only grows, so after the first block at a given size no further allocation happens
// here.
void grow_scratch(strip::Strip& s, std::size_t max_block) {
  if (s.mono_scratch.size() < max_block) s.mono_scratch.resize(max_block, 0.0F);
}

// The two optionals are tested before they are read, so the order of the terms matters. The
// session's insert decides active and bypass, the engine's slot decides whether there is an
// instance that has not failed.
bool slot_runs(const std::optional<davud_model::mixer::Insert>& insert,
               const std::optional<strip::PluginSlot>& slot) noexcept {
  return insert && slot && slot->instance && insert->active && !insert->bypass && !slot->failed;
}

namespace {

// At -144 dB and below the gain is exactly 0, not merely tiny. NaN needs its own test because
// every ordered comparison with it is false.
float level_gain(float db) noexcept { return std::isnan(db) || db <= -144.0F ? 0.0F : strip::db_to_gain(db); }

// The master fader's level at a position: its Volume lane while automation plays, else the fader.
float master_level(const Track& track, std::int64_t position) noexcept {
  const float fader = track.mixer.volume_db;
  if (track.mixer.automation_mode == davud_model::automation::AutomationMode::Off) return fader;
  const auto* lane = track.lane(davud_model::automation::AutoParam::volume());
  if (lane == nullptr || lane->points.empty()) return fader;
  return lane->value_at(position, fader);
}

// An active Aux track whose comment is exactly "click" stands in for the engine's own click:
// finish_block then adds none to the mix.
bool click_track_takes_click(const davud_model::session::Session& session) {
  return std::any_of(session.tracks.begin(), session.tracks.end(), [](const Track& t) {
    return !t.inactive && t.kind == TrackKind::Aux && t.comments == "click";
  });
}

}  // namespace

}  // namespace render_steps_detail

using davud_model::TrackId;
using davud_model::track::Track;
using davud_model::track::TrackKind;

void MixEngine::render(const davud_model::session::Session& session, std::int64_t position, std::size_t frames,
                       std::span<const std::span<float>> out) {
  // The guard has to keep its name: an unnamed temporary would be destroyed at the end of this
  // statement instead of at the end of the block.
  const davud_dsp::FlushDenormals flush_denormals;
  // At most max_block_ frames are rendered per call, whatever was asked. Nothing past f is written
  // to the outputs, so a caller with a longer stretch has to split it.
  const std::size_t f = std::min(frames, max_block_);
  // A block that does not start where the last one ended is a jump, and notes still held would
  // hang. After 512 frames at 48000 the next position is 48512; a block at 96000 releases
  // everything first. The comparison must come before next_position_ is overwritten.
  if (position != next_position_ && !stopped && !strips_.empty()) jump_notes();
  next_position_ = davud_time::sat_add(position, static_cast<std::int64_t>(f));
  if (!synced_by_owner || synced_fingerprint_ == kNone) ensure_synced(session);

  // Strips are routed into the buses and the mix one after another, so both must start the block
  // at zero. A tap is cleared too, so that a key source that does not run leaves silence and not
  // its last block.
  for (auto& [id, bus] : buses_) render_steps_detail::clear_first(bus.buffers, f);
  render_steps_detail::clear_first(mix_, f);
  for (auto& [id, tap] : key_taps_) render_steps_detail::clear_first(tap.buffers, f);

  // The solo state is kept between blocks and searched again only once solo_known_ has been reset,
  // so a change of solo has to reset it.
  if (!solo_known_) {
    routing::find_solo(session, solo_);
    solo_known_ = true;
  }
  gather_first_stage(session);

  // This needs work_ to be filled, since it looks up the target strips there, and must precede
  // run_strips so that the notes sound in this same block.
  deliver_live(session, position);

  const bool click = !stopped && click_allowed && session.edit.click &&
                     (!click::read_settings(session.edit).only_during_record || recording);

  const double* ramp = fader_ramp(f);
  const davud_dsp::Transport transport = automation::transport_at(session, position, !stopped, recording);
  // The block context holds pointers to locals of this function and to members, so it must not be
  // kept after render returns. ramp may be null, see fader_ramp.
  strip::BlockCtx block{&input, stopped, recording, click, position, f, &solo_, ramp, &transport, late_reads};
  const threads::StripContext context{&session, &buses_, &key_taps_, &block, render_steps_detail::silence_broken};
  // Without key taps no strip waits for another strip's key, so all of them can run as one batch.
  if (key_taps_.empty()) {
    threads::run_strips(work_, context);
  } else {
    // A track index past the end of waves_ counts as wave 0.
    const auto wave_of = [&](std::size_t index) -> std::uint8_t { return index < waves_.size() ? waves_[index] : 0; };
    // Sorting by wave, then by track index, makes each wave one contiguous run and keeps the order
    // deterministic. Tracks 0 to 3 with waves 1, 0, 0, 1 become 1, 2, 0, 3 and run as two batches
    // of two.
    std::sort(work_.begin(), work_.end(), [&](const StripItem& a, const StripItem& b) {
      return std::pair(wave_of(a.first), a.first) < std::pair(wave_of(b.first), b.first);
    });
    std::size_t start = 0;
    while (start < work_.size()) {
      std::size_t end = start + 1;
      while (end < work_.size() && wave_of(work_[end].first) == wave_of(work_[start].first)) ++end;
      threads::run_strips(std::span<StripItem>(work_.data() + start, end - start), context);
      // Keys are published between batches: a strip in a later wave finds its source's key already
      // in the tap, with the latency that belongs to it.
      for (std::size_t k = start; k < end; ++k) {
        strip::Strip& s = *work_[k].second;
        if (!s.is_key_source) continue;
        auto tap = key_taps_.find(session.tracks[work_[k].first].id);
        if (tap == key_taps_.end()) continue;
        // Swapping hands over the samples without copying. The strip gets the tap's buffers in
        // return, whose first f samples were cleared at the start of this block.
        std::swap(s.key_buffers, tap->second.buffers);
        tap->second.latency = s.latency;
      }
      start = end;
    }
  }

  std::uint64_t strip_latency = 0;
  for (const auto& item : work_) strip_latency = std::max<std::uint64_t>(strip_latency, item.second->latency);
  compensate_delay(session, position, f, strip_latency);

  for (auto& [index, held] : work_) {
    strip::Strip& s = *held;
    const Track& track = session.tracks[index];
    const std::size_t channels = s.buffers.size();
    // Every strip is held back to the common latency: with track_latency_ 256, a strip of latency
    // 64 waits 192 samples. The comparison keeps the unsigned subtraction from wrapping when the
    // strip's own latency is larger.
    const std::size_t delay = track_latency_ > s.latency ? track_latency_ - s.latency : 0;
    set_delay(s.comp_delay, delay, channels);
    // (An aligned strip, the usual one, has nothing to delay.)
    if (s.comp_delay.delay != 0) s.comp_delay.process(s.buffers, channels, f);
    // The cached answer is used only while it holds for this track and position; otherwise the
    // sends are searched directly.
    const bool pre_fader_send = s.finds.holds(track, position)
                                    ? s.finds.pre_fader_sends
                                    : std::any_of(track.mixer.sends.begin(), track.mixer.sends.end(),
                                                  [](const auto& send) { return send && send->pre_fader; });
    // The pre-fader copy gets the same delay as the main signal, so that a pre-fader send stays in
    // step with it.
    if (pre_fader_send) {
      set_delay(s.pre_fader_delay, delay, s.pre_fader.size());
      s.pre_fader_delay.process(s.pre_fader, s.pre_fader.size(), f);
    }
    const auto& output = track.mixer.output.target;
    const auto* bus = std::get_if<davud_model::mixer::Route::Bus>(&output);
    // Only strips that go straight to the main output, or to a bus in aux_fed_buses_, take the
    // additional aux_latency_; for the others this line is set to 0.
    const bool aligned = std::holds_alternative<davud_model::mixer::Route::Main>(output) ||
                         (bus != nullptr && std::find(aux_fed_buses_.begin(), aux_fed_buses_.end(), bus->id) !=
                                                aux_fed_buses_.end());
    set_delay(s.output_delay, aligned ? aux_latency_ : 0, channels);
    // A strip's alignment touches only its own buffers, so each strip is
    // routed right after it while its track and buffers are at hand.
    route_strip(track, s, position, f, mix_, strip_meter(track.id, s));
  }
  // Drops the first stage's strip pointers before the bus-fed stage; the vector keeps its capacity
  // for the next block.
  work_.clear();

  bus_fed_block(session, block);

  finish_block(session, position, f, click, out);
}

// The order matters: the master stage rewrites mix_, the click is added afterwards so that the
// master's inserts and fader do not touch it, and only then is mix_ copied out and metered.
void MixEngine::finish_block(const davud_model::session::Session& session, std::int64_t position, std::size_t f,
                             bool click, std::span<const std::span<float>> out) {
  const davud_dsp::Transport transport = automation::transport_at(session, position, !stopped, recording);
  for (const Track& track : session.tracks) {
    if (track.kind != TrackKind::Master || track.inactive) continue;
    auto it = strips_.find(track.id);
    if (it == strips_.end()) continue;
    master_stage(session, track, it->second, position, f, transport);
  }

  if (click && !render_steps_detail::click_track_takes_click(session)) {
    strip::ChannelViews views(mix_);
    click::render(session, position, f, views.spans(), views.count);
  }

  for (std::size_t j = 0; j < out.size(); ++j) {
    const std::span<float> channel = out[j];
    const std::size_t n = std::min(f, channel.size());
    // Outputs beyond the channels of the mix are written with silence, since the caller's memory
    // may hold anything.
    if (j >= mix_.size()) {
      std::fill_n(channel.begin(), n, 0.0F);
      continue;
    }
    const auto& source = mix_[j];
    // When the mix channel is shorter than the output, the rest of the block is filled with zeros
    // below.
    const std::size_t held = std::min(n, source.size());
    const float* from = source.data();
    float* to = channel.data();
    // x - x is 0 for a finite sample and NaN otherwise: a branch-free test.
    for (std::size_t k = 0; k < held; ++k) to[k] = from[k] - from[k] == 0.0F ? from[k] : 0.0F;
    std::fill(to + held, to + n, 0.0F);
  }
  if (metering) {
    strip::ChannelViews views(mix_);
    output_meter_.measure(views.spans(), views.count, f, 0.0F);
  }
}

// The mix is copied into the strip's buffers, where inserts, curve and console work on it. The
// fader then writes the result back into mix_, and the console's finishing step runs on that,
// after the fader.
void MixEngine::master_stage(const davud_model::session::Session& session, const Track& track, strip::Strip& s,
                             std::int64_t position, std::size_t frames, const davud_dsp::Transport& transport) {
  (void)session;
  const std::size_t shared = std::min(mix_.size(), s.buffers.size());
  for (std::size_t j = 0; j < shared; ++j) {
    if (mix_[j].size() >= frames && s.buffers[j].size() >= frames) {
      std::copy_n(mix_[j].begin(), frames, s.buffers[j].begin());
    }
  }
  const auto& inserts = track.mixer.inserts;
  for (std::size_t i = 0; i < s.slots.size() && i < inserts.size(); ++i) {
    if (!render_steps_detail::slot_runs(inserts[i], s.slots[i])) continue;
    strip::PluginSlot& slot = *s.slots[i];
    // Parameters and transport are set before the call, so the plugin processes this block with
    // the values of this position.
    strip::apply_params(slot, *inserts[i], track, i, position);
    slot.instance->set_transport(transport);
    strip::ChannelViews views(s.buffers);
    const bool returned = strip::call_slot(slot, s.buffers, s.buffers.size(), frames,
                                           [&] { slot.instance->process(views.spans(), frames); });
    // contain_failure looks at the output only if the call returned. Either kind of failure is
    // noted with the slot's index and the block's position.
    if (!returned || strip::contain_failure(slot, s.buffers, s.buffers.size(), frames)) {
      strip::note_failure(s, slot, static_cast<std::int64_t>(i), position);
    }
  }
  strip::run_curve(track, s, position, frames);
  // Read once and used for both console steps, so that process and finish see the same settings
  // within a block.
  const auto settings = console::channel_at(track, position);
  {
    strip::ChannelViews views(s.buffers);
    s.console.process(views.spans(), views.count, frames, settings);
  }
  // Position of the block's last sample: 1000 with 512 frames gives 1511. With no frames it would
  // lie before the block, hence the choice of position for g1 below.
  const std::int64_t last = davud_time::sat_add(position, static_cast<std::int64_t>(frames) - 1);
  const float g0 = render_steps_detail::level_gain(render_steps_detail::master_level(track, position));
  const float g1 = render_steps_detail::level_gain(render_steps_detail::master_level(track, frames == 0 ? position : last));
  for (std::size_t j = 0; j < shared; ++j) {
    auto& to = mix_[j];
    const auto& from = s.buffers[j];
    const std::size_t n = std::min({frames, to.size(), from.size()});
    // A single sample has no distance to ramp over; the general path would divide by a span of 0.
    if (frames == 1) {
      if (n == 1) to[0] = g0 * from[0];
      continue;
    }
    const double span = static_cast<double>(frames - 1);
    // Linear in gain, not in dB, and both ends are met exactly: five frames from 0 to 1 give 0,
    // 0.25, 0.5, 0.75, 1. Reaching g1 on the last sample lets the next block go on from the
    // following position without a step in a steady lane.
    for (std::size_t k = 0; k < n; ++k) {
      const double g = g0 + (static_cast<double>(g1) - g0) * (static_cast<double>(k) / span);
      to[k] = static_cast<float>(g * from[k]);
    }
  }
  {
    strip::ChannelViews views(mix_);
    s.console.finish(views.spans(), views.count, frames, settings);
  }
  meter::StripMeter& m = meter_for(track.id);
  if (metering) {
    strip::ChannelViews views(mix_);
    m.measure(views.spans(), views.count, frames, 0.0F);
  }
  // Gains in dB are negated into reductions, so -6 dB of gain reads as 6. These and the failure
  // fields are updated even when metering is off.
  m.console_reduction_db = -s.console.compressor_gain_db();
  m.limiter_reduction_db = -s.console.limiter_gain_db();
  m.last_failed = s.last_failed;
  m.last_failure = s.last_failure;
  m.failures = s.failures;
}

// Returns factors k / (frames - 1), rebuilt only when the block size changes: three frames give 0,
// 0.5, 1. The result is null for blocks of 0 or 1 frames and for sizes beyond ramp_, so users need
// a path without it. The table is overwritten when a later call has another size.
const double* MixEngine::fader_ramp(std::size_t frames) noexcept {
  if (frames != ramp_frames_ && frames > 1 && frames <= ramp_.size()) {
    const double span = static_cast<double>(frames - 1);
    for (std::size_t k = 0; k < frames; ++k) ramp_[k] = static_cast<double>(k) / span;
    ramp_frames_ = frames;
  }
  return frames > 1 && frames == ramp_frames_ ? ramp_.data() : nullptr;
}

// The lookup is done once per strip and the address kept. This relies on map entries not moving;
// erasing an entry from meters_ requires resetting the strip's pointer as well.
meter::StripMeter& MixEngine::strip_meter(TrackId track, strip::Strip& s) {
  if (s.meter == nullptr) s.meter = &meter_for(track);
  return *s.meter;
}

// Looks among the live meters, then the spares, and creates one only as a last resort. A spare is
// moved over as a map node, so the meter itself is neither copied nor allocated again and its
// address stays the same.
meter::StripMeter& MixEngine::meter_for(TrackId track) {
  if (auto it = meters_.find(track); it != meters_.end()) return it->second;
  if (auto spare = meter_spares_.find(track); spare != meter_spares_.end()) {
    return meters_.insert(meter_spares_.extract(spare)).position->second;
  }
  return meters_.try_emplace(track).first->second;
}

// Called for every strip in every block, so an unchanged delay and channel count must leave the
// line alone. At delay 0 the channel count does not matter.
void MixEngine::set_delay(strip::DelayLine& line, std::size_t delay, std::size_t channels) {
  // A line that never delayed needs no rings while it stays at 0.
  if (delay == line.delay && (delay == 0 || line.rings.size() == channels)) return;
  line.set(delay, channels);
}

// ---- live MIDI and audition ----

void MixEngine::jump_notes() noexcept {
  // Besides silencing the instruments, this forgets held notes and the keyswitch of the old place
  // and marks every strip for a chase at the new one.
  for (auto& [id, s] : strips_) {
    if (s.instrument && s.instrument->instance) s.instrument->instance->all_notes_off();
    s.note_state.clear();
    s.keyswitch = {};
    s.chase_pending = true;
  }
}

void MixEngine::audition(TrackId track, std::uint8_t note, std::uint8_t velocity) noexcept {
  // Once kLiveCapacity events are waiting, further ones are dropped until a block empties the
  // queue.
  if (live_.size() >= kLiveCapacity) return;
  // Velocity 0 is queued as a note-off. Values are clamped here because deliver_live masks them to
  // 7 bits: note 200 becomes 127, where the mask alone would make it 72.
  live_.push_back({track, static_cast<std::uint8_t>(velocity != 0 ? 0x90 : 0x80), std::min<std::uint8_t>(note, 127),
                   std::min<std::uint8_t>(velocity, 127)});
}

void MixEngine::live_midi(TrackId track, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept {
  if (live_.size() >= kLiveCapacity) return;
  // The bytes are queued as they come; deliver_live splits the status and masks the data.
  live_.push_back({track, status, data1, data2});
}

// True while an event still waits or a strip has run-on samples left, so that the sound can ring
// out.
bool MixEngine::auditioning() const noexcept {
  return !live_.empty() || std::any_of(strips_.begin(), strips_.end(), [](const auto& e) { return e.second.run_on != 0; });
}

void MixEngine::release(std::uint64_t tail) noexcept {
  // Clamped before the cast, which would otherwise cut off high bits where size_t is narrower than
  // 64 bits.
  const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(tail, std::numeric_limits<std::size_t>::max()));
  for (auto& [id, s] : strips_) {
    if (s.instrument && s.instrument->instance) {
      s.instrument->instance->all_notes_off();
      // Taking the larger value keeps a short tail from cutting a longer one: 192000 pending and a
      // tail of 48000 stays 192000.
      s.run_on = std::max(s.run_on, frames);
    }
    s.note_state.clear();
    s.chase_pending = true;
  }
}

void MixEngine::gather_first_stage(const davud_model::session::Session& session) {
  work_.clear();
  // first_bus_fed_ is a place in order_, not a track index, and order_.size() means there is none.
  // With order_ 2, 0, 3, 1 and track 3 the first bus-fed one, it becomes 2.
  first_bus_fed_ = order_.size();
  for (std::size_t k = 0; k < order_.size(); ++k) {
    const std::size_t index = order_[k];
    // An index the session no longer has is passed over, not read.
    if (index >= session.tracks.size()) continue;
    const Track& track = session.tracks[index];
    if (!render_steps_detail::first_stage(track)) {
      if (first_bus_fed_ == order_.size() && render_steps_detail::bus_fed_stage(track)) first_bus_fed_ = k;
      continue;
    }
    strip::Strip* s = order_strip(k, track);
    if (s == nullptr) continue;
    work_.emplace_back(index, s);
    render_steps_detail::grow_scratch(*s, max_block_);
    // Has to be set before the strips run, because silence_broken chooses its check by it.
    s->wants_levels = metering;
  }
}

void MixEngine::deliver_live(const davud_model::session::Session& session, std::int64_t position) {
  // Four seconds of samples; a negative or huge rate saturates.
  const double rate = std::max(0.0, static_cast<double>(sample_rate_));
  const double run_on_samples = std::floor(rate) * 4.0;
  // The comparison is made in double first, since converting a value too large for the integer
  // type is undefined. At a rate of 48000 the result is 192000 samples.
  const std::size_t run_on = run_on_samples >= static_cast<double>(std::numeric_limits<std::size_t>::max())
                                 ? std::numeric_limits<std::size_t>::max()
                                 : static_cast<std::size_t>(run_on_samples);
  for (const LiveEvent& event : live_) {
    // Only strips gathered for the first stage can receive live events; an event for any other
    // track is dropped with the queue below.
    auto item = std::find_if(work_.begin(), work_.end(),
                             [&](const StripItem& it) { return session.tracks[it.first].id == event.track; });
    if (item == work_.end()) continue;
    strip::Strip& s = *item->second;
    if (!s.instrument || !s.instrument->instance || s.instrument->failed) continue;
    const Track& track = session.tracks[item->first];
    // A new instrument takes its first values, and with them its start,
    // before the note: that start resets it and would drop a note it held.
    if (!s.instrument->started && track.instrument) {
      strip::apply_params(*s.instrument, *track.instrument, track, strip::kInstrumentSlotIndex, position);
    }
    davud_dsp::Plugin& instrument = *s.instrument->instance;
    const bool mpe = track.mpe;
    // The low half of the status is the channel, the high half the message type: 0x93 is a note-on
    // on channel 3.
    const std::uint8_t channel = event.status & 0x0F;
    const std::uint8_t type = event.status & 0xF0;
    const std::uint8_t d1 = event.data1 & 0x7F;
    const std::uint8_t d2 = event.data2 & 0x7F;
    // By MIDI convention a note-on with velocity 0 is a note-off. The channel is passed on only
    // for an MPE track, where it tells apart notes that bend separately.
    if (type == 0x80 || (type == 0x90 && d2 == 0)) {
      if (mpe) {
        instrument.note_off_channel(0, channel, d1);
      } else {
        instrument.note_off(0, d1);
      }
      // A note-off renews the run-on as well, so that the release has time to sound while the
      // transport is stopped.
      s.run_on = run_on;
    } else if (type == 0x90) {
      if (mpe) {
        instrument.note_on_channel(0, channel, d1, d2);
      } else {
        instrument.note_on(0, d1, d2);
      }
      s.run_on = run_on;
    } else if (type >= 0xA0 && type <= 0xE0) {
      // Covers aftertouch, controllers, program change, channel pressure and pitch bend. System
      // messages (0xF0 and up) and stray data bytes match no branch. Without MPE the channel is
      // reduced to 0.
      instrument.midi(0, mpe ? event.status : type, d1, d2);
    }
  }
  // Everything goes, delivered or not, so an event is tried in one block only and never arrives
  // late.
  live_.clear();
}

// ---- queries ----

bool MixEngine::strip_muted(TrackId track) const noexcept {
  const auto it = strips_.find(track);
  // A track without a strip counts as muted.
  return it == strips_.end() || it->second.muted;
}

// The plain sum of squares over all channels of the strip's current buffers, not a mean: two
// channels holding 1 and 0.5 each give 2.5. Summed in double; an unknown track gives 0.
double MixEngine::strip_energy(TrackId track, std::size_t frames) const noexcept {
  const auto it = strips_.find(track);
  if (it == strips_.end()) return 0.0;
  double sum = 0.0;
  for (const auto& channel : it->second.buffers) {
    const std::size_t n = std::min(frames, channel.size());
    for (std::size_t k = 0; k < n; ++k) sum += static_cast<double>(channel[k]) * channel[k];
  }
  return sum;
}

std::vector<TrackId> MixEngine::hosted_instruments() const {
  std::vector<TrackId> out;
  for (const auto& [id, s] : strips_) {
    // A failed instrument is still listed, since only the presence of an instance and its id are
    // tested.
    if (s.instrument && s.instrument->instance && instances::is_third_party(s.instrument->id)) out.push_back(id);
  }
  return out;
}

}  // namespace davud_mix
