/*
 * Turns down the high end of a signal when its high frequencies get loud. process works in short
 * chunks: a high-pass detector per channel feeds one shared envelope, whose level over the
 * threshold sets the cut of a high shelf on all channels. shelf_reduction_ records the cut the
 * shelves were last designed for, so design_shelf can rebuild them when either the cut or the
 * frequency changes.
 */
#include "davud/dsp/plugins/de_esser.h"

#include <algorithm>
#include <cmath>

namespace davud_dsp::plugins::dynamics {

namespace {

enum DeEsserParam : std::size_t { kEssFreq, kEssRange, kEssThreshold, kEssListen };

// The shelf is redesigned at most once per chunk, a third of a millisecond at 48 kHz, which spares
// the cost of new coefficients on each sample.
constexpr std::size_t kEssChunk = 16;
constexpr float kEssFloorDb = -144.0f;
constexpr float kEssAttackMs = 0.5f;
constexpr float kEssReleaseMs = 60.0f;
constexpr float kEssMoveDb = 0.05f;

float ess_one_pole_ms(float ms, float sample_rate) { return one_pole_samples(static_cast<double>(ms) * sample_rate / 1000.0); }

}  // namespace

const PluginInfo& de_esser_info() {
  static const PluginInfo info{"de_esser",
                               "Silk De-Esser",
                               "Silk",
                               {
                                   {"freq", "Freq", 2000, 16000, 6000, Unit::Hz, Taper::Log, {}},
                                   {"range", "Range", 0, 40, 10, Unit::Db, Taper::Linear, {}},
                                   {"threshold", "Threshold", -60, 0, -30, Unit::Db, Taper::Linear, {}},
                                   {"listen", "Listen", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
                               },
                               Category::Dynamics,
                               false};
  return info;
}

Coeffs de_esser_shelf(float reduction_db, float freq, float sample_rate) {
  // Written as a negation so that NaN also gives the identity.
  if (!(reduction_db >= 0.01f)) return Coeffs::identity();
  // The corner sits below the detector's: a freq of 6000 puts the shelf at 4800 Hz.
  return Coeffs::design(Shape::HighShelf, freq * 0.8f, 0.8f, -reduction_db, sample_rate);
}

DeEsser::DeEsser() : params_(de_esser_info().params) { update(); }

void DeEsser::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  const std::size_t n = sane_channels(channels);
  detectors_.assign(n, Biquad{});
  shelves_.assign(n, Biquad{});
  // Must follow the assigns, as it loads coefficients into the new filters.
  update();
  reset();
}

void DeEsser::reset() {
  for (Biquad& f : detectors_) f.reset();
  envelope_ = 0.0f;
  // Zero has to go with the identity shelves set below, because process compares against it to
  // decide on a redesign.
  shelf_reduction_ = 0.0f;
  block_reduction_ = 0.0f;
  for (Biquad& f : shelves_) {
    f.set_coeffs(Coeffs::identity());
    f.reset();
  }
}

bool DeEsser::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update();
  return true;
}

void DeEsser::update() {
  attack_ = ess_one_pole_ms(kEssAttackMs, sample_rate_);
  release_ = ess_one_pole_ms(kEssReleaseMs, sample_rate_);
  const Coeffs hpf = Coeffs::design(Shape::HighPass, params_.value_at(kEssFreq), 0.70710677f, 0.0f, sample_rate_);
  for (Biquad& f : detectors_) f.set_coeffs(hpf);
  // The shelf follows the frequency too, so it is rebuilt for the cut in force.
  design_shelf();
}

void DeEsser::design_shelf() {
  const Coeffs shelf = de_esser_shelf(shelf_reduction_, params_.value_at(kEssFreq), sample_rate_);
  for (Biquad& f : shelves_) f.set_coeffs(shelf);
}

void DeEsser::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), detectors_.size());
  frames = frames_in(channels, n, frames);
  const bool listen = params_.value_at(kEssListen) >= 0.5f;
  const float threshold = params_.value_at(kEssThreshold);
  const float range = params_.value_at(kEssRange);

  float largest = 0.0f;
  for (std::size_t start = 0; start < frames; start += kEssChunk) {
    const std::size_t end = std::min(frames, start + kEssChunk);
    for (std::size_t i = start; i < end; ++i) {
      float e = 0.0f;
      // The loudest channel drives the envelope, so all channels get the same cut and the stereo
      // image holds still. The detectors read the input before the shelves overwrite it.
      for (std::size_t j = 0; j < n; ++j) {
        const float filtered = detectors_[j].process(channels[j][i]);  // non-finite: cleared, 0
        e = std::max(e, std::fabs(filtered));
        if (listen) channels[j][i] = filtered;
      }
      const float c = e > envelope_ ? attack_ : release_;
      envelope_ = e + (envelope_ - e) * c;
      if (!std::isfinite(envelope_)) envelope_ = 0.0f;
    }

    const float level = envelope_ > 0.0f ? std::max(20.0f * std::log10(envelope_), kEssFloorDb) : kEssFloorDb;
    // With a threshold of -30 and a range of 10, a level of -18 asks for 12 dB and gets 10.
    const float reduction = std::clamp(level - threshold, 0.0f, range);
    // Small moves are skipped to save redesigns. The second test lets a leftover cut of, say, 0.03
    // dB return to exactly none.
    if (std::fabs(reduction - shelf_reduction_) > kEssMoveDb || (shelf_reduction_ != 0.0f && reduction == 0.0f)) {
      shelf_reduction_ = reduction;
      design_shelf();
    }

    if (!listen && n > 0) {
      for (std::size_t j = 0; j < n && j < shelves_.size(); ++j) {
        // The biquad writes 0 and clears itself on a non-finite output.
        for (std::size_t i = start; i < end; ++i) channels[j][i] = shelves_[j].process(channels[j][i]);
      }
    }
    largest = std::max(largest, reduction);
  }
  // Holds the deepest reduction of the block, 0 for an empty one.
  block_reduction_ = largest;
}

}  // namespace davud_dsp::plugins::dynamics
