#pragma once
// Counts heap allocations made by the current thread (this test binary
// replaces the global operator new).

#include <cstddef>

namespace davud_studio::testing {

std::size_t allocations_on_this_thread();
std::size_t& counter_slot();

}  // namespace davud_studio::testing
