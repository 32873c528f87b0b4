#include "davud/dsp/plugins/eq.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace davud_dsp::plugins::eq {

namespace {

constexpr std::size_t kEqSubBlock = 32;
constexpr std::size_t kEqSteadyBlock = 512;
constexpr float kEqGlideSeconds = 0.02f;
// A stage given the identity design rings out in this many samples: what
// it carries of the sample before moves to its first state, which then
// moves to the state of the sample before, and nothing follows them.
constexpr std::size_t kRingingSamples = 3;
constexpr std::array<std::size_t, 1> kEq1GainIndices = {4};
constexpr std::array<std::size_t, 2> kEq7GainIndices = {0, 22};

ParamInfo eq_param(const char* id, const char* name, float min, float max, float def, Unit unit, Taper taper,
                   std::vector<std::string> choices = {}) {
  return ParamInfo{id, name, min, max, def, unit, taper, std::move(choices)};
}

std::vector<std::string> band_shapes() { return {"Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut", "Notch"}; }
std::vector<std::string> slopes() { return {"6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct"}; }

// A whole-numbered switch value: rounded, negatives as 0.
int whole(float value) {
  const float r = std::round(value);
  if (!(r > 0.0f)) return 0;
  return r > 1000.0f ? 1000 : static_cast<int>(r);
}

float at(std::span<const float> values, std::size_t index) { return index < values.size() ? values[index] : 0.0f; }

// One shaping band of the seven-band design.
Coeffs eq7_band(std::span<const float> values, std::size_t freq, std::size_t gain, std::size_t q, std::size_t shape,
                float sample_rate) {
  const float f = at(values, freq), g = at(values, gain), qv = at(values, q);
  const bool audible = std::fabs(g) > 0.0001f;
  switch (whole(at(values, shape))) {
    case 1: return audible ? Coeffs::design(Shape::LowShelf, f, qv, g, sample_rate) : Coeffs::identity();
    case 2: return audible ? Coeffs::design(Shape::HighShelf, f, qv, g, sample_rate) : Coeffs::identity();
    case 3: return Coeffs::design(Shape::HighPass, f, qv, 0.0f, sample_rate);
    case 4: return Coeffs::design(Shape::LowPass, f, qv, 0.0f, sample_rate);
    case 5: return Coeffs::design(Shape::Notch, f, qv, 0.0f, sample_rate);
    default: return audible ? Coeffs::design(Shape::Peak, f, qv, g, sample_rate) : Coeffs::identity();
  }
}

// eq7_band, from what `memo` remembers where the band's settings are those
// of its last design.
Coeffs eq7_band_remembered(std::span<const float> values, std::size_t freq, std::size_t gain, std::size_t q,
                           std::size_t shape, float sample_rate, BandMemo& memo) {
  const std::array<float, 4> inputs = {at(values, freq), at(values, gain), at(values, q), at(values, shape)};
  const auto same = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
  if (!same(memo.rate, sample_rate)) memo = BandMemo{};
  if (memo.designed && same(inputs[0], memo.inputs[0]) && same(inputs[1], memo.inputs[1]) &&
      same(inputs[2], memo.inputs[2]) && same(inputs[3], memo.inputs[3])) {
    return memo.coeffs;
  }
  const float f = inputs[0], g = inputs[1], qv = inputs[2];
  const auto angle = [&]() -> const DesignAngle& {
    if (!memo.has_angle || !same(memo.angle_freq, f)) {
      memo.angle = DesignAngle::of(f, sample_rate);
      memo.angle_freq = f;
      memo.has_angle = true;
    }
    return memo.angle;
  };
  const bool audible = std::fabs(g) > 0.0001f;
  // While only the other settings glide, the shape is the one last read.
  const int kind = memo.designed && same(inputs[3], memo.inputs[3]) ? memo.shape : whole(inputs[3]);
  Coeffs out;
  switch (kind) {
    case 1: out = audible ? Coeffs::design(Shape::LowShelf, angle(), qv, g) : Coeffs::identity(); break;
    case 2: out = audible ? Coeffs::design(Shape::HighShelf, angle(), qv, g) : Coeffs::identity(); break;
    case 3: out = Coeffs::design(Shape::HighPass, angle(), qv, 0.0f); break;
    case 4: out = Coeffs::design(Shape::LowPass, angle(), qv, 0.0f); break;
    case 5: out = Coeffs::design(Shape::Notch, angle(), qv, 0.0f); break;
    default: out = audible ? Coeffs::design(Shape::Peak, angle(), qv, g) : Coeffs::identity(); break;
  }
  memo.inputs = inputs;
  memo.shape = kind;
  memo.rate = sample_rate;
  memo.designed = true;
  memo.coeffs = out;
  return out;
}

}  // namespace

const PluginInfo& eq1_info() {
  static const PluginInfo info{
      "eq_1band",
      "Zazu EQ",
      "Zazu",
      {
          eq_param("type", "Type", 0, 6, 0, Unit::Choice, Taper::Linear,
                   {"Peak", "Low Shelf", "High Shelf", "High Pass", "Low Pass", "Notch", "Band Pass"}),
          eq_param("freq", "Freq", 20, 20000, 1000, Unit::Hz, Taper::Log),
          eq_param("gain", "Gain", -24, 24, 0, Unit::Db, Taper::Linear),
          eq_param("q", "Q", 0.1f, 10, 1, Unit::None, Taper::Log),
          eq_param("output_gain", "Output", -24, 24, 0, Unit::Db, Taper::Linear),
      },
      Category::Eq,
      false};
  return info;
}

const PluginInfo& eq7_info() {
  static const PluginInfo info{
      "eq_7band",
      "Zedav EQ",
      "Zedav",
      {
          eq_param("input_gain", "Input", -24, 24, 0, Unit::Db, Taper::Linear),
          eq_param("hpf_on", "HPF", 0, 1, 0, Unit::Toggle, Taper::Linear),
          eq_param("hpf_freq", "HPF Freq", 10, 2000, 80, Unit::Hz, Taper::Log),
          eq_param("hpf_slope", "HPF Slope", 0, 3, 1, Unit::Choice, Taper::Linear, slopes()),
          eq_param("low_shelf_freq", "LF Freq", 20, 1000, 100, Unit::Hz, Taper::Log),
          eq_param("low_shelf_gain", "LF Gain", -24, 24, 0, Unit::Db, Taper::Linear),
          eq_param("low_shelf_q", "LF Q", 0.3f, 2, 0.707f, Unit::None, Taper::Log),
          eq_param("low_mid_freq", "LMF Freq", 20, 2000, 250, Unit::Hz, Taper::Log),
          eq_param("low_mid_gain", "LMF Gain", -24, 24, 0, Unit::Db, Taper::Linear),
          eq_param("low_mid_q", "LMF Q", 0.1f, 10, 1, Unit::None, Taper::Log),
          eq_param("mid_freq", "MF Freq", 100, 8000, 1000, Unit::Hz, Taper::Log),
          eq_param("mid_gain", "MF Gain", -24, 24, 0, Unit::Db, Taper::Linear),
          eq_param("mid_q", "MF Q", 0.1f, 10, 1, Unit::None, Taper::Log),
          eq_param("high_mid_freq", "HMF Freq", 500, 20000, 4000, Unit::Hz, Taper::Log),
          eq_param("high_mid_gain", "HMF Gain", -24, 24, 0, Unit::Db, Taper::Linear),
          eq_param("high_mid_q", "HMF Q", 0.1f, 10, 1, Unit::None, Taper::Log),
          eq_param("high_shelf_freq", "HF Freq", 1000, 20000, 8000, Unit::Hz, Taper::Log),
          eq_param("high_shelf_gain", "HF Gain", -24, 24, 0, Unit::Db, Taper::Linear),
          eq_param("high_shelf_q", "HF Q", 0.3f, 2, 0.707f, Unit::None, Taper::Log),
          eq_param("lpf_on", "LPF", 0, 1, 0, Unit::Toggle, Taper::Linear),
          eq_param("lpf_freq", "LPF Freq", 1000, 20000, 18000, Unit::Hz, Taper::Log),
          eq_param("lpf_slope", "LPF Slope", 0, 3, 1, Unit::Choice, Taper::Linear, slopes()),
          eq_param("output_gain", "Output", -24, 24, 0, Unit::Db, Taper::Linear),
          eq_param("low_shelf_type", "LF Shape", 0, 5, 1, Unit::Choice, Taper::Linear, band_shapes()),
          eq_param("low_mid_type", "LMF Shape", 0, 5, 0, Unit::Choice, Taper::Linear, band_shapes()),
          eq_param("mid_type", "MF Shape", 0, 5, 0, Unit::Choice, Taper::Linear, band_shapes()),
          eq_param("high_mid_type", "HMF Shape", 0, 5, 0, Unit::Choice, Taper::Linear, band_shapes()),
          eq_param("high_shelf_type", "HF Shape", 0, 5, 2, Unit::Choice, Taper::Linear, band_shapes()),
      },
      Category::Eq,
      false};
  return info;
}

std::array<Coeffs, 1> design_eq1(std::span<const float> values, float sample_rate) {
  const float freq = at(values, 1), gain = at(values, 2), q = at(values, 3);
  switch (whole(at(values, 0))) {
    case 1: return {Coeffs::design(Shape::LowShelf, freq, q, gain, sample_rate)};
    case 2: return {Coeffs::design(Shape::HighShelf, freq, q, gain, sample_rate)};
    case 3: return {Coeffs::design(Shape::HighPass, freq, q, 0.0f, sample_rate)};
    case 4: return {Coeffs::design(Shape::LowPass, freq, q, 0.0f, sample_rate)};
    case 5: return {Coeffs::design(Shape::Notch, freq, q, 0.0f, sample_rate)};
    case 6: return {Coeffs::design(Shape::BandPass, freq, q, 0.0f, sample_rate)};
    default:
      if (std::fabs(gain) < 0.0001f) return {Coeffs::identity()};
      return {Coeffs::design(Shape::Peak, freq, q, gain, sample_rate)};
  }
}

std::array<Coeffs, 2> pass_filter(int slope, Shape shape, float freq, float sample_rate) {
  const Shape first_order = shape == Shape::LowPass ? Shape::FirstOrderLowPass : Shape::FirstOrderHighPass;
  switch (slope) {
    case 0: return {Coeffs::design(first_order, freq, 0.70710677f, 0.0f, sample_rate), Coeffs::identity()};
    case 2:
      return {Coeffs::design(first_order, freq, 0.70710677f, 0.0f, sample_rate),
              Coeffs::design(shape, freq, 1.0f, 0.0f, sample_rate)};
    case 3:
      return {Coeffs::design(shape, freq, 0.5411961f, 0.0f, sample_rate), Coeffs::design(shape, freq, 1.306563f, 0.0f, sample_rate)};
    default: return {Coeffs::design(shape, freq, 0.70710677f, 0.0f, sample_rate), Coeffs::identity()};
  }
}

namespace {

// The seven-band design; with `memos` (one per stage), each shaping band
// from what its memo remembers.
std::array<Coeffs, 9> design_eq7_with(std::span<const float> values, float sample_rate, BandMemo* memos) {
  std::array<Coeffs, 9> stages{};
  if (at(values, 1) >= 0.5f) {
    const auto hp = pass_filter(whole(at(values, 3)), Shape::HighPass, at(values, 2), sample_rate);
    stages[0] = hp[0];
    stages[1] = hp[1];
  }
  constexpr std::array<std::array<std::size_t, 4>, 5> kBands = {
      {{4, 5, 6, 23}, {7, 8, 9, 24}, {10, 11, 12, 25}, {13, 14, 15, 26}, {16, 17, 18, 27}}};
  for (std::size_t b = 0; b < kBands.size(); ++b) {
    const auto& [freq, gain, q, shape] = kBands[b];
    stages[2 + b] = memos ? eq7_band_remembered(values, freq, gain, q, shape, sample_rate, memos[2 + b])
                          : eq7_band(values, freq, gain, q, shape, sample_rate);
  }
  if (at(values, 19) >= 0.5f) {
    const auto lp = pass_filter(whole(at(values, 21)), Shape::LowPass, at(values, 20), sample_rate);
    stages[7] = lp[0];
    stages[8] = lp[1];
  }
  return stages;
}

}  // namespace

std::array<Coeffs, 9> design_eq7(std::span<const float> values, float sample_rate) {
  return design_eq7_with(values, sample_rate, nullptr);
}

template <std::size_t N>
std::vector<float> response_from(std::span<const ParamInfo> infos, DesignFn<N> design, std::span<const std::size_t> gain_indices,
                                 std::span<const Setting> settings, std::span<const float> freqs, float sample_rate) {
  Params params(infos);
  for (const auto& [id, value] : settings) params.set(id, value);
  const auto coeffs = design(params.values(), sample_rate);
  float gain = 0.0f;
  for (std::size_t i = 0; i < gain_indices.size() && i < 2; ++i) gain += params.value_at(gain_indices[i]);
  std::vector<float> out;
  out.reserve(freqs.size());
  for (float f : freqs) {
    float db = gain;
    for (const Coeffs& stage : coeffs) db += Coeffs::magnitude_db(stage, f, sample_rate);
    out.push_back(db);
  }
  return out;
}

template std::vector<float> response_from<1>(std::span<const ParamInfo>, DesignFn<1>, std::span<const std::size_t>,
                                             std::span<const Setting>, std::span<const float>, float);
template std::vector<float> response_from<9>(std::span<const ParamInfo>, DesignFn<9>, std::span<const std::size_t>,
                                             std::span<const Setting>, std::span<const float>, float);

std::vector<float> eq1_response(std::span<const Setting> settings, std::span<const float> freqs, float sample_rate) {
  return response_from<1>(eq1_info().params, &design_eq1, kEq1GainIndices, settings, freqs, sample_rate);
}

std::vector<float> eq7_response(std::span<const Setting> settings, std::span<const float> freqs, float sample_rate) {
  return response_from<9>(eq7_info().params, &design_eq7, kEq7GainIndices, settings, freqs, sample_rate);
}

// ---- the processor ----

namespace {

template <std::size_t N>
struct EqKind;

template <>
struct EqKind<1> {
  static const PluginInfo& info() { return eq1_info(); }
  static constexpr DesignFn<1> design = &design_eq1;
  static std::span<const std::size_t> gains() { return kEq1GainIndices; }
};

template <>
struct EqKind<9> {
  static const PluginInfo& info() { return eq7_info(); }
  static constexpr DesignFn<9> design = &design_eq7;
  static std::span<const std::size_t> gains() { return kEq7GainIndices; }
};

}  // namespace

namespace {

inline constexpr double kLargestFloat = 3.4028234663852886e38;
inline constexpr double kLargestDouble = 1.7976931348623157e308;

// Up to kSkewedStages stages in one pass over the samples: more would not
// fit the registers. A longer chain runs in passes, the samples stored
// between them as floats (a rounding of a few parts in 10^8, against the
// state's feedback it is not), the gains applied by the last pass (none
// when `gains` is null). A channel run on its own rounds at the same
// places, so that it gives the bits of a pair.
constexpr std::size_t kSkewedStages = 5;

// A state kept from one run to the next, 0 once it is far too small to
// reach a float sample: a band left to ring out into silence comes to rest
// exactly, and a double state never sinks to the denormal numbers (slow on
// a thread that does not flush them) however long the silence. Within a
// run no state is flushed, which keeps the test off each sample's chain of
// dependent steps. It moves no output bit: a sample that carries any sound
// is the same with such a state or without it, and a silent one rounds to
// a float 0 either way, so runs of any length give the same samples.
inline constexpr double kTinyState = 1e-200;

inline double settled(double state) { return std::fabs(state) >= kTinyState ? state : 0.0; }

// The pair kernel's registers: four doubles, two stages of two channels.
using Lanes = double __attribute__((vector_size(32)));
using LaneMask = std::int64_t __attribute__((vector_size(32)));

inline Lanes select(LaneMask mask, Lanes yes, Lanes no) {
  const auto y = std::bit_cast<LaneMask>(yes);
  const auto n = std::bit_cast<LaneMask>(no);
  return std::bit_cast<Lanes>((y & mask) | (n & ~mask));
}

// |v| by clearing the sign bit. It only feeds comparisons, where it answers
// as select(v < 0, -v, v) would, -0 and NaN included, in one operation
// instead of five on the filters' critical path.
inline Lanes magnitude(Lanes v) {
  return std::bit_cast<Lanes>(std::bit_cast<LaneMask>(v) & std::int64_t{0x7fffffffffffffff});
}

using LaneIndex = std::int64_t __attribute__((vector_size(32)));

// The most frames one call runs: the equaliser's steady interval.
inline constexpr std::size_t kMostFrames = 512;

// One stereo strip's part of a pass that takes two strips: its running
// stages of each channel, its samples, and its gains (null for none).
struct StereoRun {
  Stage* const* left;
  Stage* const* right;
  float* a;
  float* b;
  const float* gains;
  bool clean_input;

  // The same strip from its `stages`-th running stage on, which takes the
  // samples as the stages before it left them.
  StereoRun after(std::size_t stages) const { return {left + stages, right + stages, a, b, gains, false}; }
  // The same strip with no gains (a pass that others follow).
  StereoRun unscaled() const { return {left, right, a, b, nullptr, clean_input}; }
};

// Every multiply-and-add of the filters rounds once (a fused step), on
// every path: one instruction where the processor has it, the C library's
// exact fma elsewhere, so that the paths give the same bits.
namespace plain {
inline double fused(double a, double b, double c) { return std::fma(a, b, c); }
inline Lanes fused(Lanes a, Lanes b, Lanes c) {
  return Lanes{std::fma(a[0], b[0], c[0]), std::fma(a[1], b[1], c[1]), std::fma(a[2], b[2], c[2]),
               std::fma(a[3], b[3], c[3])};
}
#include "eq_kernels.inc"
}  // namespace plain

namespace wide {
#pragma GCC push_options
#pragma GCC target("avx2,fma")
inline double fused(double a, double b, double c) { return __builtin_fma(a, b, c); }
inline Lanes fused(Lanes a, Lanes b, Lanes c) { return __builtin_ia32_vfmaddpd256(a, b, c); }
#include "eq_kernels.inc"
#pragma GCC pop_options
}  // namespace wide

// Two to four stages of two channels in one register of eight doubles,
// where the processor has them: the four-lane kernel's bits.
namespace quad {
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx512dq,avx2,fma")
using Quad = double __attribute__((vector_size(64)));
using QuadMask = std::int64_t __attribute__((vector_size(64)));
inline Quad fused(Quad a, Quad b, Quad c) { return __builtin_ia32_vfmaddpd512_mask(a, b, c, 0xff, 4); }
inline Lanes fused(Lanes a, Lanes b, Lanes c) { return __builtin_ia32_vfmaddpd256(a, b, c); }
using davud_dsp::plugins::eq::magnitude;
using davud_dsp::plugins::eq::select;
#include "eq_quad_kernel.inc"
#pragma GCC pop_options
}  // namespace quad

// Read from what the runtime learnt of the processor at start-up.
inline bool fused_lanes() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
inline bool quad_lanes() {
  return fused_lanes() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512dq");
}

// The path kAuto stands for here.
inline KernelPath resolved(KernelPath path) {
  if (path != KernelPath::kAuto) return path;
  return quad_lanes() ? KernelPath::kAvx512 : fused_lanes() ? KernelPath::kAvx2 : KernelPath::kBaseline;
}

template <std::size_t K>
void run_chain(KernelPath path, std::size_t count, Stage* const* stages, float* samples, const float* gains,
               std::size_t m, bool clean_input) {
  if (count == K) {
    if (path != KernelPath::kBaseline) {
      wide::run_fixed<K>(stages, samples, gains, m, clean_input);
    } else {
      plain::run_fixed<K>(stages, samples, gains, m, clean_input);
    }
  } else if constexpr (K > 0) {
    run_chain<K - 1>(path, count, stages, samples, gains, m, clean_input);
  }
}

template <std::size_t K>
void run_pair(KernelPath path, Stage* const* left, Stage* const* right, float* a, float* b, const float* gains,
              std::size_t m, bool clean_input) {
  if (path == KernelPath::kAvx512) {
    quad::run_pair_passes<K>(left, right, a, b, gains, m, clean_input);
  } else if (path == KernelPath::kAvx2) {
    wide::run_pair_passes<K>(left, right, a, b, gains, m, clean_input);
  } else {
    plain::run_pair_passes<K>(left, right, a, b, gains, m, clean_input);
  }
}

template <std::size_t K>
void run_pair_chain(KernelPath path, std::size_t count, Stage* const* left, Stage* const* right, float* a, float* b,
                    const float* gains, std::size_t m, bool clean_input) {
  if (count == K) {
    run_pair<K>(path, left, right, a, b, gains, m, clean_input);
  } else if constexpr (K > 0) {
    run_pair_chain<K - 1>(path, count, left, right, a, b, gains, m, clean_input);
  }
}

// Two strips' chains of K stages, side by side, on path P.
template <KernelPath P, std::size_t K>
void run_twin_passes_on(const StereoRun& one, const StereoRun& two, std::size_t m) {
  if constexpr (P == KernelPath::kAvx512) {
    quad::run_twin_passes<K>(one, two, m);
  } else if constexpr (P == KernelPath::kAvx2) {
    wide::run_twin_pair_passes<K>(one, two, m);
  } else {
    plain::run_twin_pair_passes<K>(one, two, m);
  }
}

using TwinChain = void (*)(const StereoRun&, const StereoRun&, std::size_t);

// Each path's chains of 0 to N stages, so that a block's pass is one call
// away whatever its length.
template <KernelPath P, std::size_t N>
constexpr std::array<TwinChain, N + 1> twin_chains_on() {
  return []<std::size_t... K>(std::index_sequence<K...>) {
    return std::array<TwinChain, N + 1>{&run_twin_passes_on<P, K>...};
  }(std::make_index_sequence<N + 1>{});
}

// Two strips' chains of the same length (at most N), side by side, on a
// resolved path.
template <std::size_t N>
void run_twin_chain(KernelPath path, std::size_t count, const StereoRun& one, const StereoRun& two, std::size_t m) {
  static constexpr std::array<std::array<TwinChain, N + 1>, 3> kChains = {
      twin_chains_on<KernelPath::kBaseline, N>(), twin_chains_on<KernelPath::kAvx2, N>(),
      twin_chains_on<KernelPath::kAvx512, N>()};
  const std::size_t on = path == KernelPath::kAvx512 ? 2 : path == KernelPath::kAvx2 ? 1 : 0;
  if (count <= N) kChains[on][count](one, two, m);
}

using FourChain = void (*)(const std::array<StereoRun, 4>&, std::size_t);

// Four strips' chains of the same length (at most N) on a resolved path:
// side by side where the path has a kernel for four (registers of eight
// doubles, up to kFourStagesMost stages, no gains), else in two pairs.
template <std::size_t N>
void run_four_chain(KernelPath path, std::size_t count, const std::array<StereoRun, 4>& runs, std::size_t m) {
  constexpr std::size_t kMost = std::min(N, quad::kFourStagesMost);
  static constexpr auto kChains = []<std::size_t... K>(std::index_sequence<K...>) {
    return std::array<FourChain, kMost>{&quad::run_four_pass<K + 1>...};
  }(std::make_index_sequence<kMost>{});
  const bool scaled = runs[0].gains || runs[1].gains || runs[2].gains || runs[3].gains;
  if (path == KernelPath::kAvx512 && count >= 1 && count <= kMost && !scaled) {
    kChains[count - 1](runs, m);
    return;
  }
  run_twin_chain<N>(path, count, runs[0], runs[1], m);
  run_twin_chain<N>(path, count, runs[2], runs[3], m);
}

}  // namespace

bool kernel_path_available(KernelPath path) {
  switch (path) {
    case KernelPath::kAvx512: return quad_lanes();
    case KernelPath::kAvx2: return fused_lanes();
    default: return true;
  }
}

template <std::size_t N>
Eq<N>::Eq()
    : info_(&EqKind<N>::info()),
      design_(EqKind<N>::design),
      gain_indices_(EqKind<N>::gains()),
      params_(info_->params),
      path_(resolved(KernelPath::kAuto)) {
  smoothers_.reserve(info_->params.size());
  for (const ParamInfo& p : info_->params) smoothers_.push_back(Smoother{p.default_value, p.default_value, 0.0f});
  values_.assign(params_.values().begin(), params_.values().end());
  sub_block_power_ = smoothers_.empty() ? 0.0 : smoothers_.front().power_for(kEqSubBlock);
  coeffs_ = design_(values_, sample_rate_);
  for (std::size_t s = 0; s < N; ++s) identity_[s] = coeffs_[s] == Coeffs::identity();
  list_live_stages();
}

template <std::size_t N>
void Eq<N>::use_kernel_path(KernelPath path) {
  path_ = resolved(kernel_path_available(path) ? path : KernelPath::kAuto);
}

template <std::size_t N>
void Eq<N>::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  const float coefficient = one_pole_seconds(kEqGlideSeconds, sample_rate_);
  for (Smoother& s : smoothers_) s.coefficient = coefficient;
  output_gain_.coefficient = coefficient;
  sub_block_power_ = smoothers_.empty() ? 0.0 : smoothers_.front().power_for(kEqSubBlock);
  filters_.assign(sane_channels(channels), std::array<Stage, N>{});
  update();
  snap_all();
  redesign();
}

template <std::size_t N>
void Eq<N>::reset() {
  for (auto& channel : filters_) {
    for (Stage& stage : channel) stage.reset();
  }
  snap_all();
  redesign();
}

template <std::size_t N>
bool Eq<N>::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update();
  return true;
}

template <std::size_t N>
void Eq<N>::snap_all() {
  for (Smoother& s : smoothers_) s.jump();
  output_gain_.jump();
}

template <std::size_t N>
void Eq<N>::redesign() {
  const std::size_t count = std::min(values_.size(), smoothers_.size());
  float* const values = values_.data();
  const Smoother* const smoothers = smoothers_.data();
  for (std::size_t i = 0; i < count; ++i) values[i] = smoothers[i].current;
  if constexpr (N == 9) {
    coeffs_ = design_eq7_with(values_, sample_rate_, memos_.data());
  } else {
    coeffs_ = design_(values_, sample_rate_);
  }
  for (std::size_t s = 0; s < N; ++s) {
    const bool identity = coeffs_[s] == Coeffs::identity();
    ringing_out_ = ringing_out_ || (identity && !identity_[s]);
    identity_[s] = identity;
  }
  list_live_stages();
  for (auto& channel : filters_) {
    for (std::size_t s = 0; s < N; ++s) channel[s].design(coeffs_[s]);
  }
}

template <std::size_t N>
void Eq<N>::update() {
  may_glide_ = true;
  bool switched = false;
  const auto& infos = info_->params;
  for (std::size_t i = 0; i < smoothers_.size(); ++i) {
    const float v = params_.value_at(i);
    if (std::isfinite(v)) smoothers_[i].target = v;
    const Unit unit = i < infos.size() ? infos[i].unit : Unit::None;
    if (unit == Unit::Toggle || unit == Unit::Choice) {
      smoothers_[i].jump();
      if (smoothers_[i].current != values_[i]) switched = true;
    }
  }
  if (switched) redesign();

  float gain_db = 0.0f;
  for (std::size_t index : gain_indices_) gain_db += params_.value_at(index);
  float target = 0.0f;
  if (!(std::isnan(gain_db) || gain_db <= -144.0f)) target = static_cast<float>(std::pow(10.0, std::min(gain_db, 200.0f) / 20.0));
  if (std::isfinite(target)) output_gain_.target = target;
}

template <std::size_t N>
void Eq<N>::list_live_stages() {
  live_count_ = 0;
  for (std::size_t s = 0; s < N; ++s) {
    if (!identity_[s]) live_[live_count_++] = static_cast<std::uint8_t>(s);
  }
}

template <std::size_t N>
bool Eq<N>::any_smoother_gliding() const {
  const auto moving = [](const Smoother& s) { return s.gliding(); };
  return std::any_of(smoothers_.begin(), smoothers_.end(), moving);
}

// Every channel's stage s holds coeffs_[s] (redesign gives them all the
// same), so a stage rests when the design left it the identity and its
// state is at rest.
template <std::size_t N>
bool Eq<N>::rests(const Stage& stage, std::size_t s) const {
  return identity_[s] && stage.s1 == 0.0 && stage.s1_before == 0.0 && stage.b2_x_before == 0.0;
}

template <std::size_t N>
bool Eq<N>::rings_out(std::size_t n) const {
  for (std::size_t s = 0; s < N; ++s) {
    if (!identity_[s]) continue;
    for (std::size_t c = 0; c < n; ++c) {
      if (!rests(filters_[c][s], s)) return true;
    }
  }
  return false;
}

template <std::size_t N>
const float* Eq<N>::interval_gains(float* gains, std::size_t m) {
  // A settled unity gain scales nothing: the kernels skip it (null gains).
  if (!output_gain_.gliding() && output_gain_.current == 1.0f) return nullptr;
  for (std::size_t k = 0; k < m; ++k) gains[k] = output_gain_.step();
  return gains;
}

template <std::size_t N>
std::size_t Eq<N>::running_pair(std::size_t j, std::array<Stage*, N>& left, std::array<Stage*, N>& right,
                                bool& clean_input) {
  std::size_t count = 0;
  clean_input = false;
  for (std::size_t s = 0; s < N; ++s) {
    if (rests(filters_[j][s], s) && rests(filters_[j + 1][s], s)) {
      if (count == 0) clean_input = true;
      continue;
    }
    left[count] = &filters_[j][s];
    right[count++] = &filters_[j + 1][s];
  }
  return count;
}

// A band that is off holds identity coefficients; with its state at rest
// it passes every finite sample unchanged and turns anything else into 0,
// so only the bands that shape the sound run. Every running stage already
// answers with finite samples; only a resting band in front of them has its
// cleaning done here.
template <std::size_t N>
void Eq<N>::run_piece(KernelPath path, Channels channels, std::size_t n, std::size_t at, const float* scale,
                      std::size_t length) {
  std::size_t j = 0;
  // Two channels at a time share one vector register lane by lane: their
  // stages hold the same coefficients.
  for (; j + 1 < n; j += 2) {
    std::array<Stage*, N> run_left{};
    std::array<Stage*, N> run_right{};
    bool clean_input = false;
    const std::size_t count = running_pair(j, run_left, run_right, clean_input);
    if (count == 0) {
      // No stage runs: each channel takes the gains and the cleaning
      // alone, as one channel on its own does.
      run_chain<N>(path, 0, nullptr, channels[j].data() + at, scale, length, clean_input);
      run_chain<N>(path, 0, nullptr, channels[j + 1].data() + at, scale, length, clean_input);
      continue;
    }
    run_pair_chain<N>(path, count, run_left.data(), run_right.data(), channels[j].data() + at,
                                 channels[j + 1].data() + at, scale, length, clean_input);
  }
  for (; j < n; ++j) {
    auto& stages = filters_[j];
    std::array<Stage*, N> running{};
    std::size_t count = 0;
    bool clean_input = false;
    for (std::size_t s = 0; s < N; ++s) {
      if (rests(stages[s], s)) {
        if (count == 0) clean_input = true;
        continue;
      }
      running[count++] = &stages[s];
    }
    run_chain<N>(path, count, running.data(), channels[j].data() + at, scale, length, clean_input);
  }
}

template <std::size_t N>
void Eq<N>::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), filters_.size());
  frames = frames_in(channels, n, frames);
  if (n == 0 || frames == 0) return;

  // While settings glide the stages are designed anew every kEqSubBlock
  // samples; once they hold, the rest of the block runs in one go.
  std::array<float, kEqSteadyBlock> gains;  // each interval sets its own before use
  std::size_t m = 0;
  bool gliding = gliding_now();
  const KernelPath path = path_;
  for (std::size_t start = 0; start < frames; start += m) {
    m = std::min(gliding ? kEqSubBlock : kEqSteadyBlock, frames - start);
    if (gliding) {
      // Every smoother glides with the same coefficient: one power for all,
      // and for a whole interval the one worked out when it was prepared.
      const double power = m == kEqSubBlock ? sub_block_power_ : smoothers_.front().power_for(m);
      bool still = false;
      for (Smoother& s : smoothers_) {
        if (s.gliding()) still = s.advance(m, power) != s.target || still;
      }
      redesign();
      gliding = still;
    }
    const float* const scale = interval_gains(gains.data(), m);
    // A band just switched off (or glided to the identity) still rings for
    // kRingingSamples, after which its state is exactly at rest. Taking it out
    // of the chain there, and not at the next block, keeps the passes'
    // groupings (and so their roundings) where they would be in blocks of
    // any lengths.
    bool draining = false;
    if (ringing_out_) {
      draining = rings_out(n);
      // Once every such band rests, no other can ring until a design
      // turns another into the identity.
      ringing_out_ = draining;
    }
    if (draining && m > kRingingSamples) {
      run_piece(path, channels, n, start, scale, kRingingSamples);
      run_piece(path, channels, n, start + kRingingSamples, scale ? scale + kRingingSamples : nullptr,
                m - kRingingSamples);
    } else {
      run_piece(path, channels, n, start, scale, m);
    }
  }
  may_glide_ = gliding;
}

// Stereo equalisers whose settings hold and whose running stages make the
// same passes go through the passes side by side, interval by interval as
// each would alone; anything else is left to each one's process.
template <std::size_t N>
template <std::size_t G>
bool Eq<N>::process_together(const std::array<Eq<N>*, G>& eqs, const std::array<Channels, G>& channels,
                             std::size_t frames) {
  constexpr std::size_t kStereo = 2;
  for (std::size_t i = 0; i < G; ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (eqs[i] == eqs[j]) return false;
    }
  }
  for (std::size_t i = 0; i < G; ++i) {
    if (std::min(channels[i].size(), eqs[i]->filters_.size()) != kStereo) return false;
  }
  // Each runs the frames its own lists hold: a pass only where those agree.
  const std::size_t asked = frames;
  frames = frames_in(channels[0], kStereo, asked);
  for (std::size_t i = 0; i < G; ++i) {
    const Eq<N>& eq = *eqs[i];
    if (frames_in(channels[i], kStereo, asked) != frames || eq.path_ != path_) return false;
    const bool rings = eq.ringing_out_ && eq.rings_out(kStereo);
    if (eq.gliding_now() || eq.output_gain_.gliding() || rings) return false;
    // Nothing glides or rings out, so the running stages are the same in
    // every interval of the block: the live ones, the identity stages all
    // at rest (a clean input where the first is one of those).
    if (eq.live_count_ != live_count_) return false;
  }
  if (frames == 0) return true;
  const std::size_t count = live_count_;
  const KernelPath path = path_;
  std::array<std::array<Stage*, N>, G> left{}, right{};
  for (std::size_t i = 0; i < G; ++i) {
    for (std::size_t s = 0; s < count; ++s) {
      left[i][s] = &eqs[i]->filters_[0][eqs[i]->live_[s]];
      right[i][s] = &eqs[i]->filters_[1][eqs[i]->live_[s]];
    }
  }
  std::array<std::array<float, kEqSteadyBlock>, G> gains;  // each interval sets its own before use
  for (std::size_t start = 0; start < frames; start += kEqSteadyBlock) {
    const std::size_t m = std::min(kEqSteadyBlock, frames - start);
    std::array<StereoRun, G> runs;
    for (std::size_t i = 0; i < G; ++i) {
      const float* const scale = eqs[i]->interval_gains(gains[i].data(), m);
      if (count == 0) {
        eqs[i]->run_piece(path, channels[i], kStereo, start, scale, m);
        continue;
      }
      float* const a = channels[i][0].data() + start;
      float* const b = channels[i][1].data() + start;
      runs[i] = {left[i].data(), right[i].data(), a, b, scale, eqs[i]->identity_[0]};
    }
    if (count == 0) continue;
    if constexpr (G == 2) {
      run_twin_chain<N>(path, count, runs[0], runs[1], m);
    } else {
      run_four_chain<N>(path, count, runs, m);
    }
  }
  for (Eq<N>* eq : eqs) {
    eq->ringing_out_ = false;
    eq->may_glide_ = false;
  }
  return true;
}

template <std::size_t N>
bool Eq<N>::process_pair(Plugin& twin, Channels channels, Channels twin_channels, std::size_t frames) {
  if (typeid(twin) != typeid(Eq<N>)) return false;
  return process_together<2>({this, &static_cast<Eq<N>&>(twin)}, {channels, twin_channels}, frames);
}

template <std::size_t N>
bool Eq<N>::process_four(std::span<Plugin* const, 3> twins, std::span<const Channels, 4> channels,
                         std::size_t frames) {
  std::array<Eq<N>*, 4> eqs{this};
  for (std::size_t i = 0; i < 3; ++i) {
    if (twins[i] == nullptr || typeid(*twins[i]) != typeid(Eq<N>)) return false;
    eqs[i + 1] = static_cast<Eq<N>*>(twins[i]);
  }
  return process_together<4>(eqs, {channels[0], channels[1], channels[2], channels[3]}, frames);
}

template class Eq<1>;
template class Eq<9>;

}  // namespace davud_dsp::plugins::eq
