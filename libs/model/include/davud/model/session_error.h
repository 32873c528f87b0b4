#pragma once
// The error of reading or writing session text.

#include <cstdint>
#include <string>

namespace davud_model::session {

struct SessionError {
  enum class Kind : std::uint8_t {
    NotASession,  // not a session text, or a text that fails to read as one
    TooNew,       // a format version this program does not know
    Other,        // a session that reads but cannot be trusted
  };

  Kind kind = Kind::Other;
  std::string text;           // NotASession and Other
  std::uint32_t version = 0;  // TooNew

  static SessionError not_a_session(std::string text);
  static SessionError too_new(std::uint32_t version);
  static SessionError other(std::string text);

  // "not a DAVUD session: <text>", "session file version N is newer than
  // this DAVUD supports", or the text of Other as it stands.
  std::string message() const;

  friend bool operator==(const SessionError&, const SessionError&) = default;
};

}  // namespace davud_model::session
