#pragma once
// Where the library's messages go: the program's logger (spdlog's default
// logger, once a program has set its own). spdlog's stock default logger
// writes to standard output, where a program's output is; in a program that
// set no logger the messages go to standard error instead, warnings and
// worse only.

#include <string_view>

#include <spdlog/spdlog.h>

namespace davud_audio_io::log {

spdlog::logger& logger();

inline void write(spdlog::level::level_enum level, std::string_view target, std::string_view text) {
  logger().log(level, "[{}] {}", target, text);
}

}  // namespace davud_audio_io::log
