#pragma once
// Failures inside command handlers and background work: their text, and the
// process-wide hook that logs a failure with its backtrace before the
// previous hook runs.

#include <exception>
#include <string>
#include <string_view>

namespace davud_engine {

// Installs, once per process, a terminate hook that logs "panic: " with the
// failure and a backtrace at error level, then calls the hook it replaced.
void install_panic_hook();

// The text of a caught failure: what() of a standard exception, a thrown
// text itself, else "panic".
std::string panic_message(const std::exception_ptr& failure);

// Logs a failure that was caught ("panic: " + description, a line break and
// the backtrace of the catching code) at error level under `target`.
void log_failure(std::string_view target, std::string_view description);

}  // namespace davud_engine
