/*
 * Filters each channel through its own DcBlocker to take out a constant offset; prepare builds the
 * blockers, and process runs them in place.
 */
#include "davud/dsp/plugins/dc_removal.h"

#include <algorithm>

namespace davud_dsp::plugins::utility {

const PluginInfo& dc_removal_info() {
  static const PluginInfo info{
      "dc_offset_removal", "Zero DC", "Zero", {{"cutoff", "Cutoff", 1, 40, 5, Unit::Hz, Taper::Log, {}}}, Category::Other, false};
  return info;
}

DcRemoval::DcRemoval() : params_(dc_removal_info().params) {}

void DcRemoval::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  // Rebuilding starts every blocker with empty memory at the current cutoff.
  blockers_.assign(sane_channels(channels), DcBlocker(params_.value_at(0), sample_rate_));
}

void DcRemoval::reset() {
  for (DcBlocker& b : blockers_) b.reset();
}

bool DcRemoval::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  // Only the cutoff changes, so the output carries on from the running signal.
  for (DcBlocker& b : blockers_) b.set_cutoff(params_.value_at(0), sample_rate_);  // memory kept
  return true;
}

void DcRemoval::process(Channels channels, std::size_t frames) {
  // Channels without a blocker pass through unchanged.
  const std::size_t n = std::min(channels.size(), blockers_.size());
  frames = frames_in(channels, n, frames);
  for (std::size_t j = 0; j < n; ++j) {
    DcBlocker& blocker = blockers_[j];
    for (std::size_t i = 0; i < frames; ++i) channels[j][i] = blocker.process(channels[j][i]);
  }
}

}  // namespace davud_dsp::plugins::utility
