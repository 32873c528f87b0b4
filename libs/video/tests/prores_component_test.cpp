// Entropy decoding of one component: codebooks, DC prediction, AC placement
// and every way the data can be bad.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/video/prores/decode.h"
#include "prores_builder.h"

namespace video_prores_component_test {

using namespace davud_video::prores::decode;
using prores_test::BitWriter;
using prores_test::Bytes;

constexpr std::array<float, 64> ones = [] {
  std::array<float, 64> q{};
  q.fill(1.0f);
  return q;
}();

struct Decoded {
  bool failed;
  std::array<Block, 32> blocks;
};

Decoded decode(const Bytes& data, std::size_t count, const std::array<float, 64>& qmat = ones) {
  Decoded d{};
  for (auto& b : d.blocks) b.fill(99.0f);  // must be cleared for the blocks in use
  unsigned log2 = 0;
  while ((std::size_t{1} << log2) < count) ++log2;
  d.failed = decode_component(data, log2, progressive_scan, qmat, d.blocks, count);
  return d;
}

void first_dc(BitWriter& w, std::uint64_t code) { w.codeword(code, 5, 6, 0); }
void run(BitWriter& w, std::uint64_t value, std::uint64_t previous) {
  const Codebook b = run_codebook(previous);
  w.codeword(value, b.rice, b.golomb, b.switch_at);
}
void level(BitWriter& w, std::uint64_t value_minus_one, std::uint64_t previous, bool negative) {
  const Codebook b = level_codebook(previous);
  w.codeword(value_minus_one, b.rice, b.golomb, b.switch_at);
  w.bit(negative);
}

TEST(ProresScan, BothOrders) {
  struct Case {
    const std::array<std::uint8_t, 64>* scan;
    std::vector<std::uint8_t> begins, ends;
  };
  const std::vector<Case> cases = {
      {&progressive_scan, {0, 1, 8, 9, 2, 3, 10, 11, 16, 17, 24, 25, 18, 19, 26, 27}, {47, 55, 62, 63}},
      {&interlaced_scan, {0, 8, 1, 9, 16, 24, 17, 25, 2, 10, 3, 11, 18, 26, 19, 27}, {39, 47, 54, 61, 62, 55, 63}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(std::equal(c.begins.begin(), c.begins.end(), c.scan->begin()));
    EXPECT_TRUE(std::equal(c.ends.rbegin(), c.ends.rend(), c.scan->rbegin()));
    std::array<int, 64> seen{};
    for (auto i : *c.scan) ++seen[i];
    for (int n : seen) EXPECT_EQ(n, 1) << "each raster index once";
  }
}

TEST(ProresCodebooks, Tables) {
  const std::vector<std::pair<std::uint64_t, Codebook>> dc = {
      {0, {0, 1, 0}}, {1, {1, 2, 0}}, {2, {1, 2, 0}}, {3, {2, 3, 1}}, {4, {2, 3, 1}},
      {5, {3, 4, 0}}, {6, {3, 4, 0}}, {7, {3, 4, 0}}, {1000, {3, 4, 0}}};
  for (const auto& [sel, book] : dc) EXPECT_EQ(dc_codebook(sel), book) << "dc " << sel;
  const std::vector<std::pair<std::uint64_t, Codebook>> runs = {
      {0, {0, 1, 2}},  {1, {0, 1, 2}},  {2, {0, 1, 1}},  {3, {0, 1, 1}},  {4, {0, 1, 0}},   {5, {1, 2, 1}},
      {8, {1, 2, 1}},  {9, {1, 2, 0}},  {14, {1, 2, 0}}, {15, {2, 3, 0}}, {99, {2, 3, 0}}};
  for (const auto& [sel, book] : runs) EXPECT_EQ(run_codebook(sel), book) << "run " << sel;
  const std::vector<std::pair<std::uint64_t, Codebook>> levels = {
      {0, {0, 1, 0}}, {1, {0, 2, 2}}, {2, {0, 1, 1}}, {3, {0, 1, 2}}, {4, {0, 1, 0}},
      {5, {1, 2, 0}}, {8, {1, 2, 0}}, {9, {2, 3, 0}}, {4294967295, {2, 3, 0}}};
  for (const auto& [sel, book] : levels) EXPECT_EQ(level_codebook(sel), book) << "level " << sel;
}

// Codewords spelled out bit by bit, independent of the test's writer.
TEST(ProresCodebooks, CodewordBits) {
  struct Case {
    Bytes bytes;
    Codebook book;
    std::optional<std::uint32_t> value;
    std::int64_t bits_used;
  };
  const std::vector<Case> cases = {
      {{0x80}, {5, 6, 0}, 0, 6},            // "1" + 00000
      {{0x84}, {5, 6, 0}, 1, 6},            // "1" + 00001
      {{0xFC}, {5, 6, 0}, 31, 6},           // "1" + 11111
      {{0x40, 0x00}, {5, 6, 0}, 32, 8},     // exp-Golomb: q=1, L=8: 01000000 - 64 + 32
      {{0x20, 0x00}, {0, 1, 2}, 2, 3},      // Rice q=2: "001"
      {{0x10}, {0, 1, 2}, 3, 5},            // q=3 > 2: L = 1 - 2 + 6 = 5: 00010 = 2 - 2 + 3
      {{0xA0}, {1, 2, 0}, 0, 2},            // Rice q=0, r=1: "1" then 0
      {{0xC0}, {1, 2, 0}, 1, 2},            // "1" then 1
      {{0x30}, {1, 2, 0}, 10, 6},           // q=2 > 0: L = 6: 001100 = 12 - 4 + 2
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, {0, 1, 0}, std::nullopt, 0},  // 63 zeros: > 56 bits
      {{}, {0, 1, 0}, std::nullopt, 0},     // nothing but zeros
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    CodeReader reader(c.bytes);
    const auto v = reader.read_codeword(c.book);
    EXPECT_EQ(v, c.value) << "case " << i;
    if (v) { EXPECT_EQ(std::int64_t(c.bytes.size()) * 8 - reader.bits_left(), c.bits_used) << "case " << i; }
  }
}

// A codeword may take 56 bits and no more: for the first DC book (5, 6, 0)
// that is 25 zeros and a 31-bit number.
TEST(ProresCodebooks, LongestCodeword) {
  BitWriter longest;
  longest.zeros(25);
  longest.bits(0x7FFF'FFFF, 31);
  CodeReader reader(longest.bytes());
  EXPECT_EQ(reader.read_codeword(first_dc_codebook), std::optional<std::uint32_t>(0x7FFF'FFFFu - 64 + 32));
  EXPECT_EQ(reader.bits_left(), 0);

  BitWriter too_long;
  too_long.zeros(26);
  too_long.bits(1, 1);
  too_long.zeros(31);
  CodeReader refuse(too_long.bytes());
  EXPECT_FALSE(refuse.read_codeword(first_dc_codebook).has_value());
}

TEST(ProresComponent, SingleByteOf80IsAnEmptyBlock) {
  const auto d = decode({0x80}, 1);
  EXPECT_FALSE(d.failed);
  for (float v : d.blocks[0]) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(d.blocks[1][0], 99.0f) << "blocks beyond the count are left alone";
}

TEST(ProresComponent, Refusals) {
  EXPECT_TRUE(decode({}, 1).failed) << "empty data";
  EXPECT_TRUE(decode(Bytes(16, 0), 4).failed) << "zeros: the first DC needs more than 56 bits";
}

TEST(ProresComponent, FirstDcSigns) {
  const std::vector<std::pair<std::uint64_t, float>> cases = {{0, 0}, {1, -1}, {2, 1}, {3, -2}, {4, 2}, {63, -32}};
  for (const auto& [code, value] : cases) {
    BitWriter w;
    first_dc(w, code);
    auto q = ones;
    q[0] = 3.0f;
    const auto d = decode(w.bytes(), 1, q);
    EXPECT_FALSE(d.failed);
    EXPECT_EQ(d.blocks[0][0], 3.0f * value) << code;
  }
}

TEST(ProresComponent, DcPrediction) {
  // codes after the first: sign flips on odd codes, resets on 0.
  struct Case {
    std::vector<std::uint64_t> codes;  // for blocks 1, 2, 3
    std::array<float, 4> dcs;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0}, {5, 5, 5, 5}},
      {{2, 2, 2}, {5, 6, 7, 8}},       // even codes keep adding (code + 1) / 2
      {{1, 2, 4}, {5, 4, 3, 1}},       // 1 flips the sign: subtract 1, then 1, then 2
      {{1, 0, 2}, {5, 4, 4, 5}},       // 0 resets the sign
      {{3, 3, 6}, {5, 3, 5, 8}},       // two odd codes flip twice
  };
  for (const auto& c : cases) {
    BitWriter w;
    first_dc(w, 10);  // +5
    std::uint64_t previous = 5;
    for (auto code : c.codes) {
      const Codebook b = dc_codebook(previous);
      w.codeword(code, b.rice, b.golomb, b.switch_at);
      previous = code;
    }
    const auto d = decode(w.bytes(), 4);
    ASSERT_FALSE(d.failed);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(d.blocks[b][0], c.dcs[b]) << "block " << b;
  }
}

TEST(ProresComponent, RunningDcIsClamped) {
  BitWriter w;
  first_dc(w, 2 * 8'388'608);  // 8388608
  w.codeword(20'000'000, 3, 4, 0);  // even: + 10000000, clamped
  const Codebook b = dc_codebook(6);
  w.codeword(2, b.rice, b.golomb, b.switch_at);  // + 1, still clamped
  w.codeword(2, 1, 2, 0);
  const auto d = decode(w.bytes(), 4);
  ASSERT_FALSE(d.failed);
  EXPECT_EQ(d.blocks[0][0], 8'388'608.0f);
  EXPECT_EQ(d.blocks[1][0], 16'777'216.0f);
  EXPECT_EQ(d.blocks[2][0], 16'777'216.0f);
  EXPECT_EQ(d.blocks[3][0], 16'777'216.0f);
}

// Four blocks with DC 0, then one run/level pair.
Bytes four_blocks_then(std::uint64_t run_value, std::uint64_t level_minus_one = 6, bool negative = false) {
  BitWriter w;
  first_dc(w, 0);
  w.codeword(0, 3, 4, 0);
  w.codeword(0, 0, 1, 0);
  w.codeword(0, 0, 1, 0);
  run(w, run_value, 4);
  level(w, level_minus_one, 2, negative);
  return w.bytes();
}

TEST(ProresComponent, AcPlacementInterleavesBlocks) {
  struct Case {
    std::uint64_t run;
    std::size_t block;
    std::size_t scan_position;
  };
  for (const auto& c : std::vector<Case>{{0, 0, 1}, {3, 3, 1}, {4, 0, 2}, {7, 3, 2}, {251, 3, 63}}) {
    auto q = ones;
    for (int i = 0; i < 64; ++i) q[i] = float(i + 1);
    const auto d = decode(four_blocks_then(c.run, 6, true), 4, q);
    ASSERT_FALSE(d.failed) << c.run;
    const std::size_t raster = progressive_scan[c.scan_position];
    for (std::size_t b = 0; b < 4; ++b)
      for (std::size_t i = 1; i < 64; ++i) {
        const float expected = (b == c.block && i == raster) ? -7.0f * float(raster + 1) : 0.0f;
        EXPECT_EQ(d.blocks[b][i], expected) << "run " << c.run << " block " << b << " index " << i;
      }
  }
}

TEST(ProresComponent, RunPastTheLastCoefficientFails) {
  BitWriter w;
  first_dc(w, 0);
  w.codeword(0, 3, 4, 0);
  w.codeword(0, 0, 1, 0);
  w.codeword(0, 0, 1, 0);
  run(w, 252, 4);  // position 3 + 253 = 256 = 64 x 4; no level follows
  EXPECT_TRUE(decode(w.bytes(), 4).failed);
  EXPECT_FALSE(decode(four_blocks_then(251), 4).failed);
}

TEST(ProresComponent, LargestLevel) {
  BitWriter w;
  first_dc(w, 0);
  run(w, 0, 4);
  // The longest level codeword of the starting book (0, 1, 1): 28 zeros and
  // a 28-bit number, 56 bits: level 2^28.
  w.zeros(28);
  w.bits((1u << 28) - 1, 28);
  w.bit(0);
  // The next level is read with the selector 9 book (2, 3, 0).
  run(w, 0, 0);
  level(w, 4, 9, true);
  const auto d = decode(w.bytes(), 1);
  ASSERT_FALSE(d.failed);
  EXPECT_EQ(d.blocks[0][progressive_scan[1]], float(1u << 28));
  EXPECT_EQ(d.blocks[0][progressive_scan[2]], -5.0f);
}

// Runs and levels of every codebook, from one-bit codewords to ones longer
// than a short look, each after a pair that sets its selector: every pair
// lands where its runs put it, with its level and sign.
TEST(ProresComponent, RunsAndLevelsOfEveryCodebook) {
  constexpr std::size_t kBlocks = 32;
  struct Pair {
    std::uint64_t run, level_minus_one;
    bool negative;
  };
  const auto decode_pairs = [&](const std::vector<Pair>& pairs, const std::string& what) {
    BitWriter w;
    first_dc(w, 0);
    std::uint64_t dc_previous = 5;  // the first DC's book follows a code of 5
    for (std::size_t b = 1; b < kBlocks; ++b) {
      const Codebook book = dc_codebook(dc_previous);
      w.codeword(0, book.rice, book.golomb, book.switch_at);
      dc_previous = 0;
    }
    std::uint64_t run_previous = 4, level_previous = 2, position = kBlocks - 1;
    std::array<std::array<float, 64>, kBlocks> expected{};
    for (const Pair& p : pairs) {
      run(w, p.run, run_previous);
      level(w, p.level_minus_one, level_previous, p.negative);
      run_previous = p.run;
      level_previous = p.level_minus_one + 1;
      position += p.run + 1;
      ASSERT_LT(position, 64 * kBlocks) << what;
      const float value = float(p.level_minus_one + 1);
      expected[position % kBlocks][progressive_scan[position / kBlocks]] = p.negative ? -value : value;
    }
    const auto d = decode(w.bytes(), kBlocks);
    ASSERT_FALSE(d.failed) << what;
    for (std::size_t b = 0; b < kBlocks; ++b)
      for (std::size_t i = 1; i < 64; ++i) ASSERT_EQ(d.blocks[b][i], expected[b][i]) << what << ", block " << b << " index " << i;
  };
  for (std::uint64_t selector = 0; selector < 17; ++selector) {
    std::vector<Pair> pairs;
    for (std::uint64_t value = 0; value < 26; ++value) {
      pairs.push_back({selector, 0, false});
      pairs.push_back({value, value % 3, value % 2 == 1});
    }
    decode_pairs(pairs, "runs after a run of " + std::to_string(selector));
  }
  for (std::uint64_t selector = 1; selector < 11; ++selector) {
    std::vector<Pair> pairs;
    for (std::uint64_t value : {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 15, 16, 23, 31, 32, 47, 63, 64, 100, 255, 4095, 65535}) {
      pairs.push_back({0, selector - 1, false});
      pairs.push_back({0, value, value % 2 == 0});
    }
    decode_pairs(pairs, "levels after a level of " + std::to_string(selector));
  }
}

TEST(ProresComponent, EndOfData) {
  // DC, one run/level pair and its sign: 9 bits, padded to a byte boundary.
  const auto one_pair = [] {
    BitWriter w;
    first_dc(w, 2);
    run(w, 0, 4);
    level(w, 0, 2, false);
    while (w.size_bits() % 8) w.bit(0);
    return w.bytes();
  };
  // Up to 56 trailing zero bits end the coefficients.
  Bytes ok = one_pair();
  ok.resize(ok.size() + 6, 0);  // 7 + 48 zero bits
  const auto d = decode(ok, 1);
  EXPECT_FALSE(d.failed);
  EXPECT_EQ(d.blocks[0][0], 1.0f);
  EXPECT_EQ(d.blocks[0][1], 1.0f);
  // 57 or more cannot be a run codeword, nor the end.
  Bytes too_many = one_pair();
  too_many.resize(too_many.size() + 7, 0);  // 7 + 56
  EXPECT_TRUE(decode(too_many, 1).failed);

  // The sign bit read past the end: the next run would start beyond the data.
  BitWriter past;
  first_dc(past, 2);  // 6 bits
  run(past, 0, 4);    // 1 bit
  const Codebook b = level_codebook(2);
  past.codeword(0, b.rice, b.golomb, b.switch_at);  // 1 bit; the sign bit is missing
  ASSERT_EQ(past.size_bits(), 8u);
  EXPECT_TRUE(decode(past.bytes(), 1).failed);
}

}  // namespace video_prores_component_test
