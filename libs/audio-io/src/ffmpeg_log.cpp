/*
 * Turns FFmpeg's printf-style log calls into whole lines in an spdlog logger. route_to_logger
 * registers forward with ffmpeg_runtime once per process; forward then runs on whichever thread
 * logs, formats its text through ffmpeg_runtime and gathers it per thread until a newline arrives.
 */
#include "davud/audio-io/ffmpeg_log.h"

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

#include "ffmpeg_runtime.h"
#include "log.h"

extern "C" {
#include <libavutil/log.h>
}

namespace davud_audio_io::ffmpeg_log {

namespace {

// FFmpeg's levels grow with verbosity, so the first bound that holds wins: AV_LOG_VERBOSE (40) is
// past INFO (32) but within DEBUG (48), and becomes debug.
spdlog::level::level_enum level_of(int av_level) {
  if (av_level <= AV_LOG_FATAL) return spdlog::level::critical;
  if (av_level <= AV_LOG_ERROR) return spdlog::level::err;
  if (av_level <= AV_LOG_WARNING) return spdlog::level::warn;
  if (av_level <= AV_LOG_INFO) return spdlog::level::info;
  if (av_level <= AV_LOG_DEBUG) return spdlog::level::debug;
  return spdlog::level::trace;
}

void forward(void* context, int av_level, const char* format, va_list arguments) {
  if (av_level == AV_LOG_QUIET) return;
  const spdlog::level::level_enum level = level_of(av_level);
  spdlog::logger& logger = log::logger();
  if (!logger.should_log(level)) return;
  // FFmpeg may build one line from several calls: keep the pieces of this
  // thread until the line ends.
  thread_local std::string pending;
  thread_local int print_prefix = 1;
  char piece[1024];
  const int written =
      ffmpeg_runtime::format_log_line(context, av_level, format, arguments, piece, sizeof piece, &print_prefix);
  if (written < 0) return;
  // The result is the full length, as with snprintf, even when the text was cut: for 1500, the
  // buffer holds 1023 characters and a null, so 1023 are copied.
  pending.append(piece, std::min<std::size_t>(static_cast<std::size_t>(written), sizeof piece - 1));
  if (pending.empty() || pending.back() != '\n') return;
  std::string_view line(pending);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (!line.empty()) logger.log(level, "[davud_audio_io::ffmpeg] {}", line);
  pending.clear();
}

}  // namespace

void route_to_logger() {
  static std::once_flag once;
  std::call_once(once, [] { ffmpeg_runtime::route_log(forward); });
}

}  // namespace davud_audio_io::ffmpeg_log
