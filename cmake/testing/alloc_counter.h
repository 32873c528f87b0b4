#pragma once
// Counts heap allocations made by the current thread while armed. The global
// operator new of this test binary is replaced (alloc_counter.cpp); outside an
// armed scope it behaves as usual, so other tests are unaffected.

#include <cstddef>

namespace davud_testing {

class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  // Allocations and frees seen since construction.
  std::size_t allocations() const;
  std::size_t frees() const;

 private:
  std::size_t allocations_at_start_;
  std::size_t frees_at_start_;
};

}  // namespace davud_testing
