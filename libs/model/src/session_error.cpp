/*
 * Builds the errors of a session and turns them into text for the user. The version has a meaning
 * only for a file that is too new, and that kind leaves the text empty.
 */
#include "davud/model/session_error.h"

#include <utility>

namespace davud_model::session {

SessionError SessionError::not_a_session(std::string text) {
  return SessionError{Kind::NotASession, std::move(text), 0};
}

SessionError SessionError::too_new(std::uint32_t version) { return SessionError{Kind::TooNew, {}, version}; }

SessionError SessionError::other(std::string text) { return SessionError{Kind::Other, std::move(text), 0}; }

std::string SessionError::message() const {
  switch (kind) {
    case Kind::NotASession:
      return "not a DAVUD session: " + text;
    case Kind::TooNew:
      return "session file version " + std::to_string(version) + " is newer than this DAVUD supports";
    case Kind::Other:
      // Leaves the switch for the return below, which passes the text on without a prefix.
      break;
  }
  return text;
}

}  // namespace davud_model::session
