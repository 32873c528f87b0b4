// The whole render of a session whose tracks each run an equaliser and a
// compressor, with a post-fader send from every track to one bus and the
// bus's return, against the same processing worked out in double
// (double_reference.h): every sample of the mix within -120 dB of full
// scale, on one thread and on several, in blocks of the engine's size and
// of an odd one. The faders and the send levels are the only gains on the
// way, so the mix is the sum of each track's processed sound at its fader,
// plus the sum at the send level.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../../dsp/tests/double_reference.h"
#include "clip_fixture.h"
#include "davud/dsp/params.h"
#include "davud/dsp/plugins/eq.h"
#include "davud/mix/track_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "session_fixture.h"

namespace davud_mix_test {
namespace render_reference {

constexpr std::int64_t kFrames = 48'000;
constexpr std::size_t kTracks = 6;
constexpr float kFaderDb = -6.0F;
constexpr float kSendDb = -10.0F;

using Floats = std::vector<std::vector<float>>;

// Tones with noise that swell past the compressor's threshold and back.
Floats source(std::size_t t) {
  Floats b(2, std::vector<float>(static_cast<std::size_t>(kFrames)));
  std::uint32_t noise = 0x9e3779b9u + static_cast<std::uint32_t>(t);
  for (std::size_t i = 0; i < b[0].size(); ++i) {
    noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
    const double n = static_cast<double>(noise >> 8) * 0x1p-24 - 0.5;
    const double time = static_cast<double>(i) / 48000.0;
    const double swell = 0.02 + 0.3 * std::sin(3.14159265358979 * time) * std::sin(3.14159265358979 * time);
    for (std::size_t c = 0; c < 2; ++c) {
      const double pitch = 55.0 * static_cast<double>(t + 1) + 7.0 * static_cast<double>(c);
      b[c][i] = static_cast<float>(swell * (std::sin(2 * 3.14159265358979 * pitch * time) + 0.4 * n));
    }
  }
  return b;
}

const std::vector<std::pair<std::string, float>> kEqSettings = {
    {"hpf_on", 1.0F}, {"low_shelf_gain", 3.0F}, {"mid_gain", -2.0F}, {"high_shelf_gain", 1.5F}};

model::session::Session session(bool inserts) {
  SessionFixture f;
  const BusId bus = f.bus();
  for (std::size_t t = 0; t < kTracks; ++t) {
    const std::uint64_t id = 100 + t;
    add_source(f.session, id, source(t));
    const std::size_t i = f.add(TrackKind::Audio, ChannelFormat::stereo());
    auto& track = f.at(i);
    track.clipsets[track.active_clipset].clips.push_back(
        model::clip::Clip::audio(model::ClipId{500 + id}, "take", model::SourceId{id}, 0, 0, kFrames));
    track.mixer.volume_db = kFaderDb;
    if (inserts) {
      auto eq = model::mixer::Insert::create("eq_7band");
      for (const auto& [key, value] : kEqSettings) eq.params[key] = value;
      auto comp = model::mixer::Insert::create("compressor");
      comp.params = {{"threshold", -24.0F}, {"ratio", 4.0F}};
      track.mixer.inserts[0] = eq;
      track.mixer.inserts[1] = comp;
    }
    f.send_to(i, 0, bus);
    f.at(i).mixer.sends[0]->level_db = kSendDb;
  }
  const std::size_t aux = f.add(TrackKind::Aux);
  f.input_from(aux, bus);
  return f.session;
}

// Each track's sound through its processors in double, summed at the fader
// and at the send level.
double_reference::Exact reference(bool inserts) {
  davud_dsp::Params params(davud_dsp::plugins::eq::eq7_info().params);
  for (const auto& [id, value] : kEqSettings) params.set(id, value);
  const auto stages = davud_dsp::plugins::eq::design_eq7(params.values(), 48000.0F);
  double_reference::CompressorSettings comp;
  comp.threshold = -24.0;
  comp.ratio = 4.0;
  const double gain = std::pow(10.0, kFaderDb / 20.0) * (1.0 + std::pow(10.0, kSendDb / 20.0));
  double_reference::Exact mix(2, std::vector<double>(static_cast<std::size_t>(kFrames)));
  for (std::size_t t = 0; t < kTracks; ++t) {
    const Floats in = source(t);
    double_reference::Exact sound;
    if (inserts) {
      sound = double_reference::compressed(double_reference::filtered(in, stages, 1.0), comp, 48000.0);
    } else {
      for (const auto& channel : in) sound.emplace_back(channel.begin(), channel.end());
    }
    for (std::size_t c = 0; c < 2; ++c) {
      for (std::size_t i = 0; i < mix[c].size(); ++i) mix[c][i] += sound[c][i] * gain;
    }
  }
  return mix;
}

TEST(RenderReference, TheMixFollowsItsProcessingInDouble) {
  for (const bool inserts : {false, true}) {
    const auto s = session(inserts);
    const auto want = reference(inserts);
    for (const std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
      const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      for (const std::size_t block : {std::size_t{1024}, std::size_t{333}}) {
        const auto got = davud_mix::offline::render_range(s, 0, kFrames, block);
        ASSERT_EQ(got.size(), 2U);
        const double_reference::Channels mix(got.begin(), got.end());
        EXPECT_LE(double_reference::worst_error(mix, want), double_reference::kTolerance)
            << (inserts ? "inserts, " : "plain, ") << threads << " threads, blocks of " << block;
      }
    }
  }
}

}  // namespace render_reference
}  // namespace davud_mix_test
