#pragma once
// The CLAP host's processor ids and its error values.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace davud_clap_host {

// The errors of hosting CLAP plug-ins. Every field is text.
struct ClapError {
  struct Load {
    std::string path;
    std::string reason;
  };
  struct NotFound {
    std::string id;
  };
  struct Create {
    std::string id;
    std::string reason;
  };
  struct Processing {
    std::string message;
  };
  struct Unsupported {};

  std::variant<Load, NotFound, Create, Processing, Unsupported> value;

  static ClapError load(std::string path, std::string reason) { return {Load{std::move(path), std::move(reason)}}; }
  static ClapError not_found(std::string id) { return {NotFound{std::move(id)}}; }
  static ClapError create(std::string id, std::string reason) { return {Create{std::move(id), std::move(reason)}}; }
  static ClapError processing(std::string message) { return {Processing{std::move(message)}}; }

  // The text shown to the user and written to the log.
  std::string display() const;
};

inline constexpr std::string_view kIdPrefix = "clap:";

// The plug-in's own id of a "clap:" processor id: at least one byte, no NUL.
std::optional<std::string> parse_id(std::string_view id);

}  // namespace davud_clap_host
