/*
 * Renders a range of a session block by block on a private engine, for the main mix or one bus,
 * once hosted instruments have settled. Planning looks for the first note such an instrument
 * plays; from there a short pass is repeated until two passes are alike enough or time runs out. A
 * flush then lets old sound die away before the real blocks begin, whose leading latency is cut
 * off. next_block drives all of this in small steps, and a result with zero frames means call
 * again, not the end.
 */
#include "davud/mix/range_render.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <thread>
#include <variant>

#include "davud/mix/strip.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_mix::offline {

namespace {

using davud_time::sat_add;
using davud_time::sat_sub;
using Instant = std::chrono::steady_clock::time_point;

constexpr std::string_view kTarget = "davud_mix::offline";
// Energies below this count as silence.
constexpr double kSilence = 1e-5;
// Floor of the bucket comparison, evaluated in double precision.
constexpr double kBucketFloor = 1e-5 * 0.1;
// A flush block quieter than this is quiet.
constexpr double kFlushQuiet = 1e-7;

// The steady clock never jumps back, so waits and elapsed times do not depend on changes to the
// time of day.
class SystemClock final : public SettleClock {
 public:
  Instant now() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::steady_clock::duration duration) override { std::this_thread::sleep_for(duration); }
};

void log_to_stderr(std::string_view target, std::string_view text) {
  std::cerr << "WARN " << target << ": " << text << '\n';
}

std::uint64_t samples_of(double seconds, std::uint32_t rate) noexcept {
  const double n = std::trunc(seconds * static_cast<double>(rate));
  // Negative and NaN products fail the comparison and give 0.
  return n > 0.0 ? static_cast<std::uint64_t>(n) : 0;
}

std::uint64_t sat_add_u64(std::uint64_t a, std::uint64_t b) noexcept {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// A frame count as a signed offset, saturating.
std::int64_t signed_frames(std::uint64_t n) noexcept {
  return n > static_cast<std::uint64_t>(davud_time::kInt64Max) ? davud_time::kInt64Max : static_cast<std::int64_t>(n);
}

double sum(const std::vector<double>& values) noexcept {
  double s = 0.0;
  for (const double v : values) s += v;
  return s;
}

// 10·|log10(a / b)|: how far apart two energies are, in dB.
double db_apart(double a, double b) noexcept { return 10.0 * std::fabs(std::log10(a / b)); }

// At most max(1, previous count / 10) buckets may differ by more than 4 dB.
bool buckets_agree(const std::vector<double>& previous, const std::vector<double>& current) noexcept {
  // Only buckets that both passes have are compared.
  const std::size_t n = std::min(previous.size(), current.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double p = previous[i];
    const double c = current[i];
    // Buckets silent in both passes are skipped. The floor keeps the logarithm finite: 0 against
    // 1e-5 is compared as 1e-6 against 1e-5, which is 10 dB and counts as differing.
    if (std::fmax(p, c) >= kSilence && db_apart(std::fmax(p, kBucketFloor), std::fmax(c, kBucketFloor)) > 4.0) {
      ++differing;
    }
  }
  // With 25 buckets two may differ; with fewer than 20 only one.
  return differing <= std::max<std::size_t>(1, previous.size() / 10);
}

}  // namespace

// State of the settling phase, alive from plan() until flush(). `energies` holds the current pass
// by time bucket and `previous` the pass before it. `agreements` counts passes in a row that
// matched, and `strict` raises the number needed from one to two.
struct RangeRender::Settle {
  std::vector<davud_model::TrackId> pending;
  std::vector<double> energies;
  std::optional<std::vector<double>> previous;
  Instant started;
  std::optional<Instant> wait_until;
  std::int64_t pass_start = 0;
  std::uint64_t pass_length = 0;
  std::uint64_t progress = 0;
  std::uint32_t agreements = 0;
  bool strict = false;
};

std::size_t source_channels(const davud_model::session::Session& session, std::optional<davud_model::BusId> target) {
  if (!target) return main_channels(session);
  const auto* bus = session.bus(*target);
  // An unknown bus has no channels, which makes the constructor set the length to zero, so nothing
  // is rendered.
  return bus == nullptr ? 0 : bus->format.channels();
}

// Returns the earliest note start in [from, to) on the given tracks, in samples. Muted clips are
// passed over, and so are notes that start at or after the end of their clip.
std::optional<std::int64_t> first_note(const davud_model::session::Session& session,
                                       std::span<const davud_model::TrackId> tracks, std::int64_t from,
                                       std::int64_t to) {
  const std::uint32_t rate = session.sample_rate.hz;
  std::optional<std::int64_t> first;
  for (const davud_model::TrackId id : tracks) {
    const auto* track = session.track(id);
    if (track == nullptr) continue;
    for (const auto& clip : track->clips()) {
      const auto* midi = std::get_if<davud_model::clip::MidiContent>(&clip.content);
      if (clip.muted || midi == nullptr || clip.start >= to || clip.end() <= from) continue;
      // Note starts are relative to their clip, so the clip's start is turned into ticks first and
      // the sum is converted back through the tempo map.
      const std::int64_t start_tick = session.tempo.samples_to_ticks(clip.start, rate);
      for (const auto& note : midi->sequence->notes) {
        const std::int64_t at = session.tempo.tick_to_samples(sat_add(start_tick, note.start), rate);
        if (at < from || at >= to || at >= clip.end()) continue;
        if (!first || at < *first) first = at;
      }
    }
  }
  return first;
}

RangeRender::RangeRender(const davud_model::session::Session& session, std::optional<davud_model::BusId> target,
                         std::int64_t start, std::int64_t end, std::size_t max_block)
    : target_(target),
      engine_(static_cast<float>(session.sample_rate.hz), max_block),
      start_(start),
      clock_(std::make_unique<SystemClock>()),
      warn_(log_to_stderr) {
  const std::size_t channels = source_channels(session, target);
  engine_.offline = true;
  engine_.metering = false;  // nobody reads a private engine's meters
  buffers_.assign(channels, std::vector<float>(engine_.max_block(), 0.0F));
  // The views point into buffers_, whose channels must therefore keep their size from here on.
  views_.assign(buffers_.begin(), buffers_.end());
  const std::int64_t length = sat_sub(end, start);
  length_ = (length > 0 && channels > 0) ? static_cast<std::uint64_t>(length) : 0;
}

// Defined here because destroying the held Settle needs its full type, which is complete only in
// this file.
RangeRender::~RangeRender() = default;
RangeRender::RangeRender(RangeRender&&) noexcept = default;
RangeRender& RangeRender::operator=(RangeRender&&) noexcept = default;

void RangeRender::set_clock(std::unique_ptr<SettleClock> clock) {
  // A null clock is ignored, so clock_ can be used without a check.
  if (clock) clock_ = std::move(clock);
}

// An empty function is allowed and turns the warning off.
void RangeRender::set_warning_log(WarningLog log) { warn_ = std::move(log); }

void RangeRender::set_read_hook(ReadHook hook) { reads_ = std::move(hook); }

bool RangeRender::settling() const noexcept { return phase_ == Phase::Planned; }

// Does the planning ahead of the first next_block, so that settling() can already tell whether
// passes will follow. Later calls do nothing.
void RangeRender::prime(const davud_model::session::Session& session) {
  if (phase_ == Phase::NotPlanned) plan(session);
}

void RangeRender::plan(const davud_model::session::Session& session) {
  // The sync comes first, because the hosted instruments are then read from the engine.
  engine_.ensure_synced(session);
  std::vector<davud_model::TrackId> hosted = engine_.hosted_instruments();
  const std::int64_t range_end = sat_add(start_, signed_frames(length_));
  const auto pass_start = first_note(session, hosted, start_, range_end);
  // Set before the early returns, so that a range with nothing to settle goes straight to real
  // blocks and is not planned again.
  phase_ = Phase::Nothing;
  if (!pass_start) return;
  const std::uint64_t pass_length = std::min<std::uint64_t>(
      samples_of(kSettlePassSeconds, session.sample_rate.hz),
      static_cast<std::uint64_t>(sat_sub(range_end, *pass_start)));
  if (pass_length == 0) return;
  settle_ = std::make_unique<Settle>();
  settle_->pending = std::move(hosted);
  settle_->started = clock_->now();
  settle_->pass_start = *pass_start;
  settle_->pass_length = pass_length;
  phase_ = Phase::Planned;
}

// Yields nullopt only at the end of the range. While settling, each call does at most one step and
// returns zero frames, so the caller gets control back between steps.
std::optional<Ready> RangeRender::next_block(const davud_model::session::Session& session) {
  if (done_ >= length_) return std::nullopt;
  if (phase_ == Phase::NotPlanned) {
    plan(session);
    if (phase_ == Phase::Planned) return Ready{buffers_, 0};
  }
  // When the last step reports success, the first real block follows in the same call.
  if (phase_ == Phase::Planned && !settle_step(session)) return Ready{buffers_, 0};
  return real_block(session);
}

void RangeRender::render_at(const davud_model::session::Session& session, std::int64_t position,
                            std::size_t frames) {
  if (target_) {
    // A bus is tapped after the engine has rendered with no main output; the copy must come second
    // to get this block's sound.
    engine_.render(session, position, frames, {});
    engine_.copy_bus(*target_, frames, views_);
  } else {
    engine_.render(session, position, frames, views_);
  }
}

double RangeRender::pending_energy(std::size_t frames) const {
  double energy = 0.0;
  for (const auto track : settle_->pending) energy += engine_.strip_energy(track, frames);
  return energy;
}

// Fills buffers_ with the next `frames` frames, from the run rendered ahead if one is left. A run
// is a whole number of blocks or reaches the end of the range, so blocks drain it exactly and
// never read past it.
void RangeRender::next_frames(const davud_model::session::Session& session, std::size_t frames) {
  const std::int64_t position = sat_add(start_, signed_frames(done_));
  const std::uint64_t left = length_ - done_;
  // The first block tells the latency to drop and the whole length; a bus
  // or a last block is rendered as it comes.
  if (run_at_ >= run_frames_ && done_ > 0 && !target_ && left > frames) {
    const std::size_t block = engine_.max_block();
    const std::size_t ahead = std::max(kRunBlocks, kRunFrames / block) * block;
    run_frames_ = static_cast<std::size_t>(std::min<std::uint64_t>(ahead, left));
    run_at_ = 0;
    // The run buffers are kept while they are long enough. The size test comes first because
    // front() must not be called on an empty run_.
    if (run_.size() != buffers_.size() || run_.front().size() < run_frames_) {
      run_.assign(buffers_.size(), std::vector<float>(run_frames_, 0.0F));
      run_views_.assign(run_.begin(), run_.end());
    }
    // The hook hears of the whole run before it is rendered, not of each block copied out of it
    // later.
    if (reads_) reads_(position, run_frames_);
    engine_.render_run(session, position, run_frames_, run_views_);
  }
  if (run_at_ < run_frames_) {
    for (std::size_t c = 0; c < buffers_.size(); ++c) {
      std::copy_n(run_[c].begin() + static_cast<std::ptrdiff_t>(run_at_), frames, buffers_[c].begin());
    }
    run_at_ += frames;
    return;
  }
  if (reads_) reads_(position, frames);
  render_at(session, position, frames);
}

Ready RangeRender::real_block(const davud_model::session::Session& session) {
  const auto frames = static_cast<std::size_t>(std::min<std::uint64_t>(engine_.max_block(), length_ - done_));
  next_frames(session, frames);
  // The output lags by the latency, so that many extra frames are rendered at the end and dropped
  // at the start. With a length of 1000, blocks of 512 and a latency of 700, the length becomes
  // 1700: the first block yields 0 frames, then come 324, 512 and 164, again 1000.
  if (done_ == 0) {
    skip_ = target_ ? engine_.bus_latency(*target_) : engine_.total_latency();
    length_ = sat_add_u64(length_, skip_);
  }
  const std::uint64_t lead = skip_ > done_ ? skip_ - done_ : 0;
  const auto drop = static_cast<std::size_t>(std::min<std::uint64_t>(frames, lead));
  done_ += frames;
  // Moves the kept frames to the front. When the whole block is dropped there is nothing to move.
  if (drop > 0 && drop < frames) {
    for (auto& channel : buffers_) {
      std::copy(channel.begin() + static_cast<std::ptrdiff_t>(drop),
                channel.begin() + static_cast<std::ptrdiff_t>(frames), channel.begin());
    }
  }
  return Ready{buffers_, frames - drop};
}

// Does one slice of waiting or one block of a pass, and returns true once the instruments have
// settled and the flush is done. The verdict falls only at the end of a pass.
bool RangeRender::settle_step(const davud_model::session::Session& session) {
  Settle& s = *settle_;
  if (s.wait_until) {
    const Instant now = clock_->now();
    if (now < *s.wait_until) {
      // Sleeps in short slices, so that a caller can stop between them instead of being held for
      // the whole pause.
      clock_->sleep(std::min<std::chrono::steady_clock::duration>(*s.wait_until - now, kSettleSleep));
      return false;
    }
    s.wait_until.reset();
  }
  // Every pass starts from a reset engine at the same position, otherwise the passes could not be
  // compared.
  if (s.progress == 0) {
    engine_.reset();
    s.energies.clear();
  }
  const auto frames =
      static_cast<std::size_t>(std::min<std::uint64_t>(engine_.max_block(), s.pass_length - s.progress));
  render_at(session, sat_add(s.pass_start, signed_frames(s.progress)), frames);
  const std::uint64_t bucket_frames =
      std::max<std::uint64_t>(1, samples_of(kSettleBucketSeconds, session.sample_rate.hz));
  // A block counts wholly for the bucket it starts in: with buckets of 1000 frames and blocks of
  // 512, the block at 512 goes to bucket 0 and the one at 1024 to bucket 1. The minimum of 1 above
  // prevents a division by zero.
  const auto bucket = static_cast<std::size_t>(s.progress / bucket_frames);
  if (s.energies.size() < bucket + 1) s.energies.resize(bucket + 1, 0.0);
  s.energies[bucket] += pending_energy(frames);
  s.progress += frames;
  if (s.progress < s.pass_length) return false;

  // End of a pass.
  std::erase_if(s.pending, [&](davud_model::TrackId track) {
    return !engine_.strips().contains(track) || engine_.strip_muted(track);
  });
  bool settled = s.pending.empty();
  bool next_pass = false;
  if (!settled) {
    // Whole seconds, rounded down: 5.9 s counts as 5, so the test for more than 5 passes from 6 s
    // on.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock_->now() - s.started).count();
    const auto t = static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed, 0));
    const double current = sum(s.energies);
    const bool silent = current < kSilence;
    // Silence is accepted only after enough agreeing passes and more than 5 s.
    std::optional<std::uint32_t> need;
    bool keep_going = false;
    // A first pass has nothing to be compared with, so it can never settle by itself.
    if (!s.previous) {
      s.agreements = 0;
      if (silent) {
        need = s.strict ? 2 : 1;
      } else {
        keep_going = true;
      }
    } else {
      const double previous = sum(*s.previous);
      const double loudest = std::fmax(previous, current);
      bool agree = false;
      if (loudest >= kSilence) {
        // Within the first 10 s the totals must lie within 1.5 dB and the buckets must match: 2.0
        // against 1.5 is about 1.25 dB. Later 3 dB is enough and the buckets no longer count, but
        // both passes must be silent or both audible.
        const double d = db_apart(std::fmax(previous, kSilence), std::fmax(current, kSilence));
        agree = (t < 10 && d <= 1.5 && buckets_agree(*s.previous, s.energies)) ||
                (t >= 10 && d <= 3.0 && (previous < kSilence) == (current < kSilence));
      } else {
        agree = t >= 10 || buckets_agree(*s.previous, s.energies);
      }
      if (agree) {
        ++s.agreements;
      } else {
        s.agreements = 0;
        // Stays set for the rest of the settling. If a silent pass is followed by an audible one,
        // two more matching passes are needed instead of one.
        s.strict = true;
      }
      if (silent) {
        s.strict = true;
        need = 2;
      } else if (s.agreements >= (s.strict ? 2U : 1U)) {
        settled = true;
      } else {
        keep_going = true;
      }
    }
    if (need) {
      if (s.agreements < *need) {
        keep_going = true;
      } else if (t > 5) {
        settled = true;
      } else {
        next_pass = true;
      }
    }
    if (keep_going) {
      // The time limit is looked at only here, between passes, so a pass in progress is always
      // finished.
      if (t >= kSettleGiveUpSeconds) {
        if (warn_) {
          warn_(kTarget, "a hosted instrument did not settle in " + std::to_string(kSettleGiveUpSeconds) +
                             " s: the render goes ahead");
        }
        settled = true;
      } else {
        next_pass = true;
      }
    }
  }
  if (!settled && next_pass) {
    // The pass just finished becomes the reference for the next one, which starts after a pause.
    s.previous = std::move(s.energies);
    s.energies = {};
    s.progress = 0;
    s.wait_until = clock_->now() + kSettlePause;
    return false;
  }
  // flush destroys the Settle object, so `s` must not be used after this call.
  flush(session);
  return true;
}

void RangeRender::flush(const davud_model::session::Session& session) {
  engine_.reset();
  const std::uint32_t rate = session.sample_rate.hz;
  const std::int64_t range_end = sat_add(start_, signed_frames(length_));
  // Starts a gap after both the session's content and the range, so that no clip plays while the
  // tails fade.
  const std::int64_t from =
      sat_add(std::max(session.content_end(), range_end), signed_frames(samples_of(kFlushGapSeconds, rate)));
  const std::uint64_t limit = samples_of(kFlushLimitSeconds, rate);
  const std::uint64_t quiet_needed = samples_of(kFlushQuietSeconds, rate);
  // With no instrument left to listen to, a fixed stretch of quiet_needed frames is rendered
  // instead.
  const bool watch = !settle_->pending.empty();
  if (limit > 0 && quiet_needed > 0) {
    const std::size_t block = engine_.max_block();
    std::uint64_t total = 0;
    std::uint64_t quiet = 0;
    while (total < limit && (watch ? quiet : total) < quiet_needed) {
      render_at(session, sat_add(from, signed_frames(total)), block);
      total += block;
      if (!watch) continue;
      // Only unbroken quiet counts: one louder block sets it back to zero, and the limit ends the
      // loop if quiet never comes.
      quiet = pending_energy(block) < kFlushQuiet ? quiet + block : 0;
    }
  }
  // Clears what the flush left in the engine, so the first real block starts from a reset state.
  engine_.reset();
  settle_.reset();
  phase_ = Phase::Nothing;
}

}  // namespace davud_mix::offline
