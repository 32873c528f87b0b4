#pragma once
// MidiError: the one error of reading and writing Standard MIDI Files. Byte
// offsets count from the first byte of the file.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace davud_midi {

enum class MidiErrorKind {
  NotSmf,
  UnexpectedEnd,
  VarLenTooLong,
  ChunkTooLong,
  Invalid,
  Unsupported,
  TooManyEvents,
  TooManyTracks,
  Write,
};

struct MidiError {
  // The data does not start with an "MThd" chunk.
  struct NotSmf {
    friend bool operator==(const NotSmf&, const NotSmf&) = default;
  };
  // The data ends where `wanted` more bytes were needed.
  struct UnexpectedEnd {
    std::uint64_t at = 0;
    std::uint64_t wanted = 0;
    friend bool operator==(const UnexpectedEnd&, const UnexpectedEnd&) = default;
  };
  // A variable-length quantity whose fourth byte still asks for more.
  struct VarLenTooLong {
    std::uint64_t at = 0;  // the quantity's first byte
    friend bool operator==(const VarLenTooLong&, const VarLenTooLong&) = default;
  };
  // A chunk that claims more bytes than the data holds.
  struct ChunkTooLong {
    std::uint64_t at = 0;
    std::uint64_t length = 0;
    friend bool operator==(const ChunkTooLong&, const ChunkTooLong&) = default;
  };
  // Malformed data; `what` is one of the reader's fixed texts.
  struct Invalid {
    std::uint64_t at = 0;
    std::string_view what;
    friend bool operator==(const Invalid&, const Invalid&) = default;
  };
  // Well-formed data this reader does not handle; `what` is a fixed text.
  struct Unsupported {
    std::string_view what;
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
  };
  struct TooManyEvents {
    std::uint64_t limit = 0;
    friend bool operator==(const TooManyEvents&, const TooManyEvents&) = default;
  };
  struct TooManyTracks {
    std::uint64_t limit = 0;
    friend bool operator==(const TooManyTracks&, const TooManyTracks&) = default;
  };
  // The writer could not encode its input.
  struct Write {
    std::string message;
    friend bool operator==(const Write&, const Write&) = default;
  };

  std::variant<NotSmf, UnexpectedEnd, VarLenTooLong, ChunkTooLong, Invalid, Unsupported, TooManyEvents,
               TooManyTracks, Write>
      detail;

  MidiErrorKind kind() const noexcept { return static_cast<MidiErrorKind>(detail.index()); }

  // The display text, e.g. "unexpected end of data at byte 4" or
  // "cannot write MIDI file: more than 65535 tracks".
  std::string message() const;

  friend bool operator==(const MidiError&, const MidiError&) = default;
};

}  // namespace davud_midi
