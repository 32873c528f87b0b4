/*
 * Hands the latest value of each parameter from the thread that sets it to the one that calls
 * take_unsent(), without a lock.
 */
#include "davud/clap_host/param_handoff.h"

namespace davud_clap_host::plugin {

ParamHandoff::ParamHandoff(std::vector<std::uint32_t> ids)
    : ids_(std::move(ids)),
      values_(std::make_unique<std::atomic<double>[]>(ids_.size())),
      unsent_(std::make_unique<std::atomic<bool>[]>(ids_.size())) {}

void ParamHandoff::set(std::size_t index, double value) noexcept {
  if (index >= ids_.size()) return;
  values_[index].store(value, std::memory_order_relaxed);
  // Stored after the value, so whoever sees the flag also sees that value or a newer one.
  unsent_[index].store(true, std::memory_order_release);
}

std::vector<ffi::events::Event> ParamHandoff::take_unsent() {
  std::vector<ffi::events::Event> out;
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    if (!unsent_[i].exchange(false, std::memory_order_acq_rel)) continue;
    out.push_back({0, ffi::events::ParamValue{ids_[i], values_[i].load(std::memory_order_relaxed)}});
  }
  return out;
}

}  // namespace davud_clap_host::plugin
