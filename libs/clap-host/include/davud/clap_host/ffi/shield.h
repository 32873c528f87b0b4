#pragma once
// Calls into a CLAP plug-in behind a catch: the CLAP interface is C, and an
// exception a plug-in lets out of one of its functions must end that call,
// not the program. `shielded` answers the call's result, or none (for a call
// without a result: false) when it threw.

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace davud_clap_host::ffi::shield {

inline constexpr std::string_view kThrew = "the plug-in threw an exception in ";

// Writes a warning naming the call that threw. Not for the audio thread.
void report(std::string_view call) noexcept;

template <class F>
auto shielded(F&& call) noexcept {
  using Result = std::invoke_result_t<F>;
  if constexpr (std::is_void_v<Result>) {
    try {
      std::forward<F>(call)();
      return true;
    } catch (...) {
      return false;
    }
  } else {
    try {
      return std::optional<Result>(std::forward<F>(call)());
    } catch (...) {
      return std::optional<Result>();
    }
  }
}

// As `shielded`, with a warning when the call threw.
template <class F>
auto reported(std::string_view call, F&& body) noexcept {
  auto result = shielded(std::forward<F>(body));
  if (!result) report(call);
  return result;
}

}  // namespace davud_clap_host::ffi::shield
