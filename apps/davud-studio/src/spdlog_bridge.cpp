// The libraries log through spdlog as "[target] text"; this sink hands those
// records to the program's logger, so every line gets the same filter, format
// and files.

#include <memory>
#include <mutex>
#include <string_view>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "davud/audio-io/ffmpeg_log.h"
#include "davud/studio/logging.h"

namespace davud_studio::logging {

namespace {

Level level_of(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return Level::Trace;
    case spdlog::level::debug: return Level::Debug;
    case spdlog::level::info: return Level::Info;
    case spdlog::level::warn: return Level::Warn;
    case spdlog::level::err:
    case spdlog::level::critical: return Level::Error;
    default: return Level::Off;
  }
}

class ForwardSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& record) override {
    std::string_view text(record.payload.data(), record.payload.size());
    std::string_view target = "davud";
    if (text.starts_with('[')) {
      if (const auto end = text.find("] "); end != std::string_view::npos) {
        target = text.substr(1, end - 1);
        text.remove_prefix(end + 2);
      }
    }
    logging::log(level_of(record.level), target, text);
  }
  void flush_() override {}
};

}  // namespace

void bridge_library_logs() {
  auto logger = std::make_shared<spdlog::logger>("davud", std::make_shared<ForwardSink>());
  // Our own filter decides; spdlog passes everything on.
  logger->set_level(spdlog::level::trace);
  spdlog::set_default_logger(std::move(logger));
  // FFmpeg's own diagnostics (movies, decoders) take the same road, not stderr.
  davud_audio_io::ffmpeg_log::route_to_logger();
}

}  // namespace davud_studio::logging
