#pragma once
// The model test binary replaces the global operator new (in
// mixer_render_path_test.cpp) to count allocations, so tests can show that
// the calls the render path makes never allocate.

#include <cstddef>

namespace davud_model_test {

// Allocations made by this thread so far.
std::size_t allocation_count() noexcept;

}  // namespace davud_model_test
