// Entropy decoding of one colour component of a slice: DCs with prediction,
// then the AC coefficients of all blocks interleaved as run/level pairs, all
// with adaptive Rice / exp-Golomb codebooks.

#include <algorithm>
#include <bit>
#include <cstring>

#include "davud/video/prores/decode.h"

namespace davud_video::prores::decode {

namespace {

constexpr std::int64_t dc_limit = 16'777'216;

// SMPTE RDD 36 codebook adaptation for DCs, runs and levels.
constexpr std::array<Codebook, 7> dc_books{{{0, 1, 0}, {1, 2, 0}, {1, 2, 0}, {2, 3, 1}, {2, 3, 1}, {3, 4, 0}, {3, 4, 0}}};
constexpr std::array<Codebook, 16> run_books{{{0, 1, 2}, {0, 1, 2}, {0, 1, 1}, {0, 1, 1}, {0, 1, 0}, {1, 2, 1},
                                              {1, 2, 1}, {1, 2, 1}, {1, 2, 1}, {1, 2, 0}, {1, 2, 0}, {1, 2, 0},
                                              {1, 2, 0}, {1, 2, 0}, {1, 2, 0}, {2, 3, 0}}};
constexpr std::array<Codebook, 10> level_books{
    {{0, 1, 0}, {0, 2, 2}, {0, 1, 1}, {0, 1, 2}, {0, 1, 0}, {1, 2, 0}, {1, 2, 0}, {1, 2, 0}, {1, 2, 0}, {2, 3, 0}}};

std::uint64_t load_be64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = std::byteswap(v);
  return v;
}

// The 64 bits from bit `consumed` on, zeros past the end.
inline std::uint64_t peek_at(const std::uint8_t* bytes, std::size_t size, std::uint64_t consumed) {
  const std::uint64_t byte = consumed >> 3;
  const unsigned shift = consumed & 7;
  if (byte >= size) return 0;
  std::uint64_t word;
  std::uint64_t next = 0;
  if (size - byte >= 9) {
    word = load_be64(bytes + byte);
    next = bytes[byte + 8];
  } else {
    word = 0;
    for (std::size_t i = 0; i < 8; ++i) word = word << 8 | (byte + i < size ? bytes[byte + i] : 0u);
    if (size - byte > 8) next = bytes[byte + 8];
  }
  return shift == 0 ? word : (word << shift) | (next >> (8 - shift));
}

// The codeword at the top of `bits`: its value and length, false when it
// needs more than 56 bits or its value reaches 2^32.
constexpr bool split_codeword(std::uint64_t bits, Codebook book, std::uint32_t& value, unsigned& length) {
  const unsigned q = unsigned(std::countl_zero(bits));  // 64 when all are 0
  if (q > book.switch_at) {
    length = book.golomb - book.switch_at + 2 * q;
    if (length > 56) return false;
    const std::uint64_t v =
        (bits >> (64 - length)) - (std::uint64_t{1} << book.golomb) + (std::uint64_t{book.switch_at + 1} << book.rice);
    if (v >> 32) return false;
    value = std::uint32_t(v);
    return true;
  }
  const std::uint64_t tail = book.rice == 0 ? 0 : (bits << (q + 1)) >> (64 - book.rice);
  length = q + 1 + book.rice;
  value = std::uint32_t((std::uint64_t{q} << book.rice) + tail);
  return true;
}

// Short codewords by table: the codeword at the top of the next kLookBits
// bits, for each codebook the run and level selectors choose, or all zeros
// where the codeword is longer than the look (the general reading above
// takes those). Made by split_codeword itself, so both give the same
// codewords. The lengths are bytes of their own, and a level's with its
// sign bit one more, so that the shift past a codeword waits on one load
// and no arithmetic.
struct Look {
  std::uint8_t length = 0;
  std::uint8_t with_sign = 0;  // length + 1
  std::uint16_t value = 0;
};
constexpr unsigned kLookBits = 9;
using LookTable = std::array<Look, std::size_t{1} << kLookBits>;

constexpr LookTable look_table(Codebook book) {
  LookTable t{};
  for (std::uint64_t top = 0; top < t.size(); ++top) {
    std::uint32_t value = 0;
    unsigned length = 0;
    if (split_codeword(top << (64 - kLookBits), book, value, length) && length <= kLookBits && value < 4096)
      t[top] = Look{std::uint8_t(length), std::uint8_t(length + 1), std::uint16_t(value)};
  }
  return t;
}

// One table per different codebook (seven for the 26 selectors), so that
// the tables stay 14 KiB in the cache.
constexpr std::array<Codebook, 7> looked_books{{{0, 1, 2}, {0, 1, 1}, {0, 1, 0}, {1, 2, 1}, {1, 2, 0}, {2, 3, 0}, {0, 2, 2}}};
constexpr std::array<LookTable, 7> looks = [] {
  std::array<LookTable, 7> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = look_table(looked_books[i]);
  return out;
}();

template <std::size_t N>
constexpr std::array<const LookTable*, N> looks_of(const std::array<Codebook, N>& books) {
  std::array<const LookTable*, N> out{};
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t k = 0; k < looked_books.size(); ++k)
      if (looked_books[k] == books[i]) out[i] = &looks[k];
  return out;
}

constexpr std::array<const LookTable*, 16> run_looks = looks_of(run_books);
constexpr std::array<const LookTable*, 10> level_looks = looks_of(level_books);
static_assert(std::ranges::find(run_looks, nullptr) == run_looks.end() &&
              std::ranges::find(level_looks, nullptr) == level_looks.end());

}  // namespace

Codebook dc_codebook(std::uint64_t previous_code) {
  return dc_books[std::min<std::uint64_t>(previous_code, 6)];
}
Codebook run_codebook(std::uint64_t previous_run) {
  return run_books[std::min<std::uint64_t>(previous_run, 15)];
}
Codebook level_codebook(std::uint64_t previous_level) {
  return level_books[std::min<std::uint64_t>(previous_level, 9)];
}

std::uint64_t CodeReader::peek64() const { return peek_at(data_.data(), data_.size(), consumed_); }

std::uint32_t CodeReader::read_bits(unsigned n) {
  if (n == 0) return 0;
  const std::uint32_t value = std::uint32_t(peek64() >> (64 - n));
  consumed_ += n;
  return value;
}

std::optional<std::uint32_t> CodeReader::read_codeword(Codebook book) {
  std::uint32_t value;
  unsigned length;
  if (!split_codeword(peek64(), book, value, length)) return std::nullopt;
  consumed_ += length;
  return value;
}

// Flattened: the codeword reads are the inner loop of the whole decoder.
[[gnu::flatten]] bool decode_component(std::span<const std::uint8_t> data, unsigned log2_blocks,
                      std::span<const std::uint8_t, 64> scan, std::span<const float, 64> qmat,
                      std::span<Block> blocks, std::size_t count) {
  if (data.empty()) return true;
  // One clearing of the blocks together (they lie one after the other).
  std::memset(blocks.data(), 0, count * sizeof(Block));
  CodeReader reader(data);

  const auto first = reader.read_codeword(first_dc_codebook);
  if (!first) return true;
  std::int64_t dc = (*first & 1) ? -(std::int64_t{*first} + 1) / 2 : std::int64_t{*first} / 2;
  blocks[0][0] = float(dc) * qmat[0];
  std::uint32_t code = 5;
  std::int64_t sign = 0;
  for (std::size_t b = 1; b < count; ++b) {
    const auto next = reader.read_codeword(dc_codebook(code));
    if (!next) return true;
    code = *next;
    if (code == 0)
      sign = 0;
    else if (code & 1)
      sign = ~sign;
    const std::int64_t step = (std::int64_t{code} + 1) / 2;
    dc = std::clamp(sign == 0 ? dc + step : dc - step, -dc_limit, dc_limit);
    blocks[b][0] = float(dc) * qmat[0];
  }

  // The run/level loop reads its bits straight from the bytes. A look of 64
  // bits serves the pairs after it as long as its `real` bits (those not
  // yet taken, the rest shifted in as zeros) hold the next pair's short
  // codewords: a short run, level and sign take at most 19 of them, and a
  // codeword whose length fits in the real bits is the one a new look would
  // give. Longer codewords, and the last 56 bits, take a look of their own.
  const std::uint8_t* bytes = data.data();
  const std::size_t size = data.size();
  const std::int64_t total_bits = std::int64_t(size) * 8;
  constexpr unsigned kShortPair = 2 * kLookBits + 1;
  std::uint64_t consumed = reader.consumed();
  std::uint64_t run_selector = 4;
  std::uint64_t level_selector = 2;
  std::uint64_t position = count - 1;
  // The blocks lie one after the other: coefficient k of block b at 64 b + k.
  float* const coefficients = blocks[0].data();
  const std::uint64_t last_block = count - 1;
  std::uint64_t bits = 0;
  unsigned real = 0;
  for (;;) {
    const std::int64_t left = total_bits - std::int64_t(consumed);
    if (left <= 0) return left < 0;
    if (left <= 56 || real < kShortPair) {
      bits = peek_at(bytes, size, consumed);
      real = 64;
      if (left <= 56 && bits == 0) return false;
    }
    std::uint32_t run;
    unsigned length;
    const std::size_t run_book = std::min<std::uint64_t>(run_selector, 15);
    if (const Look& e = (*run_looks[run_book])[bits >> (64 - kLookBits)]; e.length != 0) {
      run = e.value;
      length = e.length;
    } else {
      bits = peek_at(bytes, size, consumed);
      if (!split_codeword(bits, run_books[run_book], run, length)) return true;
      real = 64;
    }
    consumed += length;
    run_selector = run;
    position += std::uint64_t{run} + 1;
    const std::uint64_t index = position >> log2_blocks;  // in scan order
    if (index >= 64) return true;
    real -= length;
    bits <<= length;
    std::uint32_t level_code;
    unsigned taken;  // the level codeword and its sign bit
    const std::size_t level_index = std::min<std::uint64_t>(level_selector, 9);
    if (const Look& e = (*level_looks[level_index])[bits >> (64 - kLookBits)]; e.length != 0 && e.with_sign <= real) {
      level_code = e.value;
      taken = e.with_sign;
    } else {
      const Codebook level_book = level_books[level_index];
      if (!split_codeword(bits, level_book, level_code, length) || length + 1 > real) {
        bits = peek_at(bytes, size, consumed);
        if (!split_codeword(bits, level_book, level_code, length)) return true;
        real = 64;
      }
      taken = length + 1;
    }
    // A level codeword is at most 56 bits, so its sign is in the same look.
    const std::uint32_t sign = std::uint32_t((bits >> (64 - taken)) & 1);
    consumed += taken;
    bits <<= taken;  // at most 57: the look keeps 7 bits or more
    real -= taken;
    const std::uint32_t level = std::uint32_t(std::min<std::uint64_t>(std::uint64_t{level_code} + 1, 0xFFFF'FFFFu));
    level_selector = level;
    const std::size_t raster = scan[index];
    const float value = float(level) * qmat[raster];
    // The sign put in by its bit, not by a branch: signs come as a coin falls.
    coefficients[(position & last_block) * 64 + raster] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(value) ^ sign << 31);
  }
}

}  // namespace davud_video::prores::decode
