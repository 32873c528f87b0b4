/*
 * Turns control text into a host and port, and back into text. Parsing trims blanks, splits at the
 * last colon and reads what follows as the port; a failure at any step gives nullopt, not a
 * half-filled target. Hosts other than loopback still parse, so a caller has to ask is_loopback
 * separately.
 */
#include "davud/automation/control_target.h"

#include <charconv>

namespace davud_automation {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// An optional "+" then decimal digits only, at most 65535.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Testing after each digit keeps the sum at 655359 or less (65535 * 10 + 9), so even very long
    // input cannot overflow 32 bits.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

bool ControlTarget::is_loopback() const {
  return !host || *host == "127.0.0.1" || *host == "localhost";
}

std::string to_text(const ControlTarget& target) {
  std::string out = target.host.value_or("127.0.0.1");
  out += ':';
  out += std::to_string(target.port);
  return out;
}

std::optional<ControlTarget> control_target(std::string_view text) {
  text = trim(text);
  ControlTarget target;
  std::string_view port_text = text;
  const auto colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    if (colon == 0) return std::nullopt;
    const std::string_view host = text.substr(0, colon);
    // Without brackets, a second colon is ambiguous: "::1:9000" is refused, while "[::1]:9000"
    // gives host "[::1]", brackets kept, and port 9000.
    if (host.find(':') != std::string_view::npos &&
        !(host.size() >= 2 && host.front() == '[' && host.back() == ']')) {
      return std::nullopt;
    }
    target.host = std::string(host);
    port_text = text.substr(colon + 1);
  }
  const auto port = parse_port(port_text);
  if (!port) return std::nullopt;
  target.port = *port;
  return target;
}

namespace args {

bool blank_env_is_unset(std::optional<std::string_view> env_value) {
  return env_value && trim(*env_value).empty();
}

}  // namespace args

}  // namespace davud_automation
