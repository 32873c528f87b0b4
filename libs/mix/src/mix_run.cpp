// A run of blocks rendered at once. Block by block, the strips of one block
// are too short a piece of work to share out: the pool's threads wake up
// for each block and spend as long waking as working. Over a run, the
// first-stage strips are cut into groups, and the groups form a pipeline
// over the blocks: group g renders block b while group g+1 renders block
// b-1. Each block in flight has a main mix and buses of its own; every
// strip still renders its blocks in order and feeds each block's buses and
// mix in the engine's order, and the last stage runs the bus-fed tracks
// (each reading its complete buses) and the master over each block in
// order, so every sample is the same sum as block by block.

#include <tbb/global_control.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <variant>
#include <vector>

#include "davud/dsp/flush_denormals.h"
#include "davud/mix/automation.h"
#include "davud/mix/click.h"
#include "davud/mix/instances.h"
#include "davud/mix/mix_engine.h"
#include "davud/mix/threads.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"
#include "render_steps.h"

namespace davud_mix {

namespace {

using davud_model::mixer::Route;
using davud_model::track::Track;

// Pipeline stages per pool thread: more stages than threads keep every
// thread busy when the strips of the groups differ in cost or the threads
// in speed, and the shorter a stage, the sooner the pipeline is full and
// the sooner it empties at the run's end (with 4, the threads are busy
// 97 to 99 % of a run of 64 strips on 2 to 6 threads, against 91 to 98 %
// with 2).
constexpr std::size_t kStagesPerThread = 4;
// Blocks a strip renders in a row before its buffers move to another thread.
constexpr std::size_t kBlocksPerToken = 4;
// Blocks a strip renders in a row when one thread renders every strip: each
// strip's state is fetched again once per run of blocks, from further out in
// the cache the more strips there are, so longer runs keep the cost per
// track flat as tracks are added. Their mixes and buses still fit the cache.
constexpr std::size_t kBlocksAlone = 16;

// A running insert whose latency may change while the run renders: a
// hosted one, one whose parameters are automated, or one that reports a
// latency now.
bool latency_may_change(const Track& track, const strip::Strip& s) {
  const auto& inserts = track.mixer.inserts;
  const bool automated = std::any_of(track.automation.begin(), track.automation.end(), [](const auto& lane) {
    return lane.param.kind == davud_model::automation::AutoParam::Kind::Plugin;
  });
  for (std::size_t i = 0; i < s.slots.size() && i < inserts.size(); ++i) {
    if (!render_steps_detail::slot_runs(inserts[i], s.slots[i])) continue;
    if (automated || instances::is_third_party(s.slots[i]->id) || s.slots[i]->instance->latency() != 0) return true;
  }
  return false;
}

// A strip whose block waits for nothing another strip makes in the same
// block beyond the buses it reads: no key signal, and (with delay
// compensation) a latency of 0 that stays 0, so no strip is delayed for
// another. Delays left over from earlier blocks keep it out as well.
bool runs_ahead(const davud_model::session::Session& session, const Track& track, const strip::Strip& s) {
  if (s.is_key_source || s.comp_delay.delay != 0 || s.pre_fader_delay.delay != 0 || s.output_delay.delay != 0) {
    return false;
  }
  return !session.edit.delay_compensation || (s.latency == 0 && !latency_may_change(track, s));
}

// True when `to` has the buses of `from` with the same formats, channels and lengths.
bool same_shape(const strip::BusMap& from, const strip::BusMap& to) {
  if (from.size() != to.size()) return false;
  auto it = to.begin();
  for (const auto& [id, bus] : from) {
    if (it->first != id || !(it->second.format == bus.format) || it->second.buffers.size() != bus.buffers.size()) {
      return false;
    }
    for (std::size_t c = 0; c < bus.buffers.size(); ++c) {
      if (it->second.buffers[c].size() != bus.buffers[c].size()) return false;
    }
    ++it;
  }
  return true;
}

// Hands the block's bus signals to the engine's buses (same shape), and the engine's old buffers back.
void swap_bus_buffers(strip::BusMap& engine, strip::BusMap& block) noexcept {
  auto it = block.begin();
  for (auto& [id, bus] : engine) {
    std::swap(bus.buffers, it->second.buffers);
    ++it;
  }
}

// Where each token's blocks start. While the pipeline fills, a token has
// to pass a stage before the next stage has work, and while it drains the
// stages behind the last token have none: fewer stages than threads are
// busy, for as long as a stage takes with one token. So the first `edge`
// tokens and the last `edge` carry one block each, and the rest `per_token`.
std::vector<std::size_t> token_starts(std::size_t blocks, std::size_t per_token, std::size_t edge) {
  std::vector<std::size_t> starts;
  std::size_t b = 0;
  while (b < blocks) {
    starts.push_back(b);
    const std::size_t left = blocks - b;
    const bool filling = starts.size() <= edge;
    b += filling || left <= edge ? 1 : std::min(per_token, left - edge);
  }
  return starts;
}

std::size_t pool_threads() {
  const auto allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  const auto arena = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  return std::max<std::size_t>(1, std::min(allowed, arena));
}

}  // namespace

using davud_model::track::Track;

void MixEngine::render_run(const davud_model::session::Session& session, std::int64_t position, std::size_t frames,
                           std::span<const std::span<float>> out) {
  const bool jumps = position != next_position_ && !stopped && !strips_.empty();
  if (!jumps && frames > max_block_ && !threads::on_audio_thread()) {
    ensure_synced(session);
    if (run_fits(session)) {
      pipeline_run(session, position, frames, out);
      return;
    }
  }
  std::vector<std::span<float>> block(out.size());
  for (std::size_t at = 0; at < frames; at += max_block_) {
    const std::size_t n = std::min(max_block_, frames - at);
    for (std::size_t j = 0; j < out.size(); ++j) {
      const std::size_t from = std::min(at, out[j].size());
      block[j] = out[j].subspan(from, std::min(n, out[j].size() - from));
    }
    render(session, davud_time::sat_add(position, static_cast<std::int64_t>(at)), n, block);
  }
}

bool MixEngine::run_fits(const davud_model::session::Session& session) const {
  const bool click = !stopped && click_allowed && session.edit.click &&
                     (!click::read_settings(session.edit).only_during_record || recording);
  if (click || !live_.empty() || !key_taps_.empty() || !input.empty()) return false;
  for (const std::size_t index : order_) {
    if (index >= session.tracks.size()) continue;
    const Track& track = session.tracks[index];
    const auto it = strips_.find(track.id);
    if (it == strips_.end()) continue;
    const bool runs = render_steps_detail::first_stage(track) || render_steps_detail::bus_fed_stage(track);
    if (runs && !runs_ahead(session, track, it->second)) return false;
  }
  return true;
}

void MixEngine::pipeline_run(const davud_model::session::Session& session, std::int64_t position, std::size_t frames,
                             std::span<const std::span<float>> out) {
  const davud_dsp::FlushDenormals flush_denormals;
  routing::find_solo(session, solo_);
  solo_known_ = true;
  gather_first_stage(session);
  // Every meter exists before the stages run: they never change the meter map.
  run_meters_.clear();
  for (const auto& [index, s] : work_) run_meters_.push_back(&strip_meter(session.tracks[index].id, *s));
  for (const Track& track : session.tracks) {
    const bool last_stage = track.kind == davud_model::track::TrackKind::Master || render_steps_detail::bus_fed_stage(track);
    if (last_stage && strips_.contains(track.id)) meter_for(track.id);
  }

  const std::size_t blocks = (frames + max_block_ - 1) / max_block_;
  const std::size_t threads = pool_threads();
  const std::size_t per_token = threads == 1 ? kBlocksAlone : kBlocksPerToken;
  // The groups are cut between fours of strips (`run_four`) where there are
  // as many fours as stages wanted (one thread wants one stage: its groups
  // would run one after the other anyway), else between pairs (`run_pair`),
  // so that every strip but the last few renders beside its twins.
  const std::size_t wanted = threads == 1 ? 1 : kStagesPerThread * threads;
  const std::size_t unit = (work_.size() + 3) / 4 >= wanted ? 4 : 2;
  const std::size_t units = (work_.size() + unit - 1) / unit;
  const std::size_t groups = std::clamp<std::size_t>(wanted, 1, std::max<std::size_t>(units, 1));
  const std::size_t tokens = threads == 1 ? 1 : groups + 2;
  const std::size_t slots = tokens * per_token;
  if (run_mixes_.size() < slots) run_mixes_.resize(slots);
  for (auto& m : run_mixes_) {
    if (m.size() != mix_.size()) m.assign(mix_.size(), std::vector<float>(max_block_, 0.0F));
  }
  if (run_buses_.size() < slots) run_buses_.resize(slots);
  for (auto& b : run_buses_) {
    if (!same_shape(buses_, b)) b = buses_;
  }
  std::vector<std::span<float>> block_out(out.size());

  // Token t carries blocks [starts[t], starts[t + 1]) (the last one to the
  // run's end); block b's mix is slot b % slots, since the tokens in flight
  // hold consecutive blocks, at most `slots` of them.
  const std::vector<std::size_t> starts = token_starts(blocks, per_token, threads == 1 ? 0 : threads);
  const std::size_t token_count = starts.size();
  const auto first_of = [&](std::size_t t) { return starts[t]; };
  const auto end_of = [&](std::size_t t) { return t + 1 < token_count ? starts[t + 1] : blocks; };
  const auto at_of = [&](std::size_t b) {
    return davud_time::sat_add(position, static_cast<std::int64_t>(b * max_block_));
  };
  const auto frames_of = [&](std::size_t b) { return std::min(max_block_, frames - b * max_block_); };
  const auto begin_token = [&](std::size_t t) {
    for (std::size_t b = first_of(t); b < end_of(t); ++b) {
      render_steps_detail::clear_first(run_mixes_[b % slots], frames_of(b));
      for (auto& [id, bus] : run_buses_[b % slots]) render_steps_detail::clear_first(bus.buffers, frames_of(b));
    }
  };
  // Every block of the run shares its faders' positions and its transport
  // among its strips, as a block rendered on its own does.
  const double* ramp = fader_ramp(max_block_);
  run_transports_.clear();
  for (std::size_t b = 0; b < blocks; ++b) {
    run_transports_.push_back(automation::transport_at(session, at_of(b), !stopped, recording));
  }
  const auto block_of = [&](std::size_t b) {
    const std::size_t f = frames_of(b);
    return strip::BlockCtx{
        &input, stopped, recording, false, at_of(b), f, &solo_, f == max_block_ ? ramp : nullptr, &run_transports_[b],
        late_reads};
  };
  // What follows a strip's block `b`: what no bus may receive is silenced,
  // and the rest reaches the block's mix and buses.
  const auto route_block = [&](const Track& track, std::size_t k, const strip::BlockCtx& block, std::size_t b) {
    strip::Strip& s = *work_[k].second;
    render_steps_detail::silence_broken(s, block.frames);
    route_strip(track, s, block.position, block.frames, run_mixes_[b % slots], run_buses_[b % slots], *run_meters_[k]);
  };
  // Strip `k` alone over the token's blocks.
  const auto run_alone = [&](std::size_t k, std::size_t t) {
    const Track& track = session.tracks[work_[k].first];
    strip::Strip& s = *work_[k].second;
    for (std::size_t b = first_of(t); b < end_of(t); ++b) {
      const strip::BlockCtx block = block_of(b);
      strip::process_strip(session, track, s, run_buses_[b % slots], key_taps_, block);
      route_block(track, k, block, b);
    }
  };
  // Strips `k` and `k + 1` side by side over the token's blocks, so that a
  // processor whose kind takes a twin along runs both strips' blocks in one
  // pass (first-stage strips read no bus). Each block's mix and buses still
  // receive strip `k` before strip `k + 1`.
  const auto run_pair = [&](std::size_t k, std::size_t t) {
    const Track& track_a = session.tracks[work_[k].first];
    const Track& track_b = session.tracks[work_[k + 1].first];
    strip::Strip& a = *work_[k].second;
    strip::Strip& b = *work_[k + 1].second;
    for (std::size_t n = first_of(t); n < end_of(t); ++n) {
      const strip::BlockCtx block = block_of(n);
      strip::process_strip_pair(session, track_a, a, track_b, b, run_buses_[n % slots], key_taps_, block);
      route_block(track_a, k, block, n);
      route_block(track_b, k + 1, block, n);
    }
  };
  // Strips `k` to `k + 3` in the same way, four at a time, so that a
  // processor whose kind takes three twins along runs their blocks in one
  // pass.
  const auto run_four = [&](std::size_t k, std::size_t t) {
    std::array<strip::TrackStrip, 4> four;
    for (std::size_t i = 0; i < 4; ++i) four[i] = {&session.tracks[work_[k + i].first], work_[k + i].second};
    for (std::size_t n = first_of(t); n < end_of(t); ++n) {
      const strip::BlockCtx block = block_of(n);
      strip::process_strip_four(session, four, run_buses_[n % slots], key_taps_, block);
      for (std::size_t i = 0; i < 4; ++i) route_block(*four[i].first, k + i, block, n);
    }
  };
  const auto has_inserts = [&](std::size_t k) {
    return strip::insert_positions(session.tracks[work_[k].first], *work_[k].second) != 0;
  };
  // Strips `k` and `k + 1`: a pair of which one holds no processor to take
  // along runs alone.
  const auto run_two = [&](std::size_t k, std::size_t t) {
    if (has_inserts(k) && has_inserts(k + 1)) {
      run_pair(k, t);
    } else {
      run_alone(k, t);
      run_alone(k + 1, t);
    }
  };
  // The group's strips render the token's blocks in a row, four or two at
  // a time, while their buffers are in this thread's cache, adding each
  // block to that block's mix and buses; four of which one holds no
  // processor run as two pairs, and an odd strip out runs alone.
  const auto run_group = [&](std::size_t g, std::size_t t) {
    const std::size_t first = std::min(work_.size(), unit * (units * g / groups));
    const std::size_t end = std::min(work_.size(), unit * (units * (g + 1) / groups));
    std::size_t k = first;
    for (; k + 3 < end; k += 4) {
      if (has_inserts(k) && has_inserts(k + 1) && has_inserts(k + 2) && has_inserts(k + 3)) {
        run_four(k, t);
      } else {
        run_two(k, t);
        run_two(k + 2, t);
      }
    }
    for (; k + 1 < end; k += 2) run_two(k, t);
    if (k < end) run_alone(k, t);
  };
  const auto end_token = [&](std::size_t t) {
    for (std::size_t b = first_of(t); b < end_of(t); ++b) {
      const std::size_t f = frames_of(b);
      const std::int64_t at = at_of(b);
      std::swap(mix_, run_mixes_[b % slots]);
      swap_bus_buffers(buses_, run_buses_[b % slots]);
      compensate_delay(session, at, f, 0);  // every first-stage latency is 0 (or not compensated)
      bus_fed_block(session, block_of(b));
      for (std::size_t j = 0; j < out.size(); ++j) {
        const std::size_t from = std::min(b * max_block_, out[j].size());
        block_out[j] = out[j].subspan(from, std::min(f, out[j].size() - from));
      }
      finish_block(session, at, f, false, block_out);
    }
  };

  if (threads == 1) {
    for (std::size_t t = 0; t < token_count; ++t) {
      begin_token(t);
      for (std::size_t g = 0; g < groups; ++g) run_group(g, t);
      end_token(t);
    }
  } else {
    // Every stage takes the tokens one at a time in order; a token passes
    // group g before group g+1, so each mix receives the strips in order.
    constexpr auto kInOrder = tbb::filter_mode::serial_in_order;
    std::size_t next = 0;
    tbb::filter<void, std::size_t> chain =
        tbb::make_filter<void, std::size_t>(kInOrder, [&](tbb::flow_control& control) -> std::size_t {
          if (next == token_count) {
            control.stop();
            return 0;
          }
          begin_token(next);
          return next++;
        });
    for (std::size_t g = 0; g < groups; ++g) {
      chain = chain & tbb::make_filter<std::size_t, std::size_t>(kInOrder, [&, g](std::size_t t) {
                // A pool worker never counts as an audio thread, and flushes
                // denormals as the thread that handed the run over does.
                const threads::AudioThreadScope scope(false);
                const davud_dsp::FlushDenormals worker_flush;
                run_group(g, t);
                return t;
              });
    }
    tbb::parallel_pipeline(tokens, chain & tbb::make_filter<std::size_t, void>(kInOrder, [&](std::size_t t) {
                                     const threads::AudioThreadScope scope(false);
                                     const davud_dsp::FlushDenormals worker_flush;
                                     end_token(t);
                                   }));
  }
  work_.clear();
  next_position_ = davud_time::sat_add(position, static_cast<std::int64_t>(frames));
  ++pipelined_runs_;
}

void MixEngine::bus_fed_block(const davud_model::session::Session& session, const strip::BlockCtx& block) {
  const std::int64_t position = block.position;
  const std::size_t f = block.frames;
  // No position before the first that gather_first_stage found bus-fed holds one.
  for (std::size_t k = first_bus_fed_; k < order_.size(); ++k) {
    const std::size_t index = order_[k];
    if (index >= session.tracks.size()) continue;
    const Track& track = session.tracks[index];
    if (!render_steps_detail::bus_fed_stage(track)) continue;
    strip::Strip* found = order_strip(k, track);
    if (found == nullptr) continue;
    strip::Strip& s = *found;
    render_steps_detail::grow_scratch(s, max_block_);
    s.wants_levels = metering;
    strip::process_strip(session, track, s, buses_, key_taps_, block);
    render_steps_detail::silence_broken(s, f);
    const std::size_t delay =
        session.edit.delay_compensation && aux_latency_ > s.latency ? aux_latency_ - s.latency : 0;
    set_delay(s.comp_delay, delay, s.buffers.size());
    s.comp_delay.process(s.buffers, s.buffers.size(), f);
    set_delay(s.output_delay, 0, s.buffers.size());
    route_strip(track, s, position, f, mix_, meter_for(track.id));
  }
}

}  // namespace davud_mix
