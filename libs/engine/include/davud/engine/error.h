#pragma once
// The error of a command. Four kinds name the command id (in grave accents)
// in their display text; the others carry a message only.

#include <cstdint>
#include <string>
#include <string_view>

namespace davud_engine {

struct EngineError {
  enum class Kind : std::uint8_t {
    UnknownCommand,  // id
    NotAvailable,    // id, reason
    BadParams,       // id, message
    Failed,          // message
    Io,              // message: files that cannot be read or written
    Unsupported,     // message
    Internal,        // id, message: a failure caught inside a handler
  };

  Kind kind = Kind::Failed;
  std::string id;       // the command id for the kinds that name one
  std::string message;  // the reason or message

  static EngineError unknown_command(std::string_view id);
  static EngineError not_available(std::string_view id, std::string reason);
  static EngineError bad_params(std::string_view id, std::string message);
  static EngineError failed(std::string message);
  static EngineError io(std::string message);
  static EngineError unsupported(std::string message);
  static EngineError internal(std::string_view id, std::string message);

  // "unknown command `x`", "`x` is not available: ...", "bad parameters for
  // `x`: ...", the message alone, "unsupported: ...", "internal error in `x`: ...".
  std::string display() const;

  friend bool operator==(const EngineError&, const EngineError&) = default;
};

}  // namespace davud_engine
