#pragma once
// Calls into a CLAP plug-in behind a catch: the CLAP interface is C, and an
// exception a plug-in lets out of one of its functions must end that call,
// not the program. `shielded` answers the call's result, or none (for a call
// without a result: false) when it threw or was taken back.
//
// Each call is made as a foreign call (call_foreign): when the guard takes a
// stuck call back, the thread lands in the frame made here, just below the
// plug-in's function, which owns nothing; the host's frames above it then
// return normally and release what they hold. What the call answers lives in
// this frame, above the landing place. Once a call was taken back, every
// later shielded call of the same watched call answers none at once, without
// calling the plug-in (`taken_back` tells it apart from a throw).

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "davud/plugin_guard/foreign_call.h"

namespace davud_clap_host::ffi::shield {

inline constexpr std::string_view kThrew = "the plug-in threw an exception in ";
inline constexpr std::string_view kStoppedAnswering = "the plug-in stopped answering and was given up";

// Writes a warning naming the call that threw. Not for the audio thread.
void report(std::string_view call) noexcept;

// Whether the watched call this thread runs was taken back from the plug-in:
// the host gives up and calls it no more.
inline bool taken_back() noexcept { return davud_plugin_guard::call_taken_back(); }

template <class F>
auto shielded(F&& call) noexcept {
  using Result = std::invoke_result_t<F>;
  // The landing frame holds nothing to release: a result with a destructor
  // would be made inside it.
  static_assert(std::is_void_v<Result> || std::is_trivially_destructible_v<Result>,
                "a shielded call answers a plain value");
  if constexpr (std::is_void_v<Result>) {
    bool returned = false;
    const bool came_back = davud_plugin_guard::call_foreign([&call, &returned]() noexcept {
      try {
        call();
        returned = true;
      } catch (...) {
      }
    });
    return came_back && returned;
  } else {
    std::optional<Result> result;
    const bool came_back = davud_plugin_guard::call_foreign([&call, &result]() noexcept {
      try {
        result.emplace(call());
      } catch (...) {
      }
    });
    if (!came_back) result.reset();
    return result;
  }
}

// As `shielded`, with a warning when the call threw.
template <class F>
auto reported(std::string_view call, F&& body) noexcept {
  auto result = shielded(std::forward<F>(body));
  if (!result && !taken_back()) report(call);
  return result;
}

}  // namespace davud_clap_host::ffi::shield
