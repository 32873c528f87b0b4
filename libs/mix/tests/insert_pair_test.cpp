// Two or four strips' processors at one insert position taken through one
// pass (`Plugin::process_pair`, `Plugin::process_four`): the live block and
// the offline pipeline offer every such group, and what each strip renders,
// meters and fails is what it would with every processor on its own.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "davud/mix/mix_engine.h"
#include "davud/mix/threads.h"
#include "engine_fixture.h"

namespace davud_mix_test {
namespace insert_pair_test_detail {

using davud_mix::SlotFailure;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::size_t kFrames = 6000;

// How the block reaches the strips: the live block on an audio thread
// (position by position in one loop), or the offline pipeline over a run
// on one thread or several.
enum class Mode { Live, Pipeline1, Pipeline4, BlocksOnPool };

const char* name_of(Mode mode) {
  switch (mode) {
    case Mode::Live:
      return "live";
    case Mode::Pipeline1:
      return "pipeline on one thread";
    case Mode::Pipeline4:
      return "pipeline on four threads";
    case Mode::BlocksOnPool:
      return "block by block on four pool threads";
  }
  return "";
}

// What sets the second track apart from the strip it is paired with.
enum class Twist { None, Bypassed, Keyed, Failing, Mono, Bare };

struct Layout {
  const char* name;
  std::size_t tracks;
  std::size_t block;
  Twist twist = Twist::None;
};

struct Rendered {
  Buffers out;
  std::map<davud_model::TrackId, davud_mix::meter::StripMeter> meters;
  std::size_t paired = 0;
  std::size_t fours = 0;
  std::size_t pipelined = 0;
};

std::vector<float> tone(std::size_t n, std::size_t track, std::size_t channel) {
  std::vector<float> v(n);
  for (std::size_t j = 0; j < n; ++j) {
    v[j] =
        0.3F * std::sin(0.002F * static_cast<float>(j) * static_cast<float>(track + 1) + static_cast<float>(channel));
  }
  return v;
}

// Audio tracks each with a probe at insert 0 and 1 (gains, latencies and
// reductions of their own, so that a strip handed another's block shows),
// two of them sending into a bus (one before the fader) that an aux with a
// probe returns; the twist goes to track 1 (a bare one holds no probe).
// `pairs`, `fours`: whether the probes take one twin, or three, along.
Rendered render(const Layout& layout, Mode mode, bool pairs, bool fours = false) {
  EngineRig rig;
  std::vector<std::size_t> tracks;
  for (std::size_t t = 0; t < layout.tracks; ++t) {
    const bool mono = layout.twist == Twist::Mono && t == 1;
    tracks.push_back(rig.add(TrackKind::Audio, mono ? ChannelFormat::mono() : ChannelFormat::stereo()));
    Buffers audio{tone(kFrames, t, 0)};
    if (!mono) audio.push_back(tone(kFrames, t, 1));
    rig.clip(tracks.back(), audio);
    rig.at(tracks.back()).mixer.volume_db = -3.0F - static_cast<float>(t);
  }
  const auto bus = rig.session.add_bus("B", ChannelFormat::stereo());
  const std::size_t aux = rig.add(TrackKind::Aux);
  rig.at(aux).mixer.input = Route{Route::Bus{bus}};
  for (const std::size_t t : {std::size_t{0}, std::size_t{2}}) {
    if (t >= layout.tracks) continue;
    rig.at(tracks[t]).mixer.sends[0] = davud_model::mixer::SendSlot{};
    rig.at(tracks[t]).mixer.sends[0]->target = Route{Route::Bus{bus}};
    rig.at(tracks[t]).mixer.sends[0]->pre_fader = t == 2;
  }
  // Delays would send every run block by block; the latencies still add up.
  rig.session.edit.delay_compensation = mode == Mode::Live;

  MixEngine engine = playing_engine(48000.0F, layout.block);
  engine.offline = mode != Mode::Live;
  std::vector<Probe*> probes;
  for (std::size_t t = 0; t < layout.tracks; ++t) {
    const auto n = static_cast<float>(t);
    for (std::size_t slot = 0; slot < 2 && !(layout.twist == Twist::Bare && t == 1); ++slot) {
      const std::size_t width = layout.twist == Twist::Mono && t == 1 ? 1 : 2;
      Probe& p = rig.probe(engine, tracks[t], slot, width);
      p.gain = slot == 0 ? 0.5F + 0.1F * n : 1.25F - 0.05F * n;
      p.reported_latency = slot == 1 ? t : 0;
      p.reduction = slot == 1 ? -n : 0.0F;
      probes.push_back(&p);
    }
  }
  probes.push_back(&rig.probe(engine, aux, 0));
  for (Probe* p : probes) {
    p->pairs = pairs;
    p->fours = fours;
  }
  if (layout.tracks > 1) {
    Probe& twisted = *probes[2];
    switch (layout.twist) {
      case Twist::Bypassed:
        rig.at(tracks[1]).mixer.inserts[0]->bypass = true;
        break;
      case Twist::Keyed:
        rig.at(tracks[1]).mixer.inserts[0]->key = rig.id(tracks[0]);
        twisted.key = true;
        break;
      case Twist::Failing:
        twisted.write = kNaN;
        break;
      case Twist::None:
      case Twist::Mono:
      case Twist::Bare:
        break;
    }
  }

  Rendered r;
  if (mode == Mode::Live) {
    const davud_mix::threads::AudioThreadScope audio(true);
    r.out = rig.render_all(engine, kFrames, layout.block);
  } else if (mode == Mode::BlocksOnPool) {
    // Off the audio thread, one render call per block shares the strips
    // out over the pool.
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 4);
    r.out = rig.render_all(engine, kFrames, layout.block);
  } else {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, mode == Mode::Pipeline1 ? 1 : 4);
    r.out.assign(2, std::vector<float>(kFrames, 0.0F));
    const auto views = [&](std::size_t at, std::size_t n) {
      return std::vector<std::span<float>>{std::span<float>(r.out[0]).subspan(at, n),
                                           std::span<float>(r.out[1]).subspan(at, n)};
    };
    engine.render(rig.session, 0, layout.block, views(0, layout.block));
    rig.log->paired = 0;  // the groups counted are the run's
    rig.log->fours = 0;
    engine.render_run(rig.session, static_cast<std::int64_t>(layout.block), kFrames - layout.block,
                      views(layout.block, kFrames - layout.block));
  }
  r.meters = engine.meters();
  r.paired = rig.log->paired;
  r.fours = rig.log->fours;
  r.pipelined = engine.pipelined_runs();
  return r;
}

std::size_t differing_samples(const Buffers& want, const Buffers& got) {
  std::size_t differing = 0;
  for (std::size_t c = 0; c < want.size(); ++c) {
    for (std::size_t j = 0; j < want[c].size(); ++j) {
      differing += std::bit_cast<std::uint32_t>(want[c][j]) != std::bit_cast<std::uint32_t>(got[c][j]) ? 1U : 0U;
    }
  }
  return differing;
}

TEST(InsertPair, EachStripRendersWhatItRendersWithEveryProcessorOnItsOwn) {
  const Layout layouts[] = {
      {"two tracks", 2, 64},
      {"five tracks", 5, 64},
      {"six tracks in blocks of 333", 6, 333},
      {"seven tracks in blocks of 512", 7, 512},
      {"a bypassed slot beside one that runs", 4, 64, Twist::Bypassed},
      {"a keyed slot beside one that runs", 4, 128, Twist::Keyed},
      {"a failing slot beside one that runs", 4, 64, Twist::Failing},
      {"a mono strip beside a stereo one", 3, 256, Twist::Mono},
      {"a strip without processors beside one with them", 5, 64, Twist::Bare},
  };
  for (const Layout& layout : layouts) {
    for (const Mode mode : {Mode::Live, Mode::Pipeline1, Mode::Pipeline4, Mode::BlocksOnPool}) {
      SCOPED_TRACE(std::string(layout.name) + ", " + name_of(mode));
      const Rendered alone = render(layout, mode, false);
      const Rendered paired = render(layout, mode, true);
      EXPECT_EQ(alone.paired, 0U);
      EXPECT_GT(paired.paired, 0U) << "no pair was offered";
      EXPECT_EQ(differing_samples(alone.out, paired.out), 0U);
      EXPECT_TRUE(alone.meters == paired.meters);
      float loudest = 0.0F;
      for (const auto& channel : paired.out) {
        for (const float x : channel) loudest = std::max(loudest, std::fabs(x));
      }
      EXPECT_GT(loudest, 0.05F) << "the comparison must hear something";
      if ((mode == Mode::Pipeline1 || mode == Mode::Pipeline4) && layout.twist != Twist::Keyed) {
        EXPECT_EQ(paired.pipelined, 1U);
      }
    }
  }
}

// Four strips a call where the processors take three twins along, pairs
// where they take one, and each strip still renders, meters and fails what
// it does with every processor on its own. The live block and the pipeline
// on one thread take four strips at a time (the pipeline on several shares
// them out by pairs).
TEST(InsertPair, FourStripsThroughOnePassRenderWhatEachRendersOnItsOwn) {
  const Layout layouts[] = {
      {"four tracks", 4, 64},
      {"five tracks", 5, 64},
      {"seven tracks in blocks of 512", 7, 512},
      {"nine tracks in blocks of 333", 9, 333},
      {"a bypassed slot beside three that run", 4, 64, Twist::Bypassed},
      {"a keyed slot beside three that run", 5, 128, Twist::Keyed},
      {"a failing slot beside three that run", 4, 64, Twist::Failing},
      {"a mono strip beside stereo ones", 4, 256, Twist::Mono},
      {"a strip without processors beside three with them (and four more)", 9, 64, Twist::Bare},
  };
  for (const Layout& layout : layouts) {
    for (const Mode mode : {Mode::Live, Mode::Pipeline1, Mode::Pipeline4, Mode::BlocksOnPool}) {
      SCOPED_TRACE(std::string(layout.name) + ", " + name_of(mode));
      const Rendered alone = render(layout, mode, false);
      const Rendered grouped = render(layout, mode, true, true);
      EXPECT_EQ(alone.fours, 0U);
      if (mode == Mode::Live || mode == Mode::Pipeline1) {
        EXPECT_GT(grouped.fours, 0U) << "no four were offered";
      }
      EXPECT_EQ(differing_samples(alone.out, grouped.out), 0U);
      EXPECT_TRUE(alone.meters == grouped.meters);
    }
  }
}

// A call of two or four that throws, or whose host caught a throw, fails
// every slot it took (the pass cannot tell whose block it was in), as a
// thrown call fails one; a block that is not finite fails only the slot
// that made it. The strips' other slots, and the strip outside the group,
// go on.
TEST(InsertPair, AFailingGroupCallFailsTheSlotsItCanBlame) {
  enum class Fault { Throws, HostCaught, NotFinite };
  struct Case {
    const char* name;
    std::size_t group;  // the probes take one twin (2) or three (4) along
    Fault fault;
    std::size_t faulty;  // which of the group's probes
    bool all_fail;
  };
  const Case cases[] = {{"the first of a pair throws", 2, Fault::Throws, 0, true},
                        {"the twin throws", 2, Fault::Throws, 1, true},
                        {"the first's host caught a throw", 2, Fault::HostCaught, 0, true},
                        {"the twin's host caught a throw", 2, Fault::HostCaught, 1, true},
                        {"the first's block is not finite", 2, Fault::NotFinite, 0, false},
                        {"the twin's block is not finite", 2, Fault::NotFinite, 1, false},
                        {"the first of four throws", 4, Fault::Throws, 0, true},
                        {"the last of four throws", 4, Fault::Throws, 3, true},
                        {"the host of one of four caught a throw", 4, Fault::HostCaught, 2, true},
                        {"the first of four's block is not finite", 4, Fault::NotFinite, 0, false},
                        {"a block of one of four is not finite", 4, Fault::NotFinite, 1, false}};
  for (const Case& c : cases) {
    // The pipeline on four threads shares strips out by pairs; on one it
    // takes four at a time.
    for (const Mode mode : {Mode::Live, c.group == 2 ? Mode::Pipeline4 : Mode::Pipeline1}) {
      SCOPED_TRACE(std::string(c.name) + ", " + name_of(mode));
      EngineRig rig;
      const std::size_t track_count = c.group + 1;
      std::vector<std::size_t> tracks;
      for (std::size_t t = 0; t < track_count; ++t) {
        tracks.push_back(rig.add(TrackKind::Audio));
        rig.constant(tracks.back(), 0.25F, kFrames, 2);
      }
      rig.session.edit.delay_compensation = false;
      MixEngine engine = playing_engine(48000.0F, 64);
      engine.offline = mode != Mode::Live;
      std::vector<Probe*> first;  // insert 0 of each track
      for (const std::size_t t : tracks) {
        for (std::size_t slot = 0; slot < 2; ++slot) {
          Probe& probe = rig.probe(engine, t, slot);
          probe.pairs = c.group == 2;
          probe.fours = c.group == 4;
          if (slot == 0) first.push_back(&probe);
        }
      }
      // A sound first block, then the fault from the block at 64 on.
      Buffers out = rig.render(engine, 0, 64);
      Probe& faulty = *first[c.faulty];
      switch (c.fault) {
        case Fault::Throws:
          faulty.throws = true;
          break;
        case Fault::HostCaught:
          faulty.host_caught = true;
          break;
        case Fault::NotFinite:
          faulty.write = kNaN;
          break;
      }
      rig.log->paired = 0;  // the groups counted are the run's
      rig.log->fours = 0;
      if (mode == Mode::Live) {
        const davud_mix::threads::AudioThreadScope audio(true);
        for (std::int64_t at = 64; at < 1024; at += 64) out = rig.render(engine, at, 64);
      } else {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                        mode == Mode::Pipeline1 ? 1 : 4);
        out.assign(2, std::vector<float>(960, 0.0F));
        const std::vector<std::span<float>> views{out[0], out[1]};
        engine.render_run(rig.session, 64, 960, views);
        EXPECT_EQ(engine.pipelined_runs(), 1U);
      }
      EXPECT_GT(c.group == 2 ? rig.log->paired : rig.log->fours, 0U);
      const SlotFailure want = c.fault == Fault::NotFinite ? SlotFailure::InvalidOutput : SlotFailure::Threw;
      for (std::size_t k = 0; k < track_count; ++k) {
        const auto& s = engine.strips().at(rig.id(tracks[k]));
        const bool fails = k == c.faulty || (c.all_fail && k < c.group);
        EXPECT_EQ(s.slots[0]->failed, fails) << "track " << k;
        EXPECT_EQ(s.slots[0]->failure, fails ? want : SlotFailure::None) << "track " << k;
        if (fails) {
          EXPECT_EQ(s.slots[0]->failed_at, 64) << "track " << k;
        }
        EXPECT_FALSE(s.slots[1]->failed) << "track " << k;
        EXPECT_EQ(engine.meters().at(rig.id(tracks[k])).failures, fails ? 1U : 0U) << "track " << k;
      }
      // Every strip sounds again once its failed slot is skipped.
      for (const auto& channel : out) EXPECT_FLOAT_EQ(channel.back(), 0.25F * static_cast<float>(track_count));
    }
  }
}

}  // namespace insert_pair_test_detail
}  // namespace davud_mix_test
