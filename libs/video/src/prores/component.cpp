// Entropy decoding of one colour component of a slice: DCs with prediction,
// then the AC coefficients of all blocks interleaved as run/level pairs, all
// with adaptive Rice / exp-Golomb codebooks.

#include <algorithm>
#include <bit>
#include <cstring>

#include "davud/video/prores/decode.h"

namespace davud_video::prores::decode {

namespace component_detail {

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

}  // namespace component_detail

Codebook dc_codebook(std::uint64_t previous_code) {
  return component_detail::dc_books[std::min<std::uint64_t>(previous_code, 6)];
}
Codebook run_codebook(std::uint64_t previous_run) {
  return component_detail::run_books[std::min<std::uint64_t>(previous_run, 15)];
}
Codebook level_codebook(std::uint64_t previous_level) {
  return component_detail::level_books[std::min<std::uint64_t>(previous_level, 9)];
}

std::uint64_t CodeReader::peek64() const {
  const std::uint64_t byte = consumed_ >> 3;
  const unsigned shift = consumed_ & 7;
  const std::size_t size = data_.size();
  if (byte >= size) return 0;
  std::uint64_t word;
  std::uint64_t next = 0;
  if (size - byte >= 9) {
    word = component_detail::load_be64(data_.data() + byte);
    next = data_[byte + 8];
  } else {
    word = 0;
    for (std::size_t i = 0; i < 8; ++i) word = word << 8 | (byte + i < size ? data_[byte + i] : 0u);
    if (size - byte > 8) next = data_[byte + 8];
  }
  return shift == 0 ? word : (word << shift) | (next >> (8 - shift));
}

std::uint32_t CodeReader::read_bits(unsigned n) {
  if (n == 0) return 0;
  const std::uint32_t value = std::uint32_t(peek64() >> (64 - n));
  consumed_ += n;
  return value;
}

std::optional<std::uint32_t> CodeReader::read_codeword(Codebook book) {
  const std::uint64_t bits = peek64();
  const unsigned q = unsigned(std::countl_zero(bits));  // 64 when all are 0
  if (q > book.switch_at) {
    const unsigned length = book.golomb - book.switch_at + 2 * q;
    if (length > 56) return std::nullopt;
    const std::uint64_t value =
        (bits >> (64 - length)) - (std::uint64_t{1} << book.golomb) + (std::uint64_t{book.switch_at + 1} << book.rice);
    if (value >> 32) return std::nullopt;
    consumed_ += length;
    return std::uint32_t(value);
  }
  const std::uint64_t tail = book.rice == 0 ? 0 : (bits << (q + 1)) >> (64 - book.rice);
  consumed_ += q + 1 + book.rice;
  return std::uint32_t((std::uint64_t{q} << book.rice) + tail);
}

// Flattened: the codeword reads are the inner loop of the whole decoder.
[[gnu::flatten]] bool decode_component(std::span<const std::uint8_t> data, unsigned log2_blocks,
                      std::span<const std::uint8_t, 64> scan, std::span<const float, 64> qmat,
                      std::span<Block> blocks, std::size_t count) {
  using namespace component_detail;
  if (data.empty()) return true;
  for (std::size_t b = 0; b < count; ++b) blocks[b].fill(0.0f);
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

  std::uint64_t run_selector = 4;
  std::uint64_t level_selector = 2;
  std::uint64_t position = count - 1;
  const std::uint64_t end = 64 * std::uint64_t{count};
  for (;;) {
    const std::int64_t left = reader.bits_left();
    if (left <= 0) return left < 0;
    if (left <= 56 && reader.peek64() == 0) return false;
    const auto run = reader.read_codeword(run_codebook(run_selector));
    if (!run) return true;
    run_selector = *run;
    position += std::uint64_t{*run} + 1;
    if (position >= end) return true;
    const auto level_code = reader.read_codeword(level_codebook(level_selector));
    if (!level_code) return true;
    const std::uint32_t level = std::uint32_t(std::min<std::uint64_t>(std::uint64_t{*level_code} + 1, 0xFFFF'FFFFu));
    level_selector = level;
    const bool negative = reader.read_bits(1) != 0;
    const std::size_t raster = scan[position >> log2_blocks];
    const float value = float(level) * qmat[raster];
    blocks[position & (count - 1)][raster] = negative ? -value : value;
  }
}

}  // namespace davud_video::prores::decode
