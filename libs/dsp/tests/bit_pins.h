#pragma once

// What the pins of output bits share: an FNV-1a hash over the bits of every
// sample, each case's hash held against the one recorded when the case was
// made, and the check that the cases tell apart.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bit_pins {

inline constexpr std::uint64_t kStart = 0xcbf29ce484222325ull;

// The hash `h` after the four bytes of `bits`, low byte first.
inline std::uint64_t fnv(std::uint64_t h, std::uint32_t bits) {
  for (int k = 0; k < 4; ++k) {
    h ^= (bits >> (8 * k)) & 0xffu;
    h *= 0x100000001b3ull;
  }
  return h;
}

inline std::uint64_t fnv(std::uint64_t h, float x) { return fnv(h, std::bit_cast<std::uint32_t>(x)); }

// Each case's hash (`hash_of`) against its pinned one, in order. With
// `print_variable` set in the environment, first prints the hashes as the
// code gives them, in the form of the pinned table, to record them anew.
template <class Case, class HashOf>
void expect_pinned(const std::vector<Case>& cases, const std::vector<std::uint64_t>& pinned,
                   const char* print_variable, HashOf&& hash_of) {
  if (std::getenv(print_variable)) {
    for (const Case& c : cases) {
      std::printf("    0x%016llxull,  // %s\n", static_cast<unsigned long long>(hash_of(c)), c.name.c_str());
    }
  }
  ASSERT_EQ(pinned.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::uint64_t got = hash_of(cases[i]);
    EXPECT_EQ(got, pinned[i]) << cases[i].name << std::hex << ": now 0x" << got;
  }
}

// No two cases give the same output: a case whose message or setting did
// nothing would guard nothing.
inline void expect_distinct(const std::vector<std::uint64_t>& hashes) {
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    for (std::size_t j = i + 1; j < hashes.size(); ++j) EXPECT_NE(hashes[i], hashes[j]) << i << " and " << j;
  }
}

}  // namespace bit_pins
