/*
 * Supplies default behaviour for sample sources and plugins, with saving handed on to a state
 * reader if there is one.
 */
#include "davud/dsp/plugin.h"

#include <algorithm>

namespace davud_dsp {

std::size_t SampleSource::frames() const {
  const std::size_t count = num_channels();
  std::optional<std::size_t> shortest;
  for (std::size_t i = 0; i < count; ++i) {
    // Channels without samples are skipped, so they do not force the length to 0.
    if (auto samples = channel(i)) shortest = std::min(shortest.value_or(samples->size()), samples->size());
  }
  return shortest.value_or(0);
}

std::optional<StateBytes> Plugin::save_state() {
  if (auto reader = state_reader()) return reader->save_state();
  return std::nullopt;
}

std::expected<void, std::string> Plugin::open_editor() { return std::unexpected(std::string("no editor")); }

}  // namespace davud_dsp
