/*
 * Swaps spdlog's default logger for one that writes to memory and restores the earlier one on
 * destruction, so nested captures must end in reverse order.
 */
#pragma once
// Captures the lines logged while it lives (tests of warnings).

#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace playback_test {

class LogCapture {
 public:
  // Beyond 256 lines the oldest drop out, uncounted.
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)), previous_(spdlog::default_logger()) {
    sink_->set_pattern("%l %v");
    auto logger = std::make_shared<spdlog::logger>("capture", sink_);
    // At spdlog's default level, info, debug and trace lines would be lost.
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  std::vector<std::string> lines() const { return sink_->last_formatted(); }
  std::size_t count(const std::string& text) const {
    std::size_t n = 0;
    // A line holding the text twice adds one; the level, as in "warning", matches too.
    for (const auto& line : lines()) n += line.find(text) != std::string::npos;
    return n;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace playback_test
