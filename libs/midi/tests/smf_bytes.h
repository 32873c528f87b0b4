/*
 * Builds MIDI file bytes from nested pieces: file() joins a header with one track chunk per body,
 * and chunk() puts an id and a length before its body. Lengths and the track count come from the
 * data passed in, so a test that needs a false count calls header() directly. Nothing here ends a
 * track by itself; a body has to bring its own kEndOfTrack.
 */
#pragma once
// Builders for hand-made Standard MIDI File bytes and expected values in tests.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "davud/midi/error.h"
#include "davud/midi/sequence.h"

namespace davud_midi::test {

using Bytes = std::vector<std::uint8_t>;

// Bytes is an alias of a std type, so argument-dependent lookup does not find this operator. Code
// outside this namespace has to bring it in with a using.
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Writes the low `width` bytes, highest first: 480 is 0x01E0 and gives 01 E0 at width 2. Higher
// bits are dropped silently.
inline void append_be(Bytes& out, std::uint64_t value, int width) {
  for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// "MThd" with a 6-byte body.
inline Bytes header(std::uint16_t format, std::uint16_t track_count, std::uint16_t division) {
  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  append_be(out, format, 2);
  append_be(out, track_count, 2);
  append_be(out, division, 2);
  return out;
}

inline Bytes chunk(std::string_view id, const Bytes& body) {
  Bytes out(id.begin(), id.end());
  append_be(out, body.size(), 4);
  return out + body;
}

inline Bytes track(const Bytes& body) { return chunk("MTrk", body); }

inline Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A whole file: header plus one track per body.
inline Bytes file(std::uint16_t format, std::uint16_t division, std::initializer_list<Bytes> bodies) {
  Bytes out = header(format, static_cast<std::uint16_t>(bodies.size()), division);
  for (const Bytes& body : bodies) out = out + track(body);
  return out;
}

inline sequence::Note note(std::int64_t start, std::int64_t length, std::uint8_t pitch = 60,
                           std::uint8_t velocity = 100, std::uint8_t release = 64, std::uint8_t channel = 0) {
  return sequence::Note{.pitch = pitch,
                        .velocity = velocity,
                        .release_velocity = release,
                        .channel = channel,
                        .start = start,
                        .length = length};
}

inline MidiError unexpected_end(std::uint64_t at, std::uint64_t wanted) {
  return MidiError{MidiError::UnexpectedEnd{at, wanted}};
}

inline MidiError invalid(std::uint64_t at, std::string_view what) { return MidiError{MidiError::Invalid{at, what}}; }

// The body "00 FF 2F 00" alone.
inline const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

}  // namespace davud_midi::test
