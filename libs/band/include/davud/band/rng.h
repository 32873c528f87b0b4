#pragma once
// The band's only source of randomness: a SplitMix64 stream. Every part is
// seeded from a musician's seed, a fixed salt and an index, so the same song
// and seed always give the same notes; the order of draws is part of that.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace davud_band::rng {

inline constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;
// The stride between the seeds of neighbouring bars, phrases or lanes.
inline constexpr std::uint64_t kIndexStride = 0xD1B54A32D192ED03ULL;

// The SplitMix64 finalizer.
constexpr std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

class Rng {
 public:
  static constexpr Rng seeded(std::uint64_t x) { return Rng((x ^ kGolden) + kGolden); }

  constexpr std::uint64_t next_u64() {
    state_ += kGolden;
    return mix(state_);
  }
  // [0, 1) with 24 random bits.
  float next_f32() { return static_cast<float>(next_u64() >> 40) * 0x1p-24F; }

  constexpr std::uint64_t state() const { return state_; }

  // An item chosen in proportion to its weight (negative weights count as 0);
  // the first item without a draw when no weight is positive.
  template <typename T>
  const std::pair<T, float>* weighted(std::span<const std::pair<T, float>> items) {
    if (items.empty()) return nullptr;
    float total = 0.0F;
    for (const auto& item : items) total += item.second > 0.0F ? item.second : 0.0F;
    if (total <= 0.0F) return &items.front();
    float r = total * next_f32();
    for (const auto& item : items) {
      r -= item.second > 0.0F ? item.second : 0.0F;
      if (r < 0.0F) return &item;
    }
    return &items.back();
  }

 private:
  explicit constexpr Rng(std::uint64_t state) : state_(state) {}
  std::uint64_t state_;
};

// The seed of index i under base seed s, plus a purpose's own salt.
constexpr std::uint64_t derive(std::uint64_t seed, std::uint64_t index, std::uint64_t salt = 0) {
  return seed + index * kIndexStride + salt;
}

}  // namespace davud_band::rng
