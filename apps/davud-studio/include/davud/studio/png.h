#pragma once
// Screenshots as PNG: the window's RGBA pixels, rows top-down, encoded in
// memory or written to a file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace davud_studio::png {

// The PNG bytes of `width` x `height` RGBA pixels whose rows are `row` bytes
// apart; empty when the encoder refuses.
std::vector<std::uint8_t> encode_rgba(int width, int height, std::span<const std::uint8_t> pixels, std::size_t row);

// The same written to `path`; false when it cannot be written.
bool write_rgba(const std::filesystem::path& path, int width, int height, std::span<const std::uint8_t> pixels,
                std::size_t row);

}  // namespace davud_studio::png
