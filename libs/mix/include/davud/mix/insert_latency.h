#pragma once
// The latency a built-in insert reports: measured on a stand-in made on the
// calling thread with the insert's stored values and each value its
// automation lanes reach, the largest of them. The instance an engine runs
// is never touched for this.

#include <cstddef>

namespace davud_model::mixer {
struct Insert;
}
namespace davud_model::track {
struct Track;
}

namespace davud_mix {

// `index` is the insert's slot on `track` (its automation lanes name it);
// an unknown built-in reports 0.
std::size_t builtin_latency(const davud_model::mixer::Insert& insert, const davud_model::track::Track& track,
                            std::size_t index, float rate, std::size_t max_block, std::size_t channels);

}  // namespace davud_mix
