// The offline mixdown of the benchmark's session shape (stereo tracks with
// clip gain and fades, fader level and pan), held to the output the engine
// gave before its render loop was reworked for speed: any change beyond
// 1e-6 in a sample means the rework changed what the user hears.
//
// The recorded figures are a handful of single samples (inside and outside
// the fades, at block edges) plus three whole-signal sums per channel, so a
// fault anywhere in the range moves at least one of them.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "clip_fixture.h"
#include "davud/mix/threads.h"
#include "davud/mix/track_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "session_fixture.h"

namespace davud_mix_test {
namespace mixdown_pin {

constexpr std::int64_t kRate = 48000;
constexpr std::int64_t kFrames = kRate;  // one second per source

// Deterministic tone plus hash noise, different per track and channel.
std::vector<float> source_channel(int track, int channel) {
  std::vector<float> v(static_cast<std::size_t>(kFrames));
  std::uint32_t state = 2463534242U + static_cast<std::uint32_t>(track * 7 + channel);
  const float pitch = 0.01F + 0.001F * static_cast<float>(track);
  for (std::size_t j = 0; j < v.size(); ++j) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const float noise = (static_cast<float>(state >> 8) / 16777216.0F - 0.5F) * 0.4F;
    v[j] = 0.3F * std::sin(pitch * static_cast<float>(j)) + (channel == 0 ? noise : -noise);
  }
  return v;
}

struct Shape {
  const char* name;
  int tracks;
  double stretch;          // of every odd track's clip
  std::int64_t offset;     // source offset of every clip
  std::int64_t start_step; // clip start of track t is t * start_step
  std::size_t block;
};

model::session::Session build(const Shape& shape) {
  SessionFixture f;
  for (int t = 0; t < shape.tracks; ++t) {
    const std::uint64_t source = 1000 + static_cast<std::uint64_t>(t);
    add_source(f.session, source, {source_channel(t, 0), source_channel(t, 1)});
    const std::size_t i = f.add(TrackKind::Audio, ChannelFormat::stereo());
    auto clip = model::clip::Clip::audio(model::ClipId{5000 + source}, "take", model::SourceId{source},
                                         shape.offset, t * shape.start_step, kFrames - shape.offset);
    clip.gain_db = -1.0F;
    clip.fade_in.len = kRate / 10;
    clip.fade_out.len = kRate / 5;
    if (t % 2 == 1) clip.stretch = shape.stretch;
    auto& track = f.at(i);
    track.clipsets[track.active_clipset].clips.push_back(clip);
    track.mixer.volume_db = -18.0F;
    track.mixer.pan = {-1.0F + static_cast<float>(t) / static_cast<float>(shape.tracks),
                       1.0F - static_cast<float>(t) / (2.0F * static_cast<float>(shape.tracks))};
  }
  return f.session;
}

constexpr std::array<std::size_t, 8> kProbes = {0, 1, 1023, 1024, 4801, 20000, 38500, 47999};

struct Pinned {
  Shape shape;
  std::array<std::array<double, 8>, 2> samples;
  std::array<std::array<double, 3>, 2> sums;  // sum, sum of squares, sum weighted by a slow sine
};

std::array<double, 3> sums_of(const std::vector<float>& v) {
  std::array<double, 3> s{};
  for (std::size_t j = 0; j < v.size(); ++j) {
    const double x = v[j];
    s[0] += x;
    s[1] += x * x;
    s[2] += x * std::sin(static_cast<double>(j) * 0.001);
  }
  return s;
}

void PrintTo(const Pinned& pin, std::ostream* out) { *out << pin.shape.name; }

class MixdownPin : public ::testing::TestWithParam<Pinned> {};

TEST_P(MixdownPin, MatchesTheRecordedOutput) {
  const Pinned& pin = GetParam();
  const auto session = build(pin.shape);
  const auto mix = davud_mix::offline::render_range(session, 0, kFrames, pin.shape.block);
  ASSERT_EQ(mix.size(), 2U);
  for (std::size_t c = 0; c < 2; ++c) {
    ASSERT_EQ(mix[c].size(), static_cast<std::size_t>(kFrames));
    for (std::size_t p = 0; p < kProbes.size(); ++p) {
      EXPECT_NEAR(mix[c][kProbes[p]], pin.samples[c][p], 1e-6) << "channel " << c << " frame " << kProbes[p];
    }
    const auto s = sums_of(mix[c]);
    // A 1e-6 drift on every sample moves the sums by at most this much.
    const double n = static_cast<double>(kFrames) * 1e-6;
    EXPECT_NEAR(s[0], pin.sums[c][0], n) << "channel " << c << " sum";
    EXPECT_NEAR(s[1], pin.sums[c][1], n) << "channel " << c << " energy";
    EXPECT_NEAR(s[2], pin.sums[c][2], n) << "channel " << c << " weighted sum";
  }
}

// Strips run side by side on the data-parallel pool; the mix they make must
// not depend on how many threads there were, to the last bit.
TEST_P(MixdownPin, ThePoolRendersWhatOneThreadRenders) {
  const auto session = build(GetParam().shape);
  const auto render_with = [&](std::size_t threads) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    return davud_mix::offline::render_range(session, 0, kFrames, GetParam().shape.block);
  };
  const auto alone = render_with(1);
  const auto pooled = render_with(8);
  ASSERT_EQ(alone.size(), pooled.size());
  for (std::size_t c = 0; c < alone.size(); ++c) {
    ASSERT_EQ(alone[c].size(), pooled[c].size());
    std::size_t differing = 0;
    for (std::size_t j = 0; j < alone[c].size(); ++j) differing += alone[c][j] != pooled[c][j] ? 1U : 0U;
    EXPECT_EQ(differing, 0U) << "channel " << c;
  }
}

// Buses, sends (one pre-fader), a latent bus processor that delays every
// strip's output, and a pan lane that splits each block into spans: what
// the pool renders must equal, to the last bit, what one plain pass renders
// as the audio thread does.
model::session::Session routed_session() {
  SessionFixture f;
  const BusId group = f.bus();
  const BusId effects = f.bus();
  for (int t = 0; t < 16; ++t) {
    const std::uint64_t source = 2000 + static_cast<std::uint64_t>(t);
    add_source(f.session, source, {source_channel(t, 0), source_channel(t, 1)});
    const std::size_t i = f.add(TrackKind::Audio, ChannelFormat::stereo());
    auto clip = model::clip::Clip::audio(model::ClipId{7000 + source}, "take", model::SourceId{source}, 0,
                                         t * 300, kFrames - t * 300);
    auto& track = f.at(i);
    track.clipsets[track.active_clipset].clips.push_back(clip);
    track.mixer.volume_db = -12.0F;
    track.mixer.pan = {-0.5F + 0.05F * static_cast<float>(t), 0.7F - 0.03F * static_cast<float>(t)};
    if (t % 3 == 0) f.output_to(i, group);
    f.send_to(i, 0, effects);
    f.at(i).mixer.sends[0]->level_db = -6.0F - static_cast<float>(t % 5);
    f.at(i).mixer.sends[0]->pre_fader = t % 4 == 1;
    if (t == 5) {
      f.at(i).automation.push_back({model::automation::AutoParam::pan(0),
                                    {{0, -1.0F, 0.0F}, {kFrames, 1.0F, 0.0F}},
                                    true});
      f.at(i).mixer.automation_mode = model::automation::AutomationMode::Read;
    }
  }
  const std::size_t group_return = f.add(TrackKind::Aux);
  f.input_from(group_return, group);
  const std::size_t effects_return = f.add(TrackKind::Aux);
  f.input_from(effects_return, effects);
  f.at(effects_return).mixer.inserts[0] = model::mixer::Insert::create("maximizer");
  return f.session;
}

// The routed session with an equaliser and a compressor on every track and
// on the effects return instead of the latent processor: nothing delays a
// strip, so offline runs pipeline the strips, their sends and the returns.
model::session::Session inserts_session() {
  model::session::Session session = routed_session();
  for (std::size_t i = 0; i < session.tracks.size(); ++i) {
    auto& track = session.tracks.mut(i);
    if (track.kind != TrackKind::Audio && track.kind != TrackKind::Aux) continue;
    auto eq = model::mixer::Insert::create("eq_7band");
    eq.params = {{"low_shelf_gain", 3.0F}, {"mid_gain", -2.0F}, {"high_shelf_gain", 1.5F}};
    auto comp = model::mixer::Insert::create("compressor");
    comp.params = {{"threshold", -24.0F}, {"ratio", 4.0F}};
    track.mixer.inserts[0] = eq;
    track.mixer.inserts[1] = comp;
  }
  return session;
}

// Sends of every kind beside a strip's output: into the bus its own output
// goes to, two into two buses, pre-fader beside post-fader, muted, at a
// moving level, from a mono strip, from a strip whose fader moves; one bus
// is fed by some strips and not others, and both return to the main mix.
model::session::Session sends_session() {
  SessionFixture f;
  const BusId first = f.bus();
  const BusId second = f.bus();
  for (int t = 0; t < 14; ++t) {
    const bool mono = t % 7 == 4;
    const std::uint64_t source = 3000 + static_cast<std::uint64_t>(t);
    if (mono) {
      add_source(f.session, source, {source_channel(t, 0)});
    } else {
      add_source(f.session, source, {source_channel(t, 0), source_channel(t, 1)});
    }
    const std::size_t i = f.add(TrackKind::Audio, mono ? ChannelFormat::mono() : ChannelFormat::stereo());
    auto clip = model::clip::Clip::audio(model::ClipId{8000 + source}, "take", model::SourceId{source}, 0, t * 200,
                                         kFrames - t * 200);
    auto& track = f.at(i);
    track.clipsets[track.active_clipset].clips.push_back(clip);
    track.mixer.volume_db = -9.0F - static_cast<float>(t % 3);
    track.mixer.pan = {-0.6F + 0.07F * static_cast<float>(t), 0.8F - 0.05F * static_cast<float>(t)};
    const auto send = [&](std::size_t slot, BusId bus, float level_db) {
      f.send_to(i, slot, bus);
      f.at(i).mixer.sends[slot]->level_db = level_db;
    };
    switch (t % 7) {
      case 0:
        f.output_to(i, first);
        send(0, first, -4.0F);
        break;
      case 1:
        send(0, first, -5.0F);
        send(1, second, -7.0F);
        break;
      case 2:
        send(0, first, -3.0F);
        f.at(i).mixer.sends[0]->pre_fader = true;
        send(1, first, -8.0F);
        break;
      case 3:
        send(0, first, -2.0F);
        f.at(i).mixer.sends[0]->mute = true;
        send(1, first, -6.0F);
        f.at(i).automation.push_back({model::automation::AutoParam::send_level(1),
                                      {{0, -20.0F, 0.0F}, {kFrames, 0.0F, 0.0F}},
                                      true});
        f.at(i).mixer.automation_mode = model::automation::AutomationMode::Read;
        break;
      case 4:
        send(0, first, -6.0F);
        break;
      case 5:
        send(0, second, -4.5F);
        f.at(i).automation.push_back({model::automation::AutoParam::volume(),
                                      {{0, -30.0F, 0.0F}, {kFrames, -6.0F, 0.0F}},
                                      true});
        f.at(i).mixer.automation_mode = model::automation::AutomationMode::Read;
        break;
      default:
        break;  // no send: the second bus hears some strips and not others
    }
  }
  f.input_from(f.add(TrackKind::Aux), first);
  f.input_from(f.add(TrackKind::Aux), second);
  return f.session;
}

TEST(MixdownRouting, ThePoolRendersWhatTheAudioThreadRenders) {
  const auto session = routed_session();
  for (const std::size_t block : {std::size_t{1024}, std::size_t{333}}) {
    SCOPED_TRACE(block);
    const auto pooled = [&] {
      const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
      return davud_mix::offline::render_range(session, 0, kFrames, block);
    }();
    const auto plain = [&] {
      // An audio thread hands nothing to the pool: every strip runs in one plain pass.
      const davud_mix::threads::AudioThreadScope audio(true);
      return davud_mix::offline::render_range(session, 0, kFrames, block);
    }();
    ASSERT_EQ(pooled.size(), plain.size());
    for (std::size_t c = 0; c < plain.size(); ++c) {
      ASSERT_EQ(pooled[c].size(), plain[c].size());
      std::size_t differing = 0;
      double loudest = 0.0;
      for (std::size_t j = 0; j < plain[c].size(); ++j) {
        differing += pooled[c][j] != plain[c][j] ? 1U : 0U;
        loudest = std::max(loudest, std::fabs(static_cast<double>(plain[c][j])));
      }
      EXPECT_EQ(differing, 0U) << "channel " << c;
      EXPECT_GT(loudest, 0.01) << "channel " << c;
    }
  }
}

// Plain tracks (no buses, sends or inserts) whose faders, pans and mutes
// move: a pan lane that splits blocks into spans, a volume ramp, a muted
// and a soloed track, a mono track and a master fader below unity.
model::session::Session automated_session() {
  SessionFixture f;
  for (int t = 0; t < 12; ++t) {
    const std::uint64_t source = 3000 + static_cast<std::uint64_t>(t);
    const bool mono = t == 7;
    if (mono) {
      add_source(f.session, source, {source_channel(t, 0)});
    } else {
      add_source(f.session, source, {source_channel(t, 0), source_channel(t, 1)});
    }
    const std::size_t i = f.add(TrackKind::Audio, mono ? ChannelFormat::mono() : ChannelFormat::stereo());
    auto clip = model::clip::Clip::audio(model::ClipId{9000 + source}, "take", model::SourceId{source}, 0,
                                         t * 500, kFrames - t * 500);
    clip.fade_in.len = 2000;
    auto& track = f.at(i);
    track.clipsets[track.active_clipset].clips.push_back(clip);
    track.mixer.volume_db = -9.0F - static_cast<float>(t);
    if (mono) track.mixer.pan = {0.3F};
    if (t == 2) {
      track.automation.push_back({model::automation::AutoParam::pan(0), {{0, -1.0F, 0.0F}, {kFrames, 1.0F, 0.0F}},
                                  true});
      track.mixer.automation_mode = model::automation::AutomationMode::Read;
    }
    if (t == 4) {
      track.automation.push_back({model::automation::AutoParam::volume(),
                                  {{0, -30.0F, 0.0F}, {kFrames / 2, 0.0F, 0.0F}, {kFrames, -12.0F, 0.0F}},
                                  true});
      track.mixer.automation_mode = model::automation::AutomationMode::Read;
    }
    track.mixer.mute = t == 9;
  }
  for (std::size_t i = 0; i < f.session.tracks.size(); ++i) {
    if (f.session.tracks[i].kind == TrackKind::Master) f.at(i).mixer.volume_db = -2.5F;
  }
  return f.session;
}

// FNV-1a over the bit patterns of every sample, channel after channel.
std::uint64_t bits_of(const std::vector<std::vector<float>>& mix) {
  std::uint64_t h = 14695981039346656037ULL;
  for (const auto& channel : mix) {
    for (const float x : channel) {
      std::uint32_t b = 0;
      std::memcpy(&b, &x, sizeof b);
      for (int k = 0; k < 4; ++k) {
        h ^= (b >> (8 * k)) & 0xFFU;
        h *= 1099511628211ULL;
      }
    }
  }
  return h;
}

struct BitPin {
  const char* name;
  model::session::Session (*session)();
  std::size_t block;
  std::uint64_t bits;  // of the block-by-block render, before strips ran over several blocks or past buses
};

model::session::Session bench64() { return build({"bench64", 64, 1.0, 0, 0, 1024}); }
model::session::Session staggered() { return build({"staggered_stretched", 8, 1.25, 300, 777, 100}); }

// Whatever way the strips are scheduled (one thread, the pool, or the plain
// pass of an audio thread), every bit of the mix stays as it was.
TEST(MixdownBits, EveryScheduleKeepsTheRecordedBits) {
  const std::array<BitPin, 9> pins = {{
      {"bench64", bench64, 1024, 17125364513010675731ULL},
      {"staggered", staggered, 100, 12029299755010581512ULL},
      {"automated", automated_session, 333, 4604405330886888861ULL},
      {"automated_long_blocks", automated_session, 4096, 12275831179913054497ULL},
      {"routed", routed_session, 1024, 8058616921340139870ULL},
      // Taken again when new processors began to start at their settings
      // instead of gliding to them: no glide, so both block sizes agree;
      // and again when the equaliser's states went to double precision and
      // the compressor's decibels to short polynomials; and again when the
      // compressor's envelope took each step in one fused rounding; and
      // again when it went to double precision, four steps at a time; and
      // again when its levels and gains came from tables of cells.
      {"inserts", inserts_session, 1024, 8025954643341654286ULL},
      {"inserts_short_blocks", inserts_session, 333, 8025954643341654286ULL},
      {"sends", sends_session, 1024, 2215052008398455044ULL},
      {"sends_short_blocks", sends_session, 333, 15993170527652714713ULL},
  }};
  for (const BitPin& pin : pins) {
    SCOPED_TRACE(pin.name);
    const auto session = pin.session();
    for (const std::size_t threads : {std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
      const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      EXPECT_EQ(bits_of(davud_mix::offline::render_range(session, 0, kFrames, pin.block)), pin.bits)
          << threads << " threads";
    }
    const davud_mix::threads::AudioThreadScope audio(true);
    EXPECT_EQ(bits_of(davud_mix::offline::render_range(session, 0, kFrames, pin.block)), pin.bits) << "audio thread";
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Shapes, MixdownPin,
    ::testing::Values(
        Pinned{{"bench64", 64, 1.0, 0, 0, 1024},
               {{{0, 4.685316526e-05, -0.06430022418, -0.07146432996, -0.001268882304, 0.06676041335,
                  -0.004834093153, -4.151307621e-06},
                 {0, 3.829359775e-05, 0.06854539365, -0.03490062058, -0.05838175118, 0.106164068, -0.04127566889,
                  -3.002484846e-06}}},
               {{{0.442748692031, 2770.21542647, 23.3565250946}, {-11.8715342072, 3958.25592272, 3.04612192283}}}},
        Pinned{{"staggered_stretched", 8, 1.25, 300, 777, 100},
               {{{0, 4.02706155e-06, 0.004998627119, -0.0003745423164, -0.04740354791, -0.05457897484,
                  -0.01922215894, -0.003808077425},
                 {0, 8.31961097e-06, 0.002021142049, -0.001020386815, -0.02808456123, -0.01547076926,
                  -0.04744281247, -0.0148572363}}},
               {{{-9.72981475518, 293.94441258, 5.31892240203}, {-15.9815392491, 405.901123599, 13.4899729565}}}}),
    [](const auto& info) { return std::string(info.param.shape.name); });
// clang-format on

}  // namespace mixdown_pin
}  // namespace davud_mix_test
