/*
 * Turns a MidiError into English text. message() hands the variant in detail to a stateless
 * visitor, and std::visit picks the overload for the alternative held. A new alternative needs an
 * overload here too, since std::visit must compile for the whole variant.
 */
#include "davud/midi/error.h"

namespace davud_midi {

namespace detail {

struct MidiErrorText {
  std::string operator()(const MidiError::NotSmf&) const {
    return "not a Standard MIDI File (missing MThd header)";
  }
  // The reader also stores how many bytes it wanted, which the text leaves out; `at` is an offset
  // in the file, not within the track.
  std::string operator()(const MidiError::UnexpectedEnd& e) const {
    return "unexpected end of data at byte " + std::to_string(e.at);
  }
  std::string operator()(const MidiError::VarLenTooLong& e) const {
    return "variable-length quantity longer than 4 bytes at byte " + std::to_string(e.at);
  }
  std::string operator()(const MidiError::ChunkTooLong& e) const {
    return "chunk length " + std::to_string(e.length) + " at byte " + std::to_string(e.at) +
           " exceeds the remaining data";
  }
  std::string operator()(const MidiError::Invalid& e) const {
    return "invalid MIDI data at byte " + std::to_string(e.at) + ": " + std::string(e.what);
  }
  std::string operator()(const MidiError::Unsupported& e) const {
    return "unsupported MIDI file: " + std::string(e.what);
  }
  std::string operator()(const MidiError::TooManyEvents& e) const {
    return "too many events (limit " + std::to_string(e.limit) + ")";
  }
  std::string operator()(const MidiError::TooManyTracks& e) const {
    return "too many tracks (limit " + std::to_string(e.limit) + ")";
  }
  std::string operator()(const MidiError::Write& e) const { return "cannot write MIDI file: " + e.message; }
};

}  // namespace detail

std::string MidiError::message() const { return std::visit(davud_midi::detail::MidiErrorText{}, detail); }

}  // namespace davud_midi
