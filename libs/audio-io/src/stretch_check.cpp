#include "stretch_check.h"

#include <array>
#include <algorithm>
#include <cstring>
#include <utility>

namespace davud_audio_io::stretch_check {
namespace stretch_check_detail {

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
  for (std::size_t i = 0; i < size; ++i) crc = kTable[(crc ^ at[i]) & 0xFFu] ^ (crc >> 8);
  return crc;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) std::uint32_t by_instruction(const unsigned char* at, std::size_t size,
                                                               std::uint32_t crc) noexcept {
  std::uint64_t wide = crc;
  for (; size >= 8; size -= 8, at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    wide = __builtin_ia32_crc32di(wide, word);
  }
  auto narrow = static_cast<std::uint32_t>(wide);
  for (; size > 0; --size, ++at) narrow = __builtin_ia32_crc32qi(narrow, *at);
  return narrow;
}

// Three pieces of `size` bytes side by side, each continued from its crc.
__attribute__((target("sse4.2"))) void three_by_instruction(const unsigned char* a, const unsigned char* b,
                                                            const unsigned char* c, std::size_t size,
                                                            std::uint32_t* crcs) noexcept {
  std::uint64_t x = crcs[0];
  std::uint64_t y = crcs[1];
  std::uint64_t z = crcs[2];
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t wa = 0;
    std::uint64_t wb = 0;
    std::uint64_t wc = 0;
    std::memcpy(&wa, a + at, 8);
    std::memcpy(&wb, b + at, 8);
    std::memcpy(&wc, c + at, 8);
    x = __builtin_ia32_crc32di(x, wa);
    y = __builtin_ia32_crc32di(y, wb);
    z = __builtin_ia32_crc32di(z, wc);
  }
  crcs[0] = by_instruction(a + at, size - at, static_cast<std::uint32_t>(x));
  crcs[1] = by_instruction(b + at, size - at, static_cast<std::uint32_t>(y));
  crcs[2] = by_instruction(c + at, size - at, static_cast<std::uint32_t>(z));
}

bool has_instruction() noexcept {
  static const bool has = __builtin_cpu_supports("sse4.2");
  return has;
}
#endif

}  // namespace stretch_check_detail

std::uint32_t crc32c(std::span<const std::byte> bytes, std::uint32_t crc) noexcept {
  namespace detail = stretch_check_detail;
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  crc = ~crc;
#if defined(__x86_64__)
  if (detail::has_instruction()) return ~detail::by_instruction(at, bytes.size(), crc);
#endif
  return ~detail::by_table(at, bytes.size(), crc);
}

void crc32c_each(std::span<const std::span<const std::byte>> pieces, std::span<std::uint32_t> crcs) noexcept {
  const std::size_t count = std::min(pieces.size(), crcs.size());
#if defined(__x86_64__)
  namespace detail = stretch_check_detail;
  const bool side_by_side = detail::has_instruction();
  const auto at = [&](std::size_t k) { return reinterpret_cast<const unsigned char*>(pieces[k].data()); };
#endif
  for (std::size_t i = 0; i < count;) {
#if defined(__x86_64__)
    if (side_by_side && i + 3 <= count && pieces[i].size() == pieces[i + 1].size() &&
        pieces[i].size() == pieces[i + 2].size()) {
      std::uint32_t three[3] = {~0u, ~0u, ~0u};
      detail::three_by_instruction(at(i), at(i + 1), at(i + 2), pieces[i].size(), three);
      for (std::size_t k = 0; k < 3; ++k) crcs[i + k] = ~three[k];
      i += 3;
      continue;
    }
#endif
    crcs[i] = crc32c(pieces[i]);
    ++i;
  }
}

void Checker::feed(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const std::size_t take = std::min(bytes.size(), stretch_ - filled_);
    crc_ = crc32c(bytes.first(take), crc_);
    filled_ += take;
    bytes = bytes.subspan(take);
    if (filled_ == stretch_) {
      done_.push_back(crc_);
      crc_ = 0;
      filled_ = 0;
    }
  }
}

std::vector<std::uint32_t> Checker::finish() {
  if (filled_ > 0) done_.push_back(crc_);
  crc_ = 0;
  filled_ = 0;
  return std::exchange(done_, {});
}

}  // namespace davud_audio_io::stretch_check
