#include "davud/playback/driver_log.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "log.h"

namespace davud_playback::driver_log {

namespace {

constexpr std::string_view kJack = "davud_playback::jack";
constexpr std::string_view kAlsa = "davud_playback::alsa";

void write(std::string_view target, std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty()) return;
  log_detail::write(spdlog::level::debug, target, text);
}

// libjack cancels its own threads asynchronously when it closes a client, and
// such a thread may be in the middle of a message: torn out of the logger it
// would leave the logger's or the allocator's lock taken, or end the program
// (a forced unwind cannot cross the logger's noexcept frames). The message is
// finished first; the cancel takes effect once it is back inside libjack.
void jack_message(const char* text) {
  int before = PTHREAD_CANCEL_ENABLE;
  ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &before);
  write(kJack, text != nullptr ? text : "");
  ::pthread_setcancelstate(before, nullptr);
}

void alsa_message(const char* file, int line, const char* function, int error, const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  std::string line_text = std::string(function != nullptr ? function : "") + ": " + text;
  if (error != 0) line_text += std::string(": ") + snd_strerror(error);
  (void)file;
  (void)line;
  write(kAlsa, line_text);
}

}  // namespace

void route_to_logger() {
  static std::once_flag once;
  std::call_once(once, [] {
    jack_set_error_function(&jack_message);
    jack_set_info_function(&jack_message);
    snd_lib_error_set_handler(&alsa_message);
  });
}

}  // namespace davud_playback::driver_log
