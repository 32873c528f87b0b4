// The live engine on the benchmark's session shape (stereo tracks, each with
// an equaliser and a compressor, a volume ramp and a threshold that moves),
// held to the output it gave before the processors were reworked for speed:
// a change beyond 1e-6 in a sample means the rework changed the sound. (Taken
// again when new processors began to start at their settings instead of
// gliding to them from their defaults over the first blocks, and again when
// the equaliser's states went to double precision and the compressor's
// decibels to short polynomials, each held to its rule worked out in double;
// and again when the compressor's levels and gains came from tables of
// cells.)
// Blocks are rendered as the player renders them: after a kit hand-over, on
// a thread marked as an audio thread.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <ostream>
#include <span>
#include <vector>

#include "clip_fixture.h"
#include "davud/mix/mix_engine.h"
#include "davud/mix/sync_kit.h"
#include "davud/mix/threads.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "session_fixture.h"

namespace davud_mix_test {
namespace live_block_pin {

using model::automation::AutoParam;
using model::mixer::Insert;

constexpr std::size_t kBlock = 512;
constexpr std::int64_t kSourceFrames = 48'000;

std::vector<float> tone(double frequency, float level) {
  std::vector<float> v(static_cast<std::size_t>(kSourceFrames));
  for (std::size_t i = 0; i < v.size(); ++i) {
    v[i] = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / 48'000.0));
  }
  return v;
}

struct Shape {
  const char* name;
  std::size_t tracks;
  float level;      // source amplitude
  bool all_bands;   // every equaliser band and both pass filters on
};

model::session::Session build(const Shape& shape) {
  SessionFixture f;
  for (std::size_t i = 0; i < shape.tracks; ++i) {
    const std::uint64_t source = 1 + i;
    add_source(f.session, source,
               {tone(110.0 * static_cast<double>(i + 2), shape.level), tone(97.0 * static_cast<double>(i + 3), shape.level)});
    const std::size_t t = f.add(TrackKind::Audio, ChannelFormat::stereo());
    auto& track = f.at(t);
    track.clipsets[track.active_clipset].clips.push_back(
        model::clip::Clip::audio(model::ClipId{1000 + i}, "c", model::SourceId{source}, 0, 0, kSourceFrames));
    Insert eq = Insert::create("eq_7band");
    eq.params = {{"low_shelf_gain", 3.0F}, {"mid_gain", -2.0F}, {"high_shelf_gain", 1.5F}};
    if (shape.all_bands) {
      eq.params.insert({{"low_mid_gain", 4.0F}, {"high_mid_gain", -3.0F}, {"hpf_on", 1.0F}, {"lpf_on", 1.0F}});
    }
    track.mixer.inserts[0] = eq;
    Insert comp = Insert::create("compressor");
    comp.params = {{"threshold", -24.0F}, {"ratio", 4.0F}};
    track.mixer.inserts[1] = comp;
    track.automation.push_back({AutoParam::volume(), {{0, -12.0F, 0.0F}, {kSourceFrames, 0.0F, 0.0F}}, true});
    track.automation.push_back(
        {AutoParam::plugin(1, "threshold"), {{0, -30.0F, 0.0F}, {kSourceFrames, -6.0F, 0.0F}}, true});
    track.mixer.pan = {-1.0F + 0.03F * static_cast<float>(i), 1.0F};
  }
  return f.session;
}

// Blocks 0..kBlocks-1 of the render; the probes are (block, frame) pairs.
constexpr std::size_t kBlocks = 80;
constexpr std::array<std::pair<std::size_t, std::size_t>, 6> kProbes = {
    {{0, 0}, {0, 300}, {1, 17}, {20, 511}, {47, 256}, {79, 100}}};

struct Pinned {
  Shape shape;
  std::array<std::array<double, 6>, 2> samples;
  std::array<std::array<double, 2>, 2> sums;  // sum and sum of squares over all blocks
};

void PrintTo(const Pinned& pin, std::ostream* out) { *out << pin.shape.name; }

class LiveBlockPin : public ::testing::TestWithParam<Pinned> {};

TEST_P(LiveBlockPin, MatchesTheRecordedOutput) {
  const Pinned& pin = GetParam();
  const auto session = build(pin.shape);
  davud_mix::SyncPreparer preparer(48'000.0F, kBlock);
  davud_mix::MixEngine engine(48'000.0F, kBlock);
  engine.awaits_prepared = true;
  engine.adopt(preparer.prepare(session));
  const davud_mix::threads::AudioThreadScope audio_thread(true);
  std::vector<std::vector<float>> out(2, std::vector<float>(kBlock));
  const std::array<std::span<float>, 2> views{std::span<float>(out[0]), std::span<float>(out[1])};
  std::array<std::array<double, 2>, 2> sums{};
  for (std::size_t b = 0; b < kBlocks; ++b) {
    engine.render(session, static_cast<std::int64_t>(b * kBlock), kBlock, views);
    for (std::size_t c = 0; c < 2; ++c) {
      for (const float x : out[c]) {
        sums[c][0] += x;
        sums[c][1] += static_cast<double>(x) * x;
      }
      for (std::size_t p = 0; p < kProbes.size(); ++p) {
        if (kProbes[p].first != b) continue;
        EXPECT_NEAR(out[c][kProbes[p].second], pin.samples[c][p], 1e-6)
            << "channel " << c << " block " << b << " frame " << kProbes[p].second;
      }
    }
  }
  const double n = static_cast<double>(kBlocks * kBlock) * 1e-6;
  for (std::size_t c = 0; c < 2; ++c) {
    EXPECT_NEAR(sums[c][0], pin.sums[c][0], n) << "channel " << c << " sum";
    EXPECT_NEAR(sums[c][1], pin.sums[c][1], n) << "channel " << c << " energy";
  }
  engine.take_retired();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Shapes, LiveBlockPin,
    ::testing::Values(
        Pinned{{"bench64", 64, 0.1F, false},
               {{{0, 0.009899174795, -0.004919773433, 0.01083339937, 0.02654911578, -0.08591131866},
                 {0, -0.01556747314, 0.04539038613, 0.004784986842, -0.07109007239, 0.2713891268}}},
               {{{11.39888345, 1799.305461}, {11.6566129, 4404.827157}}}},
        Pinned{{"loud_all_bands", 8, 0.8F, true},
               {{{0, 0.06966974586, -0.08227068186, -0.002038799226, -0.05016516149, -0.3058944941},
                 {0, -0.0181457717, 0.1234888956, 0.0303114485, -0.002135891467, -0.7908086777}}},
               {{{5.649048397, 3123.285369}, {1.15116855, 3023.755576}}}}),
    [](const auto& info) { return std::string(info.param.shape.name); });
// clang-format on

}  // namespace live_block_pin
}  // namespace davud_mix_test
