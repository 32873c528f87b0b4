/*
 * Builds engine errors through one factory per kind and turns them into a line of text, with the
 * command id and the message set into that kind's wording.
 */
#include "davud/engine/error.h"

#include <initializer_list>
#include <utility>

namespace davud_engine {

namespace {
// Joins the pieces with appends only (no operator+ temporaries).
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string out;
  // The sizes are summed first so that this one reservation holds the whole text and no append has
  // to reallocate.
  out.reserve(size);
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}
}  // namespace

EngineError EngineError::unknown_command(std::string_view id) { return {Kind::UnknownCommand, std::string(id), {}}; }
EngineError EngineError::not_available(std::string_view id, std::string reason) {
  return {Kind::NotAvailable, std::string(id), std::move(reason)};
}
EngineError EngineError::bad_params(std::string_view id, std::string message) {
  return {Kind::BadParams, std::string(id), std::move(message)};
}
// Failed, Io and Unsupported carry an empty id, so display() has to word them from the message
// alone.
EngineError EngineError::failed(std::string message) { return {Kind::Failed, {}, std::move(message)}; }
EngineError EngineError::io(std::string message) { return {Kind::Io, {}, std::move(message)}; }
EngineError EngineError::unsupported(std::string message) { return {Kind::Unsupported, {}, std::move(message)}; }
EngineError EngineError::internal(std::string_view id, std::string message) {
  return {Kind::Internal, std::string(id), std::move(message)};
}

std::string EngineError::display() const {
  switch (kind) {
    case Kind::UnknownCommand: return joined({"unknown command `", id, "`"});
    case Kind::NotAvailable: return joined({"`", id, "` is not available: ", message});
    case Kind::BadParams: return joined({"bad parameters for `", id, "`: ", message});
    // Both kinds return the message as it stands, so the caller's text must make sense without any
    // prefix.
    case Kind::Failed:
    case Kind::Io: return message;
    case Kind::Unsupported: return joined({"unsupported: ", message});
    case Kind::Internal: return joined({"internal error in `", id, "`: ", message});
  }
  // Reached when kind matches none of the cases above; the bare message is then returned.
  return message;
}

}  // namespace davud_engine
