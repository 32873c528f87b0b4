// Holds every output bit of the seven-band equaliser and the compressor, as
// the mixes run them on every track, over a sweep of their settings: the
// equaliser's shapes, slopes and gains, steady and gliding after a change,
// in blocks that fit its design interval and blocks that fit nothing; the
// compressor's threshold swept across the material's level (so that the
// detector crosses it both ways), its knees, ratios, look-ahead, detector
// filter, key input and gliding makeup and mix, with the gain reduction the
// meters read after each block. The hashes are those of today's kernels:
// every run, block size and path must give them. A kernel that is changed
// on purpose first holds to its double-precision rule
// (processor_reference_test), then has its hashes taken afresh.
// A case's hash is FNV-1a over the bits of every output sample, channel
// after channel, then of every block's reported gain reduction.
// DAVUD_PRINT_EQ_COMP_BITS=1 prints the table's hashes as the code gives them.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bit_pins.h"
#include "davud/dsp/registry.h"

namespace eq_compressor_bits {

constexpr std::size_t kFrames = 24000;
constexpr float kRate = 48000.0f;

using Buffers = std::vector<std::vector<float>>;
using Settings = std::vector<std::pair<std::string, float>>;

// Two tones with noise that swell from quiet (-40 dB) to loud (about -3 dB),
// with a near-silent stretch and a silent one, so that a threshold anywhere
// in the range is crossed in both directions and the compressor attacks,
// releases and rests at exactly no reduction.
Buffers material(std::size_t channels) {
  Buffers b(channels, std::vector<float>(kFrames));
  std::uint32_t noise = 0x13579bdfu;
  for (std::size_t i = 0; i < kFrames; ++i) {
    noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
    const float n = static_cast<float>(noise >> 8) * 0x1p-24f - 0.5f;
    const float t = static_cast<float>(i) / kRate;
    float swell = 0.01f * std::pow(70.0f, t * 2.0f);
    if (i > 15000 && i < 16500) swell = 0.0005f;
    if (i >= 16500 && i < 17500) swell = 0.0f;
    for (std::size_t c = 0; c < channels; ++c) {
      const float pitch = 220.0f + 111.0f * static_cast<float>(c);
      b[c][i] = swell * (std::sin(2.0f * 3.1415927f * pitch * t) + (c % 2 == 0 ? 0.3f : -0.3f) * n);
    }
  }
  return b;
}

struct Case {
  std::string name;
  std::string plugin;
  Settings settings;
  Settings change;  // set before the block that holds the material's middle
  std::size_t block = 512;
  std::size_t channels = 2;
  bool keyed = false;       // the detector reads a key: the material's first channel, a quarter as loud
  bool non_finite = false;  // a few samples are NaN or infinite
};

std::uint64_t hash_of(const Case& c) {
  Buffers b = material(c.channels);
  if (c.non_finite) {
    b[0][3001] = std::numeric_limits<float>::quiet_NaN();
    b[c.channels - 1][9000] = std::numeric_limits<float>::infinity();
    b[0][20000] = -std::numeric_limits<float>::infinity();
  }
  std::vector<float> key(b[0]);
  for (float& k : key) k *= 0.25f;
  auto p = davud_dsp::create(c.plugin);
  EXPECT_TRUE(p) << c.plugin;
  if (!p) return 0;
  p->prepare(kRate, 1024, c.channels);
  for (const auto& [param, value] : c.settings) EXPECT_TRUE(p->set_param(param, value)) << c.name << " " << param;
  p->reset();
  std::vector<std::uint32_t> reductions;
  for (std::size_t start = 0; start < kFrames; start += c.block) {
    if (start <= kFrames / 2 && kFrames / 2 < start + c.block) {
      for (const auto& [param, value] : c.change) EXPECT_TRUE(p->set_param(param, value)) << c.name << " " << param;
    }
    const std::size_t n = std::min(c.block, kFrames - start);
    std::vector<std::span<float>> views;
    for (auto& channel : b) views.emplace_back(channel.data() + start, n);
    if (c.keyed) {
      const std::span<const float> key_views[] = {std::span<const float>(key.data() + start, n)};
      p->process_keyed(views, key_views, n);
    } else {
      p->process(views, n);
    }
    reductions.push_back(std::bit_cast<std::uint32_t>(p->gain_reduction_db()));
  }
  std::uint64_t h = bit_pins::kStart;
  for (const auto& channel : b) {
    for (float x : channel) h = bit_pins::fnv(h, x);
  }
  for (std::uint32_t r : reductions) h = bit_pins::fnv(h, r);
  return h;
}

struct Pinned {
  Case c;
  std::uint64_t hash;
};

std::vector<Case> equaliser_cases() {
  std::vector<Case> out;
  const Settings bands = {{"low_shelf_gain", 3.0f}, {"mid_gain", -2.0f}, {"high_shelf_gain", 1.5f}};
  out.push_back({"eq_three_bands", "eq_7band", bands, {}, 512});
  out.push_back({"eq_three_bands_1024", "eq_7band", bands, {}, 1024});
  out.push_back({"eq_glide_after_change", "eq_7band", bands,
                 {{"mid_freq", 2500.0f}, {"mid_gain", 5.0f}, {"low_shelf_freq", 180.0f}, {"output_gain", -3.0f}}, 512});
  out.push_back({"eq_glide_odd_blocks", "eq_7band", bands, {{"high_shelf_gain", -6.0f}, {"input_gain", 2.0f}}, 97});
  out.push_back({"eq_glide_one_band", "eq_7band", bands, {{"mid_gain", -9.0f}}, 1024});
  out.push_back({"eq_band_turns_on_gliding", "eq_7band", {}, {{"low_mid_gain", 4.0f}, {"high_mid_gain", -3.0f}}, 512});
  out.push_back({"eq_band_turns_off_gliding", "eq_7band", bands, {{"mid_gain", 0.0f}}, 512});
  for (int shape = 0; shape <= 5; ++shape) {
    out.push_back({"eq_shape_" + std::to_string(shape), "eq_7band",
                   {{"low_mid_type", static_cast<float>(shape)}, {"low_mid_gain", 6.0f}, {"low_mid_q", 2.5f},
                    {"high_mid_type", static_cast<float>(5 - shape)}, {"high_mid_gain", -4.0f}},
                   {{"low_mid_freq", 900.0f}}, 512});
  }
  for (int slope = 0; slope <= 3; ++slope) {
    out.push_back({"eq_pass_slope_" + std::to_string(slope), "eq_7band",
                   {{"hpf_on", 1.0f}, {"hpf_slope", static_cast<float>(slope)}, {"hpf_freq", 150.0f},
                    {"lpf_on", 1.0f}, {"lpf_slope", static_cast<float>(3 - slope)}, {"lpf_freq", 6000.0f}},
                   {{"hpf_freq", 400.0f}}, 512});
  }
  for (float gain : {-24.0f, -0.00005f, 12.0f, 24.0f}) {
    out.push_back({"eq_gain_" + std::to_string(gain), "eq_7band",
                   {{"low_shelf_gain", gain}, {"mid_gain", -gain / 2.0f}, {"high_mid_gain", gain / 3.0f}},
                   {{"high_shelf_gain", gain}}, 512});
  }
  Case mono{"eq_mono", "eq_7band", bands, {{"mid_gain", 4.0f}}, 512};
  mono.channels = 1;
  out.push_back(mono);
  Case three{"eq_three_channels", "eq_7band", bands, {{"mid_gain", 4.0f}}, 256};
  three.channels = 3;
  out.push_back(three);
  Case broken{"eq_non_finite_input", "eq_7band", bands, {{"mid_gain", 4.0f}}, 512};
  broken.non_finite = true;
  out.push_back(broken);
  Case broken_resting{"eq_non_finite_input_resting_first", "eq_7band", {{"mid_gain", -2.0f}}, {}, 512};
  broken_resting.non_finite = true;
  out.push_back(broken_resting);
  return out;
}

std::vector<Case> compressor_cases() {
  std::vector<Case> out;
  for (float threshold : {-60.0f, -40.0f, -24.0f, -12.0f, -8.0f, -3.0f}) {
    for (float knee : {0.0f, 6.0f, 24.0f}) {
      out.push_back({"comp_threshold_" + std::to_string(static_cast<int>(threshold)) + "_knee_" +
                         std::to_string(static_cast<int>(knee)),
                     "compressor", {{"threshold", threshold}, {"knee", knee}, {"ratio", 4.0f}}, {}, 512});
    }
  }
  for (float ratio : {1.0f, 1.5f, 20.0f, 100.0f}) {
    out.push_back({"comp_ratio_" + std::to_string(ratio), "compressor", {{"threshold", -30.0f}, {"ratio", ratio}}, {}, 1024});
  }
  out.push_back({"comp_fast_attack_slow_release", "compressor",
                 {{"threshold", -20.0f}, {"attack", 0.01f}, {"release", 3000.0f}}, {}, 512});
  out.push_back({"comp_slow_attack_fast_release", "compressor",
                 {{"threshold", -20.0f}, {"attack", 300.0f}, {"release", 5.0f}}, {}, 512});
  out.push_back({"comp_gliding_odd_blocks", "compressor",
                 {{"threshold", -30.0f}, {"ratio", 8.0f}, {"knee", 0.0f}, {"attack", 1.0f}, {"release", 40.0f}},
                 {{"makeup", 6.0f}, {"mix", 70.0f}}, 97});
  out.push_back({"comp_threshold_changes", "compressor", {{"threshold", -50.0f}}, {{"threshold", -10.0f}}, 333});
  for (float lookahead : {1.0f, 5.0f, 10.0f}) {
    out.push_back({"comp_lookahead_" + std::to_string(static_cast<int>(lookahead)), "compressor",
                   {{"threshold", -18.0f}, {"lookahead", lookahead}}, {{"lookahead", 0.0f}}, 512});
  }
  out.push_back({"comp_lookahead_turns_on", "compressor", {{"threshold", -18.0f}}, {{"lookahead", 2.0f}}, 200});
  out.push_back({"comp_filtered_limiter", "compressor",
                 {{"sc_hpf_on", 1.0f}, {"sc_hpf_freq", 250.0f}, {"limiter", 1.0f}, {"threshold", -12.0f}}, {}, 512});
  Case keyed{"comp_keyed", "compressor", {{"threshold", -30.0f}, {"ratio", 6.0f}}, {}, 512};
  keyed.keyed = true;
  out.push_back(keyed);
  Case keyed_filtered{"comp_keyed_filtered", "compressor", {{"threshold", -30.0f}, {"sc_hpf_on", 1.0f}}, {}, 512};
  keyed_filtered.keyed = true;
  out.push_back(keyed_filtered);
  Case mono{"comp_mono", "compressor", {{"threshold", -24.0f}}, {{"mix", 50.0f}}, 512};
  mono.channels = 1;
  out.push_back(mono);
  Case broken{"comp_non_finite_input", "compressor", {{"threshold", -24.0f}}, {}, 512};
  broken.non_finite = true;
  out.push_back(broken);
  // The detector filter on one channel, on three, in blocks that fit no
  // chunk, and through samples that are not finite (which clear its state).
  Case filtered_mono{"comp_filtered_mono", "compressor", {{"threshold", -30.0f}, {"sc_hpf_on", 1.0f}}, {}, 512};
  filtered_mono.channels = 1;
  out.push_back(filtered_mono);
  Case filtered_three{"comp_filtered_three_channels", "compressor",
                      {{"threshold", -30.0f}, {"sc_hpf_on", 1.0f}, {"sc_hpf_freq", 60.0f}}, {{"sc_hpf_freq", 300.0f}}, 97};
  filtered_three.channels = 3;
  out.push_back(filtered_three);
  // Three channels unfiltered, in blocks that fit no chunk, the mix moving.
  Case three{"comp_three_channels", "compressor", {{"threshold", -30.0f}, {"ratio", 3.0f}}, {{"mix", 80.0f}}, 97};
  three.channels = 3;
  out.push_back(three);
  Case filtered_broken{"comp_filtered_non_finite_input", "compressor", {{"threshold", -24.0f}, {"sc_hpf_on", 1.0f}}, {}, 333};
  filtered_broken.non_finite = true;
  out.push_back(filtered_broken);
  return out;
}

// The hashes the code gave when they were recorded, in the cases' order.
const std::vector<std::uint64_t>& pinned_hashes() {
  static const std::vector<std::uint64_t> hashes = {
#include "eq_compressor_bits.inc"
  };
  return hashes;
}

std::vector<Case> all_cases() {
  std::vector<Case> all = equaliser_cases();
  for (Case& c : compressor_cases()) all.push_back(std::move(c));
  return all;
}

TEST(EqCompressorBits, EveryCaseKeepsItsOutputBits) {
  bit_pins::expect_pinned(all_cases(), pinned_hashes(), "DAVUD_PRINT_EQ_COMP_BITS", [](const Case& c) { return hash_of(c); });
}

// The sweep's cases differ from each other: a setting that did nothing (a
// misspelt one is refused above) would not guard anything.
TEST(EqCompressorBits, CasesGiveDifferentOutputs) { bit_pins::expect_distinct(pinned_hashes()); }

}  // namespace eq_compressor_bits
