#pragma once
// Calls into a VST3 plug-in's code, each made as a foreign call
// (call_foreign): when the guard takes a stuck call back, the thread lands in
// the frame made here, just below the plug-in's function, which owns
// nothing. The host's frames above it then return normally and release what
// they hold: the streams and buffers handed to the plug-in for the call, the
// locks, the results being built. Once a call was taken back, the plug-in's
// module is given up: none of its code is called again, not even to release
// or destroy its objects (its module is never exited either).

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "davud/plugin_guard/foreign_call.h"

namespace davud_vst3_host::ffi::foreign {

// Set once a call into a module (or one of its objects) was taken back;
// shared by the module and everything holding its objects.
using GivenUp = std::shared_ptr<std::atomic<bool>>;

// Whether the watched call this thread runs was taken back from a plug-in.
inline bool taken_back() noexcept { return davud_plugin_guard::call_taken_back(); }

inline bool given_up(const GivenUp& flag) noexcept { return flag && flag->load(); }

// Runs `body`, one call into the plug-in, and answers what it answered; or
// `fallback` when the guard took the thread back from it, or from an earlier
// foreign call of the same watched call (the plug-in is then not called). An
// exception the plug-in throws passes on once the landing frame is left.
template <class R, class F>
R call(R fallback, F&& body) {
  static_assert(std::is_trivially_destructible_v<R>, "a foreign call answers a plain value");
  std::optional<R> answer;
  std::exception_ptr thrown;
  const bool came_back = davud_plugin_guard::call_foreign([&body, &answer, &thrown]() noexcept {
    try {
      answer.emplace(body());
    } catch (...) {
      thrown = std::current_exception();
    }
  });
  if (thrown) std::rethrow_exception(thrown);
  if (!came_back || !answer) return fallback;
  return *answer;
}

// As `call`, for a plug-in of the module `flag` belongs to: `fallback`
// without a call once the module was given up; a call taken back gives it up.
template <class R, class F>
R ask(const GivenUp& flag, R fallback, F&& body) {
  if (given_up(flag)) return fallback;
  const R answer = call(fallback, std::forward<F>(body));
  if (flag && taken_back()) flag->store(true);
  return answer;
}

}  // namespace davud_vst3_host::ffi::foreign
