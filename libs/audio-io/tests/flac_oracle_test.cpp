// FLAC files we write, judged by the reference tools: `flac -t` verifies
// them, `flac -d` decodes them to exactly the quantised input, ffprobe and
// our FFmpeg-backed decode read them back.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "davud/audio-io/decode.h"
#include "davud/audio-io/flac.h"
#include "davud/audio-io/pcm.h"
#include "tools.h"

namespace davud_audio_io::flac_oracle_test {

namespace tt = test_tools;

// Edges: values the quantizer must clamp, zero or round half away from zero
// (NaN, infinities, beyond full scale, exact halves of a step, denormals).
enum class Signal { Music, Silence, Noise, FullScaleSquare, Edges };

// Turns a table of layouts into signals, encodes them and compares what the decoders return with
// the input passed through the same quantizer. A FlacCase chooses the signal in make_signal; the
// encoded file then goes to the flac tool, to ffprobe and, up to 24 bits, to decode(). Both
// quantised and unpack produce interleaved 32-bit samples, frame by frame, which is why their
// results can be compared directly. Dither is off on both sides, otherwise the expected samples
// would not be a plain function of the input.
struct FlacCase {
  // Serves as the test's name and as part of its file name, so it must be unique and made of
  // letters, digits and underscores only.
  const char* name;
  std::size_t channels;
  std::uint32_t rate;
  BitDepth depth;
  std::size_t frames;
  Signal signal;
};

std::vector<std::vector<float>> make_signal(const FlacCase& c) {
  switch (c.signal) {
    case Signal::Music:
      // The last argument comes from the frame count, so cases of different length do not share
      // it.
      return tt::test_signal(c.channels, c.frames, static_cast<std::uint32_t>(c.frames));
    case Signal::Silence:
      return std::vector<std::vector<float>>(c.channels, std::vector<float>(c.frames, 0.0f));
    case Signal::Noise: {
      std::mt19937 rng(11);
      std::uniform_real_distribution<float> full(-1.0f, 1.0f);
      std::vector<std::vector<float>> out(c.channels, std::vector<float>(c.frames));
      for (auto& ch : out) for (float& s : ch) s = full(rng);
      return out;
    }
    case Signal::Edges: {
      const float inf = std::numeric_limits<float>::infinity();
      // The halves are taken for two depths: 0.5 / 32768 is half a 16-bit step and 0.5 / 8388608
      // half a 24-bit step. 1e-40 lies below the smallest normal float.
      const std::vector<float> edges = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.5f, -1.5f, 1.0f, -1.0f,
                                        0.0f, -0.0f, 1e-40f, -1e-40f, 0.5f / 32768.0f, -0.5f / 32768.0f,
                                        1.5f / 32768.0f, -1.5f / 32768.0f, 0.5f / 8388608.0f, -2.5f / 8388608.0f,
                                        0.99999994f, -0.99999994f, 0.25f};
      std::vector<std::vector<float>> out(c.channels, std::vector<float>(c.frames));
      for (std::size_t ch = 0; ch < c.channels; ++ch) {
        // There are 20 values and 7 shares no factor with 20, so any 20 frames in a row visit them
        // all: channel 0 takes entries 0, 7, 14, 1, 8 and so on. A list whose length is a multiple
        // of 7 would leave values out. The channel offset makes neighbours differ.
        for (std::size_t t = 0; t < c.frames; ++t) out[ch][t] = edges[(t * 7 + ch) % edges.size()];
      }
      return out;
    }
    case Signal::FullScaleSquare: {
      std::vector<std::vector<float>> out(c.channels, std::vector<float>(c.frames));
      for (auto& ch : out) {
        // Three frames at +1 and three at -1, the same in all channels. +1.0 is one step above the
        // largest sample value, so it also exercises the clamp.
        for (std::size_t t = 0; t < c.frames; ++t) ch[t] = (t / 3) % 2 ? -1.0f : 1.0f;
      }
      return out;
    }
  }
  return {};
}

// The samples a decoder must give back: the input through the same quantizers.
std::vector<std::int32_t> quantised(const std::vector<std::vector<float>>& signal, std::uint32_t bits) {
  // One quantizer per channel, as the samples of the channels are interleaved and must not share
  // state.
  auto quantizers = pcm::Quantizer::per_channel(bits, false, signal.size());
  // The first channel sets the length for all; no channels means no samples.
  const std::size_t frames = signal.empty() ? 0 : signal[0].size();
  std::vector<std::int32_t> out;
  for (std::size_t t = 0; t < frames; ++t) {
    for (std::size_t c = 0; c < signal.size(); ++c) out.push_back(quantizers[c].quantize(signal[c][t]));
  }
  return out;
}

// Raw little-endian signed samples of `bits` as 32-bit values.
std::vector<std::int32_t> unpack(const std::string& raw, std::uint32_t bits) {
  const std::size_t width = bits / 8;
  std::vector<std::int32_t> out;
  for (std::size_t at = 0; at + width <= raw.size(); at += width) {
    std::uint32_t v = 0;
    // The inner cast to an unsigned byte comes first because char may be signed, and a byte such
    // as 0x80 would otherwise spread ones over the higher bits.
    for (std::size_t b = 0; b < width; ++b) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(raw[at + b])) << (8 * b);
    // Moves the sample's sign bit to bit 31, so that the signed shift back copies it downwards.
    // For 24 bits, 0x800000 becomes 0x80000000 and then -8388608. At 32 bits both shifts are by 0.
    v <<= 32 - bits;
    out.push_back(static_cast<std::int32_t>(v) >> (32 - bits));
  }
  return out;
}

class FlacOracle : public ::testing::TestWithParam<FlacCase> {};

TEST_P(FlacOracle, ReferenceToolsAgree) {
  DAVUD_REQUIRE_TOOL("flac");
  DAVUD_REQUIRE_TOOL("ffprobe");
  const FlacCase& c = GetParam();
  const auto signal = make_signal(c);
  const auto bytes = flac::encode(AudioBuffer{signal, c.rate}, c.depth, false);
  ASSERT_TRUE(bytes) << bytes.error().display();
  const std::string path = tt::tmp_path(std::string("oracle_") + c.name + ".flac");
  tt::write_file(path, *bytes);
  // The bit depth the encoder uses for this layout; encode has already succeeded with the same
  // settings.
  const std::uint32_t bits = *flac::check(c.channels, c.rate, c.depth);

  // The shell prints the exit status into the output, where the next line looks for it next to the
  // tool's messages.
  const auto tested = tt::run("flac -t -s '" + path + "' 2>&1; echo status=$?");
  EXPECT_NE(tested.out.find("status=0"), std::string::npos) << tested.out;

  // Stderr is dropped here, since the output must be bare samples: no container header,
  // little-endian and signed, as unpack reads them.
  const auto decoded = tt::run("flac -d -s -c --force-raw-format --endian=little --sign=signed '" + path + "' 2>/dev/null");
  EXPECT_EQ(unpack(decoded.out, bits), quantised(signal, bits));

  EXPECT_EQ(tt::ffprobe_entry(path, "stream=sample_rate"), std::to_string(c.rate));
  EXPECT_EQ(tt::ffprobe_entry(path, "stream=channels"), std::to_string(c.channels));

  // FFmpeg 5 reads FLAC up to 24 bits; our decode goes through it.
  if (bits <= 24 && c.frames > 0) {
    const auto ours = decode(*bytes, "flac");
    ASSERT_TRUE(ours) << ours.error().display();
    EXPECT_EQ(ours->first.format, FileFormat::Flac);
    EXPECT_EQ(ours->first.frames, c.frames);
    const auto expected = quantised(signal, bits);
    // Full scale is 2^(bits-1): at 16 bits the sample -32768 becomes -1.0. Samples of up to 24
    // bits fit a float exactly and the scale is a power of two, so the comparison below needs no
    // tolerance.
    const float scale = 1.0f / static_cast<float>(1u << (bits - 1));
    // Mismatches are counted and reported once, as a check per sample could print thousands of
    // failures.
    std::size_t mismatches = 0;
    for (std::size_t t = 0; t < c.frames; ++t) {
      for (std::size_t ch = 0; ch < c.channels; ++ch) {
        mismatches += ours->second.channels[ch][t] != static_cast<float>(expected[t * c.channels + ch]) * scale;
      }
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

// 100001 Hz exceeds 65535 and is a multiple of neither 10 nor 1000, so a FLAC frame header cannot
// spell it and readers must take it from the stream's header. The empty case skips decode() but
// still goes through the flac tool and ffprobe.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FlacOracle,
    ::testing::Values(FlacCase{"stereo16_music", 2, 44'100, BitDepth::Int16, 10'000, Signal::Music},
                      FlacCase{"mono24_music", 1, 48'000, BitDepth::Int24, 4'096, Signal::Music},
                      FlacCase{"surround24_music", 6, 96'000, BitDepth::Int24, 5'000, Signal::Music},
                      FlacCase{"octo16_noise", 8, 48'000, BitDepth::Int16, 4'097, Signal::Noise},
                      FlacCase{"stereo32_music", 2, 48'000, BitDepth::Int32, 6'000, Signal::Music},
                      FlacCase{"stereo32_square", 2, 44'100, BitDepth::Int32, 3'000, Signal::FullScaleSquare},
                      FlacCase{"stereo16_square", 2, 44'100, BitDepth::Int16, 3'000, Signal::FullScaleSquare},
                      FlacCase{"stereo16_edges", 2, 44'100, BitDepth::Int16, 5'000, Signal::Edges},
                      FlacCase{"stereo24_edges", 2, 48'000, BitDepth::Int24, 5'000, Signal::Edges},
                      FlacCase{"mono32_edges", 1, 48'000, BitDepth::Int32, 5'000, Signal::Edges},
                      FlacCase{"mono16_silence", 1, 22'050, BitDepth::Int16, 9'000, Signal::Silence},
                      FlacCase{"mono16_odd_rate", 1, 11'025, BitDepth::Int16, 1'000, Signal::Music},
                      FlacCase{"mono24_rate_from_streaminfo", 1, 100'001, BitDepth::Int24, 2'000, Signal::Music},
                      FlacCase{"stereo16_one_frame", 2, 44'100, BitDepth::Int16, 1, Signal::Music},
                      FlacCase{"stereo16_empty", 2, 44'100, BitDepth::Int16, 0, Signal::Music}),
    [](const ::testing::TestParamInfo<FlacCase>& info) { return std::string(info.param.name); });

}  // namespace davud_audio_io::flac_oracle_test
