#include "davud/clap_host/lib.h"

#include <type_traits>

namespace davud_clap_host {

std::string ClapError::display() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, Load>) {
          return "cannot load CLAP plugin " + e.path + ": " + e.reason;
        } else if constexpr (std::is_same_v<T, NotFound>) {
          return "no CLAP plugin `" + e.id + "`";
        } else if constexpr (std::is_same_v<T, Create>) {
          return "cannot create CLAP plugin `" + e.id + "`: " + e.reason;
        } else if constexpr (std::is_same_v<T, Processing>) {
          return "CLAP processing: " + e.message;
        } else {
          return "CLAP plugins are not supported on this platform";
        }
      },
      value);
}

std::optional<std::string> parse_id(std::string_view id) {
  if (id.size() <= kIdPrefix.size() || !id.starts_with(kIdPrefix)) return std::nullopt;
  std::string_view rest = id.substr(kIdPrefix.size());
  if (rest.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(rest);
}

}  // namespace davud_clap_host
