/*
 * Finds the largest latency a built-in processor reports for an insert, by trying its stored
 * parameters and then its automation points on a throwaway instance. An id the built-in registry
 * cannot make counts as 0.
 */
#include "davud/mix/insert_latency.h"

#include <algorithm>

#include "davud/dsp/registry.h"
#include "davud/model/insert.h"
#include "davud/model/track.h"

namespace davud_mix {

std::size_t builtin_latency(const davud_model::mixer::Insert& insert, const davud_model::track::Track& track,
                            std::size_t index, float rate, std::size_t max_block, std::size_t channels) {
  auto scratch = davud_dsp::create(insert.plugin);
  if (!scratch) return 0;
  scratch->prepare(rate, max_block, std::max<std::size_t>(channels, 1));
  for (const auto& [name, value] : insert.params) scratch->set_param(name, value);
  std::size_t most = scratch->latency();
  if (index > 255) return most;
  for (const auto& lane : track.automation) {
    if (lane.param.kind != davud_model::automation::AutoParam::Kind::Plugin || lane.param.index != index) continue;
    const auto stored = insert.params.find(lane.param.param);
    // With a stored latency of 64 and points that give 0 and 512, the result is 512.
    for (const auto& point : lane.points) {
      scratch->set_param(lane.param.param, point.value);
      most = std::max(most, scratch->latency());
    }
    // Puts the stored value back, so the next lane is measured against it and not against this
    // lane's last point.
    if (stored != insert.params.end()) scratch->set_param(lane.param.param, stored->second);
  }
  return most;
}


}  // namespace davud_mix
