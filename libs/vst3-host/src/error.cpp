/*
 * Turns an error value into the one-line text shown for it, by visiting the variant and choosing
 * the wording from the alternative it holds.
 */
#include "davud/vst3_host/error.h"

#include <type_traits>

namespace davud_vst3_host {

std::string Vst3Error::display() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        // The alternative is picked at compile time, so each branch may use members that only its
        // own type has. A new alternative needs a branch here.
        if constexpr (std::is_same_v<E, Load>) return "cannot load VST3 plugin " + e.path + ": " + e.reason;
        if constexpr (std::is_same_v<E, NotFound>) return "no VST3 plugin `" + e.id + "`";
        if constexpr (std::is_same_v<E, Create>) return "cannot create VST3 plugin `" + e.id + "`: " + e.reason;
        if constexpr (std::is_same_v<E, Processing>) return "VST3 processing: " + e.message;
        if constexpr (std::is_same_v<E, Unsupported>) return "VST3 plugins are not supported on this platform";
      },
      value);
}

}  // namespace davud_vst3_host
