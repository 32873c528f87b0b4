// Walking a file block by block must give exactly the samples of decoding it
// whole, whatever the block size, and must stop where the file or the
// visitor says.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "davud/audio-io/decode.h"
#include "davud/audio-io/encode.h"
#include "davud/audio-io/media_file.h"
#include "davud/audio-io/media_stream.h"
#include "davud/audio-io/wav.h"
#include "tools.h"

namespace davud_audio_io::media_stream_tests {
namespace media_stream_test_detail {

// Writes generated audio to temporary files, walks them block by block, and holds the joined
// blocks against a decode of the same file in one go. One helper gathers the blocks into a list
// per channel and another makes the whole decode, so a test mostly compares two results. Some
// tests change the encoded bytes before writing them, to plant values or cut the end off. The last
// test needs no file: it compares decoding into the caller's slices with decoding into new lists.
AudioBuffer signal(std::size_t channels, std::size_t frames) {
  AudioBuffer b{test_tools::test_signal(channels, frames, 7), 44'100};
  return b;
}

// What one walk delivered. If the walk fails, info keeps its default value; if no block comes,
// channels stays empty and blocks stays 0.
struct Walked {
  AudioInfo info;
  std::vector<std::vector<float>> channels;
  std::size_t blocks = 0;
};

// With the default stop_after, the largest size_t, the visitor returns true for any count a test
// can reach, so the walk runs to the end of the file.
Walked walk(const std::string& path, std::size_t block_frames, std::size_t stop_after = ~std::size_t{0}) {
  Walked w;
  auto info = stream_media_file(path, block_frames, [&](std::span<const std::span<const float>> block) {
    // The channel count is learnt from the first block, so a file without blocks never sizes the
    // lists.
    if (w.channels.empty()) w.channels.resize(block.size());
    EXPECT_EQ(block.size(), w.channels.size());
    for (std::size_t c = 0; c < block.size(); ++c) {
      EXPECT_EQ(block[c].size(), block[0].size());
      // The spans do not own their samples, so these are copied out and joined to the earlier
      // blocks here.
      w.channels[c].insert(w.channels[c].end(), block[c].begin(), block[c].end());
    }
    // The count goes up before the comparison, so the block that ends the walk is counted too:
    // stop_after 3 answers true, true, false and leaves blocks at 3.
    return ++w.blocks < stop_after;
  });
  EXPECT_TRUE(info) << (info ? "" : info.error().display());
  if (info) w.info = *info;
  return w;
}

// There is no error path here, so path must name a file that reads and decodes. The extension goes
// in without its dot, as "wav".
Decoded whole(const std::string& path, std::string_view extension) {
  return decode(read_media_file(path).value(), extension).value();
}

// One file to write and walk. A block of 0 leaves the block size to the walker, and 0 frames makes
// a file with a header but no audio.
struct Case {
  const char* name;
  FileFormat format;
  BitDepth depth;
  std::size_t channels;
  std::size_t frames;
  std::size_t block;
};

TEST(StreamMediaFile, BlocksJoinToTheWholeDecode) {
  const std::vector<Case> cases = {
      {"s16.wav", FileFormat::Wav, BitDepth::Int16, 2, 10'000, 4096},
      {"s24.wav", FileFormat::Wav, BitDepth::Int24, 2, 10'000, 1000},
      {"s32.wav", FileFormat::Wav, BitDepth::Int32, 3, 5'001, 7},
      {"f32.wav", FileFormat::Wav, BitDepth::Float32, 1, 9'999, 0},
      {"f32st.wav", FileFormat::Wav, BitDepth::Float32, 2, 3, 1},
      {"empty.wav", FileFormat::Wav, BitDepth::Int16, 2, 0, 64},
      {"s16.aiff", FileFormat::Aiff, BitDepth::Int16, 2, 6'000, 512},
      {"f32.aiff", FileFormat::Aiff, BitDepth::Float32, 1, 6'000, 333},
      {"s16.flac", FileFormat::Flac, BitDepth::Int16, 2, 10'000, 4096},  // decoded whole, then walked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = test_tools::tmp_path(std::string("stream_") + c.name);
    EncodeOptions options;
    options.format = c.format;
    options.bit_depth = c.depth;
    test_tools::write_file(path, encode(signal(c.channels, c.frames), options).value());
    const std::string name = c.name;
    // The expected samples come from decoding the written file, not from the generated signal, so
    // rounding done by the encoder cannot upset the comparison. For "s16.wav" the dot is at 3 and
    // the extension is "wav".
    const Decoded expected = whole(path, name.substr(name.find('.') + 1));
    const Walked got = walk(path, c.block);
    EXPECT_EQ(got.info, expected.first);
    // An empty file must never reach the visitor. Its info was compared above, and got.channels
    // was never sized, so there are no samples to compare.
    if (c.frames == 0) {
      EXPECT_EQ(got.blocks, 0U);
      continue;
    }
    EXPECT_EQ(got.channels, expected.second.channels);
    // A block of 0 is expected to act as 4096: the 9,999 frames of f32.wav then come as 4096, 4096
    // and 1807.
    const std::size_t block = c.block == 0 ? 4096 : c.block;
    // Rounds up, because a short last block counts too: 5,001 frames in blocks of 7 give 5,007 / 7
    // = 715 blocks, the last of 3 frames.
    EXPECT_EQ(got.blocks, (c.frames + block - 1) / block);
  }
}

// Walking without ever holding the decoded audio: decoded files too give
// the samples of a whole decode, and the gate sees the info first.
TEST(StreamAudioFile, EveryFileJoinsToTheWholeDecodeWithNothingHeldWhole) {
  const std::vector<Case> cases = {
      {"s16.wav", FileFormat::Wav, BitDepth::Int16, 2, 10'000, 4096},
      {"f32.aiff", FileFormat::Aiff, BitDepth::Float32, 1, 6'000, 333},
      {"s16.flac", FileFormat::Flac, BitDepth::Int16, 2, 10'000, 0},
      {"s24_wide.flac", FileFormat::Flac, BitDepth::Int24, 3, 20'011, 0},
      {"empty.flac", FileFormat::Flac, BitDepth::Int16, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = test_tools::tmp_path(std::string("stream_audio_") + c.name);
    EncodeOptions options;
    options.format = c.format;
    options.bit_depth = c.depth;
    test_tools::write_file(path, encode(signal(c.channels, c.frames), options).value());
    const std::string name = c.name;
    const Decoded expected = whole(path, name.substr(name.find('.') + 1));
    // The same file is walked twice, first with a gate that lets it through and then with one that
    // refuses it.
    for (const bool accept : {true, false}) {
      // Starts empty in each round, so a value found later proves that the gate was called in this
      // round.
      std::optional<AudioInfo> told;
      Walked got;
      const auto info = stream_audio_file(
          path, c.block,
          [&](const AudioInfo& seen) {
            told = seen;
            return accept;
          },
          [&](std::span<const std::span<const float>> block) {
            if (got.channels.empty()) got.channels.resize(block.size());
            for (std::size_t b = 0; b < block.size(); ++b) {
              got.channels[b].insert(got.channels[b].end(), block[b].begin(), block[b].end());
            }
            ++got.blocks;
            return true;
          });
      ASSERT_TRUE(info) << info.error().display();
      if (c.frames == 0) continue;  // nothing to tell of but the info
      ASSERT_TRUE(told);
      // From what the gate saw, just the channel count and sample rate are compared; the full info
      // is compared on the result, after the walk.
      EXPECT_EQ(told->channels, expected.first.channels);
      EXPECT_EQ(told->sample_rate, expected.first.sample_rate);
      if (!accept) {
        // A refusal is not an error. The outer result holds, the optional inside it is empty, and
        // no block has been visited.
        EXPECT_FALSE(info->has_value());
        EXPECT_EQ(got.blocks, 0U);
        continue;
      }
      ASSERT_TRUE(info->has_value());
      EXPECT_EQ(**info, expected.first);
      EXPECT_EQ(got.channels, expected.second.channels);
    }
  }
}

// Non-finite floats read as 0, as decoding whole reads them.
TEST(StreamMediaFile, NonFiniteFloatsReadAsZero) {
  AudioBuffer b = signal(2, 100);
  b.channels[0][3] = std::numeric_limits<float>::quiet_NaN();
  b.channels[1][50] = std::numeric_limits<float>::infinity();
  std::vector<std::uint8_t> bytes = wav::encode(b, BitDepth::Float32, false, std::nullopt, false, false, 0).value();
  // The writer maps them to 0 and +-1; put the raw bits back in the data.
  const std::uint32_t nan_bits = 0x7FC00000U;
  const std::uint32_t inf_bits = 0x7F800000U;
  // 100 frames of 2 channels at 4 bytes take the last 800 bytes, as long as the samples end the
  // file. The parser confirms the offset before anything is overwritten.
  const std::size_t data = bytes.size() - 100 * 8;
  ASSERT_EQ(std::get<ParsedPcm>(wav::parse(bytes).value()).data_offset, data);
  // A frame is 8 bytes, so this is frame 3, left channel. The next copy adds 4 bytes to reach the
  // right channel of frame 50.
  std::memcpy(&bytes[data + 3 * 8], &nan_bits, 4);
  std::memcpy(&bytes[data + 50 * 8 + 4], &inf_bits, 4);
  const std::string path = test_tools::tmp_path("stream_nonfinite.wav");
  test_tools::write_file(path, bytes);
  // Blocks of 16 put the two planted values in different blocks: frame 3 in the first and frame 50
  // in the fourth.
  const Walked got = walk(path, 16);
  ASSERT_EQ(got.channels.size(), 2U);
  EXPECT_EQ(got.channels[0][3], 0.0F);
  EXPECT_EQ(got.channels[1][50], 0.0F);
  EXPECT_EQ(got.channels, whole(path, "wav").second.channels);
}

// A data chunk that claims more than the file holds: only whole frames present are walked.
TEST(StreamMediaFile, CutFileEndsAtItsLastWholeFrame) {
  std::vector<std::uint8_t> bytes =
      wav::encode(signal(2, 1000), BitDepth::Int24, false, std::nullopt, false, false, 0).value();
  // A frame is 2 x 3 = 6 bytes, so 64 bytes go. Of the 6,000 data bytes 5,936 remain: 989 whole
  // frames and 2 bytes over, while the header still claims 1,000.
  bytes.resize(bytes.size() - 6 * 10 - 4);  // ten frames and part of another gone
  const std::string path = test_tools::tmp_path("stream_cut.wav");
  test_tools::write_file(path, bytes);
  const Walked got = walk(path, 128);
  const Decoded expected = whole(path, "wav");
  EXPECT_EQ(got.info.frames, 989U);
  EXPECT_EQ(got.info, expected.first);
  EXPECT_EQ(got.channels, expected.second.channels);
}

TEST(StreamMediaFile, VisitorEndsTheWalk) {
  const std::string path = test_tools::tmp_path("stream_stop.wav");
  EncodeOptions options;
  test_tools::write_file(path, encode(signal(2, 10'000), options).value());
  const Walked got = walk(path, 1000, 3);
  EXPECT_EQ(got.blocks, 3U);
  // After an early stop, frames tells what was delivered, 3 x 1000, and not the 10,000 in the
  // file.
  EXPECT_EQ(got.info.frames, 3000U);
}

TEST(StreamMediaFile, FailsAsReadingFails) {
  const auto missing = stream_media_file(test_tools::tmp_path("stream_missing.wav"), 0,
                                         [](std::span<const std::span<const float>>) { return true; });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, AudioErrorKind::Io);
  // /dev/zero opens but never ends, so it has to be refused by kind; reading it to the end would
  // not finish.
  const auto device =
      stream_media_file("/dev/zero", 0, [](std::span<const std::span<const float>>) { return true; });
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().kind, AudioErrorKind::Unsupported);
  const std::string junk = test_tools::tmp_path("stream_junk.wav");
  // The name says wav but the content is no WAV, so the extension alone must not be enough.
  test_tools::write_file(junk, std::vector<std::uint8_t>(300, 0x55));
  EXPECT_FALSE(stream_media_file(junk, 0, [](std::span<const std::span<const float>>) { return true; }));
}

// Reading into the caller's slices gives the samples of decoding into new lists.
TEST(WavDecodeInto, SameSamplesAsDecode) {
  for (const BitDepth depth : {BitDepth::Int16, BitDepth::Int24, BitDepth::Int32, BitDepth::Float32}) {
    const auto bytes = wav::encode(signal(2, 5000), depth, false, std::nullopt, false, false, 0).value();
    const auto parsed = std::get<ParsedPcm>(wav::parse(bytes).value());
    const AudioBuffer expected = wav::decode(bytes, parsed).value();
    // 9.0 lies far outside full scale, so a slot that still holds it was not written.
    std::vector<float> left(5000, 9.0F), right(5000, 9.0F);
    const std::vector<float*> out = {left.data(), right.data()};
    EXPECT_EQ(wav::decode_into(bytes, parsed, out, 5000).value(), 5000U);
    EXPECT_EQ(left, expected.channels[0]);
    EXPECT_EQ(right, expected.channels[1]);
    // Fewer frames asked: the rest of the slices stays untouched.
    std::vector<float> a(5000, 9.0F), b(5000, 9.0F);
    const std::vector<float*> part = {a.data(), b.data()};
    EXPECT_EQ(wav::decode_into(bytes, parsed, part, 100).value(), 100U);
    // Index 99 is the last of the 100 frames asked for and index 100 the first that must keep its
    // old value.
    EXPECT_EQ(a[99], expected.channels[0][99]);
    EXPECT_EQ(a[100], 9.0F);
    const std::vector<float*> one = {a.data()};
    // One slice for two channels must be refused, not filled with the left channel alone.
    EXPECT_FALSE(wav::decode_into(bytes, parsed, one, 100));
  }
}

}  // namespace media_stream_test_detail
}  // namespace davud_audio_io::media_stream_tests
