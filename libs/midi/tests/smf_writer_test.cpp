/*
 * Checks the MIDI file writer byte for byte, by comparing what it returns for small hand-made
 * inputs with chunks spelled out by hand. For the note cases, written_track writes a file with one
 * sequence and track_bodies splits it into chunks, so the table lists just the note track's bytes.
 * Other tests call write_track, meta and trim_overlaps directly, and the last one sends a file
 * through read_smf and writes it again. Delta times are variable-length quantities, seven bits per
 * byte with the high bit set on all but the last: 960 is 0x87 0x40 (7 * 128 + 64).
 */
#include "davud/midi/smf_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "davud/midi/smf_reader.h"
#include "smf_bytes.h"

namespace davud_midi::smf {
namespace smf_writer_test_detail {

using namespace davud_midi::test;
using sequence::Articulation;
using sequence::Cc;
using sequence::ChannelPressure;
using sequence::CtrlEvent;
using sequence::Note;
using sequence::PitchBend;
using sequence::PolyPressure;
using sequence::Program;

// The bodies of the "MTrk" chunks of a written file, after checking its header.
std::vector<Bytes> track_bodies(const Bytes& file, std::uint16_t expected_count) {
  std::vector<Bytes> bodies;
  EXPECT_GE(file.size(), 14u);
  // The ASSERT macros need a function returning void, so a non-fatal EXPECT is paired with an
  // explicit return; without it the header slice below would run past a short file.
  if (file.size() < 14) return bodies;
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 14), header(1, expected_count, 960));
  std::size_t o = 14;
  // A chunk needs eight bytes before its body: the four-character tag and a four-byte length.
  while (o + 8 <= file.size()) {
    EXPECT_EQ(std::string(file.begin() + o, file.begin() + o + 4), "MTrk");
    // The length is big-endian. The top byte is widened before its shift because a byte promotes
    // to int, where a value of 0x80 or more shifted by 24 would reach the sign bit.
    const std::size_t n = (std::size_t{file[o + 4]} << 24) | (file[o + 5] << 16) | (file[o + 6] << 8) | file[o + 7];
    bodies.emplace_back(file.begin() + o + 8, file.begin() + o + 8 + n);
    o += 8 + n;
  }
  // The chunks must fill the file exactly: a leftover of one to seven bytes ends the loop and
  // fails here.
  EXPECT_EQ(o, file.size());
  EXPECT_EQ(bodies.size(), expected_count);
  return bodies;
}

// The body of the one note track of a file written from a single sequence.
Bytes written_track(const sequence::Sequence& sequence, std::string name = {}) {
  Smf smf;
  smf.tracks.push_back(SmfTrack{std::move(name), sequence});
  auto bytes = write_smf(smf);
  // The streamed part is evaluated just when the check fails, so error() is not called on a result
  // that holds a value.
  EXPECT_TRUE(bytes.has_value()) << bytes.error().message();
  if (!bytes) return {};
  // Two chunks for one track: the writer puts a conductor track in front.
  auto bodies = track_bodies(*bytes, 2);
  EXPECT_EQ(bodies.size(), 2u);
  if (bodies.size() != 2) return {};
  EXPECT_EQ(bodies[0], kEndOfTrack) << "an empty conductor track";
  return bodies[1];
}

// Takes the bare reason; message() puts "cannot write MIDI file: " before it, as the end of
// ConductorEvents checks.
MidiError write_error(std::string message) { return MidiError{MidiError::Write{std::move(message)}}; }

TEST(WriteSmf, EmptyFileIsAHeaderOnly) {
  auto bytes = write_smf(Smf{});
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, header(1, 0, 960));
}

// A single track, even an empty one, brings in the conductor, whereas a file without tracks or
// conductor events has neither.
TEST(WriteSmf, OneEmptyTrackGetsAConductor) {
  Smf smf;
  smf.tracks.emplace_back();
  auto bytes = write_smf(smf);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, header(1, 2, 960) + track(kEndOfTrack) + track(kEndOfTrack));
}

TEST(WriteSmf, ConductorEvents) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    Smf smf;
    Bytes body;  // without the end of track
  };
  // Tempos are stored as microseconds per quarter note, 60,000,000 / bpm in three bytes: 120 gives
  // 500,000 (0x07A120), 24e6 gives 2.5 and so 3, and 0.001 gives far more than 0xFFFFFF and is
  // capped there. A meter stores its denominator as a power of two, so 8 becomes 3 and 128 becomes
  // 7. A key is a signed byte, so -7 becomes 0xF9.
  const Case cases[] = {
      {"tempo 120", {.tempos = {{0, 120.0}}}, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
      {"tempo 0.001 is limited", {.tempos = {{0, 0.001}}}, {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF}},
      {"tempo 100,000,000 is limited", {.tempos = {{0, 1e8}}}, {0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x01}},
      {"tempo rounds halves away from zero", {.tempos = {{0, 24e6}}}, {0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x03}},
      {"tiny tempo", {.tempos = {{0, 1e-300}}}, {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF}},
      {"meter 6/8", {.meters = {{0, 6, 8}}}, {0x00, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08}},
      {"meter 0/1 as stored", {.meters = {{0, 0, 1}}}, {0x00, 0xFF, 0x58, 0x04, 0x00, 0x00, 0x18, 0x08}},
      {"meter 3/128", {.meters = {{0, 3, 128}}}, {0x00, 0xFF, 0x58, 0x04, 0x03, 0x07, 0x18, 0x08}},
      {"key -9 limited to 7 flats", {.keys = {{0, -9, false}}}, {0x00, 0xFF, 0x59, 0x02, 0xF9, 0x00}},
      {"key 9 limited to 7 sharps", {.keys = {{0, 9, true}}}, {0x00, 0xFF, 0x59, 0x02, 0x07, 0x01}},
      {"marker", {.markers = {{200, "Verse"}}}, {0x81, 0x48, 0xFF, 0x06, 0x05, 'V', 'e', 'r', 's', 'e'}},
      {"negative ticks become 0", {.markers = {{-5, ""}}}, {0x00, 0xFF, 0x06, 0x00}},
      {"one tick: tempo, meter, key, marker whatever the lists",
       {.tempos = {{7, 120.0}}, .meters = {{7, 4, 4}}, .markers = {{7, "m"}}, .keys = {{7, 0, false}}},
       {0x07, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 4, 2, 0x18, 0x08, 0x00, 0xFF, 0x59, 0x02,
        0x00, 0x00, 0x00, 0xFF, 0x06, 0x01, 'm'}},
      {"ticks in order, equal ticks keep list order",
       {.tempos = {{960, 60.0}, {0, 120.0}, {960, 240.0}}},
       {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x87, 0x40, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x51,
        0x03, 0x03, 0xD0, 0x90}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = write_smf(c.smf);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    // Conductor events without note tracks give a file of one chunk.
    EXPECT_EQ(*bytes, header(1, 1, 960) + track(c.body + kEndOfTrack));
  }

  // Positive finite tempos are brought into range, but zero, negative, NaN and infinite ones are
  // refused. Denominator 1 passes above as 2 to the power 0, while 0 and 6 are no powers of two.
  const std::pair<Smf, MidiError> failures[] = {
      {{.tempos = {{0, 0.0}}}, write_error("invalid tempo 0 bpm")},
      {{.tempos = {{0, -2.5}}}, write_error("invalid tempo -2.5 bpm")},
      {{.tempos = {{0, nan}}}, write_error("invalid tempo nan bpm")},
      {{.tempos = {{0, inf}}}, write_error("invalid tempo inf bpm")},
      {{.meters = {{0, 4, 6}}}, write_error("meter denominator 6 is not a power of two")},
      {{.meters = {{0, 4, 0}}}, write_error("meter denominator 0 is not a power of two")},
  };
  for (const auto& [smf, error] : failures) {
    auto bytes = write_smf(smf);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error(), error);
  }
  EXPECT_EQ(write_smf({.tempos = {{0, 0.0}}}).error().message(), "cannot write MIDI file: invalid tempo 0 bpm");
}

struct TrackCase {
  const char* name;
  sequence::Sequence sequence;
  Bytes body;  // without the end of track
};

// The end is start plus length before the start is clamped, and at least one tick after the
// clamped start: -50 with length 100 sounds from 0 to 50 (0x32), -500 with length 100 from 0 to 1.
// A repeated status byte is left out, as in the three note offs.
TEST(WriteSmf, NoteTrackCases) {
  // Velocity 0 is raised to 1 because a note-on with velocity 0 means note-off in MIDI; a release
  // velocity of 0 has no such double meaning. Channels wrap modulo 16 (17 becomes 1, 21 becomes
  // 5), while keys and values are clamped. A pitch bend is offset by 8192 and written low seven
  // bits first: 0 gives 0x00 0x40, -1 gives 8191 or 0x7F 0x3F. The Articulation event leaves no
  // bytes.
  const TrackCase cases[] = {
      {"one note", {{note(0, 960)}, {}}, {0x00, 0x90, 60, 100, 0x87, 0x40, 0x80, 60, 64}},
      {"length 0 lasts one tick", {{note(100, 0)}, {}}, {0x64, 0x90, 60, 100, 0x01, 0x80, 60, 64}},
      {"negative length lasts one tick", {{note(100, -50)}, {}}, {0x64, 0x90, 60, 100, 0x01, 0x80, 60, 64}},
      {"negative start is clamped", {{note(-50, 100)}, {}}, {0x00, 0x90, 60, 100, 0x32, 0x80, 60, 64}},
      {"wholly negative note lasts one tick at 0", {{note(-500, 100)}, {}}, {0x00, 0x90, 60, 100, 0x01, 0x80, 60, 64}},
      {"overlap is cut where the next note starts, off before on",
       {{note(0, 960), note(480, 960)}, {}},
       {0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 64, 0x00, 0x90, 60, 100, 0x87, 0x40, 0x80, 60, 64}},
      {"of notes starting together only the longest is written",
       {{note(0, 100, 60, 10), note(0, 200, 60, 20)}, {}},
       {0x00, 0x90, 60, 20, 0x81, 0x48, 0x80, 60, 64}},
      {"a note inside a longer one cuts it",
       {{note(0, 1000, 60, 10), note(10, 20, 60, 20)}, {}},
       {0x00, 0x90, 60, 10, 0x0A, 0x80, 60, 64, 0x00, 0x90, 60, 20, 0x14, 0x80, 60, 64}},
      {"other channels do not interfere",
       {{note(0, 960, 60, 100, 64, 0), note(480, 960, 60, 100, 64, 1)}, {}},
       {0x00, 0x90, 60, 100, 0x83, 0x60, 0x91, 60, 100, 0x83, 0x60, 0x80, 60, 64, 0x83, 0x60, 0x81, 60, 64}},
      {"three note offs share one status byte",
       {{note(0, 10, 60, 100, 1, 1), note(0, 10, 61, 100, 2, 1), note(0, 10, 62, 100, 3, 1)}, {}},
       {0x00, 0x91, 60, 100, 0x00, 61, 100, 0x00, 62, 100, 0x0A, 0x81, 60, 1, 0x00, 61, 2, 0x00, 62, 3}},
      {"velocity 0 written as 1, release 0 kept", {{note(0, 1, 60, 0, 0)}, {}}, {0x00, 0x90, 60, 1, 0x01, 0x80, 60, 0}},
      {"out of range values are limited", {{note(0, 1, 200, 200, 200, 17)}, {}},
       {0x00, 0x91, 127, 127, 0x01, 0x81, 127, 127}},
      {"controllers",
       {{},
        {{0, 0, Cc{7}, 300},
         {0, 0, Cc{200}, -5},
         {0, 2, PitchBend{}, -9000},
         {0, 2, PitchBend{}, 9000},
         {0, 2, PitchBend{}, 0},
         {0, 2, PitchBend{}, -1},
         {0, 3, ChannelPressure{}, 50},
         {0, 3, PolyPressure{200}, 51},
         {0, 4, Program{}, 130},
         {0, 5, Articulation{}, 2},
         {0, 21, Program{}, 1}}},
       {0x00, 0xB0, 7,    127,  0x00, 127,  0, 0x00, 0xE2, 0x00, 0x00, 0x00, 0x7F, 0x7F, 0x00, 0x00,
        0x40, 0x00, 0x7F, 0x3F, 0x00, 0xD3, 50, 0x00, 0xA3, 127,  51,   0x00, 0xC4, 127,  0x00, 0xC5, 1}},
      {"at one tick: name, note offs, controllers, note ons",
       {{note(0, 10, 60), note(10, 5, 61)}, {{10, 0, Cc{1}, 5}, {0, 0, Cc{1}, 4}}},
       {0x00, 0xFF, 0x03, 0x01, 'T', 0x00, 0xB0, 1, 4, 0x00, 0x90, 60, 100, 0x0A, 0x80, 60, 64, 0x00, 0xB0, 1, 5, 0x00,
        0x90, 61, 100, 0x05, 0x80, 61, 64}},
      {"largest delta", {{note(0x0FFFFFFF, 1)}, {}}, {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100, 0x01, 0x80, 60, 64}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The track name is chosen by the start of the case's name, so renaming that case drops the
    // expected name event; an empty name writes none.
    const bool named = std::string_view(c.name).starts_with("at one tick");
    EXPECT_EQ(written_track(c.sequence, named ? "T" : ""), c.body + kEndOfTrack);
  }
}

TEST(WriteSmf, TrackCountAndDeltaLimits) {
  Smf smf;
  // With the conductor this makes 65535 chunks, the most the header's 16-bit count at bytes 10 and
  // 11 can hold.
  smf.tracks.resize(65534);
  auto bytes = write_smf(smf);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ((*bytes)[10], 0xFF);
  EXPECT_EQ((*bytes)[11], 0xFF);

  smf.tracks.resize(65535);
  EXPECT_EQ(write_smf(smf).error(), write_error("more than 65535 tracks"));

  Smf gap;
  // The first note ends at tick 1, so the gap to the second is 268,435,456, one more than the
  // largest four-byte quantity, 0x0FFFFFFF.
  gap.tracks.push_back(SmfTrack{"", {{note(0, 1), note(1 + 268'435'456, 1)}, {}}});
  EXPECT_EQ(write_smf(gap).error(), write_error("value 268435456 does not fit in a MIDI variable-length quantity"));

  // As the first event, the marker has its whole tick as delta, which must reach the error message
  // without wrapping.
  Smf far_marker{.markers = {{std::numeric_limits<std::int64_t>::max(), "end"}}};
  EXPECT_EQ(write_smf(far_marker).error(),
            write_error("value 9223372036854775807 does not fit in a MIDI variable-length quantity"));
}

TEST(WriteTrack, RunningStatusEndsAtEveryOtherEvent) {
  // Built from a byte list, since a string literal would end at the 0x00 inside a message.
  auto message = [](std::initializer_list<std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); };
  // The second 0x90 is left out, but after the meta event and after the empty message the status
  // is written anew, though it is again 0x90. The empty message itself leaves just its delta byte.
  std::vector<WEvent> events = {
      {message({0x90, 0x3C, 0x64}), 0, 3}, {message({0x90, 0x3D, 0x64}), 0, 3}, {*meta(0x01, {}), 0, 3},
      {message({0x90, 0x3E, 0x64}), 0, 3}, {"", 0, 3},                          {message({0x90, 0x3F, 0x64}), 0, 3},
      {message({0x80, 0x3F, 0x00}), 0, 3},
  };
  Bytes out;
  ASSERT_TRUE(write_track(out, events).has_value());
  EXPECT_EQ(out, track({0x00, 0x90, 0x3C, 0x64, 0x00, 0x3D, 0x64, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x90, 0x3E, 0x64, 0x00,
                        0x00, 0x90, 0x3F, 0x64, 0x00, 0x80, 0x3F, 0x00, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(Meta, EncodesTheLengthAsAVariableLengthQuantity) {
  const Bytes data(200, 'x');
  auto bytes = meta(0x7F, data);
  ASSERT_TRUE(bytes.has_value());
  // 200 is 1 * 128 + 72, so the length takes two bytes (0x81 0x48), and 2 + 2 + 200 makes 204.
  EXPECT_EQ(Bytes(bytes->begin(), bytes->begin() + 4), (Bytes{0xFF, 0x7F, 0x81, 0x48}));
  EXPECT_EQ(bytes->size(), 204u);
}

TEST(TrimOverlaps, CutsAndDropsWithinOneChannelAndKey) {
  const std::vector<Note> notes = {note(0, 100, 60), note(50, 100, 60), note(50, 10, 60), note(0, 300, 61),
                                   note(-20, 10, 60, 100, 64, 16)};
  // Runs parallel to the notes and is changed in place; the last note would end at -10, so it
  // comes in with the one-tick minimum already applied.
  std::vector<std::uint64_t> ends = {100, 150, 60, 300, 1};
  // The first note is cut from 100 to 50, where the second starts. The second and third start
  // together, so the longer one, ending at 150, stays. The fifth starts with the first and is
  // shorter, so it is dropped. Key 61 is left alone, and dropped notes keep their ends.
  const std::vector<bool> dropped = trim_overlaps(notes, ends);
  EXPECT_EQ(dropped, (std::vector<bool>{false, false, true, false, true})) << "channel 16 is channel 0, start -20 is 0";
  EXPECT_EQ(ends, (std::vector<std::uint64_t>{50, 150, 60, 300, 1}));
}

TEST(WriteSmf, OutputReadsBackAndRewritesIdentically) {
  Smf smf;
  // Both tempos are whole numbers of microseconds (500,000 and 625,000), so rounding does not
  // change them on the way through the file.
  smf.tempos = {{0, 120.0}, {1920, 96.0}};
  smf.meters = {{0, 7, 8}};
  smf.keys = {{0, -2, true}};
  smf.markers = {{480, "A \xC3\xA9"}};
  smf.tracks.push_back(SmfTrack{"Piano", {{note(0, 480, 60), note(0, 240, 64, 90, 30, 3)}, {{100, 3, Cc{64}, 127}}}});
  smf.tracks.push_back(SmfTrack{"", {{note(960, 1, 36)}, {{0, 9, PitchBend{}, -8192}}}});
  auto first = write_smf(smf);
  ASSERT_TRUE(first.has_value());
  auto read = read_smf(*first);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->format, 1);
  // The file says format 1 whatever the input held, so this field is levelled before the two
  // values are compared.
  read->format = smf.format;
  EXPECT_EQ(*read, smf);
  auto second = write_smf(*read);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, *first);
}

}  // namespace smf_writer_test_detail
}  // namespace davud_midi::smf
