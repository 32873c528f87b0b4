#pragma once
// Log lines of the playback library: the target in brackets, then the text.

#include <string_view>

#include <spdlog/spdlog.h>

namespace davud_playback::log_detail {

inline constexpr std::string_view kPlayback = "davud_playback";
inline constexpr std::string_view kDevices = "davud_playback::devices";
inline constexpr std::string_view kStream = "davud_playback::stream";
inline constexpr std::string_view kRecord = "davud_playback::record";

inline void write(spdlog::level::level_enum level, std::string_view target, std::string_view text) {
  spdlog::log(level, "[{}] {}", target, text);
}
inline void warn(std::string_view target, std::string_view text) { write(spdlog::level::warn, target, text); }

}  // namespace davud_playback::log_detail
