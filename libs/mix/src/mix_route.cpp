// Where a processed strip goes: its meter, its sends into buses and its
// panned output into the main mix or a bus; the latency bookkeeping that
// keeps every path aligned, and the bus queries of recorders and renders.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>

#include "davud/dsp/offline/channel_peak.h"
#include "davud/mix/automation.h"
#include "davud/mix/block_kernels.h"
#include "davud/mix/channel_spans.h"
#include "davud/mix/fader.h"
#include "davud/mix/mix_engine.h"
#include "davud/mix/pan.h"
#include "davud/mix/routing.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_mix {

namespace {

using davud_model::mixer::Route;
using davud_model::track::Track;
using davud_model::track::TrackKind;

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) noexcept { return b > ~std::uint64_t{0} - a ? ~std::uint64_t{0} : a + b; }

// The loudest source channel over the block; a channel shorter than the block counts 0.
float block_peak(const strip::Buffers& source, std::size_t frames) noexcept {
  float peak = 0.0F;
  for (const auto& channel : source) {
    if (channel.size() < frames) continue;
    peak = std::max(peak, davud_dsp::offline::channel_peak(std::span<const float>(channel.data(), frames)));
  }
  return peak;
}

// db_to_gain(db), worked out again only when the level's bits changed.
float gain_of(strip::LevelGain& memo, float db) noexcept {
  if (std::bit_cast<std::uint32_t>(db) != std::bit_cast<std::uint32_t>(memo.db)) {
    memo.db = db;
    memo.gain = strip::db_to_gain(db);
  }
  return memo.gain;
}

bool used(float g) noexcept { return !(g == 0.0F); }  // a NaN entry counts as used

// Whether a stereo matrix takes each side only into its own side.
bool side_to_side(const pan::PanMatrix& matrix) noexcept {
  const auto& g = matrix.gains;
  return used(g[0][0]) && !used(g[1][0]) && !used(g[0][1]) && used(g[1][1]);
}

// Whether a stereo matrix takes both sides into both sides.
bool both_sides(const pan::PanMatrix& matrix) noexcept {
  const auto& g = matrix.gains;
  return used(g[0][0]) && used(g[1][0]) && used(g[0][1]) && used(g[1][1]);
}

// Two channels, each holding the block.
bool stereo_span(const strip::Buffers& buffers, std::size_t frames) noexcept {
  return frames > 0 && buffers.size() == 2 && buffers[0].size() >= frames && buffers[1].size() >= frames;
}

// A side-to-side send of the strip's block into a bus, not yet added.
struct HeldSend {
  float* left = nullptr;  // null: nothing held
  float* right = nullptr;
  float left_gain = 0.0F;
  float right_gain = 0.0F;
  const strip::Buffers* bus = nullptr;    // whose sides `left` and `right` are
  const strip::Buffers* block = nullptr;  // the strip's
  std::size_t frames = 0;

  // Adds it on its own pass (what apply_matrix_pair does for such a send).
  void add() noexcept {
    if (left == nullptr) return;
    kernels::add_weighted_each(left, (*block)[0].data(), left_gain, right, (*block)[1].data(), right_gain, frames);
    left = nullptr;
  }
};

}  // namespace

using davud_model::BusId;
using davud_model::mixer::Route;
using davud_model::track::Track;
using davud_model::track::TrackKind;

void MixEngine::compensate_delay(const davud_model::session::Session& session, std::int64_t position,
                                 std::size_t frames, std::uint64_t strip_latency) {
  std::uint64_t u = 0;
  std::uint64_t l = 0;
  std::uint64_t o = 0;
  const bool on = session.edit.delay_compensation;
  aux_fed_buses_.clear();
  if (on) {
    // One pass over the tracks: the bus-fed tracks' largest latency and the
    // buses they feed, and the masters' latencies in series.
    for (const Track& track : session.tracks) {
      if (track.inactive || track.kind == TrackKind::Vca) continue;
      const bool master = track.kind == TrackKind::Master;
      if (!master && !routing::is_bus_fed(track)) continue;
      if (auto it = strips_.find(track.id); it != strips_.end()) {
        const std::uint64_t latency = strip::note_insert_latency(track, it->second, position);
        if (master) {
          o = sat_add(o, latency);
        } else {
          l = std::max<std::uint64_t>(l, latency);
        }
      }
      if (master) continue;
      const auto* bus = std::get_if<Route::Bus>(&track.mixer.output.target);
      if (bus != nullptr && std::find(aux_fed_buses_.begin(), aux_fed_buses_.end(), bus->id) == aux_fed_buses_.end()) {
        aux_fed_buses_.push_back(bus->id);
      }
    }
    u = strip_latency;
  }
  track_latency_ = u;
  total_latency_ = sat_add(sat_add(u, o), l);
  aux_latency_ = l;

  for (auto& [id, tap] : key_taps_) {
    const std::size_t delay = u > tap.latency ? static_cast<std::size_t>(u - tap.latency) : 0;
    set_delay(tap.delay, delay, tap.buffers.size());
    tap.delay.process(tap.buffers, tap.buffers.size(), frames);
    tap.latency = 0;
  }
}

void MixEngine::route_strip(const Track& track, strip::Strip& s, std::int64_t position, std::size_t frames,
                            strip::Buffers& main, meter::StripMeter& m) {
  route_strip(track, s, position, frames, main, buses_, m);
}

void MixEngine::route_strip(const Track& track, strip::Strip& s, std::int64_t position, std::size_t frames,
                            strip::Buffers& main, strip::BusMap& buses, meter::StripMeter& m) {
  const auto& mixer = track.mixer;
  const std::size_t channels = s.buffers.size();
  // What the strip's block found, when it is this track's at this
  // position; taken once, whatever this route does.
  const strip::BlockFinds finds = s.finds;
  s.finds.track = nullptr;
  const bool found = finds.holds(track, position);
  if (metering) {
    // A delay that ran since the check changed the block the levels were read from.
    const strip::DelayLine& delay = s.comp_delay;
    if (s.levels.fresh && s.levels.frames == frames && s.levels.channels == channels && delay.delay == 0) {
      m.take(s.levels, s.gain_reduction_db);
    } else {
      strip::ChannelViews views(s.buffers);
      m.measure(views.spans(), channels, frames, s.gain_reduction_db);
    }
  }
  s.levels.fresh = false;
  m.console_reduction_db = -s.console.compressor_gain_db();
  m.last_failed = s.last_failed;
  m.last_failure = s.last_failure;
  m.failures = s.failures;

  std::array<float, meter::kMeterSends> send_meters{};
  // A post-fader send from a stereo strip side to side into a stereo bus
  // (the usual one) waits for the output's pass to share its read of the
  // block; any other path adds it on its own. The send's sums are the same
  // either way: the bus is not the output's destination, and nothing
  // between changes the block.
  HeldSend held;
  const std::size_t send_slots = found && !finds.sends ? 0 : mixer.sends.size();
  for (std::size_t i = 0; i < send_slots; ++i) {
    const auto& send = mixer.sends[i];
    if (!send || s.muted || automation::send_muted(track, i, send->mute, position)) continue;
    const float level = automation::send_level(track, i, send->level_db, position);
    const float gain =
        i < s.send_gains.size() ? gain_of(s.send_gains[i], level) : strip::db_to_gain(level);
    const auto* target = std::get_if<Route::Bus>(&send->target.target);
    if (target == nullptr || gain <= 0.0F) continue;
    auto bus = buses.find(target->id);
    if (bus == buses.end()) continue;
    strip::Buffers& source = send->pre_fader ? s.pre_fader : s.buffers;
    if (metering && i < meter::kMeterSends) {
      const float level = block_peak(source, frames) * gain;
      send_meters[i] = std::isfinite(level) ? level : 0.0F;
    }
    const std::size_t source_channels = std::min(source.size(), pan::kMatrixSize);
    pan::PanInput input{-1.0F, 1.0F, nullptr};
    if (source_channels == 1) input = {automation::send_pan(track, i, send->pan, position), 0.0F, nullptr};
    if (send->surround) {
      input.surround = &*send->surround;
    } else if (mixer.surround && send->follow_main_pan) {
      input.surround = &*mixer.surround;
    }
    const std::size_t bus_channels = std::min(bus->second.buffers.size(), pan::kMatrixSize);
    const pan::PanRequest request{strip::strip_format(track, channels), source_channels, bus->second.format,
                                  bus_channels, input};
    std::optional<pan::PanMatrix> made;  // for a slot past the memos (the model keeps ten)
    const pan::PanMatrix& matrix =
        i < s.send_pan.size() ? s.send_pan[i].of(request) : made.emplace(pan::build_matrix(request));
    strip::Buffers& into = bus->second.buffers;
    if (!send->pre_fader && side_to_side(matrix) && stereo_span(source, frames) &&
        stereo_span(into, frames)) {
      // Held for the output's pass, which reads the block anyway.
      held.add();
      held.left = into[0].data();
      held.right = into[1].data();
      held.left_gain = gain * matrix.gains[0][0];
      held.right_gain = gain * matrix.gains[1][1];
      held.bus = &into;
      held.block = &s.buffers;
      held.frames = frames;
      continue;
    }
    strip::ChannelViews from(source);
    strip::ChannelViews to(into);
    pan::apply_matrix_span(from.spans(), source_channels, 0, frames, to.spans(), bus_channels, matrix, gain);
  }
  m.sends = send_meters;

  strip::Buffers* dest = nullptr;
  davud_model::mixer::ChannelFormat dest_format = main_format_;
  if (std::holds_alternative<Route::Main>(mixer.output.target)) {
    dest = &main;
  } else if (const auto* bus = std::get_if<Route::Bus>(&mixer.output.target)) {
    auto found = buses.find(bus->id);
    if (found == buses.end()) {
      held.add();
      return;
    }
    dest = &found->second.buffers;
    dest_format = found->second.format;
  } else {
    held.add();
    return;
  }
  // (A send into the bus the strip's output goes to is added first, as it comes.)
  if (held.bus == dest) held.add();

  strip::Buffers* source = &s.buffers;
  if (s.output_delay.delay != 0) {
    if (s.output_scratch.size() != channels) s.output_scratch.resize(channels);
    for (std::size_t k = 0; k < channels; ++k) {
      const auto& from = s.buffers[k];
      auto& to = s.output_scratch[k];
      if (from.size() < frames) {
        to.clear();
        continue;
      }
      to.assign(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(frames));
    }
    s.output_delay.process(s.output_scratch, channels, frames);
    source = &s.output_scratch;
  }

  const std::size_t source_channels = std::min(channels, pan::kMatrixSize);
  const std::size_t dest_channels = std::min(dest->size(), pan::kMatrixSize);
  const automation::PanLanes lanes = found ? finds.pan : automation::pan_lanes(track);
  const pan::PanMatrix* steady = s.output_pan.held();
  const bool same_route = !lanes.any && steady != nullptr && s.output_of == &track &&
                          s.output_channels == dest->size() && s.output_format == dest_format;
  if (same_route && frames > 0 && source->size() == 2 && dest->size() == 2 && (*source)[0].size() >= frames &&
      (*source)[1].size() >= frames && (*dest)[0].size() >= frames && (*dest)[1].size() >= frames) {
    // The same route as the last block's, a stereo strip into a stereo
    // destination (the usual one): straight to the pair's sums.
    const float* a = (*source)[0].data();
    const float* b = (*source)[1].data();
    if (held.left != nullptr && source == &s.buffers && both_sides(*steady)) {
      const auto& g = steady->gains;
      kernels::add_weighted_pair_both_and_each((*dest)[0].data(), (*dest)[1].data(), a, b, g[0][0], g[1][0], g[0][1],
                                               g[1][1], held.left, held.left_gain, held.right, held.right_gain, frames);
      return;
    }
    held.add();
    pan::apply_matrix_pair(a, b, (*dest)[0].data(), (*dest)[1].data(), frames, *steady, 1.0F);
    return;
  }
  held.add();
  strip::ChannelViews from(*source);
  strip::ChannelViews to(*dest);
  if (same_route) {
    // The same route as the last block's: one matrix over the whole block.
    pan::apply_matrix_span(from.spans(), source_channels, 0, frames, to.spans(), dest_channels, *steady, 1.0F);
    return;
  }
  const auto format = strip::strip_format(track, channels);
  const davud_model::mixer::SurroundPan* surround = mixer.surround ? &*mixer.surround : nullptr;
  std::size_t start = 0;
  while (start < frames) {
    const automation::PanSpan span = automation::pan_segment(lanes, position, start, frames);
    const std::size_t end = std::max(span.end, start + 1);
    pan::PanInput input{0.0F, 0.0F, surround};
    if (source_channels == 2) {
      const auto [left, right] = automation::stereo_pans(track, lanes, span.read_at);
      input.pan_a = left;
      input.pan_b = right;
    } else {
      input.pan_a = automation::pan_at(track, lanes, 0, span.read_at);
      input.pan_b = automation::pan_at(track, lanes, 1, span.read_at);
    }
    const pan::PanMatrix& matrix = s.output_pan.of({format, source_channels, dest_format, dest_channels, input});
    pan::apply_matrix_span(from.spans(), source_channels, start, std::min(end, frames), to.spans(), dest_channels,
                           matrix, 1.0F);
    start = end;
  }
  // Without a pan lane the one matrix the block used holds for the blocks to
  // come, until the session arrives again.
  s.output_of = !lanes.any && frames > 0 ? &track : nullptr;
  s.output_format = dest_format;
  s.output_channels = dest->size();
}

std::uint64_t MixEngine::bus_latency(BusId bus) const noexcept {
  const bool aux_fed = std::find(aux_fed_buses_.begin(), aux_fed_buses_.end(), bus) != aux_fed_buses_.end();
  return aux_fed ? sat_add(track_latency_, aux_latency_) : track_latency_;
}

std::optional<BusBlock> MixEngine::bus_block(BusId bus) const noexcept {
  const auto it = buses_.find(bus);
  if (it == buses_.end()) return std::nullopt;
  return BusBlock{&it->second.buffers, it->second.buffers.size(), bus_latency(bus)};
}

void MixEngine::copy_bus(BusId bus, std::size_t frames, std::span<const std::span<float>> out) const noexcept {
  for (const auto& channel : out) std::fill_n(channel.begin(), std::min(frames, channel.size()), 0.0F);
  const auto it = buses_.find(bus);
  if (it == buses_.end() || frames == 0) return;
  const auto& buffers = it->second.buffers;
  const std::size_t shared = std::min(buffers.size(), out.size());
  for (std::size_t i = 0; i < shared; ++i) {
    const std::size_t n = std::min(frames, out[i].size());
    for (std::size_t k = 0; k < n; ++k) {
      const float x = k < buffers[i].size() ? buffers[i][k] : 0.0F;
      out[i][k] = std::isfinite(x) ? x : 0.0F;
    }
  }
}

}  // namespace davud_mix
