/*
 * Writes a test signal, one of four periodic waveforms or two kinds of noise, over the contents of
 * the channels. update() turns the level and frequency parameters into smoothing targets, and
 * process() steps both once per frame and copies one oscillator value to all active channels.
 * prepare() must set the sample rate before the smoothing coefficients are derived from it.
 */
#include "davud/dsp/plugins/signal_generator.h"

#include <algorithm>
#include <cmath>

namespace davud_dsp::plugins::utility {

namespace {

// Positions in the parameter list of signal_generator_info(), whose order must match.
enum GeneratorParam : std::size_t { kWaveform, kFreq, kLevel };

constexpr float kGeneratorFloorDb = -96.0f;
constexpr std::uint32_t kGeneratorSeed = 12648430u;

}  // namespace

const PluginInfo& signal_generator_info() {
  static const PluginInfo info{"signal_generator",
                               "Beacon Tone",
                               "Beacon",
                               {
                                   {"waveform", "Waveform", 0, 5, 0, Unit::Choice, Taper::Linear,
                                    {"Sine", "Square", "Saw", "Triangle", "White Noise", "Pink Noise"}},
                                   {"freq", "Frequency", 20, 20000, 1000, Unit::Hz, Taper::Log, {}},
                                   {"level", "Level", -96, 0, -20, Unit::Db, Taper::Linear, {}},
                               },
                               Category::Other,
                               false};
  return info;
}

// The noise state is seeded here and not in reset(), so a reset does not replay the same noise.
SignalGenerator::SignalGenerator() : params_(signal_generator_info().params) { osc_.noise = kGeneratorSeed; }

void SignalGenerator::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  channels_ = sane_channels(channels);
  const float coefficient = one_pole_samples(0.02 * sample_rate_);
  level_.coefficient = coefficient;
  freq_.coefficient = coefficient;
  reset();
}

void SignalGenerator::reset() {
  // Refreshes the targets first, because the jumps below move the smoothers straight to them.
  update();
  osc_.phase = 0.0f;
  osc_.pink.fill(0.0f);  // the noise generator carries on
  level_.jump();
  freq_.jump();
}

bool SignalGenerator::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update();
  return true;
}

void SignalGenerator::update() {
  const float db = params_.value_at(kLevel);
  // The lowest setting means true silence; the formula alone would leave about 0.000016. The
  // default of -20 dB gives 0.1.
  const float level = db <= kGeneratorFloorDb ? 0.0f : static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
  if (std::isfinite(level)) level_.target = level;
  const float freq = params_.value_at(kFreq);
  if (std::isfinite(freq)) freq_.target = freq;
}

void SignalGenerator::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), channels_);
  frames = frames_in(channels, n, frames);
  const float index = std::round(params_.value_at(kWaveform));
  // The range check comes before the cast, so NaN and out-of-range values select the sine. The
  // enumerators of Waveform must follow the order of the choice list.
  const auto waveform = index > 0.0f && index <= 5.0f ? static_cast<Waveform>(static_cast<int>(index)) : Waveform::Sine;
  for (std::size_t i = 0; i < frames; ++i) {
    const float level = level_.step();
    const float freq = freq_.step();
    // The oscillator receives its frequency in cycles per frame, about 0.0208 for 1000 Hz at 48
    // kHz.
    const float s = level * osc_.next(waveform, freq / sample_rate_);
    for (std::size_t j = 0; j < n; ++j) channels[j][i] = s;
  }
}

}  // namespace davud_dsp::plugins::utility
