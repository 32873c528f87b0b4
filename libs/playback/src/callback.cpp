/*
 * Turns a session into the samples an output plays, one device buffer per call. guarded_block()
 * wraps AudioState::fill(), which first applies the waiting commands, then publishes the transport
 * state, then renders sub-blocks at the session rate and reads them back at the device rate and
 * chosen speed. Objects that a command replaces are sent back through a channel, so that they are
 * normally freed on another thread. Results leave through atomics in Shared, and the shared meters
 * are touched under a lock that is only tried during rendering, so a busy reader delays an update
 * but does not block the audio.
 */
#include "davud/playback/callback.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <thread>

#include "davud/mix/click.h"
#include "davud/model/route.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_playback {

namespace {

constexpr float kHalfPower = 0.70710677F;
// A ring-out block whose peak stays below this, about -90 dB of full scale, counts as quiet.
constexpr float kQuiet = 0.00003F;

const std::chrono::steady_clock::time_point& start_instant() {
  static const auto start = std::chrono::steady_clock::now();
  return start;
}

// Instruments with these prefixes keep the engine rendering while the transport stands still; see
// live_reasons().
bool hosted_id(std::string_view id) {
  return id.starts_with("clap:") || id.starts_with("vst3:") || id.starts_with("au:");
}

// Left and right gain of one speaker in a stereo fold-down. Surround and height speakers go to
// their own side at half power, the centre goes to both, and the LFE channel is dropped.
std::pair<float, float> speaker_gains(davud_model::mixer::Speaker speaker) {
  using davud_model::mixer::Speaker;
  switch (speaker) {
    case Speaker::L: case Speaker::Lc: case Speaker::Lw: return {1.0F, 0.0F};
    case Speaker::R: case Speaker::Rc: case Speaker::Rw: return {0.0F, 1.0F};
    case Speaker::C: return {kHalfPower, kHalfPower};
    case Speaker::Lfe: return {0.0F, 0.0F};
    case Speaker::Cs: return {0.5F, 0.5F};
    case Speaker::Ls: case Speaker::Lss: case Speaker::Lrs: case Speaker::Ltf: case Speaker::Ltm: case Speaker::Ltr:
      return {kHalfPower, 0.0F};
    case Speaker::Rs: case Speaker::Rss: case Speaker::Rrs: case Speaker::Rtf: case Speaker::Rtm: case Speaker::Rtr:
      return {0.0F, kHalfPower};
  }
  return {0.0F, 0.0F};
}

// The mixing engine's bus outputs as the bus tap reads them.
class EngineBuses : public record::BusOutputs {
 public:
  explicit EngineBuses(const davud_mix::MixEngine& engine) : engine_(engine) {}
  // The result is a view of the buffers the engine points to, not a copy, so it is meant for
  // reading at once, before another render.
  std::optional<record::BusOutput> output(davud_model::BusId bus) const override {
    auto block = engine_.bus_block(bus);
    if (!block || !block->buffers) return std::nullopt;
    return record::BusOutput{std::span<const std::vector<float>>(*block->buffers), block->channels};
  }
  std::uint64_t track_latency() const override { return engine_.track_latency(); }
  std::uint64_t bus_latency() const override { return engine_.aux_latency(); }
  // Only buses fed by an aux carry the aux latency on top of the track latency.
  bool bus_latency_applies(davud_model::BusId bus) const override {
    const auto& aux = engine_.aux_fed_buses();
    return std::find(aux.begin(), aux.end(), bus) != aux.end();
  }

 private:
  const davud_mix::MixEngine& engine_;
};

std::unique_ptr<davud_mix::MixEngine> live_engine(float rate) {
  auto engine = std::make_unique<davud_mix::MixEngine>(rate, callback::AudioState::kBlock);
  engine->click_allowed = true;
  engine->awaits_prepared = true;
  // A session reaches the engine only with a command, after which fill()
  // synchronises it (a new engine synchronises on its first block).
  engine->synced_by_owner = true;
  return engine;
}

}  // namespace

std::uint64_t nanos_now() noexcept {
  const auto elapsed = std::chrono::steady_clock::now() - start_instant();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  // On the first call the start may be taken after `now`, because the operands of the subtraction
  // have no fixed order; the negative difference then counts as 0.
  return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

void Clock::mark(bool is_valid, std::int64_t at, std::int64_t wrapped_back, std::uint32_t sample_rate,
                 std::uint64_t when) noexcept {
  position.store(at, std::memory_order_relaxed);
  wrapped.store(wrapped_back, std::memory_order_relaxed);
  nanos.store(when, std::memory_order_relaxed);
  rate.store(sample_rate, std::memory_order_relaxed);
  // Released last: a reader that acquires this value sees the other four fields at least as new as
  // this mark.
  valid.store(is_valid, std::memory_order_release);
}

namespace callback {

// An internal error outranks a device error, and that outranks a stall. Whichever comes first sets
// `reported`, and while that stands later calls return nothing, so the user is told once.
std::optional<Trouble> Fault::trouble(bool is_stalled) noexcept {
  std::optional<Trouble> kind;
  if (failed.load()) kind = Trouble::InternalError;
  else if (device_error.load()) kind = Trouble::DeviceError;
  else if (is_stalled) kind = Trouble::Stalled;
  if (!kind) return std::nullopt;
  if (reported.exchange(true)) return std::nullopt;
  return kind;
}

// True once the beat count has stood still for two seconds of playing. With 40 beats seen at 0 s
// and still 40 at 2 s it reports a stall, and keeps doing so until the count moves. A new count or
// a stopped transport restarts the wait.
bool stalled(StallWatch& watch, std::uint64_t beats, bool playing, std::chrono::steady_clock::time_point now) noexcept {
  if (playing && watch.seen && watch.seen->first == beats) return now - watch.seen->second >= std::chrono::seconds(2);
  watch.seen = std::pair(beats, now);
  return false;
}

// Tells a callback that hangs from one that is merely busy. It blocks the caller for up to
// kComesBackWithin, so it does not belong on the audio thread.
bool stuck_inside(const Fault& fault) noexcept {
  if (!fault.inside.load(std::memory_order_acquire)) return false;
  const std::uint64_t beats = fault.beats.load();
  const auto until = std::chrono::steady_clock::now() + kComesBackWithin;
  while (std::chrono::steady_clock::now() < until) {
    // A changed beat count means that the call seen first has returned and another has begun, even
    // if `inside` is set again.
    if (!fault.inside.load(std::memory_order_acquire) || fault.beats.load() != beats) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return fault.inside.load(std::memory_order_acquire) && fault.beats.load() == beats;
}

// Gains for folding the rendered channels down to left and right, entry k for channel k. Entries
// not set here stay 0 and are silent in the fold.
FoldGains fold_gains(const std::vector<davud_model::mixer::OutputPath>& outputs) {
  using davud_model::mixer::ChannelFormat;
  using davud_model::mixer::Speaker;
  FoldGains gains{};
  const ChannelFormat format = outputs.empty() ? ChannelFormat::mono() : outputs.front().format;
  if (format.kind == ChannelFormat::Kind::Ambisonics) {
    const auto count = format.channels();
    if (count >= 2 && count <= 16) {
      // Only the first channel, the omnidirectional one, is heard in the fold; the directional
      // channels keep gain 0.
      gains[0] = {kHalfPower, kHalfPower};
      return gains;
    }
  }
  auto speakers = format.speakers();
  static constexpr std::array<Speaker, 2> kStereo{Speaker::L, Speaker::R};
  // These formats render as plain left and right, so the fold passes both straight through.
  if (format.kind == ChannelFormat::Kind::Mono || format.kind == ChannelFormat::Kind::Ambisonics || speakers.empty()) {
    speakers = kStereo;
  }
  for (std::size_t k = 0; k < speakers.size() && k < gains.size(); ++k) gains[k] = speaker_gains(speakers[k]);
  return gains;
}

// Every width outside 2 to kWidestRender renders as stereo: a mono output gives 2, and so does a
// session without outputs.
std::size_t render_channels(const davud_model::session::Session& session) noexcept {
  if (session.outputs.empty()) return 2;
  const auto count = session.outputs.front().format.channels();
  return (count >= 2 && count <= kWidestRender) ? count : 2;
}

// Rate and width are derived as in the AudioState constructor, because apply() keeps the running
// meter when both match it.
cmd::LoudnessFor loudness_for(const davud_model::session::Session& session) {
  cmd::LoudnessFor made;
  made.rate = static_cast<float>(session.sample_rate.hz);
  made.width = render_channels(session);
  made.meter = std::make_unique<davud_dsp::meter::LoudnessMeter>(made.rate, made.width);
  return made;
}

// Makes ahead of time what a new session may need, so that apply() can swap it in without
// allocating on the audio side.
cmd::RenderFor render_for(const davud_model::session::Session& session) {
  cmd::RenderFor made;
  made.rate = static_cast<float>(session.sample_rate.hz);
  made.width = render_channels(session);
  made.engine = live_engine(made.rate);
  made.buffers.assign(made.width, std::vector<float>(AudioState::kBlock, 0.0F));
  // The spans point into the buffers' storage. Moving or swapping both vectors together keeps them
  // valid; copying the buffers would leave them pointing at the originals.
  made.spans.assign(made.buffers.begin(), made.buffers.end());
  return made;
}

// `session` must not be null, since its outputs are read at once. session_ has to be initialised
// before the loudness members, whose values are computed from it.
AudioState::AudioState(CmdReceiver commands, std::shared_ptr<Shared> shared, SessionRef session, double device_rate,
                       HandBackSender retired)
    : commands_(std::move(commands)),
      retired_(std::move(retired)),
      shared_(std::move(shared)),
      session_(std::move(session)),
      loudness_(std::make_unique<davud_dsp::meter::LoudnessMeter>(static_cast<float>(session_rate()),
                                                                  render_channels(*session_))),
      loudness_rate_(static_cast<float>(session_rate())),
      loudness_width_(render_channels(*session_)),
      device_rate_(device_rate) {
  engine_ = live_engine(static_cast<float>(session_rate()));
  engine_->late_reads = &shared_->late_reads;
  resize_buffers(render_channels(*session_));
  // The main meter's channels follow the render width: room for the widest
  // keeps a change of width from allocating on the audio side.
  meters_.master.peaks.reserve(kWidestRender);
  {
    std::lock_guard lock(shared_->meters_mutex);
    shared_->meters.master.peaks.reserve(kWidestRender);
  }
  fold_ = fold_gains(session_->outputs);
  // Room for track ids that wait for the meter lock, so that a Forget of ordinary size does not
  // allocate in the callback.
  forgotten_.reserve(64);
}

std::uint32_t AudioState::session_rate() const noexcept { return session_ ? session_->sample_rate.hz : 48000; }

// Allocates, and drops the old contents. The spans must be rebuilt with the buffers they point
// into.
void AudioState::resize_buffers(std::size_t count) {
  buffers_.assign(count, std::vector<float>(kBlock, 0.0F));
  buffer_spans_.assign(buffers_.begin(), buffers_.end());
}

void AudioState::hand_back(HandBack& back) noexcept {
  if (back.empty()) return;
  // A full or closed channel leaves the objects here, to be freed now.
  if (!retired_.send(back)) back = HandBack{};
}

void AudioState::hand_back_retired() noexcept {
  HandBack back;
  back.batch = engine_->take_retired();
  hand_back(back);
}

// Runs inside fill(), once per waiting command. `arrived` is set only by a new session, so that
// fill() synchronises the engine once after the last command rather than for each one.
void AudioState::apply(Cmd& command, bool& arrived) {
  std::visit(
      [&](auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, cmd::NewSession>) {
          if (!c.session) return;
          const double old_rate = session_rate();
          const auto new_rate = static_cast<float>(c.session->sample_rate.hz);
          auto& render = c.render;
          // Rates less than half a hertz apart count as equal, and the running engine then stays,
          // with its state.
          if (std::abs(double(new_rate) - old_rate) > 0.5) {
            // The engine for the new rate comes made; a sender that brought
            // none (or one for another rate) gets one built here.
            auto fresh = render.engine && std::abs(render.rate - new_rate) <= 0.5F
                             ? std::move(render.engine)
                             : live_engine(new_rate);
            std::swap(fresh, engine_);
            engine_->late_reads = &shared_->late_reads;
            // The replaced engine goes back whole, its processors inside it:
            // taking them out here would fill a list on this thread.
            HandBack back;
            back.batch = fresh->take_retired();
            back.engine = std::move(fresh);
            hand_back(back);
          }
          // The kit, like the prepared processors below, is adopted after the engine swap, so that
          // it lands in the engine that will render.
          if (c.kit) engine_->adopt(std::move(c.kit));
          if (c.loudness.meter) {
            // A meter of another shape takes over; one like the running meter
            // goes back unused, so the running measurement goes on.
            HandBack back;
            if (std::abs(c.loudness.rate - loudness_rate_) > 0.5F || c.loudness.width != loudness_width_) {
              back.loudness = std::exchange(loudness_, std::move(c.loudness.meter));
              loudness_rate_ = c.loudness.rate;
              loudness_width_ = c.loudness.width;
              loudness_blocks_ = 0;
            } else {
              back.loudness = std::move(c.loudness.meter);
            }
            hand_back(back);
          }
          if (!c.prepared.empty()) engine_->adopt(std::move(c.prepared));
          const std::size_t channels = render_channels(*c.session);
          HandBack unused;
          if (channels != buffers_.size()) {
            // Buffers that came with the command are taken only if width and length fit; otherwise
            // new ones are allocated here. Buffers and spans change places together because the
            // spans point into the buffers.
            const bool made = render.buffers.size() == channels && render.spans.size() == channels &&
                              std::ranges::all_of(render.buffers, [](const auto& b) { return b.size() == kBlock; });
            if (made) {
              std::swap(buffers_, render.buffers);
              std::swap(buffer_spans_, render.spans);
            } else {
              resize_buffers(channels);
            }
            // What is left of the last block has the old channel count, so it is thrown away and
            // the next frame read starts a fresh block.
            block_len_ = 0;
            read_pos_ = 0.0;
          }
          // Whatever was made for a shape this side already had goes back.
          unused.engine = std::move(render.engine);
          unused.buffers = std::move(render.buffers);
          unused.spans = std::move(render.spans);
          hand_back(unused);
          fold_ = fold_gains(c.session->outputs);
          SessionRef old = std::exchange(session_, std::move(c.session));
          // Without a way back, or when sending fails, this side's reference to the old session is
          // released here.
          if (!returned_ || !returned_->send(old)) old.reset();
          arrived = true;
        } else if constexpr (std::is_same_v<T, cmd::ReturnTo>) {
          returned_ = std::move(c.sender);
        } else if constexpr (std::is_same_v<T, cmd::SetInput>) {
          HandBack back;
          back.input = std::exchange(input_, std::move(c.ring));
          hand_back(back);
        } else if constexpr (std::is_same_v<T, cmd::SetRecording>) {
          recording_ = c.on;
        } else if constexpr (std::is_same_v<T, cmd::TapBusses>) {
          // The replaced tap owns a scratch block and a share of the recording:
          // it is freed on the UI thread like every other retired object.
          HandBack back;
          back.tap = std::exchange(bus_tap_, std::move(c.tap));
          hand_back(back);
        } else if constexpr (std::is_same_v<T, cmd::Play>) {
          moved_ = c.move;
          position_ = c.start;
          wrapped_ = 0;
          end_ = c.end;
          looping_ = c.loop.enabled && davud_model::session::goes_round(c.loop.start, c.loop.end);
          if (looping_) {
            loop_start_ = c.loop.start;
            loop_end_ = c.loop.end;
          }
          playing_ = true;
          // Forgets the unread rest of the last block, so that the first frame heard is the one at
          // the new start.
          block_len_ = 0;
          read_pos_ = 0.0;
          tail_left_ = 0;
          quiet_run_ = 0;
          engine_->reset();
          if (shared_->restarts_on_play.load()) shared_->start_over.store(true);
        } else if constexpr (std::is_same_v<T, cmd::CountIn>) {
          // Takes effect only while playing. A negative length means no count-in, and period and
          // beats per bar are at least 1.
          count_in_left_ = count_in_total_ = std::max<std::int64_t>(c.frames, 0);
          count_in_period_ = std::max<std::uint64_t>(c.period, 1);
          count_in_per_bar_ = std::max<std::uint32_t>(c.per_bar, 1);
        } else if constexpr (std::is_same_v<T, cmd::Stop>) {
          moved_ = c.move;
          count_in_left_ = 0;
          end_.reset();
          looping_ = false;
          // There are three cases: a playing transport starts to ring out, a ring-out already
          // under way carries on, and a transport fully at rest resets the engine.
          if (playing_) {
            playing_ = false;
            ring_out();
          } else if (tail_left_ <= 0) {
            tail_left_ = quiet_run_ = 0;
            engine_->reset();
          }
        } else if constexpr (std::is_same_v<T, cmd::Locate>) {
          moved_ = c.move;
          position_ = c.position;
          // While a tail rings out after a stop, only the position moves; resetting the engine
          // would cut the tail off.
          if (playing_ || tail_left_ < 1) {
            block_len_ = 0;
            read_pos_ = 0.0;
            engine_->reset();
          }
        } else if constexpr (std::is_same_v<T, cmd::Audition>) {
          // Once 256 events wait in the live queue, further notes are dropped; the same limit
          // holds for MIDI below.
          if (engine_->live_queue().size() <= 255) engine_->audition(c.track, c.note, c.velocity);
        } else if constexpr (std::is_same_v<T, cmd::Midi>) {
          if (engine_->live_queue().size() <= 255) engine_->live_midi(c.track, c.bytes[0], c.bytes[1], c.bytes[2]);
        } else if constexpr (std::is_same_v<T, cmd::Forget>) {
          meters_.forget(c.tracks);
          // The private meters forget the tracks at once. The ids are kept for the shared meters,
          // whose lock may be busy just now.
          forgotten_.insert(forgotten_.end(), c.tracks.begin(), c.tracks.end());
          forget_meters();
        }
      },
      command);
}

// Whether the engine has to run although the transport stands still: a tail or audition sounds, an
// active track has hiss or a running hosted instrument, or an input is attached and some track
// monitors it or is armed.
bool AudioState::live_reasons() const noexcept {
  if (tail_left_ > 0 || engine_->auditioning()) return true;
  using davud_model::track::TrackKind;
  for (const auto& track : session_->tracks) {
    if (track.inactive) continue;
    if (track.mixer.channel.hiss > 0.0F) return true;
    if ((track.kind == TrackKind::Midi || track.kind == TrackKind::Instrument) && track.instrument &&
        track.instrument->active && !track.instrument->bypass && hosted_id(track.instrument->plugin)) {
      return true;
    }
  }
  if (input_) {
    for (const auto& track : session_->tracks) {
      if (track.mixer.input_monitor || track.mixer.record_arm) return true;
    }
  }
  return false;
}

// True when another fill() would have nothing to do: the last one was idle and cleared the shared
// meters, no command waits, and each catch-up ask has been answered.
bool AudioState::resting() const noexcept {
  return meters_rested_ && !playing_ && !live_ && commands_.looks_empty() &&
         shared_->catch_up.load(std::memory_order_acquire) == shared_->caught_up.load(std::memory_order_acquire);
}

void AudioState::forget_meters() noexcept {
  if (forgotten_.empty()) return;
  std::unique_lock lock(shared_->meters_mutex, std::try_to_lock);
  // Without the lock the ids stay in the list and the next call tries again.
  if (!lock.owns_lock()) return;
  shared_->meters.forget(forgotten_);
  forgotten_.clear();
}

// Starts the tail after a stop, at most 20 seconds long: 960000 frames at 48000 Hz.
// render_sub_block() ends it sooner once it has gone quiet.
void AudioState::ring_out() noexcept {
  const double tail = double(session_rate()) * 20.0;
  tail_left_ = std::isnan(tail) ? 0 : static_cast<std::int64_t>(tail);
  quiet_run_ = 0;
  engine_->release(static_cast<std::uint64_t>(tail_left_));
  meters_.silence();
  std::unique_lock lock(shared_->meters_mutex, std::try_to_lock);
  if (lock.owns_lock()) shared_->meters.silence();
}

// Renders one block of at most `max_frames`, cut short so that it does not cross the loop end, the
// play end or the end of the count-in. It leaves the block in buffers_ with its length in
// block_len_, and advances the position only while really playing.
void AudioState::render_sub_block(std::uint64_t max_frames) {
  std::uint64_t n = max_frames;
  if (looping_) {
    if (position_ >= loop_end_) {
      wrapped_ += static_cast<std::int64_t>(position_ - loop_start_);
      position_ = loop_start_;
    }
    // With a loop from 1000 to 5000 and the position at 4900, a request for 512 gives 100 frames;
    // the next call jumps back to 1000 and adds 4000 to wrapped_. The lower bound of 1 keeps the
    // reading loop in fill() moving.
    n = std::clamp<std::uint64_t>(loop_end_ - position_, 1, max_frames);
  } else if (end_) {
    if (*end_ <= position_) {
      // Reaching the end stops the transport without a Stop command, and this block then runs at
      // full length as part of the ring-out.
      playing_ = false;
      end_.reset();
      shared_->playing.store(false);
      ring_out();
      n = max_frames;
    } else {
      n = std::min(*end_ - position_, max_frames);
    }
  }
  const bool counting_in = playing_ && count_in_left_ > 0;
  if (counting_in) n = std::min<std::uint64_t>(n, static_cast<std::uint64_t>(count_in_left_));

  if (input_) {
    const std::size_t wanted = std::max<std::size_t>(input_->channels(), 1);
    if (engine_->input.size() != wanted) {
      engine_->input.assign(wanted, std::vector<float>(kBlock, 0.0F));
      input_spans_.assign(engine_->input.begin(), engine_->input.end());
    }
    // Must come before the render call, which is given this input for the same block.
    input_->pop_into(input_spans_, n, session_rate());
  }

  // During the count-in the transport counts as playing here, but the engine is told that it is
  // stopped and the position stands still.
  engine_->stopped = !playing_ || counting_in;
  engine_->recording = recording_;
  engine_->render(*session_, static_cast<std::int64_t>(position_), n, buffer_spans_);

  if (playing_ && bus_tap_) {
    // Count-in blocks are numbered backwards from the start: with the position at 48000 and 24000
    // frames left to count, the tap is told 24000. This has to be read before the count goes down
    // below.
    const auto at = counting_in ? static_cast<std::int64_t>(position_) - count_in_left_
                                : static_cast<std::int64_t>(position_);
    bus_tap_->capture(EngineBuses(*engine_), at, n);
  }
  if (counting_in) {
    davud_mix::click::count_in(*session_, count_in_total_ - count_in_left_, n,
                               static_cast<std::int64_t>(count_in_period_), count_in_per_bar_, buffer_spans_,
                               buffer_spans_.size());
    count_in_left_ -= static_cast<std::int64_t>(n);
    shared_->position.store(position_);
  }
  hand_back_retired();

  if (tail_left_ > 0 && !playing_) {
    // The last 0.2 s of the tail fade out in a straight line, 9600 frames at 48000 Hz; with 4800
    // frames left the gain is 0.5.
    const auto m = std::max<std::int64_t>(static_cast<std::int64_t>(double(session_rate()) * 0.2), 1);
    float peak = 0.0F;
    for (auto& buffer : buffers_) {
      for (std::uint64_t k = 0; k < n && k < buffer.size(); ++k) {
        const std::int64_t left = tail_left_ - static_cast<std::int64_t>(k);
        if (left < m) buffer[k] *= static_cast<float>(std::max<std::int64_t>(left, 0)) / static_cast<float>(m);
        const float a = std::abs(buffer[k]);
        if (!std::isnan(a)) peak = std::max(peak, a);
      }
    }
    tail_left_ -= static_cast<std::int64_t>(n);
    // Only an unbroken run of quiet blocks counts; one louder block starts it again.
    quiet_run_ = (peak < kQuiet || buffers_.empty() || n == 0) ? quiet_run_ + static_cast<std::int64_t>(n)
                                                                                 : 0;
    // The tail is over when its frames are used up or after 0.3 s of quiet, 14400 frames at 48000
    // Hz.
    if (tail_left_ <= 0 || quiet_run_ >= static_cast<std::int64_t>(double(session_rate()) * 0.3)) {
      tail_left_ = quiet_run_ = 0;
      engine_->reset();
    }
  }
  block_len_ = n;
  // Left out during the count-in, so that the clicks do not enter the measurement.
  if (!counting_in) measure_loudness(n);

  meters_.accumulate(engine_->output_meter(), engine_->meters());
  forget_meters();
  {
    std::unique_lock lock(shared_->meters_mutex, std::try_to_lock);
    if (lock.owns_lock()) {
      shared_->meters.accumulate(meters_.master, meters_.strips);
      // Levels are cleared only after they were handed over, so a peak that falls while the reader
      // holds the lock shows up later instead of being lost.
      meters_.reset_levels();
    }
  }
  if (playing_ && !counting_in) {
    position_ += n;
    shared_->position.store(position_);
  }
}

void AudioState::measure_loudness(std::uint64_t frames) {
  // The exchange takes the ask and clears it in one step, so one ask resets the meter once.
  const bool restart = shared_->start_over.exchange(false);
  const auto rate = static_cast<float>(session_rate());
  const std::span<const std::span<float>> buffers(buffer_spans_);
  // A session of another rate or width waits for the meter made for it.
  if (std::abs(loudness_rate_ - rate) > 0.5F || loudness_width_ != buffers_.size()) return;
  if (restart) {
    loudness_->reset();
    loudness_blocks_ = 0;
  }
  loudness_->process(buffers, frames);
  // Values are published when the meter has finished another block, or at once after a restart so
  // that old readings vanish.
  if (restart || loudness_->blocks != loudness_blocks_) publish_loudness();
}

void AudioState::publish_loudness() noexcept {
  loudness_blocks_ = loudness_->blocks;
  shared_->loudness.store({loudness_->momentary_lufs(), loudness_->short_term_lufs(), loudness_->integrated_lufs(),
                           loudness_->loudness_range(),
                           davud_dsp::meter::true_peak_dbtp(loudness_->true_peak)});
}

// Writes one device frame from the rendered block at read_pos_. Fewer device channels than
// rendered ones are folded down, otherwise channels are copied one to one and spare device
// channels are silent.
void AudioState::write_frame(float* frame, std::size_t channels, bool sounding) const noexcept {
  const std::size_t d = std::max<std::size_t>(channels, 1);
  if (!sounding) {
    std::fill_n(frame, d, 0.0F);
    return;
  }
  const auto i = static_cast<std::size_t>(read_pos_);
  // The fraction blends two neighbouring frames: at 10.25 the result is 0.75 of frame 10 plus 0.25
  // of frame 11.
  const float f = static_cast<float>(read_pos_ - static_cast<double>(i));
  auto value = [&](std::size_t b) {
    const auto& buffer = buffers_[b];
    const float a = i < buffer.size() ? buffer[i] : 0.0F;
    // The frame after the block's last one is not rendered yet, so the last value is held.
    const float c = (i + 1 < block_len_ && i + 1 < buffer.size()) ? buffer[i + 1] : a;
    return a * (1.0F - f) + c * f;
  };
  // Infinite and NaN samples become silence, since clamping alone would let a NaN through to the
  // device.
  auto clean = [](float v) { return std::isfinite(v) ? std::clamp(v, -1.0F, 1.0F) : 0.0F; };
  const std::size_t n = buffers_.size();
  if (d < n) {
    float l = 0.0F;
    float r = 0.0F;
    if (n == 2) {
      l = value(0);
      r = value(1);
    } else {
      for (std::size_t k = 0; k < std::min<std::size_t>(n, 16); ++k) {
        const float v = value(k);
        l += v * fold_[k].first;
        r += v * fold_[k].second;
      }
    }
    if (channels <= 1) {
      // Mono takes the mean of both sides, so two full-scale sides do not exceed full scale.
      frame[0] = clean(0.5F * l + 0.5F * r);
    } else {
      frame[0] = clean(l);
      frame[1] = clean(r);
      std::fill(frame + 2, frame + d, 0.0F);
    }
  } else {
    for (std::size_t k = 0; k < d; ++k) frame[k] = k < n ? clean(value(k)) : 0.0F;
  }
}

// Fills one device buffer of interleaved samples. Exceptions may leave it; guarded_block() catches
// them.
void AudioState::fill(std::span<float> out, std::size_t channels) {
  bool arrived = false;
  Cmd command;
  while (commands_.try_recv(command)) {
    apply(command, arrived);
    command = cmd::Stop{};  // leaves nothing of the applied payload in the holder
  }
  if (arrived) engine_->ensure_synced(*session_);
  hand_back_retired();
  // A move taken now is published with the position and state it left, so
  // that what the Player reads once it sees the move is never from before it.
  if (moved_ != shared_->moved.load(std::memory_order_relaxed)) shared_->position.store(position_);
  const std::int64_t first = first_unhanded();
  shared_->next_out.store(static_cast<std::uint64_t>(std::max<std::int64_t>(first, 0)));
  shared_->playing.store(playing_);
  // Stored after position, next_out and playing, with release, so that a reader that acquires this
  // move also sees what it led to.
  shared_->moved.store(moved_, std::memory_order_release);
  // The clock is valid only while the position really advances, so not during a count-in.
  shared_->clock.mark(playing_ && count_in_left_ == 0, first, wrapped_, session_rate());

  live_ = live_reasons();
  meters_rested_ = false;
  if (!live_ && !playing_) {
    // No plug-in is processed: what the session sets reaches them now.
    engine_->flush_stopped_params(*session_, static_cast<std::int64_t>(position_));
    std::fill(out.begin(), out.end(), 0.0F);
    meters_.silence();
    // Has to run before the lock below is taken, because it tries the same mutex itself.
    forget_meters();
    std::unique_lock lock(shared_->meters_mutex, std::try_to_lock);
    if (lock.owns_lock()) shared_->meters.silence();
    // If the lock was busy or ids still wait, this stays false, resting() says no and a later call
    // can finish the job.
    meters_rested_ = lock.owns_lock() && forgotten_.empty();
    return;
  }

  const double speed = std::clamp(double(shared_->speed.load()) / 1000.0, 0.1, 4.0);
  // Session frames read per device frame: 44100 Hz on a 48000 Hz device gives 0.91875, and a
  // stored speed of 2000, twice normal, gives 1.8375.
  const double step = speed * double(session_rate()) / std::max(device_rate_, 1.0);
  const std::size_t d = std::max<std::size_t>(channels, 1);
  const std::size_t frames = out.size() / d;
  // Renders about as much as this buffer needs: 256 frames at a step of 0.91875 make 235.2, so
  // 236. The size is held between 1 and 512.
  const double wanted = std::ceil(double(frames) * step);
  std::uint64_t s = wanted >= 512.0 ? 512 : static_cast<std::uint64_t>(wanted);
  if (s == 0) s = 1;

  // Samples after the last whole frame are silenced, as the loop below does not reach them.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(frames * d), out.end(), 0.0F);
  for (std::size_t t = 0; t < frames; ++t) {
    bool sounding = true;
    // A loop, because a large step can pass over several short blocks, such as those cut at a loop
    // end. Subtracting the length keeps the fraction, so the interpolation runs on evenly across
    // blocks.
    while (read_pos_ >= static_cast<double>(block_len_)) {
      read_pos_ -= static_cast<double>(block_len_);
      if (!live_ && !playing_) {
        sounding = false;
        break;
      }
      render_sub_block(s);
    }
    write_frame(out.data() + t * d, channels, sounding && (live_ || playing_));
    read_pos_ += step;
  }
  // Published again after rendering, so that it names the frame the next buffer begins with.
  shared_->next_out.store(static_cast<std::uint64_t>(std::max<std::int64_t>(first_unhanded(), 0)));
}

// position_ stands at the end of the rendered block, so the unread part is taken off: position
// 5120, block 512 and 200 frames read give 4808. The result can be negative, hence the clamps
// before it is stored unsigned.
std::int64_t AudioState::first_unhanded() const noexcept {
  const double unread = std::max(static_cast<double>(block_len_) - read_pos_, 0.0);
  return static_cast<std::int64_t>(position_) - static_cast<std::int64_t>(unread);
}

// Keeps exceptions from reaching the audio backend. The first one sets `failed`, and while that is
// set each call returns silence without touching the state again.
void guarded_block(Fault& fault, Shared& shared, std::span<float> out, AudioState& state,
                   std::size_t channels) noexcept {
  // Counted on failed calls too, so that stalled() sees a callback that still runs. stuck_inside()
  // uses the count to tell one call from the next.
  fault.beats.fetch_add(1);
  fault.inside.store(true, std::memory_order_release);
  // Read before the commands are taken: an ask made after them is answered
  // by the next call.
  const std::uint64_t asked = shared.catch_up.load(std::memory_order_acquire);
  if (fault.failed.load()) {
    shared.playing.store(false);
    std::fill(out.begin(), out.end(), 0.0F);
    // Answered even after a failure, so that whoever waits for the ask is not left waiting.
    shared.caught_up.store(asked, std::memory_order_release);
    fault.inside.store(false, std::memory_order_release);
    return;
  }
  try {
    state.fill(out, channels);
  } catch (...) {
    fault.failed.store(true);
    shared.playing.store(false);
    std::fill(out.begin(), out.end(), 0.0F);
  }
  // Stored after fill(), with release: an asker that sees its number knows that the commands it
  // sent before asking have been dealt with.
  shared.caught_up.store(asked, std::memory_order_release);
  fault.inside.store(false, std::memory_order_release);
}

}  // namespace callback
}  // namespace davud_playback
