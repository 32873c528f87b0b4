/*
 * Sets up CABAC decoding: tables computed at compile time, the starting context states, and an
 * arithmetic decoder that reads ahead of the bits it has used. Coder holds the offset and
 * read-ahead, while Engine counts in past_end_ the zeros supplied beyond the data. A Coder worked
 * on as a copy must therefore be stored back in coder_ before taken_bits, load_end or reader is
 * called, since they combine the two.
 */
#include "davud/video/h264/cabac.hpp"

#include <algorithm>
#include <bit>

namespace davud_video::h264::cabac {

namespace {
#include "cabac_init.inc"
}  // namespace

// Table 9-44.
constexpr uint8_t kRangeLps[64][4] = {
    {128, 176, 208, 240}, {128, 167, 197, 227}, {128, 158, 187, 216}, {123, 150, 178, 205}, {116, 142, 169, 195},
    {111, 135, 160, 185}, {105, 128, 152, 175}, {100, 122, 144, 166}, {95, 116, 137, 158},  {90, 110, 130, 150},
    {85, 104, 123, 142},  {81, 99, 117, 135},   {77, 94, 111, 128},   {73, 89, 105, 122},   {69, 85, 100, 116},
    {66, 80, 95, 110},    {62, 76, 90, 104},    {59, 72, 86, 99},     {56, 69, 81, 94},     {53, 65, 77, 89},
    {51, 62, 73, 85},     {48, 59, 69, 80},     {46, 56, 66, 76},     {43, 53, 63, 72},     {41, 50, 59, 69},
    {39, 48, 56, 65},     {37, 45, 54, 62},     {35, 43, 51, 59},     {33, 41, 48, 56},     {32, 39, 46, 53},
    {30, 37, 43, 50},     {29, 35, 41, 48},     {27, 33, 39, 45},     {26, 31, 37, 43},     {24, 30, 35, 41},
    {23, 28, 33, 39},     {22, 27, 32, 37},     {21, 26, 30, 35},     {20, 24, 29, 33},     {19, 23, 27, 31},
    {18, 22, 26, 30},     {17, 21, 25, 28},     {16, 20, 23, 27},     {15, 19, 22, 25},     {14, 18, 21, 24},
    {14, 17, 20, 23},     {13, 16, 19, 22},     {12, 15, 18, 21},     {12, 14, 17, 20},     {11, 14, 16, 19},
    {11, 13, 15, 18},     {10, 12, 15, 17},     {10, 12, 14, 16},     {9, 11, 13, 15},      {9, 11, 12, 14},
    {8, 10, 12, 14},      {8, 9, 11, 13},       {7, 9, 11, 12},       {7, 9, 10, 12},       {7, 8, 10, 11},
    {6, 8, 9, 11},        {6, 7, 9, 10},        {6, 7, 8, 9},         {2, 2, 2, 2}};

// Table 9-45, transIdxLPS (transIdxMPS is the next state, 62 staying).
constexpr uint8_t kTransLps[64] = {0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12,
                               13, 13, 15, 15, 16, 16, 18, 18, 19, 19, 21, 21, 22, 22, 23, 24,
                               24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30, 31, 32, 32, 33,
                               33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63};

namespace {

// Left shift that brings an LPS range back to at least 256: 128 needs 1, 6 needs 6, 2 needs 7. A
// range of 0 would never get there.
constexpr int lps_shift(int lps) {
  int n = 0;
  while ((lps << n) < 256) ++n;
  return n;
}

// Packs each state s = p << 1 | mps into one word: the four LPS ranges in bytes 0 to 3, the state
// after an MPS in byte 4, after an LPS in byte 5, and s itself in byte 6.
constexpr BinTables bin_tables() {
  BinTables t{};
  for (int s = 0; s < 128; ++s) {
    const int p = s >> 1, mps = s & 1;
    const uint64_t after_mps = static_cast<uint64_t>(((p < 62 ? p + 1 : p) << 1) | mps);
    // An LPS at p = 0 swaps the MPS instead of lowering p: s = 0 goes to 1, and s = 1 to 0.
    const uint64_t after_lps = static_cast<uint64_t>((kTransLps[p] << 1) | (p == 0 ? 1 - mps : mps));
    uint64_t w = after_mps << 32 | after_lps << 40 | static_cast<uint64_t>(s) << 48;
    for (int q = 0; q < 4; ++q) {
      const int lps = kRangeLps[p][q];
      w |= static_cast<uint64_t>(lps) << (8 * q);
      const auto at = static_cast<size_t>(q * 128 + s);
      t.lps_shift[at] = static_cast<uint8_t>(lps_shift(lps));
      t.lps_renormed[at] = static_cast<uint16_t>(lps << lps_shift(lps));
    }
    t.word[static_cast<size_t>(s)] = w;
  }
  return t;
}

}  // namespace

constexpr BinTables kBinTables = bin_tables();

void Engine::init_contexts(bool intra_slice, unsigned init_idc, int qp) {
  const int col = intra_slice ? 0 : static_cast<int>(init_idc) + 1;
  qp = std::clamp(qp, 0, 51);
  for (int i = 0; i < kContexts; ++i) {
    const int m = kContextInit[i][col][0], n = kContextInit[i][col][1];
    const int pre = std::clamp(((m * qp) >> 4) + n, 1, 126);
    // The clamp to 1..126 keeps p within 0..62. With m = 20, n = -15 and qp = 26, pre is 32 - 15 =
    // 17, so p = 46, the MPS is 0 and the state is 92.
    state[i] = static_cast<uint8_t>(pre <= 63 ? (63 - pre) << 1 : ((pre - 64) << 1) | 1);
  }
}

// Starts at the reader's current position, which need not be byte-aligned; context states are left
// as they are.
void Engine::init_decoder() {
  Coder& c = coder_;
  c.engine_ = this;
  c.range_ = 510;
  c.end_ = r_.data() + r_.size_bits() / 8;
  past_end_ = 0;
  start_ = r_.pos() / 8;
  // The nine bits of codIOffset and the read-ahead; past the end, zeros.
  const int skip = static_cast<int>(r_.pos() & 7);
  if (start_ < r_.size_bits() / 8) {
    c.ptr_ = r_.data() + start_;
    c.value_ = *c.ptr_++ & (0xFFu >> skip);
  } else {
    c.ptr_ = c.end_;
    c.value_ = 0;
    // Counts the missing first byte as if it had been read, so that taken_bits still adds up.
    past_end_ = static_cast<int>(8 * (start_ + 1) - r_.size_bits());
  }
  // k_ is how many bits value_ holds beyond the nine of the offset; it is negative until enough
  // bytes are in.
  c.k_ = 8 - skip - 9;
  while (c.k_ < Coder::kLow) {
    if (c.ptr_ < c.end_) {
      c.value_ = (c.value_ << 8) | *c.ptr_++;
    } else {
      c.value_ <<= 8;
      past_end_ += 8;
    }
    c.k_ += 8;
  }
}

Coder Coder::refill_near_end(Coder c) {
  Engine& e = *c.engine_;
  while (c.k_ < kLow) {
    if (c.ptr_ < c.end_) {
      c.value_ = (c.value_ << 8) | *c.ptr_++;
    } else {
      c.value_ <<= 8;
      e.past_end_ += 8;
    }
    c.k_ += 8;
  }
  return c;
}

// Bits read less those only read ahead. Right after init_decoder this is nine bits past the
// starting position.
size_t Engine::taken_bits() const {
  const size_t read = static_cast<size_t>(coder_.ptr_ - r_.data()) * 8 + static_cast<size_t>(past_end_);
  return read - static_cast<size_t>(coder_.k_);
}

// Rounds up to whole four-byte steps from start_: 9 bits taken give start_ + 4, and 33 give start_
// + 8.
size_t Engine::load_end() const {
  const size_t taken = taken_bits() - 8 * start_;
  return start_ + 4 * ((taken + 31) / 32);
}

// Moves the reader to the first bit not taken. Once it has been read from, init_decoder must run
// again before arithmetic decoding goes on.
bits::Reader& Engine::reader() {
  r_.set_pos(taken_bits());
  return r_;
}

}  // namespace davud_video::h264::cabac
