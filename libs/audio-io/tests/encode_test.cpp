// The two encoding entries: whole buffers in memory and the streaming
// FileEncoder over an Out, in every writable format.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/audio-io/aiff.h"
#include "davud/audio-io/encode.h"
#include "davud/audio-io/file_encoder.h"
#include "davud/audio-io/flac.h"
#include "davud/audio-io/wav.h"
#include "tools.h"

namespace davud_audio_io::encode_tests {
namespace encode_test_detail {

using Bytes = std::vector<std::uint8_t>;

// Checks encoders against one another: the one-call encode() against the wav, aiff and flac
// writers, then FileEncoder against encode(). The helpers build a buffer and its options, and
// stream_to_file takes them through the encoder's life: create over a sink, ask check_room, write
// blocks, then finish to get the sink back. The other tests follow the same order with settings
// that are refused, lengths that do not fit, a sink that fails and channels that are absent or too
// short.
AudioBuffer signal_buffer(std::size_t channels, std::size_t frames, std::uint32_t rate = 48000) {
  AudioBuffer buffer;
  buffer.channels = test_tools::test_signal(channels, frames, 5);
  buffer.sample_rate = rate;
  return buffer;
}

EncodeOptions options(FileFormat format, BitDepth depth, bool dither = false) {
  EncodeOptions o;
  o.format = format;
  o.bit_depth = depth;
  o.dither = dither;
  return o;
}

TEST(Encode, DispatchesToTheFormatWriters) {
  const AudioBuffer buffer = signal_buffer(2, 9000);
  BwfInfo info;
  info.description = "take 1";
  EncodeOptions wav_options = options(FileFormat::Wav, BitDepth::Int24, true);
  // The same info goes to the direct call below, so a dispatch that lost the description on its
  // way to the WAV writer would give different bytes.
  wav_options.bwf = info;
  // The last two arguments are a flag for a channel mask and the mask itself. The options set no
  // mask, so the direct call passes false and 0.
  EXPECT_EQ(encode(buffer, wav_options).value(),
            wav::encode(buffer, BitDepth::Int24, true, info, false, false, 0).value());
  EXPECT_EQ(encode(buffer, options(FileFormat::Aiff, BitDepth::Float32)).value(),
            aiff::encode(buffer, BitDepth::Float32, false).value());
  EXPECT_EQ(encode(buffer, options(FileFormat::Flac, BitDepth::Int16, true)).value(),
            flac::encode(buffer, BitDepth::Int16, true).value());
  for (FileFormat refused : {FileFormat::Mp3, FileFormat::Ogg, FileFormat::Aac, FileFormat::Alac, FileFormat::Caf,
                             FileFormat::Other}) {
    // Int16 is a depth that FLAC accepts above, so the format is the only reason left for a
    // refusal.
    const auto result = encode(buffer, options(refused, BitDepth::Int16));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AudioError::unsupported("encoding " + std::string(format_name(refused)) + " is not supported"));
  }
  // display() puts the error's kind in front of the message, which the comparison of error values
  // above does not show.
  EXPECT_EQ(encode(buffer, options(FileFormat::Mp3, BitDepth::Int16)).error().display(),
            "unsupported audio: encoding Mp3 is not supported");
}

// Streams a buffer through a FileEncoder in uneven blocks, over a file that
// already holds a few bytes, and returns the file's bytes after that prefix.
Bytes stream_to_file(const AudioBuffer& buffer, const EncodeOptions& opts, std::optional<std::uint32_t> mask,
                     const std::string& name) {
  const std::string path = test_tools::tmp_path(name);
  auto sink = Out::create_file(path);
  EXPECT_TRUE(sink);
  // With two bytes already in the file the encoder starts at offset 2. A writer that went back to
  // fill in its header at absolute offset 0 would overwrite them, and the prefix check below would
  // fail.
  const Bytes prefix = {'x', 'y'};
  EXPECT_TRUE(sink->write_all(prefix));
  // The sink moves into the encoder, which holds it until finish() hands it back.
  auto encoder = FileEncoder::create(std::move(*sink), opts, buffer.channels.size(), buffer.sample_rate, mask);
  EXPECT_TRUE(encoder);
  EXPECT_TRUE(encoder->check_room(buffer.frames()));
  const auto views = buffer.views();
  const std::size_t frames = buffer.frames();
  // Steps grow as 1, 4, 13, 40, 121 and so on, so block edges fall at odd places inside the
  // encoder's own units. For 20000 frames the tenth step would be 29524 at frame 14757, and n cuts
  // it to the 5243 frames that remain. The loop then ends because adding the uncut step carries
  // `at` past the end.
  for (std::size_t at = 0, step = 1; at < frames; at += step, step = step * 3 + 1) {
    const std::size_t n = std::min(step, frames - at);
    std::vector<std::span<const float>> block;
    for (const auto& v : views) block.push_back(v.subspan(at, n));
    EXPECT_TRUE(encoder->write(block, n));
  }
  auto out = std::move(*encoder).finish();
  EXPECT_TRUE(out);
  // Taken before the file is closed and compared with its size below: after finish() the sink must
  // stand at the end of the data, even if the header was rewritten on the way.
  const std::uint64_t end = out->position().value();
  *out = Out::memory();  // close the file
  Bytes bytes = test_tools::read_file(path);
  EXPECT_EQ(end, bytes.size());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 2), prefix);
  return Bytes(bytes.begin() + 2, bytes.end());
}

// Equality must hold with dither on as well, so the dither may depend on the samples' positions
// but not on how they were cut into blocks.
TEST(FileEncoder, StreamsTheSameBytesAsEncode) {
  const AudioBuffer buffer = signal_buffer(2, 20000, 44100);
  struct Case {
    FileFormat format;
    BitDepth depth;
    bool dither;
  };
  const Case cases[] = {
      {FileFormat::Wav, BitDepth::Int16, true},   {FileFormat::Wav, BitDepth::Float32, false},
      {FileFormat::Aiff, BitDepth::Int24, true},  {FileFormat::Aiff, BitDepth::Float32, false},
      {FileFormat::Flac, BitDepth::Int16, true},  {FileFormat::Flac, BitDepth::Int24, false},
  };
  for (const auto& c : cases) {
    const EncodeOptions opts = options(c.format, c.depth, c.dither);
    // Format and bit depth together differ between the cases, which gives each case a file of its
    // own.
    const std::string name = "stream_" + std::string(format_name(c.format)) + std::to_string(bits_of(c.depth));
    EXPECT_EQ(stream_to_file(buffer, opts, std::nullopt, name), encode(buffer, opts).value()) << name;
  }
  // The channel mask reaches the WAV header only.
  const Bytes masked = stream_to_file(buffer, options(FileFormat::Wav, BitDepth::Int16), 0x60u, "masked.wav");
  // Here the flag is true and carries the mask that was streamed, while dither and the BWF info
  // stay off as in the options above.
  EXPECT_EQ(masked, wav::encode(buffer, BitDepth::Int16, false, std::nullopt, false, true, 0x60).value());
}

TEST(FileEncoder, RefusesWhatItCannotOpen) {
  for (FileFormat refused : {FileFormat::Mp3, FileFormat::Ogg, FileFormat::Other}) {
    // Two channels at 48000 Hz are valid, so only the format can be at fault. The three calls
    // after the loop spoil one other setting at a time.
    auto opened = FileEncoder::create(Out::memory(), options(refused, BitDepth::Int16), 2, 48000, std::nullopt);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), unsupported_encoding(refused));
  }
  EXPECT_EQ(FileEncoder::create(Out::memory(), options(FileFormat::Wav, BitDepth::Int16), 0, 48000, std::nullopt).error(),
            AudioError::encode("buffer has no channels"));
  EXPECT_EQ(FileEncoder::create(Out::memory(), options(FileFormat::Aiff, BitDepth::Int16), 2, 0, std::nullopt).error(),
            AudioError::encode("sample rate is 0"));
  EXPECT_FALSE(FileEncoder::create(Out::memory(), options(FileFormat::Flac, BitDepth::Float32), 2, 48000, std::nullopt));

  struct Mp3Case {
    std::size_t channels;
    std::uint32_t source_rate, bitrate, mp3_rate;
    const char* text;
  };
  // The rows also fix which complaint wins when two apply: 3 channels at 96 kbps is reported as a
  // bad bitrate, so the bitrate is checked before the channel count. The texts are compared whole,
  // including the list of bitrates.
  const Mp3Case cases[] = {
      {3, 48000, 320, 48000, "an MP3 of 3 channels (it holds one or two)"},
      {3, 48000, 96, 48000, "an MP3 of 96 kbps (use one of [128, 160, 192, 224, 256, 320])"},
      {2, 48000, 320, 22050, "an MP3 at 22050 Hz (use 44100 or 48000)"},
      {0, 48000, 128, 44100, "an MP3 of 0 channels (it holds one or two)"},
      {1, 0, 128, 44100, "audio with no sample rate"},
  };
  for (const auto& c : cases) {
    auto opened = FileEncoder::mp3(Out::memory(), c.channels, c.source_rate, c.bitrate, c.mp3_rate);
    ASSERT_FALSE(opened) << c.text;
    EXPECT_EQ(opened.error(), AudioError::unsupported(c.text));
  }
}

TEST(FileEncoder, ChecksRoomForThePlannedLength) {
  struct Case {
    EncodeOptions opts;
    std::uint64_t fits, refused;
    AudioError error;
  };
  // All cases are stereo. FLAC's header counts frames in 36 bits, hence 2^36 - 1. An AIFF frame is
  // 4 bytes: 2^30 - 12 frames leave 48 bytes below 4 GiB for the rest of the file, 2^30 - 1 leave
  // only 4. A WAV frame is 8 bytes: 2^40 frames pass although they exceed 4 GiB, while 2^62 frames
  // make 2^65 bytes, which overflows 64 bits.
  const Case cases[] = {
      {options(FileFormat::Flac, BitDepth::Int16), (std::uint64_t{1} << 36) - 1, std::uint64_t{1} << 36,
       AudioError::too_large("too many frames for FLAC")},
      {options(FileFormat::Aiff, BitDepth::Int16), (std::uint64_t{1} << 30) - 12, (std::uint64_t{1} << 30) - 1,
       AudioError::too_large("AIFF data exceeds 4 GiB")},
      {options(FileFormat::Wav, BitDepth::Int32), std::uint64_t{1} << 40, std::uint64_t{1} << 62,
       AudioError::too_large("data size overflow")},
  };
  for (const auto& c : cases) {
    auto encoder = FileEncoder::create(Out::memory(), c.opts, 2, 48000, std::nullopt);
    ASSERT_TRUE(encoder);
    EXPECT_TRUE(encoder->check_room(c.fits)) << format_name(c.opts.format);
    EXPECT_EQ(encoder->check_room(c.refused).error(), c.error);
    // Checking changed nothing: the finished file is empty of samples.
    EXPECT_TRUE(std::move(*encoder).finish());
  }
  // MP3 has no planned limit, so even the largest count is accepted.
  auto mp3 = FileEncoder::mp3(Out::memory(), 2, 48000, 320, 48000);
  ASSERT_TRUE(mp3);
  EXPECT_TRUE(mp3->check_room(UINT64_MAX));
}

TEST(FileEncoder, ASinkErrorFailsEveryLaterWriteAndFinish) {
  // Noise, so that FLAC cannot shrink it below the output buffer.
  const auto noise = test_tools::test_signal(2, 600000, 9);
  const std::vector<float>& block = noise[0];
  const std::vector<std::span<const float>> channels = {noise[0], noise[1]};
  struct Case {
    const char* name;
    bool mp3;
    EncodeOptions opts;
  };
  const Case cases[] = {
      {"wav", false, options(FileFormat::Wav, BitDepth::Int24)},
      {"aiff", false, options(FileFormat::Aiff, BitDepth::Int16)},
      {"flac", false, options(FileFormat::Flac, BitDepth::Int16)},
      {"mp3", true, {}},
  };
  for (const auto& c : cases) {
    // On Linux this device opens normally and fails writes with "no space left", so the error
    // comes up only once bytes really leave the encoder.
    auto sink = Out::create_file("/dev/full");
    ASSERT_TRUE(sink);
    auto encoder = c.mp3 ? FileEncoder::mp3(std::move(*sink), 2, 48000, 320, 48000)
                         : FileEncoder::create(std::move(*sink), c.opts, 2, 48000, std::nullopt);
    ASSERT_TRUE(encoder) << c.name;
    // A default-constructed expected holds success, which lets the loop below start.
    std::expected<void, AudioError> written;
    // Output may be buffered, so early writes can succeed. The loop stops at the first failure,
    // and 20 blocks of 600000 frames are its upper bound.
    for (int i = 0; i < 20 && written; ++i) written = encoder->write(channels, block.size());
    ASSERT_FALSE(written) << c.name;
    // The first failure carries the sink's own I/O error; the calls after it get the fixed
    // failed_write_error() instead.
    EXPECT_EQ(written.error().kind, AudioErrorKind::Io) << c.name;
    // After a failure the MP3 encoder answers check_room with the failed write, whereas the others
    // still judge the length alone.
    if (c.mp3) {
      EXPECT_EQ(encoder->check_room(1).error(), failed_write_error()) << c.name;
    } else {
      EXPECT_TRUE(encoder->check_room(1)) << c.name;
    }
    // One frame would fit in a buffer, so this error must come from the remembered failure and not
    // from a new attempt at the device.
    EXPECT_EQ(encoder->write(channels, 1).error(), failed_write_error()) << c.name;
    EXPECT_EQ(std::move(*encoder).finish().error(), failed_write_error()) << c.name;
  }
}

TEST(FileEncoder, MissingAndShortChannelsAreSilence) {
  // Three channels are declared but two spans are passed, and the second holds one of the three
  // frames.
  auto encoder = FileEncoder::create(Out::memory(), options(FileFormat::Wav, BitDepth::Int16), 3, 8000, std::nullopt);
  ASSERT_TRUE(encoder);
  const std::vector<float> full = {0.5f, 0.5f, 0.5f};
  const std::vector<float> short_one = {0.25f};
  const std::vector<std::span<const float>> two = {full, short_one};
  ASSERT_TRUE(encoder->write(two, 3));
  auto out = std::move(*encoder).finish();
  ASSERT_TRUE(out);
  const Bytes bytes = out->take_bytes();
  auto parsed = wav::parse(bytes);
  auto decoded = wav::decode(bytes, std::get<ParsedPcm>(*parsed));
  ASSERT_TRUE(decoded);
  // 0.5 and 0.25 are whole numbers of 16-bit steps, so they survive the round trip and can be
  // compared exactly.
  EXPECT_EQ(decoded->channels[0], full);
  EXPECT_EQ(decoded->channels[1], (std::vector<float>{0.25f, 0.0f, 0.0f}));
  EXPECT_EQ(decoded->channels[2], (std::vector<float>{0.0f, 0.0f, 0.0f}));
}

}  // namespace encode_test_detail
}  // namespace davud_audio_io::encode_tests
