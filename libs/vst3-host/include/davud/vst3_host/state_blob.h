#pragma once
// The stored state of a hosted VST3 processor: "SCV3", the component state
// and the controller state, each preceded by its 32-bit little-endian length.
// A blob without the magic is a bare component state.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace davud_vst3_host {

inline constexpr std::size_t kMaxBlobBytes = 0x8000000;
inline constexpr std::size_t kMaxHalfBytes = 0x4000000;

struct BlobParts {
  std::span<const std::uint8_t> component;
  std::span<const std::uint8_t> controller;  // empty: the controller gets no state of its own
  bool has_controller_part = false;
};

// Nothing for an empty or oversized blob or a malformed "SCV3" one.
std::optional<BlobParts> read_blob(std::span<const std::uint8_t> blob);
// Nothing when a half does not fit a 32-bit length.
std::optional<std::vector<std::uint8_t>> write_blob(std::span<const std::uint8_t> component,
                                                    std::span<const std::uint8_t> controller);

}  // namespace davud_vst3_host
