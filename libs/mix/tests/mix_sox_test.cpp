// A session of tone clips with fader levels and pans, mixed by the engine,
// against sox mixing the same tones with the same gains. The pan gains come
// from the pan law written out here, not from the engine's code.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "davud/mix/mix_engine.h"
#include "engine_fixture.h"

namespace davud_mix {
namespace mix_sox_test_detail {

using davud_mix_test::Buffers;
using davud_mix_test::EngineRig;
using davud_model::mixer::ChannelFormat;
using davud_model::track::TrackKind;

// Written into the tone files' headers. The engine below gets the same rate as a literal 48000.0F,
// so the two must change together.
constexpr int kRate = 48000;
constexpr std::size_t kFrames = 24'000;

bool have_sox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

// An empty string means success, so a test can compare the result with "" and a failure prints the
// command's own message. Joining stderr to stdout matters because popen's pipe carries stdout
// alone.
std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
  // The loop above has read to end of file, so the command is not left blocked on a full pipe
  // while pclose waits. The status is the raw wait status: exit code 2 shows as 512.
  const int status = pclose(pipe);
  return status == 0 ? std::string() : "exit " + std::to_string(status) + ": " + output;
}

// Needs at least one channel, and no channel shorter than the first, whose length sets the frame
// count. Float samples go to disk without being rounded to integers.
bool write_float_wav(const std::filesystem::path& path, const Buffers& channels) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = static_cast<int>(channels.size());
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  std::vector<float> interleaved(channels.size() * channels[0].size());
  for (std::size_t k = 0; k < channels[0].size(); ++k) {
    for (std::size_t c = 0; c < channels.size(); ++c) interleaved[k * channels.size() + c] = channels[c][k];
  }
  const auto frames = static_cast<sf_count_t>(channels[0].size());
  const bool ok = sf_writef_float(file, interleaved.data(), frames) == frames;
  // The close comes first in the condition, so the file is closed after a short write too.
  return sf_close(file) == 0 && ok;
}

Buffers read_wav(const std::filesystem::path& path) {
  // libsndfile expects a zeroed format field when it opens an ordinary file for reading.
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(file, interleaved.data(), info.frames);
  sf_close(file);
  Buffers out(static_cast<std::size_t>(info.channels), std::vector<float>(static_cast<std::size_t>(info.frames)));
  for (std::size_t k = 0; k < out[0].size(); ++k) {
    for (std::size_t c = 0; c < out.size(); ++c) out[c][k] = interleaved[k * out.size() + c];
  }
  return out;
}

// -3 dB at the centre: (cos, sin) of (p + 1) pi / 4, raised to 3 / 3.0103.
std::pair<double, double> pan_gains(double p) {
  // Maps -1..1 to 0..pi/2. For p = -0.4 theta is 0.471, and the gains come to about 0.891 and
  // 0.455.
  const double theta = (p + 1.0) * std::numbers::pi / 4.0;
  // cos(pi/4) is -3.0103 dB; this exponent brings the centre to -3 dB, a gain of 0.7079.
  const double h = 3.0 / 3.0103;
  // The clamp keeps rounding near the ends from handing pow a negative base, which with a
  // fractional exponent gives NaN.
  const double left = p <= -1.0 ? 1.0 : std::pow(std::max(std::cos(theta), 0.0), h);
  const double right = p >= 1.0 ? 1.0 : std::pow(std::max(std::sin(theta), 0.0), h);
  return {left, right};
}

// Sox works in two steps: it pans and scales each mono tone into a stereo file, then sums those
// files. The engine gets the same samples as clips and does it all in one render.
TEST(MixAgainstSox, ToneClipsWithGainsAndPans) {
  ASSERT_TRUE(have_sox()) << "sox is not installed (scripts/setup installs it)";
  struct Tone {
    double frequency;
    float amplitude;
    float volume_db;
    float pan;
  };
  // Both hard ends, the centre, a point on either side and a fader above 0 dB. Together the tones
  // peak below 0.5 per channel, far from clipping.
  const Tone tones[] = {{220.0, 0.3F, -3.0F, -1.0F}, {331.0, 0.25F, -6.0F, -0.4F}, {440.0, 0.2F, 0.0F, 0.0F},
                        {587.0, 0.3F, -10.5F, 0.65F}, {97.0, 0.15F, 2.5F, 1.0F}};
  const std::filesystem::path dir = std::filesystem::path(DAVUD_TEST_TMP) / "mix_sox";
  // Files from an earlier run must not pass for this run's result.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);

  EngineRig rig;
  // -D turns off dither, whose noise would count as a difference.
  std::string mix_command = "sox -D -m";
  for (std::size_t i = 0; i < std::size(tones); ++i) {
    const Tone& tone = tones[i];
    const auto samples = davud_mix_test::sine(kFrames, tone.frequency, tone.amplitude);
    const std::size_t t = rig.add(TrackKind::Audio, ChannelFormat::mono());
    rig.clip(t, {samples});
    rig.at(t).mixer.volume_db = tone.volume_db;
    rig.at(t).mixer.pan = {tone.pan};

    const auto mono = dir / ("tone" + std::to_string(i) + ".wav");
    const auto stereo = dir / ("panned" + std::to_string(i) + ".wav");
    ASSERT_TRUE(write_float_wav(mono, {samples}));
    const double fader = std::pow(10.0, tone.volume_db / 20.0);
    const auto [left, right] = pan_gains(tone.pan);
    char remix[160];
    // Both outputs take input channel 1 at their own gain; 17 digits carry a double exactly. The
    // first tone gives about 0.7079 on the left and 0 on the right.
    std::snprintf(remix, sizeof remix, " remix 1v%.17g 1v%.17g", left * fader, right * fader);
    ASSERT_EQ(run("sox -D " + mono.string() + " -e floating-point -b 32 " + stereo.string() + remix), "");
    // Without a volume of its own, sox -m scales each input by one over their number, here a
    // fifth.
    mix_command += " -v 1 " + stereo.string();
  }
  const auto mixed = dir / "mixed.wav";
  ASSERT_EQ(run(mix_command + " -e floating-point -b 32 " + mixed.string()), "");

  MixEngine engine = davud_mix_test::playing_engine(48000.0F, 512);
  const Buffers ours = rig.render_all(engine, kFrames);
  const Buffers theirs = read_wav(mixed);
  // A file that could not be read comes back with no channels, so this must stop the test before
  // theirs[0] is touched.
  ASSERT_EQ(theirs.size(), 2U);
  ASSERT_EQ(theirs[0].size(), kFrames);
  double worst = 0.0;
  for (std::size_t c = 0; c < 2; ++c) {
    for (std::size_t k = 0; k < kFrames; ++k) {
      worst = std::max(worst, std::fabs(static_cast<double>(ours[c][k]) - theirs[c][k]));
    }
  }
  EXPECT_LE(worst, 1e-6);
  // Two silent mixes would agree as well; this proves there was sound to compare.
  EXPECT_GT(*std::max_element(ours[1].begin(), ours[1].end()), 0.1F);
}

}  // namespace mix_sox_test_detail
}  // namespace davud_mix
