/*
 * Turns an error into one line of text; NoVideoTrack and NoPicture have fixed sentences and leave
 * message out.
 */
#include "davud/video/error.h"

namespace davud_video {

std::string VideoError::to_string() const {
  switch (kind) {
    case VideoErrorKind::Unreadable: return "not a readable movie: " + message;
    case VideoErrorKind::NoVideoTrack: return "the movie has no video track";
    case VideoErrorKind::Unsupported: return "unsupported: " + message;
    case VideoErrorKind::Decode: return "could not decode the picture: " + message;
    case VideoErrorKind::NoPicture: return "no picture at that time";
  }
  // Reached only for a kind the switch does not list: message alone, unprefixed.
  return message;
}

}  // namespace davud_video
