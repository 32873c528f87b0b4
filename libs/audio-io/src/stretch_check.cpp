/*
 * Computes CRC-32C checksums of single byte ranges, of several ranges at once, and of a stream cut
 * into stretches of fixed length. On x86-64 processors with SSE4.2 the crc32 instruction does the
 * work, elsewhere a table does, with equal results. The inner helpers work on the inverted crc;
 * crc32c and crc32c_each invert on the way in and out. Checker carries the crc of its open stretch
 * from one feed to the next, until finish hands over the list.
 */
#include "stretch_check.h"

#include <array>
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace davud_audio_io::stretch_check {
namespace {

// This is the polynomial built into the SSE4.2 crc32 instruction; another one would make the table
// and the instruction disagree.
constexpr std::uint32_t kPolynomial = 0x82F63B78u;  // reflected

constexpr std::array<std::uint32_t, 256> make_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1u) != 0 ? kPolynomial : 0u);
    table[i] = crc;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kTable = make_table();

std::uint32_t by_table(const unsigned char* at, std::size_t size, std::uint32_t crc) noexcept {
  // The low byte of the state, mixed with the input byte, picks the entry that stands for eight
  // single-bit steps of make_table.
  for (std::size_t i = 0; i < size; ++i) crc = kTable[(crc ^ at[i]) & 0xFFu] ^ (crc >> 8);
  return crc;
}

#if defined(__x86_64__)
// May only be called after has_instruction returned true, since other processors cannot execute
// it.
__attribute__((target("sse4.2"))) std::uint32_t by_instruction(const unsigned char* at, std::size_t size,
                                                               std::uint32_t crc) noexcept {
  std::uint64_t wide = crc;
  for (; size >= 8; size -= 8, at += 8) {
    std::uint64_t word = 0;
    // Copying allows an unaligned address. The low byte of the word, first in memory on x86, is
    // taken first, so the result equals going byte by byte.
    std::memcpy(&word, at, 8);
    wide = __builtin_ia32_crc32di(wide, word);
  }
  auto narrow = static_cast<std::uint32_t>(wide);
  for (; size > 0; --size, ++at) narrow = __builtin_ia32_crc32qi(narrow, *at);
  return narrow;
}

// `N` pieces of `size` bytes side by side, each continued from its crc.
template <std::size_t N>
__attribute__((target("sse4.2"))) void side_by_side(const std::array<const unsigned char*, N>& at, std::size_t size,
                                                    std::array<std::uint32_t, N>& crcs) noexcept {
  std::array<std::uint64_t, N> wide{};
  for (std::size_t k = 0; k < N; ++k) wide[k] = crcs[k];
  std::size_t done = 0;
  for (; done + 8 <= size; done += 8) {
    // Each crc depends only on its own previous step, so the processor can overlap the chains
    // instead of waiting for one result before starting the next.
    for (std::size_t k = 0; k < N; ++k) {
      std::uint64_t word = 0;
      std::memcpy(&word, at[k] + done, 8);
      wide[k] = __builtin_ia32_crc32di(wide[k], word);
    }
  }
  for (std::size_t k = 0; k < N; ++k) {
    // The remaining 0 to 7 bytes of each piece are finished singly.
    crcs[k] = by_instruction(at[k] + done, size - done, static_cast<std::uint32_t>(wide[k]));
  }
}

bool has_instruction() noexcept {
  static const bool has = __builtin_cpu_supports("sse4.2");
  return has;
}
#endif

}  // namespace

std::uint32_t crc32c(std::span<const std::byte> bytes, std::uint32_t crc) noexcept {
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  // Inverting here undoes the inversion of an earlier result, so a crc can be continued: passing
  // the crc of A with the bytes of B gives that of A followed by B. Empty bytes return crc
  // unchanged.
  crc = ~crc;
#if defined(__x86_64__)
  if (has_instruction()) return ~by_instruction(at, bytes.size(), crc);
#endif
  return ~by_table(at, bytes.size(), crc);
}

void crc32c_each(std::span<const std::span<const std::byte>> pieces, std::span<std::uint32_t> crcs) noexcept {
  // Surplus pieces are ignored, and surplus entries of crcs keep their values.
  const std::size_t count = std::min(pieces.size(), crcs.size());
  std::size_t i = 0;
#if defined(__x86_64__)
  // Three at a time, then a last two together, of pieces of one length.
  const auto together = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
    if (i + N > count) return false;
    for (std::size_t k = 1; k < N; ++k) {
      if (pieces[i + k].size() != pieces[i].size()) return false;
    }
    std::array<const unsigned char*, N> at{};
    std::array<std::uint32_t, N> some{};
    for (std::size_t k = 0; k < N; ++k) {
      at[k] = reinterpret_cast<const unsigned char*>(pieces[i + k].data());
      // The inverted form of 0, the same start as a fresh crc32c.
      some[k] = ~0u;
    }
    side_by_side<N>(at, pieces[i].size(), some);
    for (std::size_t k = 0; k < N; ++k) crcs[i + k] = ~some[k];
    i += N;
    return true;
  };
  if (has_instruction()) {
    while (i < count) {
      // Pieces of 8, 8 and 9 bytes fail as three, so the first two go together and the last alone.
      if (together(std::integral_constant<std::size_t, 3>{}) || together(std::integral_constant<std::size_t, 2>{})) {
        continue;
      }
      crcs[i] = crc32c(pieces[i]);
      ++i;
    }
  }
#endif
  for (; i < count; ++i) crcs[i] = crc32c(pieces[i]);
}

// Stretches do not depend on how the bytes are divided among calls: with a stretch of 4, feeding 6
// and then 3 bytes closes two and leaves 1 byte open. stretch_ has to be above 0, or take would be
// 0 and the loop would not end.
void Checker::feed(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const std::size_t take = std::min(bytes.size(), stretch_ - filled_);
    crc_ = crc32c(bytes.first(take), crc_);
    filled_ += take;
    bytes = bytes.subspan(take);
    // Closing a stretch as soon as it is full keeps filled_ below stretch_ between calls, so
    // finish adds no empty one.
    if (filled_ == stretch_) {
      done_.push_back(crc_);
      crc_ = 0;
      filled_ = 0;
    }
  }
}

// A shorter last stretch gets its own crc. Everything is reset, so the next feed starts a new
// list.
std::vector<std::uint32_t> Checker::finish() {
  if (filled_ > 0) done_.push_back(crc_);
  crc_ = 0;
  filled_ = 0;
  return std::exchange(done_, {});
}

}  // namespace davud_audio_io::stretch_check
