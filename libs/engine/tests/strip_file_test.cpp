// Scanning a file block by block as it is read must find exactly the sounds
// the track scan finds in the same audio decoded whole into the pool.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "davud/audio-io/decode.h"
#include "davud/audio-io/encode.h"
#include "davud/audio-io/media_file.h"
#include "davud/engine/io/strip.h"
#include "strip_fixture.h"

namespace strip_file_test {

namespace st = davud_engine::io::strip;
namespace aio = davud_audio_io;
using davud_time::Range;
using strip_test::Burst;

// Only the bit depth is set; the other encode options keep their defaults, and the track scan
// reads the result back as wav.
std::string write_file(const std::string& name, const aio::AudioBuffer& buffer, aio::BitDepth depth) {
  const std::string path = std::string(DAVUD_TEST_TMP) + "/strip_file_" + name;
  aio::EncodeOptions options;
  options.bit_depth = depth;
  const auto bytes = aio::encode(buffer, options).value();
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete before its path is returned.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The track scan over the file decoded whole, as an imported file is scanned.
std::vector<Range> track_scan(const std::string& path, const st::StripSettings& settings) {
  // Starts from the written file and not from the buffer it was made from, so rounding to 16 bits
  // affects both scans alike.
  auto decoded = aio::decode(aio::read_media_file(path).value(), "wav").value();
  const auto frames = static_cast<std::int64_t>(decoded.second.frames());
  strip_test::StripSession t;
  t.load(std::move(decoded.second));
  t.clip_over(1, 0, frames, 0);
  return st::remove_silence_ranges(t.session, t.track, 0, frames, settings, nullptr).value();
}

// One input for both scans. No expected ranges are stored, since the track scan supplies them; the
// name goes into the file name and the failure trace.
struct Case {
  const char* name;
  std::int64_t frames;
  std::vector<Burst> bursts;
  st::StripSettings settings;
};

TEST(FileNonSilentTest, SameSoundsAsTheTrackScan) {
  const st::StripSettings plain{-30.0F, 480, 0, 0};
  // The two gap cases sit around the 480-frame minimum: 2,000 to 2,480 is exactly 480, and 2,000
  // to 2,482 is 482. The bursts in across_blocks straddle 8,192, 16,384 and 24,576. In
  // pads_past_ends, 2,000 frames of padding would reach before frame 0 and past frame 30,000.
  const std::vector<Case> cases = {
      {"silent", 30'000, {}, plain},
      {"all_sound", 30'000, {{0, 30'000}}, plain},
      {"edges", 30'000, {{0, 100}, {29'900, 30'000}}, plain},
      {"gap_at_min", 30'000, {{1'000, 2'000}, {2'480, 3'000}}, plain},
      {"gap_past_min", 30'000, {{1'000, 2'000}, {2'482, 3'000}}, plain},
      {"across_blocks", 40'000, {{8'000, 8'400}, {16'380, 16'390}, {24'575, 24'577}}, plain},
      {"pads_past_ends", 30'000, {{50, 200}, {29'000, 29'990}}, {-30.0F, 480, 2'000, 2'000}},
      {"pads_join", 30'000, {{5'000, 6'000}, {9'000, 9'500}}, {-30.0F, 0, 1'000, 1'000}},
      {"any_nonzero", 30'000, {{10'000, 10'010}}, {-200.0F, 0, 0, 0}},
      {"above_all", 30'000, {{10'000, 20'000}}, {0.0F, 100, 0, 0}},
  };
  for (const aio::BitDepth depth : {aio::BitDepth::Int16, aio::BitDepth::Float32}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (depth == aio::BitDepth::Int16 ? " 16-bit" : " float"));
      // The name does not include the depth, so the float pass overwrites the 16-bit files. Each
      // file is scanned before that happens.
      const std::string path = write_file(std::string(c.name) + ".wav", strip_test::bursts(c.frames, c.bursts), depth);
      const auto expected = track_scan(path, c.settings);
      const auto got = st::file_non_silent(path, c.settings, nullptr);
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(*got, expected);
      // Agreement alone would also hold if both scans made the same mistake, so the silent case is
      // tied to a known answer.
      if (c.bursts.empty()) { EXPECT_TRUE(got->empty()); }
    }
  }
}

TEST(FileNonSilentTest, StopsAndFails) {
  const std::string path = write_file("stop.wav", strip_test::bursts(30'000, {{0, 100}}), aio::BitDepth::Int16);
  // Set before the scan starts, so the result does not depend on timing. A stopped scan must
  // return an error and not the sounds found so far.
  const auto stop = std::make_shared<std::atomic<bool>>(true);
  const auto stopped = st::file_non_silent(path, {}, stop);
  ASSERT_FALSE(stopped);
  EXPECT_NE(stopped.error().message.find("stopped"), std::string::npos);

  // Nothing here creates this file. The error has to name it, so that a user can tell which file
  // failed.
  const auto missing = st::file_non_silent(std::string(DAVUD_TEST_TMP) + "/strip_file_missing.wav", {}, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("strip_file_missing.wav"), std::string::npos);
}

}  // namespace strip_file_test
