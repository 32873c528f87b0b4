#pragma once

// Text read out of movie files: UTF-8 with every invalid sequence replaced.

#include <cstdint>
#include <span>
#include <string>

namespace davud_media::isobmff::text {

// The bytes decoded as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);

}  // namespace davud_media::isobmff::text
