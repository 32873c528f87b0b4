/*
 * Picks the logger for each message: the program's default one, unless it is missing or has a sink
 * on standard output, in which case a private stderr logger is used.
 */
#include "log.h"

#include <memory>

#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace davud_audio_io::log {

namespace {

// The sink types are unrelated classes for coloured or plain and locked or unlocked output, so
// each is tested. Sinks nested inside another sink are not looked into.
bool writes_to_stdout(const spdlog::logger& logger) {
  for (const auto& sink : logger.sinks()) {
    const auto* raw = sink.get();
    if (dynamic_cast<const spdlog::sinks::ansicolor_stdout_sink_mt*>(raw) != nullptr ||
        dynamic_cast<const spdlog::sinks::ansicolor_stdout_sink_st*>(raw) != nullptr ||
        dynamic_cast<const spdlog::sinks::stdout_sink_mt*>(raw) != nullptr ||
        dynamic_cast<const spdlog::sinks::stdout_sink_st*>(raw) != nullptr) {
      return true;
    }
  }
  return false;
}

spdlog::logger& on_stderr() {
  // Built once on first use, even with several threads, and kept until exit, so the returned
  // reference stays valid.
  static const auto logger = [] {
    auto made = std::make_shared<spdlog::logger>("davud_audio_io", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    made->set_level(spdlog::level::warn);
    return made;
  }();
  return *logger;
}

}  // namespace

spdlog::logger& logger() {
  spdlog::logger* program = spdlog::default_logger_raw();
  if (program == nullptr || writes_to_stdout(*program)) return on_stderr();
  return *program;
}

}  // namespace davud_audio_io::log
