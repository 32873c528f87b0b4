/*
 * Counts the CPUs the calling thread may use, never below 1.
 */
#include "davud/video/usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace davud_video {

std::size_t usable_cores() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof(mask), &mask) == 0) return std::max(CPU_COUNT(&mask), 1);
  // hardware_concurrency may return 0 when unknown.
  return std::max(std::thread::hardware_concurrency(), 1U);
}

}  // namespace davud_video
