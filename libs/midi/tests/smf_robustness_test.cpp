// Hostile and damaged input: every read ends with a result or the exact
// error, in bounded time and memory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "davud/midi/smf_reader.h"
#include "davud/midi/smf_writer.h"
#include "smf_bytes.h"

namespace davud_midi::smf {
namespace smf_robustness_test_detail {

using namespace davud_midi::test;
using sequence::Note;

// A file with several tracks, metas, sysex and running status.
Bytes rich_file() {
  Smf smf;
  smf.tempos = {{0, 120.0}, {960, 90.0}};
  smf.meters = {{0, 3, 4}};
  smf.markers = {{480, "intro"}};
  smf.keys = {{0, 2, false}};
  // Notes start every 120 ticks and last 100 to 139, so later ones overlap their neighbours.
  // Pitches run from 40 to 69 and repeat after 30 notes, or 3600 ticks, so no two notes on the
  // same key are open together.
  for (int t = 0; t < 3; ++t) {
    SmfTrack track{"track " + std::to_string(t), {}};
    for (int i = 0; i < 40; ++i) {
      track.sequence.notes.push_back(Note{.pitch = static_cast<std::uint8_t>(40 + i % 30),
                                          .velocity = 90,
                                          .release_velocity = 10,
                                          .channel = static_cast<std::uint8_t>(t),
                                          .start = i * 120,
                                          .length = 100 + i});
      track.sequence.ctrls.push_back({i * 60, static_cast<std::uint8_t>(t), sequence::Cc{7}, i});
    }
    smf.tracks.push_back(std::move(track));
  }
  auto bytes = write_smf(smf);
  EXPECT_TRUE(bytes.has_value());
  return *bytes;
}

// Offsets of the chunks of a well-formed file.
std::vector<std::size_t> chunk_offsets(const Bytes& file) {
  std::vector<std::size_t> offsets;
  // Starts behind the 14 header bytes and steps over each chunk's 8 header bytes and its
  // big-endian length. There is no bounds check, hence the need for a well-formed file.
  for (std::size_t o = 14; o < file.size();) {
    offsets.push_back(o);
    // The top byte is widened before the shift, since a value of 0x80 or more shifted by 24 would
    // not fit in an int.
    o += 8 + ((std::size_t{file[o + 4]} << 24) | (file[o + 5] << 16) | (file[o + 6] << 8) | file[o + 7]);
  }
  return offsets;
}

TEST(SmfRobustness, EveryPrefixGivesTheExactError) {
  const Bytes file = rich_file();
  const std::vector<std::size_t> chunks = chunk_offsets(file);
  // Three tracks give four chunks because the writer adds one of its own.
  ASSERT_EQ(chunks.size(), 4u);
  // The expected error follows from the cut alone: first the header's id, length and six data
  // bytes, then the same three stages for the chunk that was cut.
  for (std::size_t cut = 0; cut < file.size(); ++cut) {
    SCOPED_TRACE(cut);
    const Bytes prefix(file.begin(), file.begin() + cut);
    auto result = read_smf(prefix);
    if (cut < 4) {
      EXPECT_EQ(result.error(), MidiError{MidiError::NotSmf{}});
      continue;
    }
    if (cut < 8) {
      EXPECT_EQ(result.error(), unexpected_end(4, 4));
      continue;
    }
    if (cut < 14) {
      EXPECT_EQ(result.error(), (MidiError{MidiError::ChunkTooLong{4, 6}}));
      continue;
    }
    // The last chunk starting at or before the cut.
    std::size_t index = 0;
    while (index + 1 < chunks.size() && chunks[index + 1] <= cut) ++index;
    const std::size_t o = chunks[index];
    // A cut exactly between chunks leaves only whole ones, so it reads well even though the header
    // now claims more tracks than are there.
    if (cut == 14 || cut == o) {
      ASSERT_TRUE(result.has_value()) << result.error().message();
      continue;
    }
    ASSERT_FALSE(result.has_value());
    // With a chunk at 14, a cut at 16 misses part of the id and gives (14, 4), and a cut at 20
    // misses part of the length and gives (18, 4).
    if (cut - o < 4) {
      EXPECT_EQ(result.error(), unexpected_end(o, 4));
    } else if (cut - o < 8) {
      EXPECT_EQ(result.error(), unexpected_end(o + 4, 4));
    } else {
      // Taken from the full file, as the error must report the length the chunk claims and not
      // what is left of it.
      const std::uint64_t length = (std::uint64_t{file[o + 4]} << 24) | (file[o + 5] << 16) | (file[o + 6] << 8) | file[o + 7];
      EXPECT_EQ(result.error(), (MidiError{MidiError::ChunkTooLong{o, length}}));
    }
  }
}

TEST(SmfRobustness, TruncatedTrackBodiesEndWithUnexpectedEnd) {
  // Bodies cut inside their events, with the chunk length made to match:
  // the reader meets the end inside an event.
  const Bytes body = {0x00, 0xFF, 0x03, 0x04, 'n', 'a', 'm', 'e', 0x00, 0xF0, 0x02, 0x01, 0xF7, 0x81, 0x00, 0x90, 60,
                      100,  0x10, 62,   100,  0x83, 0x60, 0xE0, 0x00, 0x40, 0x00, 0xFF, 0x2F, 0x00};
  // The cuts that fall between events: after the name, the sysex, the two notes, the pitch bend
  // and the end of track. Those before 30 show that a track may stop without an end-of-track
  // event. They must be counted again whenever the body changes.
  const std::size_t boundaries[] = {0, 8, 13, 18, 21, 26, 30};
  for (std::size_t cut = 0; cut <= body.size(); ++cut) {
    SCOPED_TRACE(cut);
    const Bytes part(body.begin(), body.begin() + cut);
    auto result = read_smf(file(0, 960, {part}));
    if (std::find(std::begin(boundaries), std::end(boundaries), cut) != std::end(boundaries)) {
      EXPECT_TRUE(result.has_value()) << result.error().message();
      continue;
    }
    ASSERT_FALSE(result.has_value());
    const auto* end = std::get_if<MidiError::UnexpectedEnd>(&result.error().detail);
    ASSERT_NE(end, nullptr) << result.error().message();
    // The offset may lie before the end: with cut 12 the sysex wants 2 bytes from body index 11,
    // so the error is at 33 while the data ends at 34.
    EXPECT_LE(end->at, 22 + cut);
  }
}

TEST(SmfRobustness, TrackCountLimit) {
  const Bytes claims_many = header(1, 65535, 960) + track(kEndOfTrack);
  auto result = read_smf(claims_many);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->tracks.size(), 1u) << "the header's count plays no part";

  // Format 2 keeps an empty first track, which format 1 would drop, so the count comes out at
  // exactly the limit. The header's 0 is ignored just like the 65535 above.
  Bytes at_limit = header(2, 0, 960);
  for (std::uint64_t i = 0; i < kMaxTracks; ++i) at_limit = at_limit + track({});
  result = read_smf(at_limit);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->tracks.size(), kMaxTracks);

  const Bytes over_limit = at_limit + track({});
  EXPECT_EQ(read_smf(over_limit).error(), (MidiError{MidiError::TooManyTracks{4096}}));
}

// A track of `count` events that make nothing: note offs without open notes,
// under running status after the first.
Bytes idle_events(std::size_t count) {
  Bytes body;
  // The first event takes 4 bytes and each later one 3, as it leaves out the status: two events
  // need 4 + 3 = 7 = 3 * 2 + 1.
  body.reserve(3 * count + 1);
  body.insert(body.end(), {0x00, 0x80, 0x40, 0x00});
  for (std::size_t i = 1; i < count; ++i) body.insert(body.end(), {0x00, 0x40, 0x00});
  return body;
}

TEST(SmfRobustness, EventBudgetIsSharedByAllTracks) {
  // Each half begins with its own status byte, so it can be repeated as a track although running
  // status ends with the chunk.
  const Bytes half = track(idle_events(kMaxEvents / 2));
  const Bytes at_limit = header(1, 2, 960) + half + half;
  auto result = read_smf(at_limit);
  ASSERT_TRUE(result.has_value()) << result.error().message();

  // The third track's end-of-track event is the one that goes over the limit, so it counts as an
  // event like the others.
  const Bytes over_limit = header(1, 3, 960) + half + half + track({0x00, 0xFF, 0x2F, 0x00});
  EXPECT_EQ(read_smf(over_limit).error(), (MidiError{MidiError::TooManyEvents{5'000'000}}));
}

TEST(SmfRobustness, MutatedFilesNeverBreakTheReaderOrTheWriter) {
  const Bytes original = rich_file();
  // A fixed seed and plain % in place of a library distribution give the same mutations on each
  // platform, so a failing round can be repeated.
  std::mt19937_64 rng(0xD1CE);
  int read_ok = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = original;
    // One to eight changes a round, each a new byte value, a single flipped bit or a removed byte.
    // A removal shifts all that follows, so chunk lengths stop matching.
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < flips; ++i) {
      const std::size_t at = rng() % bytes.size();
      switch (rng() % 3) {
        case 0: bytes[at] = static_cast<std::uint8_t>(rng()); break;
        case 1: bytes[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
        default: bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at)); break;
      }
    }
    auto smf = read_smf(bytes);
    if (!smf) {
      EXPECT_FALSE(smf.error().message().empty());
      continue;
    }
    ++read_ok;
    // Whatever was read writes and reads back to a stable file.
    auto written = write_smf(*smf);
    // The writer may refuse what was read, but only with its own kind of error.
    if (!written) {
      EXPECT_EQ(written.error().kind(), MidiErrorKind::Write);
      continue;
    }
    auto again = read_smf(*written);
    ASSERT_TRUE(again.has_value()) << again.error().message();
    auto rewritten = write_smf(*again);
    ASSERT_TRUE(rewritten.has_value());
    // Compares the two written files and not the two parsed ones: the first write may bring odd
    // input into a regular form, and from then on nothing may change.
    EXPECT_EQ(*rewritten, *written);
  }
  EXPECT_GT(read_ok, 100) << "the mutations should leave many files readable";
}

TEST(SmfRobustness, RandomBytes) {
  std::mt19937_64 rng(42);
  for (int round = 0; round < 2000; ++round) {
    Bytes bytes(rng() % 200);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    // Pure noise almost never gets past the MThd check, so every other round puts a valid start
    // over it. 18 bytes are the 14 of the header and the 4 of the track tag.
    if (round % 2 == 0 && bytes.size() >= 18) {
      // Behind a valid header and a track tag, so the track reader sees the noise.
      const Bytes head = header(static_cast<std::uint16_t>(rng() % 3), 1, 96) + text_bytes("MTrk");
      std::copy(head.begin(), head.end(), bytes.begin());
      // The length is set to exactly what follows the 22 header bytes, 78 for a file of 100, so
      // the chunk is not refused as too long. Files of 18 to 21 bytes have no room for the length
      // and stay cut off inside it.
      const std::size_t n = bytes.size() >= 22 ? bytes.size() - 22 : 0;
      if (bytes.size() >= 22) {
        for (int i = 0; i < 4; ++i) bytes[18 + i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
      }
    }
    auto result = read_smf(bytes);
    if (!result) {
      EXPECT_FALSE(result.error().message().empty());
    }
  }
}

// Inputs that once broke a reader, kept with the result they must give.
TEST(SmfRobustness, RegressionFixtures) {
  // Each line of the list is a file name, a tab and the expected outcome; empty lines and those
  // starting with # are skipped.
  const std::filesystem::path folder = std::filesystem::path(DAVUD_SOURCE_DIR) / "libs/midi/tests/data";
  std::ifstream list(folder / "expected.txt");
  ASSERT_TRUE(list) << "missing " << (folder / "expected.txt");
  std::string line;
  int checked = 0;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string name = line.substr(0, tab);
    const std::string expected = line.substr(tab + 1);
    std::ifstream in(folder / name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    // The extra parentheses keep this from being parsed as a function declaration.
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto result = read_smf(bytes);
    // The outcome is compared as text, either "ok 2 tracks" or the full error message, so
    // rewording a message means updating the list as well.
    EXPECT_EQ(result ? "ok " + std::to_string(result->tracks.size()) + " tracks" : result.error().message(), expected)
        << name;
    ++checked;
  }
  // Keeps a list without entries from passing as a success.
  EXPECT_GT(checked, 0);
}

}  // namespace smf_robustness_test_detail
}  // namespace davud_midi::smf
