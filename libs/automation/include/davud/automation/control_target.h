#pragma once
// Where the local control server is asked to listen, as given by "--control"
// or "DAVUD_CONTROL_PORT": a port, or host:port. The server itself always
// binds 127.0.0.1; the host only decides whether the request is accepted.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace davud_automation {

struct ControlTarget {
  std::optional<std::string> host;  // text before the last colon, as written
  std::uint16_t port = 0;           // 0: the system picks a free port

  // No host, or exactly "127.0.0.1" or "localhost" (byte for byte).
  bool is_loopback() const;

  friend bool operator==(const ControlTarget&, const ControlTarget&) = default;
};

// host:port, with "127.0.0.1" for an absent host.
std::string to_text(const ControlTarget& target);

// The pure parser: blanks around the text are ignored; nullopt when the text
// is not a port 0-65535 or host:port.
std::optional<ControlTarget> control_target(std::string_view text);

namespace args {

// Why a control value was refused.
struct NotATarget {
  static constexpr std::string_view text = "expected a port, 0-65535, or host:port";
  static constexpr std::string_view debug_text = "NotATarget";
};

// The one option the control server adds to the program's command line.
struct ControlOption {
  static constexpr std::string_view id = "control";
  static constexpr std::string_view long_name = "--control";
  static constexpr std::string_view value_name = "PORT";
  static constexpr std::string_view env_var = "DAVUD_CONTROL_PORT";
  static constexpr std::string_view group = "ControlServerArgs";
  static constexpr std::string_view help =
      "Start the localhost JSON-lines control server on this port (0 picks a free port and prints it)";
};

struct ControlServerArgs {
  std::optional<ControlTarget> control;
};

// An environment fallback whose value is empty or white space only counts as
// unset for this run.
bool blank_env_is_unset(std::optional<std::string_view> env_value);

}  // namespace args

// "1.2.32 (linux x86_64)": built once per process.
const std::string& long_version();

inline constexpr std::string_view version = "1.2.32";

}  // namespace davud_automation
