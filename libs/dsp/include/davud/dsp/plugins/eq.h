#pragma once
// The built-in equalisers: one implementation over N filter stages per
// channel. N = 1 is "eq_1band" (one filter of selectable type), N = 9 is
// "eq_7band" (high-pass, five shaping bands, low-pass; each pass filter takes
// two stages). Continuous parameters glide (20 ms), switches act at once, the
// output gain is smoothed per sample. The same design routines give the
// response curves the UI draws.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/dsp/biquad.h"
#include "davud/dsp/plugin.h"

namespace davud_dsp::plugins::eq {

const PluginInfo& eq1_info();
const PluginInfo& eq7_info();

std::array<Coeffs, 1> design_eq1(std::span<const float> values, float sample_rate);
std::array<Coeffs, 9> design_eq7(std::span<const float> values, float sample_rate);

// Two stages of a high- or low-pass of the given slope (0: 6, 1: 12, 2: 18,
// 3: 24 dB/oct; values above 3 act as 1).
std::array<Coeffs, 2> pass_filter(int slope, Shape shape, float freq, float sample_rate);

using Setting = std::pair<std::string_view, float>;

// The dB response at each frequency of an equaliser set to `settings` (the
// rest at defaults), output gain included; no smoothing.
template <std::size_t N>
using DesignFn = std::array<Coeffs, N> (*)(std::span<const float>, float);

template <std::size_t N>
std::vector<float> response_from(std::span<const ParamInfo> infos, DesignFn<N> design, std::span<const std::size_t> gain_indices,
                                 std::span<const Setting> settings, std::span<const float> freqs, float sample_rate);

std::vector<float> eq1_response(std::span<const Setting> settings, std::span<const float> freqs, float sample_rate);
std::vector<float> eq7_response(std::span<const Setting> settings, std::span<const float> freqs, float sample_rate);

// What a shaping band's last design was made from (its frequency, gain, Q
// and shape as designed, at `rate`), so that a glide designs again only the
// bands whose settings moved, and keeps a band's frequency terms while only
// its gain or Q moves: the coefficients of designing anew, bit for bit.
struct BandMemo {
  std::array<float, 4> inputs{};
  int shape = 0;  // the whole-numbered shape setting of `inputs`
  float rate = 0.0f;
  bool designed = false;
  Coeffs coeffs{};
  float angle_freq = 0.0f;
  bool has_angle = false;
  DesignAngle angle{};
};

// One filter stage of an equaliser channel: the stored coefficients and a
// transposed direct form II state kept in double. A float state's rounding
// is fed back through the poles, which near the low end of the range gains
// it by more than a thousand; in double it stays far below a sample's
// precision.
//
// The kernels take the coefficients folded (Folded): made with the design,
// once, not again in every block that runs the stage.
struct Folded {
  double b0, b1, b2, a1, a2;
};

// A stage's coefficients as its kernels use them: the feedback negated, and
// the feed-forward terms with the part that reaches the states through the
// output folded in. Each product of two floats is exact in double, so each
// folded term is one rounding on every path.
constexpr Folded fold(const Coeffs& c) {
  const double b0 = c.b0;
  return {b0, c.b1 - static_cast<double>(c.a1) * b0, c.b2 - static_cast<double>(c.a2) * b0, -static_cast<double>(c.a1),
          -static_cast<double>(c.a2)};
}

struct Stage {
  Coeffs coeffs{};
  Folded folded = fold(Coeffs{});  // of `coeffs`: set both through design()
  // What the kernels carry from sample to sample: the first state, the
  // first state of the sample before and the folded b2 times the sample
  // before (the second state is a2 s1_before + b2_x_before, never formed:
  // each sample's step then waits on one fused step, not on two).
  double s1 = 0.0;
  double s1_before = 0.0;
  double b2_x_before = 0.0;

  // A new design keeps the second state the old one left: its a2 share
  // moves into b2_x_before, so that the next sample's step sees the state
  // the old coefficients made.
  void design(const Coeffs& c) {
    const double a2_before = folded.a2;
    coeffs = c;
    folded = fold(c);
    // One rounding, named: the same bits wherever this is compiled.
    if (folded.a2 != a2_before) b2_x_before = std::fma(a2_before - folded.a2, s1_before, b2_x_before);
  }
  void reset() { s1 = s1_before = b2_x_before = 0.0; }
};

// The filter kernels an equaliser may run: the widest this processor has
// (kAuto), or one named, where the processor has it. They round alike, so
// each gives the same bits.
enum class KernelPath { kAuto, kBaseline, kAvx2, kAvx512 };

bool kernel_path_available(KernelPath path);

template <std::size_t N>
class Eq final : public Plugin {
 public:
  Eq();

  const PluginInfo& info() const override { return *info_; }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;
  // Pairs with a stereo twin of this kind on the same kernel path, where
  // neither's settings glide nor a band rings out, and both run as many
  // stages.
  bool process_pair(Plugin& twin, Channels channels, Channels twin_channels, std::size_t frames) override;
  // The same for three twins at once, each of them and this one as a pair
  // would need.
  bool process_four(std::span<Plugin* const, 3> twins, std::span<const Channels, 4> channels,
                    std::size_t frames) override;

  const std::array<Coeffs, N>& coeffs() const { return coeffs_; }
  float output_gain() const { return output_gain_.current; }
  // Runs `path` from now on, or kAuto's where this processor lacks it.
  void use_kernel_path(KernelPath path);

 private:
  void update();
  // process_pair and process_four: the G equalisers `eqs` (this one first)
  // through the passes side by side where all can be taken, else false with
  // nothing done.
  template <std::size_t G>
  bool process_together(const std::array<Eq*, G>& eqs, const std::array<Channels, G>& channels, std::size_t frames);
  void redesign();  // values from the smoothers, design, into every channel
  void snap_all();
  // Asked of every smoother only after a setting changed.
  bool gliding_now() const { return may_glide_ && any_smoother_gliding(); }
  bool any_smoother_gliding() const;
  bool rests(const Stage& stage, std::size_t s) const;
  // Whether a stage the design turned into the identity still rings in one
  // of the first n channels.
  bool rings_out(std::size_t n) const;
  // One interval's output gains into `gains` (m of them), or null for a
  // settled unity gain.
  const float* interval_gains(float* gains, std::size_t m);
  // Channels j and j + 1's running stages, in order; `clean_input` where a
  // resting stage comes before the first.
  std::size_t running_pair(std::size_t j, std::array<Stage*, N>& left, std::array<Stage*, N>& right, bool& clean_input);
  // live_ from identity_, after each design.
  void list_live_stages();
  // `length` frames from `at` of the first n channels through the running
  // stages, scaled by `scale` (null for none).
  void run_piece(KernelPath path, Channels channels, std::size_t n, std::size_t at, const float* scale,
                 std::size_t length);

  const PluginInfo* info_;
  DesignFn<N> design_;
  std::span<const std::size_t> gain_indices_;
  Params params_;
  std::vector<Smoother> smoothers_;
  std::vector<float> values_;
  std::vector<std::array<Stage, N>> filters_;
  std::array<Coeffs, N> coeffs_{};
  // Which stages the last design left as the identity, asked of every
  // stage in every block.
  std::array<bool, N> identity_{};
  // The stages the last design left other than the identity, in order
  // (live_count_ of them): with no band ringing out, every identity stage
  // rests, so these are the stages a block runs.
  std::array<std::uint8_t, N> live_{};
  std::size_t live_count_ = 0;
  // A stage has turned into the identity and may still ring out (process
  // looks whether it does, until none does).
  bool ringing_out_ = false;
  // False once a block found no smoother gliding, until a setting changes.
  bool may_glide_ = true;
  std::array<BandMemo, N> memos_{};  // of the seven-band design's shaping bands
  Smoother output_gain_{1.0f, 1.0f, 0.0f};
  // The smoothers' shared coefficient to the power of one gliding interval.
  double sub_block_power_ = 1.0;
  float sample_rate_ = kDefaultSampleRate;
  KernelPath path_;  // the one kAuto or the path asked for stands for here, never kAuto
};

using Eq1 = Eq<1>;
using Eq7 = Eq<9>;

extern template class Eq<1>;
extern template class Eq<9>;

}  // namespace davud_dsp::plugins::eq
