/*
 * Feeds hand-built byte strings to read_smf and compares the notes, controllers, names and
 * file-wide lists, or the error with its offset, with values worked out by hand. The tests join
 * small builders: header() and track() pieces added with + where chunk order or the track count
 * matters, and file() where only the track bodies do. Tables of cases run in loops under
 * SCOPED_TRACE, so a failure names its row. Single-track tests go through only_track, which
 * unwraps the one expected track. TickConv and the error texts are tested directly, since other
 * expectations rest on the tick conversion and on exact errors.
 */
#include "davud/midi/smf_reader.h"

#include <gtest/gtest.h>

#include <limits>

#include "smf_bytes.h"

namespace davud_midi::smf {
namespace smf_reader_test_detail {

using namespace davud_midi::test;
using sequence::Cc;
using sequence::ChannelPressure;
using sequence::CtrlEvent;
using sequence::Note;
using sequence::PitchBend;
using sequence::PolyPressure;
using sequence::Program;

// The first track body starts at file offset 22 (14 header bytes, 8 chunk header bytes).
constexpr std::uint64_t kBody = 22;
// TickConv leaves ticks as they are at this division (12345 stays 12345), so expected ticks can be
// read straight off the delta bytes. A case that tests scaling has to pass another division.
constexpr std::uint16_t kPpq = 960;

// One malformed file and the full error it must give. The comparison covers the detail as well as
// the kind, so a right kind with a wrong offset, length or reason still fails.
struct ErrorCase {
  const char* name;
  Bytes bytes;
  MidiError error;
};

// Offsets count from the start of the file, so those inside the first track are kBody plus an
// index into the body. For the second track, add the first body's size and 8 bytes of chunk
// header: after a 4-byte body, the byte behind the delta is at kBody + 4 + 8 + 1.
TEST(ReadSmf, RefusesBadInputWithTheExactError) {
  // What an offset points at depends on the error. Missing bytes are reported where the read
  // began, with the full amount wanted: a meta claiming 5 bytes with 2 present gives (kBody + 4,
  // 5). A bad data byte is reported at the start of its event after the delta: in 00 90 60 100 00
  // 61 FF the error is at index 5, the 61, and not at the FF. An oversized header gives the offset
  // of its length field, 4, while an oversized track gives the start of its chunk, 14.
  const ErrorCase cases[] = {
      {"three bytes", text_bytes("MTh"), MidiError{MidiError::NotSmf{}}},
      {"riff", text_bytes("RIFF\x10\0\0\0WAVE"), MidiError{MidiError::NotSmf{}}},
      {"MThd and two bytes", text_bytes("MThd") + Bytes{0, 0}, unexpected_end(4, 4)},
      {"header length 5", text_bytes("MThd") + Bytes{0, 0, 0, 5, 0, 1, 0, 0, 3}, invalid(4, "header chunk shorter than 6 bytes")},
      {"header longer than the data", text_bytes("MThd") + Bytes{0, 0, 0, 6, 0, 1, 0, 0},
       MidiError{MidiError::ChunkTooLong{4, 6}}},
      {"huge header length", text_bytes("MThd") + Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 3, 0xC0},
       MidiError{MidiError::ChunkTooLong{4, 0xFFFFFFFF}}},
      {"format 3", header(3, 0, kPpq), MidiError{MidiError::Unsupported{"SMF format greater than 2"}}},
      {"format checked before division", header(3, 0, 0), MidiError{MidiError::Unsupported{"SMF format greater than 2"}}},
      {"division 0", header(1, 0, 0), invalid(12, "division of 0 ticks per quarter note")},
      {"smpte 0x8000", header(1, 0, 0x8000), invalid(12, "invalid SMPTE division")},
      {"smpte 25 fps with 0 ticks per frame", header(1, 0, 0xE700), invalid(12, "invalid SMPTE division")},
      {"smpte 26 fps", header(1, 0, 0xE628), invalid(12, "invalid SMPTE division")},
      {"three trailing bytes", header(1, 0, kPpq) + Bytes{'M', 'T', 'r'}, unexpected_end(14, 4)},
      {"chunk id without length", header(1, 0, kPpq) + text_bytes("MTrk") + Bytes{0, 0}, unexpected_end(18, 4)},
      {"chunk longer than the data", header(1, 1, kPpq) + text_bytes("MTrk") + Bytes{0, 0, 0, 5, 0, 0xFF},
       MidiError{MidiError::ChunkTooLong{14, 5}}},
      {"unknown chunk longer than the data", header(1, 1, kPpq) + text_bytes("XXXX") + Bytes{0x80, 0, 0, 0},
       MidiError{MidiError::ChunkTooLong{14, 0x80000000}}},
      {"delta of five bytes", file(0, kPpq, {{0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 100}}),
       MidiError{MidiError::VarLenTooLong{kBody}}},
      {"delta cut off", file(0, kPpq, {{0x00, 0x90, 60, 100, 0x81}}), unexpected_end(kBody + 5, 1)},
      {"delta without status", file(0, kPpq, {{0x00}}), unexpected_end(kBody + 1, 1)},
      {"data byte first", file(0, kPpq, {{0x00, 60, 100}}), invalid(kBody + 1, "data byte without running status")},
      {"running status after a meta", file(0, kPpq, {{0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x00, 0x00, 61, 100}}),
       invalid(kBody + 9, "data byte without running status")},
      {"running status after a sysex", file(0, kPpq, {{0x00, 0x90, 60, 100, 0x00, 0xF0, 0x01, 0xF7, 0x00, 61, 100}}),
       invalid(kBody + 9, "data byte without running status")},
      {"running status does not cross tracks",
       header(0, 2, kPpq) + track({0x00, 0x90, 60, 100}) + track({0x00, 61, 100}),
       invalid(kBody + 4 + 8 + 1, "data byte without running status")},
      {"timing clock", file(0, kPpq, {{0x00, 0xF8}}), invalid(kBody + 1, "system real-time/common status in a track")},
      {"song position", file(0, kPpq, {{0x00, 0xF2, 0x00, 0x00}}),
       invalid(kBody + 1, "system real-time/common status in a track")},
      {"status as first data byte", file(0, kPpq, {{0x00, 0x90, 0x90, 100}}),
       invalid(kBody + 1, "status byte where a data byte was expected")},
      {"status as second data byte", file(0, kPpq, {{0x00, 0xB0, 7, 0xFF}}),
       invalid(kBody + 1, "status byte where a data byte was expected")},
      {"status as data under running status", file(0, kPpq, {{0x00, 0x90, 60, 100, 0x00, 61, 0xFF}}),
       invalid(kBody + 5, "status byte where a data byte was expected")},
      {"second data byte missing", file(0, kPpq, {{0x00, 0x90, 60}}), unexpected_end(kBody + 3, 1)},
      {"program number missing", file(0, kPpq, {{0x00, 0xC0}}), unexpected_end(kBody + 2, 1)},
      {"meta type missing", file(0, kPpq, {{0x00, 0xFF}}), unexpected_end(kBody + 2, 1)},
      {"meta length missing", file(0, kPpq, {{0x00, 0xFF, 0x03}}), unexpected_end(kBody + 3, 1)},
      {"meta length of five bytes", file(0, kPpq, {{0x00, 0xFF, 0x03, 0x80, 0x80, 0x80, 0x80, 0x00}}),
       MidiError{MidiError::VarLenTooLong{kBody + 3}}},
      {"meta data beyond the chunk", file(0, kPpq, {{0x00, 0xFF, 0x03, 0x05, 'a', 'b'}}), unexpected_end(kBody + 4, 5)},
      {"sysex data beyond the chunk", file(0, kPpq, {{0x00, 0xF0, 0x7F, 0x01}}), unexpected_end(kBody + 3, 0x7F)},
      {"escape length of five bytes", file(0, kPpq, {{0x00, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}),
       MidiError{MidiError::VarLenTooLong{kBody + 2}}},
      {"error in the second track",
       header(1, 2, kPpq) + track(kEndOfTrack) + track({0x00, 0xF9}),
       invalid(kBody + 4 + 8 + 1, "system real-time/common status in a track")},
  };
  // Rows also pin the order of checks: a file with both format 3 and division 0 must complain
  // about the format.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = read_smf(c.bytes);
    // Must stop the test here, because error() may only be asked of a result that holds no value.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error) << result.error().message();
  }
}

// The position is part of the text, but the number of missing bytes is not: unexpected_end(4, 4)
// mentions only byte 4. The wording is a contract beyond this test, since the regression fixtures
// compare the same messages with lines stored in a data file.
TEST(ReadSmf, ErrorTexts) {
  // The limits in the last rows are plain payloads, so the texts are checked without building
  // files that large.
  const std::pair<MidiError, std::string> cases[] = {
      {MidiError{MidiError::NotSmf{}}, "not a Standard MIDI File (missing MThd header)"},
      {unexpected_end(4, 4), "unexpected end of data at byte 4"},
      {MidiError{MidiError::VarLenTooLong{22}}, "variable-length quantity longer than 4 bytes at byte 22"},
      {MidiError{MidiError::ChunkTooLong{14, 5}}, "chunk length 5 at byte 14 exceeds the remaining data"},
      {invalid(12, "invalid SMPTE division"), "invalid MIDI data at byte 12: invalid SMPTE division"},
      {MidiError{MidiError::Unsupported{"SMF format greater than 2"}}, "unsupported MIDI file: SMF format greater than 2"},
      {MidiError{MidiError::TooManyEvents{5000000}}, "too many events (limit 5000000)"},
      {MidiError{MidiError::TooManyTracks{4096}}, "too many tracks (limit 4096)"},
      {MidiError{MidiError::Write{"more than 65535 tracks"}}, "cannot write MIDI file: more than 65535 tracks"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
  // kind() must name the alternative held in the error, whatever its payload; the 1 here is
  // arbitrary.
  EXPECT_EQ(MidiError{MidiError::TooManyTracks{1}}.kind(), MidiErrorKind::TooManyTracks);
}

// The target is 960 ticks per quarter note. A division with its top bit clear counts ticks per
// quarter, so tick 3 at 100 becomes 3 * 960 / 100 = 28.8, rounded to 29. With the top bit set, the
// high byte is a negative frame rate and the low byte the ticks per frame, and one second becomes
// 1920 ticks.
TEST(TickConv, ConvertsEachAbsoluteTickWithHalvesUp) {
  struct Case {
    std::uint16_t division;
    std::uint64_t source;
    std::int64_t ticks;
  };
  // 0xE728 is 25 frames of 40 ticks, so 1000 source ticks are one second, or 1920. 0xE850 is 24
  // frames of 80, so 2400 source ticks are 1.25 s, or 2400. 0xE350 means 29.97 frames and not 29:
  // 2400 ticks last 1.001 s, which is 1921.92 and rounds to 1922. The last row overflows the
  // signed result and must stop at its maximum instead of wrapping.
  const Case cases[] = {
      {960, 12345, 12345}, {96, 1, 10},         {100, 1, 10},         {100, 3, 29},
      {1920, 1, 1},  // 0.5 rounds up
      {1920, 3, 2},        {0xE728, 1000, 1920}, {0xE850, 2400, 2400}, {0xE250, 2400, 1920},
      {0xE350, 2400, 1922},  // 29.97 fps: 1.001 s
      {1, std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "division " << c.division << " tick " << c.source);
    // from_division can refuse a division, so its result is checked before use; the refused values
    // are covered through read_smf in the error table.
    auto conversion = TickConv::from_division(c.division);
    ASSERT_TRUE(conversion.has_value());
    EXPECT_EQ(conversion->convert(c.source), c.ticks);
  }
}

// A format-0 file with one track body; the result's only track.
SmfTrack only_track(const Bytes& body, std::uint16_t division = kPpq) {
  // Format 0 matters here: in format 1 a lone unnamed track that holds only a tempo is removed,
  // and there would be no track to return.
  auto result = read_smf(file(0, division, {body}));
  // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that returns a track.
  EXPECT_TRUE(result.has_value()) << result.error().message();
  // The has-value test has to come first, as it guards the access to tracks. After a failed read
  // the test is already marked as failed, and the empty track only lets the caller carry on.
  if (!result || result->tracks.size() != 1) return {};
  return result->tracks[0];
}

// A track body without its chunk header, and the notes it must give. The expected notes are in
// 960-per-quarter ticks whatever the division of the row.
struct NoteCase {
  const char* name;
  Bytes body;
  std::uint16_t division;
  std::vector<Note> notes;
};

// A note gets its length from its two converted ends: at division 100 the ticks 1 and 3 become 10
// and 29, so the length is 19. A length is at least 1, even when on and off share a tick.
TEST(ReadSmf, NoteCases) {
  // The arguments of note() are start, length, pitch, velocity, release velocity and an optional
  // channel. Deltas of two bytes carry 7 bits each: 0x87 0x68 is 7 * 128 + 104 = 1000, 0x92 0x60
  // is 2400, 0x8F 0x00 is 1920 and 0x83 0x60 is 480. A release velocity of 64 marks a note that
  // had no real note off, either closed by a note on of velocity 0 or left open to the end.
  const NoteCase cases[] = {
      {"division 96 scales a delta of 1 to 10", {0x01, 0x90, 60, 100, 0x01, 0x80, 60, 0}, 96, {note(10, 10, 60, 100, 0)}},
      {"division 100 rounds each absolute tick", {0x01, 0x90, 60, 100, 0x02, 0x80, 60, 5}, 100, {note(10, 19, 60, 100, 5)}},
      {"smpte 25 fps, 40 ticks per frame", {0x00, 0x90, 60, 100, 0x87, 0x68, 0x80, 60, 5}, 0xE728,
       {note(0, 1920, 60, 100, 5)}},
      {"smpte 29.97 fps, 80 ticks per frame", {0x00, 0x90, 60, 100, 0x92, 0x60, 0x80, 60, 5}, 0xE350,
       {note(0, 1922, 60, 100, 5)}},
      {"note offs close the oldest open note first",
       {0x00, 0x90, 60, 90, 0x0A, 0x90, 60, 80, 0x0A, 0x80, 60, 1, 0x0A, 0x80, 60, 2},
       kPpq,
       {note(0, 20, 60, 90, 1), note(10, 20, 60, 80, 2)}},
      {"on and off at one tick last one tick", {0x05, 0x90, 60, 100, 0x00, 0x80, 60, 30}, kPpq, {note(5, 1, 60, 100, 30)}},
      {"note on of velocity 0 releases with 64", {0x00, 0x90, 60, 100, 0x10, 0x90, 60, 0}, kPpq, {note(0, 16, 60, 100, 64)}},
      {"note off of velocity 0 releases with 0", {0x00, 0x90, 60, 100, 0x10, 0x80, 60, 0}, kPpq, {note(0, 16, 60, 100, 0)}},
      {"note off without an open note is ignored", {0x00, 0x80, 60, 0, 0x00, 0x91, 60, 0}, kPpq, {}},
      {"keys and channels pair separately",
       {0x00, 0x90, 60, 100, 0x00, 0x91, 60, 101, 0x00, 0x90, 61, 102, 0x01, 0x81, 60, 1, 0x01, 0x80, 61, 2, 0x01, 0x80, 60, 3},
       kPpq,
       {note(0, 3, 60, 100, 3), note(0, 1, 60, 101, 1, 1), note(0, 2, 61, 102, 2)}},
      {"open note closed by the end-of-track event",
       {0x00, 0x90, 60, 100, 0x8F, 0x00, 0xFF, 0x2F, 0x00}, kPpq, {note(0, 1920, 60, 100, 64)}},
      {"open note closed at the last event when the chunk just ends",
       {0x00, 0x90, 60, 100, 0x83, 0x60, 0xB0, 7, 100}, kPpq, {note(0, 480, 60, 100, 64)}},
      {"open notes at the same tick give length 1", {0x00, 0x90, 60, 100}, kPpq, {note(0, 1, 60, 100, 64)}},
      {"events after the end of track are ignored, malformed ones too",
       {0x00, 0x90, 60, 100, 0x10, 0xFF, 0x2F, 0x00, 0x00, 0x80, 60, 0, 0xF8, 0x81},
       kPpq,
       {note(0, 16, 60, 100, 64)}},
      {"running status continues note ons, velocity 0 closes",
       {0x00, 0x92, 60, 100, 0x00, 64, 90, 0x0A, 60, 0, 0x0A, 64, 0},
       kPpq,
       {note(0, 10, 60, 100, 64, 2), note(0, 20, 64, 90, 64, 2)}},
      {"sysex and other metas are skipped without breaking the track",
       {0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7, 0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x00, 0xF7, 0x00,
        0x05, 0x80, 60, 9},
       kPpq,
       {note(0, 5, 60, 100, 9)}},
      {"results are sorted", {0x00, 0x90, 64, 100, 0x00, 0x90, 60, 100, 0x01, 0x80, 64, 0, 0x01, 0x80, 60, 0}, kPpq,
       {note(0, 2, 60, 100, 0), note(0, 1, 64, 100, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SmfTrack track = only_track(c.body, c.division);
    // Compares order too, so each row must list its notes as the reader sorts them: by start, then
    // by pitch, whatever the order in which they were closed.
    EXPECT_EQ(track.sequence.notes, c.notes);
  }
}

// Two notes on the same key and channel may be open at once, and both have to be closed at the
// end, along with those on other keys and channels.
TEST(ReadSmf, EveryUnclosedNoteEndsAtTheLastEvent) {
  // The controller at tick 10 is the last event and sets the end for all three notes. The velocity
  // 90 note opens after the velocity 100 one but is expected before it.
  const SmfTrack track = only_track({0x00, 0x91, 10, 100, 0x00, 0x90, 70, 100, 0x00, 0x90, 70, 90, 0x0A, 0xB0, 1, 1});
  EXPECT_EQ(track.sequence.notes,
            (std::vector<Note>{note(0, 10, 10, 100, 64, 1), note(0, 10, 70, 90, 64, 0), note(0, 10, 70, 100, 64, 0)}));
}

// Covers the five controller kinds, with the channel taken from the low four bits of the status.
// Poly pressure and control change keep their first data byte in the kind and the second as the
// value.
TEST(ReadSmf, ControllerEvents) {
  // Pitch bend sends its low 7 bits first and is centred on 8192: 00 00 gives -8192, 7F 7F gives
  // 16383 - 8192 = 8191, and 00 40 gives 64 * 128 - 8192 = 0. The second and third bends use
  // running status.
  const SmfTrack track = only_track({0x00, 0xA3, 60, 11, 0x01, 0xB3, 7, 12, 0x01, 0xC3, 5, 0x01, 0xD3, 13,
                                     0x01, 0xE3, 0x00, 0x00, 0x00, 0x7F, 0x7F, 0x00, 0x00, 0x40, 0x00, 0xB3, 10, 127});
  // The last four events share tick 4 and must stay in file order; changing their order would
  // change which value holds after that tick.
  const std::vector<CtrlEvent> expected = {
      {0, 3, PolyPressure{60}, 11}, {1, 3, Cc{7}, 12},       {2, 3, Program{}, 5},  {3, 3, ChannelPressure{}, 13},
      {4, 3, PitchBend{}, -8192},   {4, 3, PitchBend{}, 8191}, {4, 3, PitchBend{}, 0}, {4, 3, Cc{10}, 127},
  };
  EXPECT_EQ(track.sequence.ctrls, expected);
}

TEST(ReadSmf, TrackNames) {
  struct Case {
    const char* name;
    Bytes body;
    std::string expected;
  };
  // Expected strings with a replacement character are split where a hex digit follows, as "\xBD"
  // "b" would otherwise be read as one longer escape. E2 82 is a valid start cut short and gives
  // one replacement. ED cannot be followed by A0, so the surrogate gives one replacement for each
  // of its three bytes.
  const Case cases[] = {
      {"none", kEndOfTrack, ""},
      {"the first counts", {0x00, 0xFF, 0x03, 0x01, 'A', 0x00, 0xFF, 0x03, 0x01, 'B'}, "A"},
      {"an empty first name still counts", {0x00, 0xFF, 0x03, 0x00, 0x00, 0xFF, 0x03, 0x01, 'B'}, ""},
      {"invalid bytes become U+FFFD", {0x00, 0xFF, 0x03, 0x03, 'a', 0xFF, 'b'}, "a\xEF\xBF\xBD" "b"},
      {"utf-8 kept", {0x00, 0xFF, 0x03, 0x03, 0xC3, 0xA9, 'x'}, "\xC3\xA9x"},
      {"cut sequence is one replacement", {0x00, 0xFF, 0x03, 0x03, 0xE2, 0x82, 'x'}, "\xEF\xBF\xBDx"},
      {"surrogate bytes", {0x00, 0xFF, 0x03, 0x03, 0xED, 0xA0, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(only_track(c.body).name, c.expected);
  }
}

// A meta with an unusable value or length is skipped and does not fail the read, so those rows
// expect empty lists together with a successful result.
TEST(ReadSmf, MetaEventsFillTheFileWideLists) {
  struct Case {
    const char* name;
    Bytes body;
    std::vector<TempoChange> tempos;
    std::vector<MeterChange> meters;
    std::vector<KeySignature> keys;
    std::vector<Marker> markers;
  };
  // Tempo is 60,000,000 divided by the microseconds per quarter: 07 A1 20 is 500000, hence 120
  // bpm. The meter's second byte is a power of two, so 3 gives 8 and 7 gives 128, while 8 is
  // refused. The key byte is signed and limited to -7..7: FD is -3, F8 is -8 and is skipped. A
  // tempo needs exactly 3 bytes, but a meter can do with its first 2.
  const Case cases[] = {
      {"tempo 500000 us is 120 bpm", {0x0A, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, {{10, 120.0}}, {}, {}, {}},
      {"tempo of 3 bytes only", {0x00, 0xFF, 0x51, 0x04, 0x00, 0x07, 0xA1, 0x20}, {}, {}, {}, {}},
      {"tempo 0 skipped", {0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}, {}, {}, {}, {}},
      {"tempo 1 us", {0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x01}, {{0, 60'000'000.0}}, {}, {}, {}},
      {"meter 6/8", {0x00, 0xFF, 0x58, 0x04, 6, 3, 24, 8}, {}, {{0, 6, 8}}, {}, {}},
      {"meter of 2 bytes", {0x00, 0xFF, 0x58, 0x02, 7, 7}, {}, {{0, 7, 128}}, {}, {}},
      {"meter numerator 0 skipped", {0x00, 0xFF, 0x58, 0x04, 0, 2, 24, 8}, {}, {}, {}, {}},
      {"meter power 8 skipped", {0x00, 0xFF, 0x58, 0x04, 4, 8, 24, 8}, {}, {}, {}, {}},
      {"meter of 1 byte skipped", {0x00, 0xFF, 0x58, 0x01, 4}, {}, {}, {}, {}},
      {"key 3 flats minor", {0x00, 0xFF, 0x59, 0x02, 0xFD, 0x01}, {}, {}, {{0, -3, true}}, {}},
      {"key 7 sharps major", {0x00, 0xFF, 0x59, 0x02, 0x07, 0x00}, {}, {}, {{0, 7, false}}, {}},
      {"key mode other than 1 is major", {0x00, 0xFF, 0x59, 0x02, 0x00, 0x02}, {}, {}, {{0, 0, false}}, {}},
      {"key 8 skipped", {0x00, 0xFF, 0x59, 0x02, 0x08, 0x00}, {}, {}, {}, {}},
      {"key -8 skipped", {0x00, 0xFF, 0x59, 0x02, 0xF8, 0x00}, {}, {}, {}, {}},
      {"key of 1 byte skipped", {0x00, 0xFF, 0x59, 0x01, 0x00}, {}, {}, {}, {}},
      {"marker", {0x81, 0x00, 0xFF, 0x06, 0x03, 'V', 0x80, '1'}, {}, {}, {}, {{128, "V\xEF\xBF\xBD" "1"}}},
      {"lists sorted by tick, ties in order of collection",
       {0x10, 0xFF, 0x06, 0x01, 'b', 0x00, 0xFF, 0x06, 0x01, 'c'},
       {},
       {},
       {},
       {{16, "b"}, {16, "c"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = read_smf(file(0, kPpq, {c.body}));
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->tempos, c.tempos);
    EXPECT_EQ(result->meters, c.meters);
    EXPECT_EQ(result->keys, c.keys);
    EXPECT_EQ(result->markers, c.markers);
  }
}

// Each track counts its ticks from 0 again, also in format 2, so the second track's markers fall
// at 16 and 16 + 16 = 32.
TEST(ReadSmf, EventsOfAllTracksMeetInTheFileWideLists) {
  const Bytes bytes = header(2, 2, kPpq) + track({0x20, 0xFF, 0x06, 0x01, 'x', 0x00, 0xFF, 0x06, 0x01, 'y'}) +
                      track({0x10, 0xFF, 0x06, 0x01, 'a', 0x10, 0xFF, 0x06, 0x01, 'z'});
  auto result = read_smf(bytes);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // At tick 32 the first track's x and y come before the second track's z: ties keep track order,
  // then the order within the track.
  EXPECT_EQ(result->markers, (std::vector<Marker>{{16, "a"}, {32, "x"}, {32, "y"}, {32, "z"}}));
  EXPECT_EQ(result->tracks.size(), 2u) << "format 2 keeps its patterns as tracks";
  EXPECT_EQ(result->format, 2);
}

TEST(ReadSmf, ChunksPresentDecideTheTracks) {
  // The header claims 5 tracks but three MTrk chunks follow, with an unknown chunk between them
  // that must be skipped by its length. The first track holds a note, so the format 1 removal of
  // an empty first track does not apply.
  Bytes bytes = header(1, 5, kPpq) + track({0x00, 0x90, 60, 100}) + chunk("XFIH", {1, 2, 3}) +
                track({0x00, 0x90, 61, 100}) + track({});
  auto result = read_smf(bytes);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  ASSERT_EQ(result->tracks.size(), 3u);
  EXPECT_EQ(result->tracks[1].sequence.notes, (std::vector<Note>{note(0, 1, 61, 100, 64)}));
  EXPECT_EQ(result->tracks[2], SmfTrack{}) << "an MTrk of length 0 is an empty track";

  // A longer header: the bytes past the first six are skipped.
  Bytes long_header = {'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0x03, 0xC0, 0xAA, 0xBB};
  // If the two extra header bytes were not skipped, the reader would take AA BB as the start of
  // the next chunk's id and miss the track.
  result = read_smf(long_header + track({0x00, 0x90, 62, 100}));
  ASSERT_TRUE(result.has_value()) << result.error().message();
  ASSERT_EQ(result->tracks.size(), 1u);
  EXPECT_EQ(result->tracks[0].sequence.notes, (std::vector<Note>{note(0, 1, 62, 100, 64)}));
}

// In format 1 a first track without notes is dropped when other tracks follow, even if it has a
// name. When it is the only track, it goes only if it is unnamed and has supplied file-wide
// events; otherwise the file would lose its name or end up with no track for no gain.
TEST(ReadSmf, ConductorTrackRemoval) {
  const Bytes conductor = {0x00, 0xFF, 0x03, 0x01, 'C', 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
  const Bytes tempo_only = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
  const Bytes notes = {0x00, 0xFF, 0x03, 0x01, 'N', 0x00, 0x90, 60, 100, 0x10, 0x80, 60, 0};
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::string> track_names;
    // Checked beside the names because dropping a track must not drop the tempos it supplied.
    std::size_t tempos;
  };
  // In the last row both tracks are empty and unnamed, so the names show only that one of the two
  // is left, while the tempo count shows that the tempo survived.
  const Case cases[] = {
      {"format 1 drops an empty first track", file(1, kPpq, {conductor, notes}), {"N"}, 1},
      {"format 0 keeps it", file(0, kPpq, {conductor, notes}), {"C", "N"}, 1},
      {"format 2 keeps it", file(2, kPpq, {conductor, notes}), {"C", "N"}, 1},
      {"format 1, only a tempo track", file(1, kPpq, {tempo_only}), {}, 1},
      {"format 1, only a named tempo track", file(1, kPpq, {conductor}), {"C"}, 1},
      {"format 1, only an empty unnamed track", file(1, kPpq, {kEndOfTrack}), {""}, 0},
      {"format 1, first track with notes stays", file(1, kPpq, {notes, conductor}), {"N", "C"}, 1},
      {"format 1, an empty track with globals elsewhere", file(1, kPpq, {kEndOfTrack, tempo_only}), {""}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = read_smf(c.bytes);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    std::vector<std::string> names;
    for (const auto& t : result->tracks) names.push_back(t.name);
    EXPECT_EQ(names, c.track_names);
    EXPECT_EQ(result->tempos.size(), c.tempos);
  }
}

}  // namespace smf_reader_test_detail
}  // namespace davud_midi::smf
