/*
 * Checks how movie keys are made and how request times are rounded before they can serve as keys.
 * The path hash is compared with one that CPython works out in a child process, so the test needs
 * python3 and a shell with popen. The rounding tests are plain tables that include ties, negative
 * times, NaN and values too large for 64 bits.
 */
#include "davud/ui/video_track/keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace keys_test {

// CPython hashes bytes with SipHash-1-3 under the zero key when
// PYTHONHASHSEED=0: an independent reckoning of the same bytes.
std::uint64_t python_hash(const std::string& path) {
  std::string hex;
  // The bytes are read as unsigned: a signed 0xC3 from "ü" would widen to ffffffc3 and be cut to
  // "ff" by the three-byte buffer.
  for (unsigned char c : path) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  // Python's hash is signed, so the modulo folds it into the unsigned range that stoull reads.
  // Passing the path as hex keeps its spaces, "#" and brackets away from the shell.
  const std::string command = "PYTHONHASHSEED=0 python3 -c \"print(hash(bytes.fromhex('" + hex + "ff')) % 2**64)\"";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  return read ? std::stoull(line) : 0;
}

}  // namespace keys_test

namespace davud_ui::video_track {

TEST(MovieKeyTest, PathHashEqualsPythonsSipHashOfThePathAndFF) {
  for (const std::string& path : std::vector<std::string>{"/tmp/a.mp4", "", "/home/me/Take #3 (final).mov", "/films/ünïcødé 映画.mp4",
                                 std::string(200, 'x')}) {
    SCOPED_TRACE(path);
    const MovieKey key = MovieKey::of(davud_model::SourceId{7}, path);
    EXPECT_EQ(key.source, 7U);
    EXPECT_EQ(key.path_hash, keys_test::python_hash(path));
  }
}

TEST(MovieKeyTest, RelinkedSourceGetsAnotherKey) {
  EXPECT_NE(MovieKey::of(davud_model::SourceId{1}, "/a.mp4"), MovieKey::of(davud_model::SourceId{1}, "/b.mp4"));
  EXPECT_NE(MovieKey::of(davud_model::SourceId{1}, "/a.mp4"), MovieKey::of(davud_model::SourceId{2}, "/a.mp4"));
  EXPECT_EQ(MovieKey::of(davud_model::SourceId{1}, "/a.mp4"), MovieKey::of(davud_model::SourceId{1}, "/a.mp4"));
}

TEST(MovieKeyTest, RequestTimesRoundToMillisecondsAndQuarterFrames) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Row {
    double seconds;
    std::int64_t millis;
  };
  // Ties go away from zero, so 1.0005 s gives 1001 and -1.0005 s gives -1001. NaN becomes 0, and
  // times beyond the range stop at its ends.
  for (const Row& r : {Row{1.0004, 1000}, Row{1.0, 1000}, Row{1.0005, 1001}, Row{-1.0005, -1001}, Row{0.0, 0},
                       Row{kNan, 0}, Row{1e300, kMax}, Row{-1e300, std::numeric_limits<std::int64_t>::min()}}) {
    EXPECT_EQ(whole_millis(r.seconds), r.millis) << r.seconds;
  }
  struct QRow {
    double seconds;
    double rate;
    std::int64_t quarter;
  };
  // The result is the floor of seconds × rate × 4: 1.009 × 120 = 121.08 gives 121, and -0.001 ×
  // 120 = -0.12 gives -1. A rate of zero or NaN counts as 1, so 2 s gives 8.
  for (const QRow& r : {QRow{1.000, 30.0, 120}, QRow{1.005, 30.0, 120}, QRow{1.009, 30.0, 121}, QRow{2.0, 0.0, 8},
                        QRow{2.0, kNan, 8}, QRow{-0.001, 30.0, -1}, QRow{kNan, 30.0, 0}}) {
    EXPECT_EQ(quarter_frame(r.seconds, r.rate), r.quarter) << r.seconds << " at " << r.rate;
  }
}

}  // namespace davud_ui::video_track
