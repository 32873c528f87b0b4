#pragma once
// Log lines of the engine: the target in brackets, then the text.

#include <string_view>

#include <spdlog/spdlog.h>

namespace davud_engine::log_detail {

inline constexpr std::string_view kEngine = "davud_engine";
inline constexpr std::string_view kAutosave = "davud_engine::autosave";

inline bool enabled(spdlog::level::level_enum level) { return spdlog::default_logger_raw()->should_log(level); }

inline void write(spdlog::level::level_enum level, std::string_view target, std::string_view text) {
  spdlog::log(level, "[{}] {}", target, text);
}

}  // namespace davud_engine::log_detail
