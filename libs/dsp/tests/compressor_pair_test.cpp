// Two compressors taken through one pass must each end exactly as their
// own blocks would leave them: the same output bits, the same reported
// reduction, and the same state (a further block alone gives the same
// bits), whatever each one's settings, the block lengths and the envelope
// path; and a twin the pass cannot take is refused with nothing done.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "alloc_counter.h"
#include "davud/dsp/plugins/dynamics.h"
#include "davud/dsp/plugins/envelope_glide.h"
#include "davud/dsp/registry.h"

namespace davud_dsp::plugins::dynamics::pair_test {
namespace compressor_pair_test_detail {

constexpr float kRate = 48000.0f;
constexpr std::size_t kMaxBlock = 1024;
namespace glide = envelope_glide;

using Settings = std::vector<std::pair<const char*, float>>;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

const char* name_of(glide::Path path) {
  return path == glide::Path::kWide ? "wide" : path == glide::Path::kFused ? "fused" : "baseline";
}

std::vector<glide::Path> paths() {
  std::vector<glide::Path> out;
  for (const glide::Path path : {glide::Path::kBaseline, glide::Path::kFused, glide::Path::kWide}) {
    if (glide::path_available(path)) out.push_back(path);
  }
  return out;
}

// Planar material: swelling sines past any threshold, a silent stretch,
// and (where asked) an infinity and a NaN.
struct Material {
  std::vector<std::vector<float>> channels;

  Material(std::size_t count, std::size_t length, float loudness, float rate, bool non_finite) {
    for (std::size_t j = 0; j < count; ++j) {
      std::vector<float> x(length);
      for (std::size_t i = 0; i < length; ++i) {
        const float swell = i % 1500 < 200 ? 0.0f : loudness * static_cast<float>(i % 1500) / 1500.0f;
        x[i] = swell * static_cast<float>(std::sin(rate * (1.0 + 0.3 * static_cast<double>(j)) * static_cast<double>(i)));
      }
      if (non_finite) {
        x[700 + 13 * j] = std::numeric_limits<float>::infinity();
        x[2100] = std::numeric_limits<float>::quiet_NaN();
      }
      channels.push_back(std::move(x));
    }
  }

  std::vector<std::span<float>> block(std::size_t at, std::size_t n) {
    std::vector<std::span<float>> out;
    for (std::vector<float>& x : channels) out.push_back(std::span<float>(x).subspan(at, n));
    return out;
  }
};

Compressor prepared(const Settings& settings, std::size_t channels, glide::Path path) {
  Compressor c;
  c.prepare(kRate, kMaxBlock, channels);
  for (const auto& [id, value] : settings) EXPECT_TRUE(c.set_param(id, value)) << id;
  c.reset();
  c.use_envelope_path(path);
  return c;
}

// Bits of the first n frames of every channel.
void expect_same_bits(Material& got, Material& want, std::size_t at, std::size_t n, const std::string& what) {
  for (std::size_t j = 0; j < got.channels.size(); ++j) {
    for (std::size_t i = at; i < at + n; ++i) {
      ASSERT_EQ(bits(got.channels[j][i]), bits(want.channels[j][i])) << what << ", channel " << j << ", frame " << i;
    }
  }
}

struct Twin {
  Settings settings;
  float loudness = 1.0f;
  bool non_finite = false;
  std::size_t lead = 0;  // frames taken alone first, so that the twins' envelope groups start apart
};

struct PairCase {
  const char* name;
  std::size_t channels;
  Twin a;
  Twin b;
  Settings moved;  // set on both after the fourth block
};

void PrintTo(const PairCase& c, std::ostream* out) { *out << c.name; }

class CompressorPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(CompressorPair, GivesEachTwinTheBitsOfItsOwnBlocks) {
  const PairCase& c = GetParam();
  const std::size_t blocks[] = {0, 1, 3, 5, 64, 97, 512, 1024, 5, 256, 1000};
  std::size_t length = 0;
  for (const std::size_t n : blocks) length += n;
  const std::size_t further = 300;
  const std::size_t total = std::max(c.a.lead, c.b.lead) + length + further;

  for (const glide::Path path : paths()) {
    SCOPED_TRACE(name_of(path));
    Compressor pair_a = prepared(c.a.settings, c.channels, path);
    Compressor pair_b = prepared(c.b.settings, c.channels, path);
    Compressor solo_a = prepared(c.a.settings, c.channels, path);
    Compressor solo_b = prepared(c.b.settings, c.channels, path);
    Material in_a(c.channels, total, c.a.loudness, 0.031f, c.a.non_finite);
    Material in_b(c.channels, total, c.b.loudness, 0.017f, c.b.non_finite);
    Material paired_a = in_a, paired_b = in_b, alone_a = in_a, alone_b = in_b;

    std::size_t at_a = 0, at_b = 0;
    const auto lead = [](Compressor& paired, Compressor& alone, Material& p, Material& s, std::size_t n) {
      paired.process(p.block(0, n), n);
      alone.process(s.block(0, n), n);
    };
    lead(pair_a, solo_a, paired_a, alone_a, c.a.lead);
    lead(pair_b, solo_b, paired_b, alone_b, c.b.lead);
    at_a = c.a.lead;
    at_b = c.b.lead;

    int index = 0;
    for (const std::size_t n : blocks) {
      const std::string what = "block " + std::to_string(index) + " of " + std::to_string(n);
      if (index++ == 4) {
        for (Compressor* comp : {&pair_a, &pair_b, &solo_a, &solo_b}) {
          for (const auto& [id, value] : c.moved) comp->set_param(id, value);
        }
      }
      solo_a.process(alone_a.block(at_a, n), n);
      solo_b.process(alone_b.block(at_b, n), n);
      ASSERT_TRUE(pair_a.process_pair(pair_b, paired_a.block(at_a, n), paired_b.block(at_b, n), n)) << what;
      expect_same_bits(paired_a, alone_a, at_a, n, what + ", twin a");
      expect_same_bits(paired_b, alone_b, at_b, n, what + ", twin b");
      EXPECT_EQ(bits(pair_a.gain_reduction_db()), bits(solo_a.gain_reduction_db())) << what;
      EXPECT_EQ(bits(pair_b.gain_reduction_db()), bits(solo_b.gain_reduction_db())) << what;
      EXPECT_EQ(bits(pair_a.envelope_db()), bits(solo_a.envelope_db())) << what;
      EXPECT_EQ(bits(pair_b.envelope_db()), bits(solo_b.envelope_db())) << what;
      at_a += n;
      at_b += n;
    }
    // The states after: a further block alone, cut where it would leave a
    // group under way.
    pair_a.process(paired_a.block(at_a, further), further);
    solo_a.process(alone_a.block(at_a, further), further);
    pair_b.process(paired_b.block(at_b, further), further);
    solo_b.process(alone_b.block(at_b, further), further);
    expect_same_bits(paired_a, alone_a, at_a, further, "further block, twin a");
    expect_same_bits(paired_b, alone_b, at_b, further, "further block, twin b");
    EXPECT_EQ(bits(pair_a.gain_reduction_db()), bits(solo_a.gain_reduction_db()));
    EXPECT_EQ(bits(pair_b.gain_reduction_db()), bits(solo_b.gain_reduction_db()));
  }
}

const char* name_of(ChunkPath path) {
  return path == ChunkPath::kAvx512 ? "avx512" : path == ChunkPath::kAvx2 ? "avx2" : "baseline";
}

// Every wider build of the chunk passes gives the baseline's bits: the
// samples, the reported reduction and the envelope after each block, for
// blocks alone and paired, whatever the settings (the cases' twins).
TEST_P(CompressorPair, EveryChunkPathGivesTheBaselineBits) {
  const PairCase& c = GetParam();
  const std::size_t blocks[] = {1, 3, 64, 97, 512, 1024, 5, 256, 1000};
  std::size_t length = std::max(c.a.lead, c.b.lead);
  for (const std::size_t n : blocks) length += n;
  for (const ChunkPath path : {ChunkPath::kAvx2, ChunkPath::kAvx512}) {
    if (!chunk_path_available(path)) continue;
    SCOPED_TRACE(name_of(path));
    Compressor base_a = prepared(c.a.settings, c.channels, glide::widest_path());
    Compressor base_b = prepared(c.b.settings, c.channels, glide::widest_path());
    Compressor wide_a = prepared(c.a.settings, c.channels, glide::widest_path());
    Compressor wide_b = prepared(c.b.settings, c.channels, glide::widest_path());
    base_a.use_chunk_path(ChunkPath::kBaseline);
    base_b.use_chunk_path(ChunkPath::kBaseline);
    wide_a.use_chunk_path(path);
    wide_b.use_chunk_path(path);
    Material in_a(c.channels, length, c.a.loudness, 0.031f, c.a.non_finite);
    Material in_b(c.channels, length, c.b.loudness, 0.017f, c.b.non_finite);
    Material got_a = in_a, got_b = in_b, want_a = in_a, want_b = in_b;
    base_a.process(want_a.block(0, c.a.lead), c.a.lead);
    wide_a.process(got_a.block(0, c.a.lead), c.a.lead);
    base_b.process(want_b.block(0, c.b.lead), c.b.lead);
    wide_b.process(got_b.block(0, c.b.lead), c.b.lead);
    std::size_t at_a = c.a.lead, at_b = c.b.lead;
    int index = 0;
    for (const std::size_t n : blocks) {
      const std::string what = "block " + std::to_string(index) + " of " + std::to_string(n);
      if (index == 4) {
        for (Compressor* comp : {&base_a, &base_b, &wide_a, &wide_b}) {
          for (const auto& [id, value] : c.moved) comp->set_param(id, value);
        }
      }
      // Alone and paired in turn, the same on both paths.
      if (index++ % 2 == 0 || !base_a.process_pair(base_b, want_a.block(at_a, n), want_b.block(at_b, n), n)) {
        base_a.process(want_a.block(at_a, n), n);
        base_b.process(want_b.block(at_b, n), n);
        wide_a.process(got_a.block(at_a, n), n);
        wide_b.process(got_b.block(at_b, n), n);
      } else {
        ASSERT_TRUE(wide_a.process_pair(wide_b, got_a.block(at_a, n), got_b.block(at_b, n), n)) << what;
      }
      expect_same_bits(got_a, want_a, at_a, n, what + ", twin a");
      expect_same_bits(got_b, want_b, at_b, n, what + ", twin b");
      EXPECT_EQ(bits(wide_a.gain_reduction_db()), bits(base_a.gain_reduction_db())) << what;
      EXPECT_EQ(bits(wide_b.gain_reduction_db()), bits(base_b.gain_reduction_db())) << what;
      EXPECT_EQ(bits(wide_a.envelope_db()), bits(base_a.envelope_db())) << what;
      EXPECT_EQ(bits(wide_b.envelope_db()), bits(base_b.envelope_db())) << what;
      at_a += n;
      at_b += n;
    }
  }
}

// The same with the detector reading a key: as many channels as the
// block, one that ends inside it (the rest of its chunk reads silence),
// and none; with and without the detector filter.
TEST(CompressorChunkPaths, KeyedBlocksGiveTheBaselineBits) {
  constexpr std::size_t kFrames = 1500;
  const std::size_t blocks[] = {7, 300, 1024, 169};
  struct KeyCase {
    const char* name;
    std::vector<std::size_t> key_lengths;  // one per key channel
    Settings settings;
  };
  const KeyCase cases[] = {
      {"stereo_key", {kFrames, kFrames}, {{"threshold", -30.0f}}},
      {"key_ends_early_filtered", {kFrames, 900}, {{"sc_hpf_on", 1.0f}, {"threshold", -30.0f}}},
      {"mono_key_ends_early", {600}, {{"knee", 0.0f}}},
      {"no_key_channels", {}, {{"threshold", -50.0f}}},
  };
  for (const KeyCase& c : cases) {
    Material key(c.key_lengths.size(), kFrames, 2.0f, 0.011f, false);
    for (std::size_t j = 0; j < c.key_lengths.size(); ++j) key.channels[j].resize(c.key_lengths[j]);
    for (const ChunkPath path : {ChunkPath::kAvx2, ChunkPath::kAvx512}) {
      if (!chunk_path_available(path)) continue;
      SCOPED_TRACE(testing::Message() << c.name << ", " << name_of(path));
      Compressor base = prepared(c.settings, 2, glide::widest_path());
      Compressor wide = prepared(c.settings, 2, glide::widest_path());
      base.use_chunk_path(ChunkPath::kBaseline);
      wide.use_chunk_path(path);
      Material want(2, kFrames, 0.5f, 0.023f, false);
      Material got = want;
      std::size_t at = 0;
      for (const std::size_t n : blocks) {
        std::vector<std::span<const float>> key_block;
        for (const std::vector<float>& x : key.channels) {
          key_block.push_back(std::span<const float>(x).subspan(std::min(at, x.size()), std::min(n, x.size() - std::min(at, x.size()))));
        }
        base.process_keyed(want.block(at, n), key_block, n);
        wide.process_keyed(got.block(at, n), key_block, n);
        expect_same_bits(got, want, at, n, "block at " + std::to_string(at));
        EXPECT_EQ(bits(wide.gain_reduction_db()), bits(base.gain_reduction_db())) << at;
        at += n;
      }
    }
  }
}

// The session's compressor (-24 dB, 4:1) and twins that differ from it in
// one way each.
const Settings kSession = {{"threshold", -24.0f}, {"ratio", 4.0f}};

INSTANTIATE_TEST_SUITE_P(
    Twins, CompressorPair,
    ::testing::Values(
        PairCase{"session_stereo", 2, {kSession}, {{{"threshold", -30.0f}, {"ratio", 2.0f}}, 0.5f}, {}},
        PairCase{"session_mono", 1, {kSession}, {kSession, 0.3f}, {}},
        // Attack slower than release in one twin: its envelope picks the
        // smaller blend, the other's the larger; both orders.
        PairCase{"attack_slower_in_twin", 2, {kSession}, {{{"attack", 300.0f}, {"release", 5.0f}}}, {}},
        PairCase{"attack_slower_in_first", 2, {{{"attack", 300.0f}, {"release", 5.0f}}}, {kSession}, {}},
        PairCase{"knees", 2, {{{"knee", 24.0f}, {"threshold", -10.0f}}}, {{{"knee", 0.0f}}}, {}},
        PairCase{"lookahead_in_one", 2, {{{"lookahead", 3.0f}}}, {kSession}, {}},
        PairCase{"lookahead_in_both", 1, {{{"lookahead", 3.0f}}}, {{{"lookahead", 7.5f}, {"limiter", 1.0f}}}, {}},
        PairCase{"detector_filter", 2, {{{"sc_hpf_on", 1.0f}, {"sc_hpf_freq", 300.0f}}}, {kSession}, {}},
        PairCase{"settings_moving",
                 2,
                 {kSession},
                 {{{"sc_hpf_on", 1.0f}}},
                 {{"makeup", 6.0f}, {"mix", 40.0f}, {"threshold", -40.0f}, {"attack", 0.5f}, {"lookahead", 2.0f}}},
        PairCase{"groups_apart", 2, {kSession, 1.0f, false, 1}, {kSession, 0.8f, false, 3}, {}},
        PairCase{"non_finite_in_one", 2, {kSession, 1.0f, true, 2}, {kSession}, {}},
        PairCase{"non_finite_in_other_mono", 1, {kSession}, {kSession, 2.0f, true}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The envelope follow of two runs against two follows: the bits of each
// step and the state after, for runs cut anywhere (the twins' groups apart),
// both orders of attack and release, and a target that is not finite in
// one twin only (that twin alone is taken again, checked).
TEST(EnvelopeGlidePair, GivesEachRunTheBitsOfItsOwnFollow) {
  std::vector<float> targets_a, targets_b;
  for (int i = 0; i < 2000; ++i) {
    targets_a.push_back(static_cast<float>(i % 600 < 300 ? 30.0 * std::fabs(std::sin(0.19 * i)) : 0.0));
    targets_b.push_back(static_cast<float>(i % 450 < 200 ? 12.0 * std::fabs(std::sin(0.07 * i)) : 0.0));
  }
  std::vector<float> broken_a = targets_a;
  broken_a[777] = std::numeric_limits<float>::infinity();
  const std::pair<float, float> slow_attack = {0.99995f, 0.998f};
  const std::pair<float, float> fast_attack = {0.998f, 0.99995f};
  struct Case {
    const char* name;
    std::pair<float, float> a, b;
    const std::vector<float>* ta;
    const std::vector<float>* tb;
    std::size_t lead_a, lead_b;
  };
  const Case cases[] = {
      {"larger_both", fast_attack, fast_attack, &targets_a, &targets_b, 0, 0},
      {"larger_then_smaller", fast_attack, slow_attack, &targets_a, &targets_b, 1, 0},
      {"smaller_then_larger", slow_attack, fast_attack, &targets_a, &targets_b, 0, 2},
      {"smaller_both", slow_attack, slow_attack, &targets_a, &targets_b, 3, 1},
      {"not_finite_in_a", fast_attack, fast_attack, &broken_a, &targets_b, 0, 3},
      {"not_finite_in_b", slow_attack, fast_attack, &targets_b, &broken_a, 2, 0},
  };
  for (const Case& c : cases) {
    const glide::Coefficients ca = glide::Coefficients::of(c.a.first, c.a.second);
    const glide::Coefficients cb = glide::Coefficients::of(c.b.first, c.b.second);
    for (const glide::Path path : paths()) {
      for (const std::size_t run : {std::size_t{1}, std::size_t{3}, std::size_t{61}, glide::kMostSteps}) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << name_of(path) << ", runs of " << run);
        glide::State pa, pb, sa, sb;
        const std::size_t length = 1900;
        std::vector<float> held_pa(length), held_pb(length), held_sa(length), held_sb(length);
        glide::follow(pa, c.ta->data(), held_pa.data(), c.lead_a, ca, path);
        glide::follow(sa, c.ta->data(), held_sa.data(), c.lead_a, ca, path);
        glide::follow(pb, c.tb->data(), held_pb.data(), c.lead_b, cb, path);
        glide::follow(sb, c.tb->data(), held_sb.data(), c.lead_b, cb, path);
        for (std::size_t at = 0; at + c.lead_a < length && at + c.lead_b < length; at += run) {
          const std::size_t m = std::min({run, length - at - c.lead_a, length - at - c.lead_b});
          const std::size_t ia = at + c.lead_a, ib = at + c.lead_b;
          glide::follow(sa, c.ta->data() + ia, held_sa.data() + ia, m, ca, path);
          glide::follow(sb, c.tb->data() + ib, held_sb.data() + ib, m, cb, path);
          glide::follow_pair({pa, c.ta->data() + ia, held_pa.data() + ia, ca},
                             {pb, c.tb->data() + ib, held_pb.data() + ib, cb}, m, path);
          for (std::size_t i = 0; i < m; ++i) {
            ASSERT_EQ(bits(held_pa[ia + i]), bits(held_sa[ia + i])) << "a, step " << ia + i;
            ASSERT_EQ(bits(held_pb[ib + i]), bits(held_sb[ib + i])) << "b, step " << ib + i;
          }
          for (const auto& [p, s] : {std::pair{&pa, &sa}, std::pair{&pb, &sb}}) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(p->envelope), std::bit_cast<std::uint64_t>(s->envelope)) << at;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(p->start), std::bit_cast<std::uint64_t>(s->start)) << at;
            ASSERT_EQ(p->phase, s->phase) << at;
            for (std::size_t k = 0; k < p->phase; ++k) ASSERT_EQ(p->pending[k], s->pending[k]) << at;
          }
        }
        EXPECT_TRUE(std::isfinite(pa.envelope) && std::isfinite(pb.envelope));
      }
    }
  }
}

// The passes go a block of eight groups (32 steps) at a time, pipelined,
// and after the whole blocks group by group: runs of every length around
// those boundaries, alone and paired, from groups under way in one twin,
// in both or in neither, with either pick in either twin, and with a
// target that is not finite inside a block (the run taken again checked).
// The judge is the same envelope taken one step at a time, which never
// forms a whole group.
TEST(EnvelopeGlideBlocks, RunsOfEveryLengthGiveTheBitsOfSingleSteps) {
  constexpr std::size_t kLength = 300;
  std::vector<float> targets;
  for (std::size_t i = 0; i < kLength; ++i) {
    const double swell = 18.0 + 12.0 * std::sin(0.011 * static_cast<double>(i));
    targets.push_back(static_cast<float>(i % 97 < 60 ? swell * std::fabs(std::sin(0.23 * static_cast<double>(i))) : 0.0));
  }
  std::vector<float> broken = targets;
  // Step 1 of group 9 in a run led by 3, inside its second block.
  broken[41] = std::numeric_limits<float>::infinity();
  const glide::Coefficients fast = glide::Coefficients::of(0.9f, 0.999f);  // picks the larger blend
  const glide::Coefficients slow = glide::Coefficients::of(0.999f, 0.9f);  // picks the smaller
  struct Twin {
    const glide::Coefficients* c;
    const std::vector<float>* t;
    std::size_t lead;  // steps taken first: the group under way at the run's start
  };
  struct Case {
    const char* name;
    Twin a, b;
  };
  const Case cases[] = {
      {"larger_in_step", {&fast, &targets, 0}, {&fast, &targets, 0}},
      {"larger_a_under_way", {&fast, &targets, 1}, {&fast, &targets, 0}},
      {"larger_b_under_way", {&fast, &targets, 0}, {&fast, &targets, 3}},
      {"both_under_way_apart", {&fast, &targets, 2}, {&fast, &targets, 1}},
      {"smaller_both", {&slow, &targets, 3}, {&slow, &targets, 3}},
      {"picks_differ", {&fast, &targets, 0}, {&slow, &targets, 2}},
      {"picks_differ_other_way", {&slow, &targets, 1}, {&fast, &targets, 0}},
      {"not_finite_in_a", {&fast, &broken, 3}, {&fast, &targets, 0}},
      {"not_finite_in_b_smaller", {&slow, &targets, 0}, {&slow, &broken, 3}},
  };
  const std::size_t lengths[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  15, 16, 17,  31,  32,  33,
                                 35, 63, 64, 65, 67, 95, 96, 97, 99, 127, 128, 129, 224, 255, 256};
  // The envelope after `lead` steps, then m steps from there, one at a time.
  const auto single_steps = [](const Twin& twin, std::size_t m) {
    glide::State state;
    std::vector<float> held(kLength);
    for (std::size_t i = 0; i < twin.lead + m; ++i) glide::follow(state, twin.t->data() + i, held.data() + i, 1, *twin.c);
    return std::pair{state, held};
  };
  const auto expect_same = [](const std::pair<glide::State, std::vector<float>>& got,
                              const std::pair<glide::State, std::vector<float>>& want, std::size_t end,
                              const char* which) {
    for (std::size_t i = 0; i < end; ++i) {
      ASSERT_EQ(bits(got.second[i]), bits(want.second[i])) << which << ", step " << i;
    }
    const glide::State& s = got.first;
    const glide::State& w = want.first;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(s.envelope), std::bit_cast<std::uint64_t>(w.envelope)) << which;
    ASSERT_EQ(s.phase, w.phase) << which;
    if (s.phase != 0) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(s.start), std::bit_cast<std::uint64_t>(w.start)) << which;
    }
    for (std::size_t k = 0; k < s.phase; ++k) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(s.pending[k]), std::bit_cast<std::uint64_t>(w.pending[k])) << which;
    }
  };
  for (const glide::Path path : paths()) {
    for (const Case& c : cases) {
      for (const std::size_t m : lengths) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << name_of(path) << ", run of " << m);
        const auto want_a = single_steps(c.a, m);
        const auto want_b = single_steps(c.b, m);
        const auto lead = [&](const Twin& twin) {
          std::pair<glide::State, std::vector<float>> out{glide::State{}, std::vector<float>(kLength)};
          glide::follow(out.first, twin.t->data(), out.second.data(), twin.lead, *twin.c, path);
          return out;
        };
        auto alone_a = lead(c.a);
        glide::follow(alone_a.first, c.a.t->data() + c.a.lead, alone_a.second.data() + c.a.lead, m, *c.a.c, path);
        expect_same(alone_a, want_a, c.a.lead + m, "a alone");
        auto paired_a = lead(c.a);
        auto paired_b = lead(c.b);
        glide::follow_pair({paired_a.first, c.a.t->data() + c.a.lead, paired_a.second.data() + c.a.lead, *c.a.c},
                           {paired_b.first, c.b.t->data() + c.b.lead, paired_b.second.data() + c.b.lead, *c.b.c}, m,
                           path);
        expect_same(paired_a, want_a, c.a.lead + m, "a paired");
        expect_same(paired_b, want_b, c.b.lead + m, "b paired");
      }
    }
  }
}

// A twin the pass cannot take leaves both blocks and both instances as
// they were: a block each takes afterwards gives what it gives for an
// instance never offered the pair.
TEST(CompressorPair, RefusesWhatItCannotTakeWithNothingDone) {
  constexpr std::size_t kFrames = 300;
  struct Refusal {
    const char* name;
    std::size_t channels_a, channels_b;      // prepared
    std::size_t listed_a, listed_b;          // lists handed over
    std::size_t frames_a, frames_b;          // frames in those lists
    bool twin_is_self, other_kind, shared;
  };
  const Refusal refusals[] = {
      {"another_kind", 2, 2, 2, 2, kFrames, kFrames, false, true, false},
      {"itself", 2, 2, 2, 2, kFrames, kFrames, true, false, false},
      {"prepared_channels_differ", 2, 1, 2, 1, kFrames, kFrames, false, false, false},
      {"listed_channels_differ", 2, 2, 2, 1, kFrames, kFrames, false, false, false},
      {"frames_differ", 2, 2, 2, 2, kFrames, kFrames - 1, false, false, false},
      {"shared_samples", 2, 2, 2, 2, kFrames, kFrames, false, false, true},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    Compressor a = prepared(kSession, r.channels_a, glide::widest_path());
    Compressor b = prepared(kSession, r.channels_b, glide::widest_path());
    Compressor fresh_a = prepared(kSession, r.channels_a, glide::widest_path());
    Compressor fresh_b = prepared(kSession, r.channels_b, glide::widest_path());
    // Leave a group under way in each, as a refused pass must too.
    Material lead(2, 7, 1.0f, 0.05f, false);
    for (Compressor* comp : {&a, &b, &fresh_a, &fresh_b}) {
      Material copy = lead;
      comp->process(copy.block(0, 7), 7);
    }
    Material in_a(r.listed_a, kFrames, 1.0f, 0.031f, false);
    Material in_b(r.listed_b, kFrames, 0.7f, 0.017f, false);
    const Material before_a = in_a, before_b = in_b;
    std::vector<std::span<float>> list_a = in_a.block(0, r.frames_a);
    std::vector<std::span<float>> list_b = r.shared ? in_a.block(0, r.frames_b) : in_b.block(0, r.frames_b);
    std::unique_ptr<Plugin> gain = create("gain");
    ASSERT_NE(gain, nullptr);
    gain->prepare(kRate, kMaxBlock, 2);
    Plugin& twin = r.other_kind ? *gain : r.twin_is_self ? static_cast<Plugin&>(a) : static_cast<Plugin&>(b);
    EXPECT_FALSE(a.process_pair(twin, list_a, list_b, kFrames));
    EXPECT_EQ(in_a.channels, before_a.channels);
    EXPECT_EQ(in_b.channels, before_b.channels);
    EXPECT_EQ(bits(a.gain_reduction_db()), bits(fresh_a.gain_reduction_db()));
    EXPECT_EQ(bits(b.gain_reduction_db()), bits(fresh_b.gain_reduction_db()));
    for (const auto& [comp, fresh] : {std::pair{&a, &fresh_a}, std::pair{&b, &fresh_b}}) {
      Material x(2, kFrames, 1.0f, 0.023f, false);
      Material y = x;
      comp->process(x.block(0, kFrames), kFrames);
      fresh->process(y.block(0, kFrames), kFrames);
      EXPECT_EQ(x.channels, y.channels);
    }
  }
}

TEST(CompressorPair, AllocatesNothing) {
  Compressor a = prepared(kSession, 2, glide::widest_path());
  Compressor b = prepared({{"lookahead", 2.0f}, {"sc_hpf_on", 1.0f}}, 2, glide::widest_path());
  Material in_a(2, kMaxBlock, 1.0f, 0.031f, false);
  Material in_b(2, kMaxBlock, 1.0f, 0.017f, false);
  const std::vector<std::span<float>> list_a = in_a.block(0, kMaxBlock);
  const std::vector<std::span<float>> list_b = in_b.block(0, kMaxBlock);
  davud_testing::AllocationCounter counter;
  for (int block = 0; block < 10; ++block) {
    a.set_param("threshold", -20.0f - static_cast<float>(block));
    EXPECT_TRUE(a.process_pair(b, list_a, list_b, kMaxBlock));
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);
}

}  // namespace compressor_pair_test_detail
}  // namespace davud_dsp::plugins::dynamics::pair_test
