/*
 * Swaps spdlog's default logger for one that keeps its lines in memory, and points file descriptor
 * 2 at a temporary file. The constructor makes both changes, and restore() or the destructor
 * undoes them. What was collected stays readable after restoring, through lines() and
 * stderr_text(). Logger and descriptor belong to the whole process, so output from other threads
 * is caught too.
 */
#pragma once
// The program's logger and the process's stderr, captured while a test looks.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "tools.h"

namespace davud_audio_io::log_capture {

// Lines logged and bytes written to stderr while it lives.
class Captured {
 public:
  // The ring holds 4096 messages; beyond that the oldest are lost.
  explicit Captured(spdlog::level::level_enum level)
      : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096)), previous_(spdlog::default_logger()) {
    sink_->set_pattern("%l|%v");
    auto logger = std::make_shared<spdlog::logger>("capture", sink_);
    logger->set_level(level);
    spdlog::set_default_logger(logger);
    // Text still buffered from before belongs to the old stderr, not the capture.
    std::fflush(stderr);
    saved_stderr_ = ::dup(2);
    const int file = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, 2);
    ::close(file);
  }
  ~Captured() { restore(); }

  void restore() {
    // -1 marks the capture as undone, so the destructor does nothing after an explicit call.
    if (saved_stderr_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_stderr_, 2);
    ::close(saved_stderr_);
    saved_stderr_ = -1;
    spdlog::set_default_logger(previous_);
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> lines = sink_->last_formatted();
    for (auto& line : lines) {
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    }
    return lines;
  }
  std::string stderr_text() const {
    const auto bytes = test_tools::read_file(err_path_);
    return {bytes.begin(), bytes.end()};
  }

 private:
  std::string err_path_ = test_tools::tmp_path("ffmpeg_log_stderr.txt");
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> previous_;
  int saved_stderr_ = -1;
};

}  // namespace davud_audio_io::log_capture
