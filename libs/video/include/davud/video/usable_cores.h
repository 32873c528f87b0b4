#pragma once
// How many processors the calling thread may run on: what a pool of decode or
// write threads is sized by. std::thread::hardware_concurrency() counts every
// processor of the machine, also those the process is kept off (taskset, a
// container's CPU set), and a pool sized by it crowds the few it has.

#include <cstddef>

namespace davud_video {

// The processors in the calling thread's affinity mask, at least 1 (the
// machine's count where the mask cannot be read).
std::size_t usable_cores();

}  // namespace davud_video
