#include "davud/dsp/plugins/dynamics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "decibel_lanes.h"
#include "dynamics_lanes.h"

// The chunk passes run eight or sixteen slots to a vector (dynamics_lanes.h)
// in the builds of Compressor::run; nothing that takes or gives such a
// vector is called across a library, so GCC's note on the calling
// convention a build without them gives them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace davud_dsp::plugins::dynamics {

namespace {

enum CompressorParam : std::size_t {
  kThreshold,
  kRatio,
  kAttack,
  kRelease,
  kKnee,
  kMakeup,
  kScHpfOn,
  kScHpfFreq,
  kLimiter,
  kLookahead,
  kMix,
};

constexpr float kCompressorGlideMs = 20.0f;
constexpr float kLimiterRatio = 1000.0f;
constexpr float kFloorDb = -144.0f;
// Samples worked out together by the compressor, as many as one envelope
// call takes: its scratch lives on the stack. Longer chunks spread each
// envelope call's start over more steps, as long as a pair's scratch and
// envelope lines stay in the first-level cache (at 1024 they no longer do).
constexpr std::size_t kCompressorChunk = envelope_glide::kMostSteps;

// Floats in a vector of lanes V.
template <class V>
inline constexpr std::size_t kWidthOf = sizeof(V) / sizeof(float);

// The largest of 0 and every value added, a vector V at a time: the
// finite envelopes' largest in any order, without a chain of dependent
// steps within a chunk or from one chunk to the next.
template <class V>
struct Largest {
  static constexpr std::size_t kWidth = kWidthOf<V>;
  V most{};
  float rest = 0.0f;

  [[gnu::always_inline]] inline void add(const float* values, std::size_t m) {
    std::size_t i = 0;
    for (; i + kWidth <= m; i += kWidth) {
      const V v = lanes::load<V>(values + i);
      most = v > most ? v : most;
    }
    for (; i < m; ++i) rest = std::max(rest, values[i]);
  }

  [[gnu::always_inline]] inline float value() const {
    float out = rest;
    for (std::size_t k = 0; k < kWidth; ++k) out = std::max(out, most[k]);
    return out;
  }
};

float one_pole_ms(float ms, float sample_rate) { return one_pole_samples(static_cast<double>(ms) * sample_rate / 1000.0); }

// The detector filter over a run of samples, the steps Biquad::process
// takes on each, with the state in registers instead of stored and read
// back on every sample; K channels side by side, so that their chains of
// dependent steps overlap. Inlined into both builds of Compressor::run.
template <std::size_t K>
[[gnu::always_inline]] inline void high_pass_run(const std::array<Biquad*, K>& filters,
                                                 const std::array<const float*, K>& in,
                                                 const std::array<float*, K>& out, std::size_t count) {
  std::array<Coeffs, K> c;
  std::array<float, K> s1;
  std::array<float, K> s2;
  for (std::size_t k = 0; k < K; ++k) {
    c[k] = filters[k]->coeffs();
    s1[k] = filters[k]->s1();
    s2[k] = filters[k]->s2();
  }
  // The first state is kept as worked out, before its flush: the output
  // b0 x + flush(s1) is picked from b0 x + s1 and b0 x + 0, both summed
  // while the flush's test runs, instead of the sum waiting for the test.
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t k = 0; k < K; ++k) {
      const float x = in[k][i];
      const float fed = c[k].b0 * x;
      const float y = flush(s1[k]) == 0.0f ? fed + 0.0f : fed + s1[k];
      if (!std::isfinite(y)) {  // a non-finite output clears the state and gives 0
        s1[k] = s2[k] = 0.0f;
        out[k][i] = 0.0f;
        continue;
      }
      s1[k] = s2[k] + c[k].b1 * x - c[k].a1 * y;
      s2[k] = flush(c[k].b2 * x - c[k].a2 * y);
      out[k][i] = y;
    }
  }
  for (std::size_t k = 0; k < K; ++k) filters[k]->set_state(flush(s1[k]), s2[k]);
}

// The comparison (double)d < q of a float d with a double q >= 0, as one
// of floats: it holds exactly when d < float_threshold(q), the smallest
// float not below q.
float float_threshold(double q) {
  float f = static_cast<float>(q);
  if (static_cast<double>(f) < q) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

}  // namespace

const PluginInfo& compressor_info() {
  static const PluginInfo info{"compressor",
                               "Diro Zovidazudu",
                               "Grip",
                               {
                                   {"threshold", "Threshold", -60, 0, -20, Unit::Db, Taper::Linear, {}},
                                   {"ratio", "Ratio", 1, 100, 4, Unit::Ratio, Taper::Log, {}},
                                   {"attack", "Attack", 0.01f, 300, 10, Unit::Ms, Taper::Log, {}},
                                   {"release", "Release", 5, 3000, 100, Unit::Ms, Taper::Log, {}},
                                   {"knee", "Knee", 0, 24, 6, Unit::Db, Taper::Linear, {}},
                                   {"makeup", "Makeup", 0, 40, 0, Unit::Db, Taper::Linear, {}},
                                   {"sc_hpf_on", "SC HPF", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
                                   {"sc_hpf_freq", "SC HPF Freq", 20, 500, 100, Unit::Hz, Taper::Log, {}},
                                   {"limiter", "Limit", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
                                   {"lookahead", "Lookahead", 0, 10, 0, Unit::Ms, Taper::Linear, {}},
                                   {"mix", "Mix", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
                               },
                               Category::Dynamics,
                               false};
  return info;
}

float compressor_curve(float level_db, float threshold_db, float ratio, float knee_db) {
  return lanes::soft_knee(level_db, threshold_db, ratio, knee_db);
}

Compressor::Compressor() : params_(compressor_info().params) { update(); }

void Compressor::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  const std::size_t n = sane_channels(channels);
  sidechain_.assign(n, Biquad{});
  const auto capacity = std::max<std::size_t>(static_cast<std::size_t>(std::ceil(0.01 * sample_rate_)) + 2, 2);
  lookahead_lines_.assign(n, DelayLine{});
  for (DelayLine& line : lookahead_lines_) line.allocate(capacity);
  const float coefficient = one_pole_ms(kCompressorGlideMs, sample_rate_);
  makeup_.coefficient = coefficient;
  mix_.coefficient = coefficient;
  update();
  reset();
}

void Compressor::reset() {
  for (Biquad& filter : sidechain_) filter.reset();
  for (DelayLine& line : lookahead_lines_) line.clear();
  glide_ = {};
  block_reduction_ = 0.0f;
  makeup_.jump();
  mix_.jump();
}

bool Compressor::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update();
  return true;
}

void Compressor::update() {
  attack_ = one_pole_ms(params_.value_at(kAttack), sample_rate_);
  release_ = one_pole_ms(params_.value_at(kRelease), sample_rate_);
  glide_coefficients_ = envelope_glide::Coefficients::of(attack_, release_);

  const float makeup_db = params_.value_at(kMakeup);
  const float makeup = makeup_db <= kFloorDb ? 0.0f : static_cast<float>(std::pow(10.0, std::min(makeup_db, 40.0f) / 20.0));
  if (std::isfinite(makeup)) makeup_.target = makeup;
  const float mix = params_.value_at(kMix) / 100.0f;
  if (std::isfinite(mix)) mix_.target = mix;

  const Coeffs hpf = Coeffs::design(Shape::HighPass, params_.value_at(kScHpfFreq), 0.70710677f, 0.0f, sample_rate_);
  for (Biquad& filter : sidechain_) filter.set_coeffs(hpf);

  lookahead_ = 0;
  if (!lookahead_lines_.empty()) {
    const double samples = static_cast<double>(sample_rate_) * params_.value_at(kLookahead) / 1000.0;
    const std::size_t length = lookahead_lines_.front().length();
    const std::size_t limit = length < 3 ? 0 : length - 3;
    if (std::isfinite(samples)) lookahead_ = std::min(static_cast<std::size_t>(std::round(std::max(samples, 0.0))), limit);
  }
}

namespace {

// Copies each sample into `history`, then scales it by its wet gain plus
// the dry share. (The two never overlap: the history is a delay line's.)
// A vector V at a time in the one pass. The sample goes through a register
// the compiler cannot see into before it is stored: a store of the value
// just loaded is a copy it would split off into a call of its own and a
// second pass over the chunk.
template <class V>
[[gnu::always_inline]] inline void record_and_scale(float* __restrict samples, float* __restrict history,
                                                    const float* __restrict wet, float dry, std::size_t n) {
  constexpr std::size_t kWidth = kWidthOf<V>;
  std::size_t i = 0;
  for (; i + kWidth <= n; i += kWidth) {
    V x = lanes::load<V>(samples + i);
    asm("" : "+v"(x));
    lanes::store(history + i, x);
    lanes::store(samples + i, x * lanes::load<V>(wet + i) + x * dry);
  }
  for (; i < n; ++i) {
    float x = samples[i];
    asm("" : "+v"(x));
    history[i] = x;
    samples[i] = x * wet[i] + x * dry;
  }
}

decibel_lanes::Path decibel_path_of(ChunkPath path) {
  switch (path) {
    case ChunkPath::kAvx512:
      return decibel_lanes::Path::kAvx512;
    case ChunkPath::kAvx2:
      return decibel_lanes::Path::kAvx2;
    case ChunkPath::kBaseline:
      break;
  }
  return decibel_lanes::Path::kBaseline;
}

}  // namespace

bool chunk_path_available(ChunkPath path) { return decibel_lanes::path_available(decibel_path_of(path)); }

ChunkPath widest_chunk_path() {
  if (chunk_path_available(ChunkPath::kAvx512)) return ChunkPath::kAvx512;
  return chunk_path_available(ChunkPath::kAvx2) ? ChunkPath::kAvx2 : ChunkPath::kBaseline;
}

// One instance's block a chunk at a time: what its settings give for the
// block, and the passes before and after the envelope over a chunk's
// slots (its Scratch), a vector of Lanes at a time where they take
// several. A block alone and a pair each take these in turn, so that an
// instance does the same operations in the same order either way. Its
// members are inlined into every build of each caller.
//
// The rule is one of samples in a row, but only the envelope depends on
// the sample before: a chunk at a time, the detector levels, the envelope,
// the gains and the output each get a pass of their own (the same
// operations on every sample as one loop would do), so the independent
// log and power calls of a chunk overlap instead of queueing behind the
// envelope, and the detector and output passes run several lanes at once.
// Each pass writes a slot before any pass reads it: no clearing (which
// the string instruction it takes makes a tenth of a block's cost).
template <class Lanes>
struct Compressor::Pass {
  Compressor& self;
  Channels channels;
  std::optional<KeyChannels> key;
  decibel_lanes::Path path;
  std::size_t n;
  std::size_t frames;
  bool hpf_on;
  float ratio;
  float threshold;
  float knee;
  std::size_t lines;
  std::size_t detectors;
  float quiet_below;
  Largest<Lanes> largest;

  // A chunk's slots, apart from the settings: the passes hand them to
  // calls of their own, and the settings then stay in registers.
  struct Scratch {
    std::array<float, kCompressorChunk> level_or_gain;
    std::array<float, kCompressorChunk> held;
    std::array<float, kCompressorChunk> wet;
    std::array<float, kCompressorChunk> dry;
  };

  [[gnu::always_inline]] inline Pass(Compressor& compressor, Channels block, std::optional<KeyChannels> key_block,
                                     std::size_t frame_count);
  // The chunk's reduction targets, into level_or_gain.
  [[gnu::always_inline]] inline void targets(Scratch& scratch, std::size_t start, std::size_t m);
  // From the envelope in `held`: the chunk's gains, applied.
  [[gnu::always_inline]] inline void apply(Scratch& scratch, std::size_t start, std::size_t m);
  [[gnu::always_inline]] inline void finish() { self.block_reduction_ = largest.value(); }
};

template <class Lanes>
Compressor::Pass<Lanes>::Pass(Compressor& compressor, Channels block, std::optional<KeyChannels> key_block,
                              std::size_t frame_count)
    : self(compressor), channels(block), key(key_block), path(decibel_path_of(compressor.chunk_path_)) {
  n = std::min(channels.size(), self.lookahead_lines_.size());
  frames = frames_in(channels, n, frame_count);
  hpf_on = self.params_.value_at(kScHpfOn) >= 0.5f;
  ratio = self.params_.value_at(kLimiter) >= 0.5f ? kLimiterRatio : std::max(self.params_.value_at(kRatio), 1.0f);
  threshold = self.params_.value_at(kThreshold);
  knee = self.params_.value_at(kKnee);
  lines = self.lookahead_lines_.size();
  detectors = key ? key->size() : n;
  // Below this magnitude the level lies under the knee by a margin far
  // larger than the rounding of the log: the curve gives 0 without it.
  const float knee_start = threshold - (knee > 0.001f ? knee / 2.0f : 0.0f);
  if (std::bit_cast<std::uint32_t>(knee_start) != std::bit_cast<std::uint32_t>(self.quiet_knee_start_)) {
    self.quiet_knee_start_ = knee_start;
    const double quiet =
        knee_start > kFloorDb + 1.0f ? std::pow(10.0, static_cast<double>(knee_start) / 20.0) * (1.0 - 1e-4) : 0.0;
    self.quiet_below_ = float_threshold(quiet);
  }
  quiet_below = self.quiet_below_;
}

template <class Lanes>
void Compressor::Pass<Lanes>::targets(Scratch& scratch, std::size_t start, std::size_t m) {
  std::array<float, kCompressorChunk>& level_or_gain = scratch.level_or_gain;
  std::array<float, kCompressorChunk>& wet = scratch.wet;
  std::array<float, kCompressorChunk>& dry = scratch.dry;
  // Detector: the largest finite magnitude over the detector channels,
  // from 0. The first channel compares with the 0 itself instead of a
  // cleared slot (the same values without a pass that clears). The
  // envelope's slots are free until it is followed.
  std::array<float, kCompressorChunk>& peak = scratch.held;
  // One pass over K detector channels at once (each compared in turn, as
  // passes one after the other would), from 0 for the first.
  // A magnitude is finite exactly when it is at most the largest float;
  // one that is not counts as 0, which never beats the largest so far
  // (itself 0 or more), so the largest finite magnitude is a plain
  // maximum. The finite magnitude is held in a register of its own before
  // it: the compiler would otherwise fold the two picks into one of masks,
  // several dependent steps longer.
  const auto take = [&]<std::size_t K, bool First>(const std::array<const float*, 2>& from, std::size_t count)
                        __attribute__((always_inline)) {
    constexpr std::size_t kWidth = kWidthOf<Lanes>;
    std::size_t i = 0;
    for (; i + kWidth <= count; i += kWidth) {
      Lanes most = First ? Lanes{} : lanes::load<Lanes>(peak.data() + i);
      for (std::size_t k = 0; k < K; ++k) {
        const Lanes magnitude = lanes::magnitude_of(lanes::load<Lanes>(from[k] + i));
        Lanes finite = magnitude <= 3.4028235e38f ? magnitude : Lanes{};
        asm("" : "+v"(finite));
        // A finite magnitude is +0 or more: from 0 it is the largest as it is.
        most = First && k == 0 ? finite : finite > most ? finite : most;
      }
      lanes::store(peak.data() + i, most);
    }
    for (; i < count; ++i) {
      float most = First ? 0.0f : peak[i];
      for (std::size_t k = 0; k < K; ++k) {
        const float magnitude = std::fabs(from[k][i]);
        const float finite = magnitude <= 3.4028235e38f ? magnitude : 0.0f;
        most = finite > most ? finite : most;
      }
      peak[i] = most;
    }
  };
  const auto take_any = [&]<std::size_t K>(bool first, const std::array<const float*, 2>& from, std::size_t count)
                            __attribute__((always_inline)) {
    if (first) {
      take.template operator()<K, true>(from, count);
    } else {
      take.template operator()<K, false>(from, count);
    }
  };
  const auto detector = [&](std::size_t j) {
    std::span<const float> from;
    std::size_t count = m;
    if (key) {
      from = (*key)[j];
      count = from.size() > start ? std::min(m, from.size() - start) : 0;
    } else {
      from = channels[j];
    }
    return std::pair{from.data() + start, count};
  };
  const auto filtered = [&](std::size_t j) { return hpf_on && j < self.sidechain_.size(); };
  if (detectors == 0) std::fill_n(peak.begin(), m, 0.0f);
  // Two channels at a time where they can be. The detector filter runs
  // as a pass of its own, into `wet` and `dry` (free until the gains).
  for (std::size_t j = 0; j < detectors;) {
    const auto [x, count] = detector(j);
    const bool pair = j + 1 < detectors && detector(j + 1).second == count && filtered(j + 1) == filtered(j);
    std::array<const float*, 2> read = {x, pair ? detector(j + 1).first : x};
    if (filtered(j)) {
      if (pair) {
        high_pass_run<2>({&self.sidechain_[j], &self.sidechain_[j + 1]}, read, {wet.data(), dry.data()}, count);
        read = {wet.data(), dry.data()};
      } else {
        high_pass_run<1>({&self.sidechain_[j]}, {x}, {wet.data()}, count);
        read[0] = wet.data();
      }
    }
    if (j == 0) std::fill(peak.begin() + static_cast<std::ptrdiff_t>(count), peak.begin() + static_cast<std::ptrdiff_t>(m), 0.0f);
    if (pair) {
      take_any.template operator()<2>(j == 0, read, count);
    } else {
      take_any.template operator()<1>(j == 0, read, count);
    }
    j += pair ? 2 : 1;
  }
  // (double)d < quiet exactly when d < quiet_below: a comparison of floats.
  // With a bound above 0 (a knee that starts above the floor, as every
  // setting within range has), a level needs its decibels exactly when
  // it is not below the bound, and every such level lies above the floor:
  // the floor's picks change nothing and are left out, and the levels,
  // their decibels and the curve take one pass.
  if (quiet_below > 0.0f) {
    decibel_lanes::reductions_of(peak.data(), level_or_gain.data(), m, {threshold, ratio, knee, quiet_below}, path);
    return;
  }
  // Levels in dB several at once; a silent one needs none.
  const auto needs_level = [bound = quiet_below](float d) { return !(d < bound) && d > 0.0f; };
  for (std::size_t i = 0; i < m; ++i) wet[i] = needs_level(peak[i]) ? peak[i] : 1.0f;
  decibel_lanes::decibels_of(wet.data(), wet.data(), m, path);
  const auto reduction_of = [&](auto d, auto level_db) __attribute__((always_inline)) {
    using Level = decltype(d);
    const Level floor = Level{} + kFloorDb;
    const Level loud = lanes::pick(level_db < floor, floor, level_db);  // std::max(level_db, floor)
    const Level reduction = lanes::soft_knee(lanes::pick(d > 0.0f, loud, floor), threshold, ratio, knee);
    return lanes::pick(d < quiet_below, Level{}, reduction);
  };
  constexpr std::size_t kWidth = kWidthOf<Lanes>;
  std::size_t i = 0;
  for (; i + kWidth <= m; i += kWidth) {
    lanes::store(level_or_gain.data() + i,
                 reduction_of(lanes::load<Lanes>(peak.data() + i), lanes::load<Lanes>(wet.data() + i)));
  }
  for (; i + 4 <= m; i += 4) {
    lanes::store4(level_or_gain.data() + i, reduction_of(lanes::load4(peak.data() + i), lanes::load4(wet.data() + i)));
  }
  for (; i < m; ++i) level_or_gain[i] = reduction_of(peak[i], wet[i]);
}

template <class Lanes>
void Compressor::Pass<Lanes>::apply(Scratch& scratch, std::size_t start, std::size_t m) {
  std::array<float, kCompressorChunk>& level_or_gain = scratch.level_or_gain;
  const std::array<float, kCompressorChunk>& held = scratch.held;
  std::array<float, kCompressorChunk>& wet = scratch.wet;
  std::array<float, kCompressorChunk>& dry = scratch.dry;
  largest.add(held.data(), m);
  // Each slot's gain, several at once: 1 for an envelope at rest, 0 at
  // or past the floor. Settled smoothers step to the value they hold: the
  // wet gain takes their product in the same pass, and the dry share is
  // one value for the whole chunk.
  const bool steady = !self.makeup_.gliding() && !self.mix_.gliding();
  const float steady_dry = 1.0f - self.mix_.current;
  if (steady) {
    decibel_lanes::scaled_gains_of(held.data(), wet.data(), m, -kFloorDb, self.makeup_.current, self.mix_.current, path);
  } else {
    decibel_lanes::gains_of(held.data(), level_or_gain.data(), m, -kFloorDb, path);
    for (std::size_t i = 0; i < m; ++i) {
      const float gain = level_or_gain[i];
      const float makeup = self.makeup_.step();
      const float mix = self.mix_.step();
      wet[i] = gain * makeup * mix;
      dry[i] = 1.0f - mix;
    }
  }

  for (std::size_t j = 0; j < n && j < lines; ++j) {
    float* samples = channels[j].data() + start;
    DelayLine& line = self.lookahead_lines_[j];
    // Without look-ahead the line still keeps the history for a later
    // one: steady, the pass that scales the chunk records it on the way.
    float* const history = self.lookahead_ == 0 && steady ? line.writes_ahead(m) : nullptr;
    if (history != nullptr) {
      record_and_scale<Lanes>(samples, history, wet.data(), steady_dry, m);
      line.advance(m);
      continue;
    }
    line.delay_block(samples, m, self.lookahead_);
    if (steady) {
      for (std::size_t i = 0; i < m; ++i) samples[i] = samples[i] * wet[i] + samples[i] * steady_dry;
    } else {
      for (std::size_t i = 0; i < m; ++i) samples[i] = samples[i] * wet[i] + samples[i] * dry[i];
    }
  }
}

// The chunk passes built for each path: the baseline's, AVX2's and
// AVX-512's (sixteen slots to a register, and the compiler's own loops
// as wide). None fuses a multiply and an add (the file is built so), so
// every build gives the same bits.
struct Compressor::Builds {
  template <class Lanes>
  [[gnu::always_inline]] static inline void run(Compressor& self, Channels channels, std::optional<KeyChannels> key,
                                                std::size_t frames) {
    Pass<Lanes> pass(self, channels, key, frames);
    typename Pass<Lanes>::Scratch scratch;
    for (std::size_t start = 0; start < pass.frames; start += kCompressorChunk) {
      const std::size_t m = std::min(kCompressorChunk, pass.frames - start);
      pass.targets(scratch, start, m);
      // The envelope, step after step, into `held`.
      envelope_glide::follow(self.glide_, scratch.level_or_gain.data(), scratch.held.data(), m,
                             self.glide_coefficients_, self.envelope_path_);
      pass.apply(scratch, start, m);
    }
    pass.finish();
  }

  // The two instances' blocks chunk by chunk, each instance's passes in
  // its own order, the two envelopes through one follow: each one's chain
  // of steps hides the other's.
  template <class Lanes>
  [[gnu::always_inline]] static inline void run_pair(Compressor& self, Compressor& twin, Channels channels,
                                                     Channels twin_channels, std::size_t frames) {
    Pass<Lanes> pass(self, channels, std::nullopt, frames);
    Pass<Lanes> twin_pass(twin, twin_channels, std::nullopt, frames);
    typename Pass<Lanes>::Scratch scratch;
    typename Pass<Lanes>::Scratch twin_scratch;
    for (std::size_t start = 0; start < pass.frames; start += kCompressorChunk) {
      const std::size_t m = std::min(kCompressorChunk, pass.frames - start);
      pass.targets(scratch, start, m);
      twin_pass.targets(twin_scratch, start, m);
      envelope_glide::follow_pair(
          {self.glide_, scratch.level_or_gain.data(), scratch.held.data(), self.glide_coefficients_},
          {twin.glide_, twin_scratch.level_or_gain.data(), twin_scratch.held.data(), twin.glide_coefficients_}, m,
          self.envelope_path_);
      pass.apply(scratch, start, m);
      twin_pass.apply(twin_scratch, start, m);
    }
    pass.finish();
    twin_pass.finish();
  }

  static void run_baseline(Compressor& self, Channels channels, std::optional<KeyChannels> key, std::size_t frames) {
    run<lanes::F4>(self, channels, key, frames);
  }
  __attribute__((target("avx2"))) static void run_avx2(Compressor& self, Channels channels,
                                                       std::optional<KeyChannels> key, std::size_t frames) {
    run<lanes::F8>(self, channels, key, frames);
  }
  __attribute__((target("avx512f,avx512dq,avx2,prefer-vector-width=512"))) static void run_avx512(
      Compressor& self, Channels channels, std::optional<KeyChannels> key, std::size_t frames) {
    run<lanes::F16>(self, channels, key, frames);
  }
  static void run_pair_baseline(Compressor& self, Compressor& twin, Channels channels, Channels twin_channels,
                                std::size_t frames) {
    run_pair<lanes::F4>(self, twin, channels, twin_channels, frames);
  }
  __attribute__((target("avx2"))) static void run_pair_avx2(Compressor& self, Compressor& twin, Channels channels,
                                                            Channels twin_channels, std::size_t frames) {
    run_pair<lanes::F8>(self, twin, channels, twin_channels, frames);
  }
  __attribute__((target("avx512f,avx512dq,avx2,prefer-vector-width=512"))) static void run_pair_avx512(
      Compressor& self, Compressor& twin, Channels channels, Channels twin_channels, std::size_t frames) {
    run_pair<lanes::F16>(self, twin, channels, twin_channels, frames);
  }
};

void Compressor::run(Channels channels, std::optional<KeyChannels> key, std::size_t frames) {
  switch (chunk_path_) {
    case ChunkPath::kAvx512:
      Builds::run_avx512(*this, channels, key, frames);
      return;
    case ChunkPath::kAvx2:
      Builds::run_avx2(*this, channels, key, frames);
      return;
    case ChunkPath::kBaseline:
      break;
  }
  Builds::run_baseline(*this, channels, key, frames);
}

// The pair takes this instance's path (the twin's passes with its own).
void Compressor::run_pair(Compressor& twin, Channels channels, Channels twin_channels, std::size_t frames) {
  switch (chunk_path_) {
    case ChunkPath::kAvx512:
      Builds::run_pair_avx512(*this, twin, channels, twin_channels, frames);
      return;
    case ChunkPath::kAvx2:
      Builds::run_pair_avx2(*this, twin, channels, twin_channels, frames);
      return;
    case ChunkPath::kBaseline:
      break;
  }
  Builds::run_pair_baseline(*this, twin, channels, twin_channels, frames);
}

namespace {

// Whether any of `a`'s first `frames` samples shares memory with `b`'s.
bool overlap(Channels a, Channels b, std::size_t channels, std::size_t frames) {
  if (frames == 0) return false;
  const std::less<const float*> before;
  for (std::size_t j = 0; j < channels; ++j) {
    for (std::size_t k = 0; k < channels; ++k) {
      const float* x = a[j].data();
      const float* y = b[k].data();
      if (before(x, y + frames) && before(y, x + frames)) return true;
    }
  }
  return false;
}

}  // namespace

bool Compressor::process_pair(Plugin& twin, Channels channels, Channels twin_channels, std::size_t frames) {
  if (&twin == this || typeid(twin) != typeid(Compressor)) return false;
  auto& other = static_cast<Compressor&>(twin);
  // The chunks are the block's from its start whatever the settings (the
  // look-ahead, the detector filter and the key move none of their
  // boundaries): the two blocks need the same channels and frames.
  const std::size_t lines = lookahead_lines_.size();
  if (other.lookahead_lines_.size() != lines) return false;
  const std::size_t n = std::min(channels.size(), lines);
  if (std::min(twin_channels.size(), lines) != n) return false;
  const std::size_t taken = frames_in(channels, n, frames);
  if (frames_in(twin_channels, n, frames) != taken) return false;
  // The pass interleaves the two blocks' chunks: a block reading the
  // other's samples would read them at another stage than after it.
  if (overlap(channels, twin_channels, n, taken)) return false;
  run_pair(other, channels, twin_channels, taken);
  return true;
}

}  // namespace davud_dsp::plugins::dynamics
