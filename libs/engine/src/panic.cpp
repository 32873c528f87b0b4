/*
 * Logs a failure with a backtrace when the process terminates, and turns exceptions of unknown
 * type into text. The terminate handler describes the exception in flight, logs it, passes control
 * to the handler that was set before it, and aborts if there was none or it returned.
 */
#include "davud/engine/panic.h"

#include <execinfo.h>

#include <cstdlib>
#include <mutex>

#include "log.h"

namespace davud_engine {

namespace {

std::string backtrace_text() {
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  char** symbols = ::backtrace_symbols(frames, count);
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += symbols != nullptr ? symbols[i] : "?";
    out += '\n';
  }
  // backtrace_symbols allocates one block for the array and its strings, so a single free releases
  // both; freeing null does nothing.
  std::free(symbols);
  return out;
}

std::terminate_handler& previous_hook() {
  static std::terminate_handler hook = nullptr;
  return hook;
}

[[noreturn]] void on_terminate() {
  std::string description = "terminate called";
  if (std::exception_ptr failure = std::current_exception()) description = panic_message(failure);
  log_failure(log_detail::kEngine, description);
  if (std::terminate_handler previous = previous_hook()) previous();
  std::abort();
}

}  // namespace

void install_panic_hook() {
  static std::once_flag once;
  // Once only: a second run would record on_terminate as its own predecessor and make it call
  // itself without end.
  std::call_once(once, [] { previous_hook() = std::set_terminate(on_terminate); });
}

std::string panic_message(const std::exception_ptr& failure) {
  try {
    // The pointer must not be null here; on_terminate checks that before it calls.
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (const std::string& text) {
    return text;
  } catch (const char* text) {
    return text != nullptr ? std::string(text) : std::string("panic");
  } catch (...) {
    return "panic";
  }
}

void log_failure(std::string_view target, std::string_view description) {
  // Tested first so that a disabled level does not pay for a backtrace.
  if (!log_detail::enabled(spdlog::level::err)) return;
  log_detail::write(spdlog::level::err, target, "panic: " + std::string(description) + "\n" + backtrace_text());
}

}  // namespace davud_engine
