#include "davud/mix/console.h"

#include <cmath>

#include "davud/model/track.h"

namespace davud_mix::console {

void ChannelDsp::set_rate(float sample_rate) noexcept {
  sample_rate_ = std::isfinite(sample_rate) && sample_rate >= 1000.0F ? sample_rate : 48000.0F;
  reset();
}

void ChannelDsp::reset() noexcept {
  compressor_gain_db_ = 0.0F;
  limiter_gain_db_ = 0.0F;
}

void ChannelDsp::process(davud_dsp::Channels, std::size_t, std::size_t, const Channel&) noexcept {
  compressor_gain_db_ = 0.0F;
}

void ChannelDsp::finish(davud_dsp::Channels, std::size_t, std::size_t, const Channel&) noexcept {
  limiter_gain_db_ = 0.0F;
}

Channel channel_at(const davud_model::track::Track& track, std::int64_t position) noexcept {
  using davud_model::automation::AutoParam;
  Channel settings = track.mixer.channel;
  const auto& lanes = track.automation;
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    const auto& lane = lanes[i];
    if (lane.param.kind != AutoParam::Kind::Plugin || lane.param.index != davud_model::automation::kConsoleSlot ||
        lane.points.empty()) {
      continue;
    }
    // Of several lanes for one parameter the first plays.
    bool earlier = false;
    for (std::size_t j = 0; j < i && !earlier; ++j) earlier = lanes[j].param == lane.param;
    if (earlier) continue;
    const std::optional<float> stored = settings.get(lane.param.param);
    if (!stored) continue;
    settings.set(lane.param.param, lane.value_at(position, *stored));
  }
  return settings;
}

}  // namespace davud_mix::console
