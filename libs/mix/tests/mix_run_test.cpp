// A run of blocks (MixEngine::render_run) against the same blocks rendered
// one render call at a time: the same output to the last bit, the same
// meters, and an engine left in the same state for the blocks that follow,
// whether the run pipelines its strips or falls back to block after block.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

#include "clip_fixture.h"
#include "davud/midi/sequence.h"
#include "davud/mix/mix_engine.h"
#include "davud/mix/threads.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "session_fixture.h"

namespace davud_mix_test {
namespace mix_run_test_detail {

using davud_mix::MixEngine;
namespace seq = davud_midi::sequence;

std::vector<float> tone(std::size_t n, int track, int channel) {
  std::vector<float> v(n);
  for (std::size_t j = 0; j < v.size(); ++j) {
    v[j] = 0.25F * std::sin(0.003F * static_cast<float>(j) * static_cast<float>(track + 1) + static_cast<float>(channel));
  }
  return v;
}

// Audio tracks (one mono, one muted, two soloed, one with a pan lane), a
// built-in instrument playing notes, and a master fader with a volume lane:
// nothing crosses from one strip to another within a block.
model::session::Session plain_session() {
  SessionFixture f;
  for (int t = 0; t < 9; ++t) {
    const bool mono = t == 3;
    const std::uint64_t source = 40 + static_cast<std::uint64_t>(t);
    std::vector<std::vector<float>> audio{tone(70'000, t, 0)};
    if (!mono) audio.push_back(tone(70'000, t, 1));
    add_source(f.session, source, audio);
    const std::size_t i = f.add(TrackKind::Audio, mono ? ChannelFormat::mono() : ChannelFormat::stereo());
    auto clip = model::clip::Clip::audio(model::ClipId{400 + source}, "c", model::SourceId{source}, 0, 900 * t,
                                         60'000 - 900 * t);
    clip.fade_in.len = 3000;
    clip.fade_out.len = 5000;
    clip.gain_db = -1.5F * static_cast<float>(t);
    auto& track = f.at(i);
    track.clipsets[0].clips.push_back(clip);
    track.mixer.volume_db = -4.0F - static_cast<float>(t);
    track.mixer.mute = t == 5;
    track.mixer.solo = t == 1 || t == 6;
    if (t == 6) {
      track.automation.push_back({model::automation::AutoParam::pan(0), {{0, -1.0F, 0.0F}, {50'000, 1.0F, 0.0F}},
                                  true});
      track.mixer.automation_mode = model::automation::AutomationMode::Read;
    }
  }
  const std::size_t synth = f.add(TrackKind::Instrument);
  f.at(synth).instrument = model::mixer::Insert::create("subtractive_synth");
  f.at(synth).mixer.solo = true;
  seq::Sequence s;
  for (int k = 0; k < 12; ++k) {
    seq::Note n;
    n.start = k * 200;
    n.length = 150;
    n.pitch = static_cast<std::uint8_t>(55 + k);
    s.notes.push_back(n);
  }
  f.at(synth).clipsets[0].clips.push_back(model::clip::Clip::midi(model::ClipId{900}, "m", 1500, 55'000, s));
  for (std::size_t i = 0; i < f.session.tracks.size(); ++i) {
    if (f.session.tracks[i].kind != TrackKind::Master) continue;
    f.at(i).mixer.volume_db = -1.0F;
    f.at(i).automation.push_back({model::automation::AutoParam::volume(),
                                  {{0, -6.0F, 0.0F}, {60'000, 0.0F, 0.0F}},
                                  true});
    f.at(i).mixer.automation_mode = model::automation::AutomationMode::Read;
  }
  return f.session;
}

// The plain session with one track sending into a bus that an aux returns.
model::session::Session sending_session() {
  model::session::Session session = plain_session();
  SessionFixture f{session};
  const BusId bus = f.bus();
  f.send_to(0, 0, bus);
  f.input_from(f.add(TrackKind::Aux), bus);
  return f.session;
}

// An equaliser and a compressor on every audio track, sends from each into
// one bus (one pre-fader, one muted) that an aux with inserts of its own
// returns; one track's output and that aux's output go to a second bus
// that another aux returns, so buses feed buses. Nothing is soloed.
model::session::Session bus_session() {
  model::session::Session session = plain_session();
  SessionFixture f{session};
  const BusId fx = f.bus();
  const BusId group = f.bus();
  for (std::size_t i = 0; i < f.session.tracks.size(); ++i) {
    f.at(i).mixer.solo = false;  // solo would mute the returns
    if (f.session.tracks[i].kind != TrackKind::Audio) continue;
    auto eq = model::mixer::Insert::create("eq_7band");
    eq.params = {{"low_shelf_gain", 3.0F}, {"mid_gain", -2.0F}};
    auto comp = model::mixer::Insert::create("compressor");
    comp.params = {{"threshold", -24.0F}, {"ratio", 4.0F}};
    f.at(i).mixer.inserts[0] = eq;
    f.at(i).mixer.inserts[1] = comp;
    f.send_to(i, 0, fx);
    f.at(i).mixer.sends[0]->level_db = -6.0F - static_cast<float>(i);
    f.at(i).mixer.sends[0]->pre_fader = i == 2;
    f.at(i).mixer.sends[0]->mute = i == 4;
  }
  f.output_to(7, group);
  const std::size_t aux = f.add(TrackKind::Aux);
  f.input_from(aux, fx);
  auto gain = model::mixer::Insert::create("gain");
  gain.params["gain"] = -3.0F;
  f.at(aux).mixer.inserts[0] = gain;
  f.output_to(aux, group);
  const std::size_t sum = f.add(TrackKind::Aux);
  f.input_from(sum, group);
  f.at(sum).mixer.volume_db = -2.0F;
  return f.session;
}

// The bus session with one more track whose clip spikes past the failure
// magnitude in the middle of the runs, through a bypassed equaliser and a
// gain insert, sending into the bus: its last insert fails in that block, the
// block is silenced before the bus and the mix hear it, and the track
// plays on without the insert.
model::session::Session failing_session() {
  model::session::Session session = bus_session();
  SessionFixture f{session};
  std::vector<float> spiking = tone(70'000, 9, 0);
  spiking[25'000] = 50'000.0F;
  add_source(f.session, 80, {spiking, tone(70'000, 9, 1)});
  const std::size_t t = f.add(TrackKind::Audio);
  f.at(t).clipsets[0].clips.push_back(
      model::clip::Clip::audio(model::ClipId{480}, "c", model::SourceId{80}, 0, 0, 60'000));
  f.at(t).mixer.inserts[0] = model::mixer::Insert::create("eq_7band");
  f.at(t).mixer.inserts[0]->bypass = true;  // (one that ran would fail first)
  auto gain = model::mixer::Insert::create("gain");
  gain.params["gain"] = -3.0F;
  f.at(t).mixer.inserts[1] = gain;
  f.send_to(t, 0, f.session.busses.front().id);
  return f.session;
}

// The bus session with a lookahead on one compressor: its latency delays
// every other strip, so the run renders block by block.
model::session::Session lookahead_session() {
  model::session::Session session = bus_session();
  session.tracks.mut(1).mixer.inserts[1]->params["lookahead"] = 2.0F;
  return session;
}

// The bus session with one equaliser's gain automated, which may change its latency.
model::session::Session automated_insert_session() {
  model::session::Session session = bus_session();
  auto& track = session.tracks.mut(3);
  track.automation.push_back(
      {model::automation::AutoParam::plugin(0, "mid_gain"), {{0, -6.0F, 0.0F}, {40'000, 6.0F, 0.0F}}, true});
  track.mixer.automation_mode = model::automation::AutomationMode::Read;
  return session;
}

// The bus session without delay compensation: the lookahead delays nothing.
model::session::Session uncompensated_session() {
  model::session::Session session = lookahead_session();
  session.edit.delay_compensation = false;
  return session;
}

// The plain session with a running insert on one track.
model::session::Session insert_session() {
  model::session::Session session = plain_session();
  SessionFixture f{session};
  auto gain = model::mixer::Insert::create("gain");
  gain.params["gain"] = -6.0F;
  f.at(2).mixer.inserts[0] = gain;
  return f.session;
}

struct Case {
  const char* name;
  model::session::Session (*session)();
  std::size_t block;
  std::int64_t start;
  std::vector<std::size_t> runs;  // frames of each render_run after the first block
  std::size_t threads;
  bool pipelines = true;  // every run pipelines its strips (else block after block)
  bool insert_fails = false;  // a strip's second insert fails during the runs
};

// Renders one block, then the runs (or the same frames block by block), then
// three more blocks; returns everything in order.
std::vector<std::vector<float>> render(const model::session::Session& session, const Case& c, bool in_runs,
                                       MixEngine& engine) {
  engine.offline = true;
  std::size_t total = c.block + 3 * c.block;
  for (const std::size_t n : c.runs) total += n;
  std::vector<std::vector<float>> out(2, std::vector<float>(total, 0.0F));
  std::size_t at = 0;
  const auto views_at = [&](std::size_t n) {
    return std::vector<std::span<float>>{std::span<float>(out[0]).subspan(at, n),
                                         std::span<float>(out[1]).subspan(at, n)};
  };
  const auto blocks = [&](std::size_t frames) {
    for (std::size_t done = 0; done < frames; done += c.block) {
      const std::size_t n = std::min(c.block, frames - done);
      engine.render(session, c.start + static_cast<std::int64_t>(at), n, views_at(n));
      at += n;
    }
  };
  blocks(c.block);
  for (const std::size_t n : c.runs) {
    if (in_runs) {
      engine.render_run(session, c.start + static_cast<std::int64_t>(at), n, views_at(n));
      at += n;
    } else {
      blocks(n);
    }
  }
  blocks(3 * c.block);
  return out;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class MixRun : public ::testing::TestWithParam<Case> {};

TEST_P(MixRun, GivesTheBitsMetersAndStateOfBlockAfterBlock) {
  const Case& c = GetParam();
  const auto session = c.session();
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, c.threads);
  MixEngine plain(48000.0F, c.block);
  MixEngine run(48000.0F, c.block);
  const auto want = render(session, c, false, plain);
  const auto got = render(session, c, true, run);
  double loudest = 0.0;
  for (std::size_t ch = 0; ch < 2; ++ch) {
    std::size_t differing = 0;
    for (std::size_t j = 0; j < want[ch].size(); ++j) {
      differing += std::bit_cast<std::uint32_t>(want[ch][j]) != std::bit_cast<std::uint32_t>(got[ch][j]) ? 1U : 0U;
      loudest = std::max(loudest, static_cast<double>(std::fabs(want[ch][j])));
    }
    EXPECT_EQ(differing, 0U) << "channel " << ch;
  }
  EXPECT_GT(loudest, 0.05) << "the comparison must hear something";
  EXPECT_TRUE(plain.meters() == run.meters());
  EXPECT_TRUE(plain.output_meter() == run.output_meter());
  EXPECT_EQ(plain.next_position(), run.next_position());
  EXPECT_EQ(plain.total_latency(), run.total_latency());
  EXPECT_EQ(plain.syncs(), run.syncs());
  for (const auto& [id, bus] : plain.buses()) {
    ASSERT_TRUE(run.buses().contains(id));
    EXPECT_EQ(bus.buffers, run.buses().at(id).buffers) << "the last block's bus signal";
  }
  if (c.insert_fails) {
    const bool failed = std::any_of(run.meters().begin(), run.meters().end(), [](const auto& entry) {
      return entry.second.failures == 1 && entry.second.last_failed == 1;
    });
    EXPECT_TRUE(failed) << "the spike must fail the insert";
  }
  std::size_t long_runs = 0;
  for (const std::size_t n : c.runs) long_runs += n > c.block ? 1U : 0U;
  EXPECT_EQ(run.pipelined_runs(), c.pipelines ? long_runs : 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MixRun,
    ::testing::Values(Case{"pool", plain_session, 1024, 0, {40'960}, 8},
                      Case{"pool_short_last_block", plain_session, 333, 777, {30'001, 20'000}, 3},
                      Case{"pool_many_small_blocks", plain_session, 64, 100, {9'000}, 8},
                      Case{"one_thread", plain_session, 1024, 0, {40'000}, 1},
                      Case{"run_of_one_block", plain_session, 512, 0, {512, 700}, 8},
                      Case{"sends", sending_session, 1024, 0, {40'960}, 8},
                      Case{"insert", insert_session, 500, 0, {30'000}, 8},
                      Case{"buses_and_inserts", bus_session, 1024, 0, {40'960}, 8},
                      Case{"buses_short_last_block", bus_session, 333, 777, {30'001, 20'000}, 3},
                      Case{"buses_one_thread", bus_session, 1024, 0, {40'000}, 1},
                      Case{"buses_two_threads", bus_session, 256, 0, {20'000}, 2},
                      Case{"a_last_insert_fails", failing_session, 1024, 0, {40'960}, 8, true, true},
                      Case{"a_last_insert_fails_one_thread", failing_session, 1024, 0, {40'960}, 1, true, true},
                      Case{"lookahead_falls_back", lookahead_session, 1024, 0, {40'960}, 8, false},
                      Case{"automated_insert_falls_back", automated_insert_session, 1024, 0, {40'960}, 8, false},
                      Case{"uncompensated_lookahead", uncompensated_session, 1024, 0, {40'960}, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// A bus added between two runs (a mono one, fed by a second send and
// returned by an aux of its own) reaches the second run with buffers of its
// shape in every block in flight.
TEST(MixRunReshaped, ABusAddedBetweenRunsIsSummedLikeTheOthers) {
  const auto first = bus_session();
  auto second = first;
  {
    SessionFixture f{second};
    const BusId mono = f.bus(ChannelFormat::mono());
    f.send_to(0, 1, mono);
    f.send_to(2, 1, mono);
    f.input_from(f.add(TrackKind::Aux), mono);
    second = f.session;
  }
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 4);
  constexpr std::size_t kBlock = 512;
  constexpr std::size_t kRun = 40 * kBlock;
  const auto render = [&](bool in_runs) {
    MixEngine engine(48000.0F, kBlock);
    engine.offline = true;
    std::vector<std::vector<float>> out(2, std::vector<float>(2 * (kBlock + kRun), 0.0F));
    std::size_t at = 0;
    for (const model::session::Session* session : {&first, static_cast<const model::session::Session*>(&second)}) {
      const auto views = [&](std::size_t n) {
        return std::vector<std::span<float>>{std::span<float>(out[0]).subspan(at, n),
                                             std::span<float>(out[1]).subspan(at, n)};
      };
      engine.render(*session, static_cast<std::int64_t>(at), kBlock, views(kBlock));
      at += kBlock;
      if (in_runs) {
        engine.render_run(*session, static_cast<std::int64_t>(at), kRun, views(kRun));
        at += kRun;
      } else {
        for (std::size_t done = 0; done < kRun; done += kBlock, at += kBlock) {
          engine.render(*session, static_cast<std::int64_t>(at), kBlock, views(kBlock));
        }
      }
    }
    EXPECT_EQ(engine.pipelined_runs(), in_runs ? 2U : 0U);
    return out;
  };
  const auto want = render(false);
  const auto got = render(true);
  EXPECT_TRUE(want == got);
}

// On an audio thread a run never reaches the pool: it renders block by block.
TEST(MixRunOnAudioThread, RendersBlockAfterBlock) {
  const auto session = plain_session();
  const Case c{"audio", plain_session, 256, 0, {10'000}, 8};
  MixEngine plain(48000.0F, c.block);
  const auto want = render(session, c, false, plain);
  const davud_mix::threads::AudioThreadScope audio(true);
  MixEngine run(48000.0F, c.block);
  const auto got = render(session, c, true, run);
  EXPECT_EQ(want, got);
}

}  // namespace mix_run_test_detail
}  // namespace davud_mix_test
