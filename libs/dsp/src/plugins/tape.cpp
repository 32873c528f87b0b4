/*
 * Runs audio in place through a tape-like chain: pre-emphasis, saturation, playback filters, an
 * optional wobbling delay, then a mix with the input. update() turns parameters into smoother
 * targets and filter coefficients; prepare() sets the rate and channel count they serve, so it
 * comes before process(). process() cuts a block into chunks, process_chunk() works out the
 * per-frame values once for all channels, and run_channels() takes up to four channels through the
 * chain. Filter states, delay position and wow phase carry over from chunk to chunk.
 */
#include "davud/dsp/plugins/tape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "block_math.h"
#include "davud/dsp/plugins/tape_chain.h"
#include "davud/dsp/plugins/tape_saturation.h"
#include "tape_lanes.h"

namespace davud_dsp::plugins::tape {

namespace {

// Frames per pass of the block loops (their scratch lives on the stack).
constexpr std::size_t kChunk = 256;

// Positions in tape_machine_info()'s parameter list, used with value_at(), so both must keep the
// same order.
enum TapeParam : std::size_t { kSpeed, kFormula, kDrive, kBump, kWow, kMix, kOutput };

struct Speed {
  float bump_hz, bump_db, roll_off_hz;
};
// Rows follow the order of the speed choices: value 1 (15 ips) gives a 72 Hz bump of 2 dB and a
// 17000 Hz roll-off.
constexpr Speed kSpeeds[] = {{48, 2.6f, 11000}, {72, 2.0f, 17000}, {105, 1.4f, 21000}};

struct Formula {
  float drive_offset_db, bias;
};
constexpr Formula kFormulas[] = {{0, 0.08f}, {3, 0.16f}, {-3, 0.05f}};

// Rounds a choice to a table row: 1.6 gives 2, 7 with a count of 3 is held to 2, and NaN,
// infinities, zero and negatives give 0.
std::size_t tape_index(float value, std::size_t count) {
  if (!(std::isfinite(value) && value > 0.0f)) return 0;
  return std::min(static_cast<std::size_t>(std::lround(value)), count - 1);
}

// The cap of 200 dB holds the gain to 1e10, well inside float range. NaN passes both comparisons
// and comes out as NaN, which is why update() tests the result.
float tape_db_to_gain(double db) {
  if (db <= -144.0) return 0.0f;
  return static_cast<float>(std::pow(10.0, std::min(db, 200.0) / 20.0));
}

using TapeRows = std::array<std::array<float, kChunk>, lanes::kTapeLanes>;

// The input (non-finite samples taken as 0) into x and the pre-emphasised
// driven input into v, for a number of channels the loop knows.
template <std::size_t kUsed>
void tape_pre_emphasis(lanes::QuadBiquad& filter, const std::array<float*, lanes::kTapeLanes>& samples, const float* drive,
                       std::size_t count, TapeRows& x, TapeRows& v) {
  for (std::size_t i = 0; i < count; ++i) {
    // Lanes from kUsed up stay 0; their sample pointers are null and must not be read.
    lanes::TapeQuad in{};
    for (std::size_t l = 0; l < kUsed; ++l) in[l] = samples[l][i];
    in = lanes::quad_finite(in) ? in : lanes::TapeQuad{};
    const lanes::TapeQuad emphasised = filter.step(drive[i] * in);
    for (std::size_t l = 0; l < kUsed; ++l) x[l][i] = in[l], v[l][i] = emphasised[l];
  }
}

}  // namespace

const PluginInfo& tape_machine_info() {
  static const PluginInfo info{"tape_machine",
                               "Reel Tape",
                               "Reel",
                               {
                                   {"speed", "Speed", 0, 2, 1, Unit::Choice, Taper::Linear, {"7.5 ips", "15 ips", "30 ips"}},
                                   {"formula", "Tape", 0, 2, 0, Unit::Choice, Taper::Linear, {"Modern", "Vintage", "Hot"}},
                                   {"drive", "Drive", 0, 100, 35, Unit::Percent, Taper::Linear, {}},
                                   {"bump", "Head Bump", 0, 1, 1, Unit::Toggle, Taper::Linear, {}},
                                   {"wow", "Wow", 0, 100, 0, Unit::Percent, Taper::Linear, {}},
                                   {"mix", "Mix", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
                                   {"output", "Output", -24, 12, 0, Unit::Db, Taper::Linear, {}},
                               },
                               Category::Harmonic,
                               false};
  return info;
}

TapeMachine::TapeMachine() : params_(tape_machine_info().params) { update(); }

void TapeMachine::update() {
  const Speed& speed = kSpeeds[tape_index(params_.value_at(kSpeed), 3)];
  const Formula& formula = kFormulas[tape_index(params_.value_at(kFormula), 3)];
  // Drive 35 gives 0.35 * 18 = 6.3 dB, and the Vintage offset of 3 makes that 9.3 dB.
  const double drive_db = params_.value_at(kDrive) / 100.0 * 18.0 + formula.drive_offset_db;
  const float drive = tape_db_to_gain(drive_db);
  // A non-finite result leaves the previous target in place, here and for mix and output.
  if (std::isfinite(drive)) drive_.target = drive;
  bias_ = formula.bias;
  const float mix = params_.value_at(kMix) / 100.0f;
  if (std::isfinite(mix)) mix_.target = mix;
  // Takes back 72% of the drive in dB: 6.3 dB of drive lowers the output by about 4.5 dB.
  const float output = tape_db_to_gain(params_.value_at(kOutput) - 0.72 * drive_db);
  if (std::isfinite(output)) output_.target = output;
  // Depth in samples: 100% at 48000 Hz is 0.0009 * 48000 = 43.2.
  const float wow = params_.value_at(kWow) / 100.0f * 0.0009f * sample_rate_;
  wow_depth_ = std::isfinite(wow) ? std::max(wow, 0.0f) : 0.0f;

  // Off sets both gains to 0 dB and leaves the two filters in the chain, which has the same stages
  // either way.
  const bool bump = params_.value_at(kBump) >= 0.5f;
  const float fs = sample_rate_;
  // Keeps the corner below half the sample rate: at 44100 Hz the limit is 19845, so the 30 ips
  // value of 21000 is cut to that.
  roll_off_hz_ = std::min(speed.roll_off_hz, 0.45f * fs);
  // Opposite shelves on either side of the saturation, which therefore sees the highs lifted by 4
  // dB.
  const Coeffs pre = Coeffs::design(Shape::HighShelf, 3000, 0.7f, 4, fs);
  const Coeffs de = Coeffs::design(Shape::HighShelf, 3000, 0.7f, -4, fs);
  const Coeffs head = Coeffs::design(Shape::Peak, speed.bump_hz, 1.1f, bump ? speed.bump_db : 0.0f, fs);
  const Coeffs dip = Coeffs::design(Shape::Peak, 2.2f * speed.bump_hz, 1.4f, bump ? -0.45f * speed.bump_db : 0.0f, fs);
  const Coeffs roll = Coeffs::design(Shape::LowPass, roll_off_hz_, 0.62f, 0, fs);
  for (Channel& c : channels_) {
    c.pre_emphasis.set_coeffs(pre);
    c.de_emphasis.set_coeffs(de);
    c.head_bump.set_coeffs(head);
    c.bump_dip.set_coeffs(dip);
    c.roll_off.set_coeffs(roll);
  }
}

// The order matters: update() needs the new rate and writes coefficients into the new channels,
// and reset() comes last so that the smoothers jump to the targets update() has just set.
void TapeMachine::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  dc_coefficient_ = DcBlocker(8.0f, sample_rate_).coefficient();
  channels_.assign(sane_channels(channels), Channel{});
  const float coefficient = one_pole_seconds(0.03, sample_rate_);
  drive_.coefficient = mix_.coefficient = output_.coefficient = coefficient;
  update();
  reset();
}

// Clears the signal history and ends running glides; parameters and coefficients stay.
void TapeMachine::reset() {
  for (Channel& c : channels_) {
    c.wow.fill(0.0f);
    c.wow_position = 0;
    c.pre_emphasis.reset();
    c.de_emphasis.reset();
    c.head_bump.reset();
    c.bump_dip.reset();
    c.roll_off.reset();
    c.dc_x1 = c.dc_y1 = 0.0f;
  }
  drive_.jump();
  mix_.jump();
  output_.jump();
  wow_phase_ = 0.0f;
}

bool TapeMachine::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update();
  return true;
}

void TapeMachine::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), channels_.size());
  frames = frames_in(channels, n, frames);
  for (std::size_t done = 0; done < frames;) {
    // 600 frames run as 256, 256 and 88.
    const std::size_t count = std::min(frames - done, kChunk);
    process_chunk(channels, done, count);
    done += count;
  }
}

// The per-frame values shared by every channel come first (gains, wow
// read position); then each channel runs its filters in place, with the
// saturation in a loop of its own between them.
void TapeMachine::process_chunk(Channels channels, std::size_t offset, std::size_t count) {
  const std::size_t n = std::min(channels.size(), channels_.size());
  constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
  const float wow_step = kTwoPi * 0.55f / sample_rate_;
  const bool wow_on = wow_depth_ > 0.0f;
  // With this cap the read position is at most 2 + 508 = 510, and the interpolation in
  // run_channels() reaches one sample further, 511 back.
  const float wow_span = std::min(wow_depth_, 508.0f);

  // whole and fraction are filled only with the wow on; run_channels() makes the same test before
  // it reads them.
  std::array<float, kChunk> drive, mix, output, fraction;
  std::array<std::size_t, kChunk> whole;
  // A settled glide steps to the value it has.
  for (auto [smoother, values] : {std::pair{&drive_, &drive}, std::pair{&mix_, &mix}, std::pair{&output_, &output}}) {
    if (smoother->gliding()) {
      for (std::size_t i = 0; i < count; ++i) (*values)[i] = smoother->step();
    } else {
      std::fill_n(values->begin(), count, smoother->current);
    }
  }
  // The phase moves on with the wow off too; the read position is then
  // not looked at.
  for (std::size_t i = 0; i < count; ++i) {
    // fmod(phase + step, 2 pi) for a phase below 2 pi: one exact subtraction.
    const float advanced = wow_phase_ + wow_step;
    wow_phase_ = advanced >= kTwoPi ? advanced - kTwoPi : advanced;
    if (wow_on) {
      // A depth of 43.2 sweeps from 2 to 45.2 samples back; where the sine is 0, w is 23.6, split
      // into 23 and 0.6.
      const float w = 2.0f + (std::sin(wow_phase_) + 1.0f) * 0.5f * wow_span;
      whole[i] = static_cast<std::size_t>(w);
      fraction[i] = w - static_cast<float>(whole[i]);
    }
  }

  // Up to four channels run through one loop, a lane of a vector each.
  for (std::size_t j = 0; j < n; j += lanes::kTapeLanes) {
    run_channels(channels, j, std::min(lanes::kTapeLanes, n - j), offset, count, drive.data(), mix.data(), output.data(), whole.data(),
                 fraction.data());
  }
}

void TapeMachine::run_channels(Channels channels, std::size_t first, std::size_t used, std::size_t offset, std::size_t count,
                               const float* drive, const float* mix, const float* output, const std::size_t* whole, const float* fraction) {
  const bool wow_on = wow_depth_ > 0.0f;
  const float bias = bias_;
  // What the saturator's tanh gives for silence; subtracting it there keeps the bias from adding a
  // constant offset.
  const float bias_offset = std::tanh(bias);
  TapeRows x, v;
  std::array<float*, lanes::kTapeLanes> samples{};
  // The pre-emphasis runs as lane copies: stores through `samples` could
  // otherwise alias its state and force it through memory every sample.
  lanes::QuadBiquad pre_emphasis;
  // An empty lane's zero state would fail the in-range test and send every step down the slow
  // branch.
  for (std::size_t l = used; l < lanes::kTapeLanes; ++l) pre_emphasis.spare[l] = -1;
  for (std::size_t l = 0; l < used; ++l) {
    samples[l] = channels[first + l].data() + offset;
    pre_emphasis.load(channels_[first + l].pre_emphasis, l);
  }
  // Turns the channel count into a template constant; used is 1 to 4, so the default is 4.
  switch (used) {
    case 1: tape_pre_emphasis<1>(pre_emphasis, samples, drive, count, x, v); break;
    case 2: tape_pre_emphasis<2>(pre_emphasis, samples, drive, count, x, v); break;
    case 3: tape_pre_emphasis<3>(pre_emphasis, samples, drive, count, x, v); break;
    default: tape_pre_emphasis<4>(pre_emphasis, samples, drive, count, x, v); break;
  }
  const saturation::Path path = saturation::best_path();
  for (std::size_t l = 0; l < used; ++l) saturation::saturate_block(path, v[l].data(), count, bias, bias_offset);
  // Then the playback filters, two channels at a time.
  for (std::size_t l = 0; l < used; l += 2) {
    const std::size_t pair = std::min<std::size_t>(2, used - l);
    // With three channels the last pair has one: both pointers then name the same channel, and the
    // count passed to run() is 1.
    Channel* pair_channels[2] = {&channels_[first + l], &channels_[first + l + pair - 1]};
    float* pair_samples[2] = {v[l].data(), v[l + pair - 1].data()};
    chain::run(path, pair_channels, pair_samples, pair, count, dc_coefficient_);
  }
  for (std::size_t l = 0; l < used; ++l) {
    Channel& c = channels_[first + l];
    float* out = samples[l];
    const float* xl = x[l].data();
    const float* vl = v[l].data();
    if (wow_on) {
      // The mask needs a power-of-two length. It also wraps an unsigned difference that went below
      // zero: position 3 less 23 lands on kWowLength - 20.
      constexpr std::size_t kMask = Channel::kWowLength - 1;
      std::size_t position = c.wow_position;
      for (std::size_t i = 0; i < count; ++i) {
        c.wow[position] = vl[i];
        const float a = c.wow[(position - whole[i]) & kMask];
        // One sample older than a, so a fraction of 0.6 takes 0.4 of a and 0.6 of b.
        const float b = c.wow[(position - whole[i] - 1) & kMask];
        const float y = a + (b - a) * fraction[i];
        position = (position + 1) & kMask;
        // The dry part is the undriven input, without the wow delay; the output gain applies to
        // both parts.
        out[i] = flush((y * mix[i] + xl[i] * (1.0f - mix[i])) * output[i]);
      }
      c.wow_position = position;
    } else {
      for (std::size_t i = 0; i < count; ++i) out[i] = flush((vl[i] * mix[i] + xl[i] * (1.0f - mix[i])) * output[i]);
    }
    // Hands the lane's state back for the next chunk; chain::run() has already stored those of the
    // playback filters.
    pre_emphasis.save(c.pre_emphasis, l);
  }
}

}  // namespace davud_dsp::plugins::tape
