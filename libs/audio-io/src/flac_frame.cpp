#include "davud/audio-io/flac_frame.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>
#include <limits>
#include <optional>

namespace davud_audio_io {
namespace {

constexpr std::array<std::uint8_t, 256> make_crc8_table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int b = 0; b < 8; ++b) c = (c & 0x80) ? ((c << 1) ^ 0x07) : (c << 1);
    table[i] = static_cast<std::uint8_t>(c);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> make_crc16_table() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i << 8;
    for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? ((c << 1) ^ 0x8005) : (c << 1);
    table[i] = static_cast<std::uint16_t>(c);
  }
  return table;
}

constexpr auto CRC8_TABLE = make_crc8_table();
constexpr auto CRC16_TABLE = make_crc16_table();

// CRC16_TABLES[t][a]: the register after byte a and then t zero bytes, from a
// zero register. The CRC is linear in its input, so eight bytes at once are
// the sum (xor) of eight independent lookups.
constexpr std::array<std::array<std::uint16_t, 256>, 8> make_crc16_tables() {
  std::array<std::array<std::uint16_t, 256>, 8> tables{};
  tables[0] = CRC16_TABLE;
  for (std::size_t t = 1; t < 8; ++t) {
    for (unsigned a = 0; a < 256; ++a) {
      const unsigned prev = tables[t - 1][a];
      tables[t][a] = static_cast<std::uint16_t>(((prev << 8) & 0xFFFF) ^ CRC16_TABLE[prev >> 8]);
    }
  }
  return tables;
}

constexpr auto CRC16_TABLES = make_crc16_tables();

constexpr std::uint32_t MAX_PARTITION_ORDER = 6;
constexpr std::size_t MAX_FINE_PARTITIONS = std::size_t{1} << MAX_PARTITION_ORDER;
using flac::MAX_FIXED_ORDER;

inline void store_big_endian_64(std::uint8_t* at, std::uint64_t value) {
  const std::uint64_t swapped = __builtin_bswap64(value);
  std::memcpy(at, &swapped, sizeof swapped);
}

// The residual of fixed predictor `order` at sample i (i >= order), worked
// out in W: the predictions are successive differences, so order k's
// residual is the k-th difference of the samples.
template <class W>
inline W fixed_residual(const std::int32_t* x, std::size_t i, std::size_t order) {
  const W a = x[i];
  switch (order) {
    case 0: return a;
    case 1: return a - W{x[i - 1]};
    case 2: return a - 2 * W{x[i - 1]} + W{x[i - 2]};
    case 3: return a - 3 * W{x[i - 1]} + 3 * W{x[i - 2]} - W{x[i - 3]};
    default: return a - 4 * W{x[i - 1]} + 6 * W{x[i - 2]} - 4 * W{x[i - 3]} + W{x[i - 4]};
  }
}

// Zigzag of a residual known to lie in the signed 32-bit range.
template <class W>
inline std::uint32_t zigzag32(W r) {
  return static_cast<std::uint32_t>((static_cast<std::make_unsigned_t<W>>(r) << 1) ^
                                    static_cast<std::make_unsigned_t<W>>(r >> (sizeof(W) * 8 - 1)));
}

// Bit 32 and up of r + 2^31: zero exactly when r lies in the signed 32-bit range.
inline std::uint64_t outside_32(std::int64_t r) {
  return static_cast<std::uint64_t>(r + (std::int64_t{1} << 31)) >> 32;
}

// The zigzagged residuals of all five fixed orders in one pass over `count`
// samples: order k's residual of sample i (i >= k) goes to z_k[i - k].
// In 64-bit arithmetic `outside[k]` gathers whether any of order k's
// residuals leaves the signed 32-bit range; in 32-bit arithmetic the caller
// knows that none can (samples of at most 24 bits).
template <class W>
[[gnu::always_inline]] inline void fixed_residuals_body(const std::int32_t* __restrict x, std::size_t count,
                                                        std::uint32_t* __restrict z0, std::uint32_t* __restrict z1,
                                                        std::uint32_t* __restrict z2, std::uint32_t* __restrict z3,
                                                        std::uint32_t* __restrict z4, std::uint64_t* outside) {
  std::uint64_t out1 = 0, out2 = 0, out3 = 0, out4 = 0;
  auto note = [&](std::uint64_t& flag, W r) {
    if constexpr (sizeof(W) == 8) flag |= outside_32(r);
  };
  for (std::size_t i = 0; i < std::min(count, MAX_FIXED_ORDER); ++i) {
    z0[i] = zigzag32(fixed_residual<W>(x, i, 0));
    if (i >= 1) note(out1, fixed_residual<W>(x, i, 1)), z1[i - 1] = zigzag32(fixed_residual<W>(x, i, 1));
    if (i >= 2) note(out2, fixed_residual<W>(x, i, 2)), z2[i - 2] = zigzag32(fixed_residual<W>(x, i, 2));
    if (i >= 3) note(out3, fixed_residual<W>(x, i, 3)), z3[i - 3] = zigzag32(fixed_residual<W>(x, i, 3));
  }
  for (std::size_t i = MAX_FIXED_ORDER; i < count; ++i) {
    const W a = x[i], b = x[i - 1], c = x[i - 2], d = x[i - 3], e = x[i - 4];
    const W r1 = a - b;
    const W r2 = a - 2 * b + c;
    const W r3 = a - 3 * b + 3 * c - d;
    const W r4 = a - 4 * b + 6 * c - 4 * d + e;
    z0[i] = zigzag32(a);
    z1[i - 1] = zigzag32(r1);
    z2[i - 2] = zigzag32(r2);
    z3[i - 3] = zigzag32(r3);
    z4[i - 4] = zigzag32(r4);
    note(out1, r1), note(out2, r2), note(out3, r3), note(out4, r4);
  }
  outside[0] = 0, outside[1] = out1, outside[2] = out2, outside[3] = out3, outside[4] = out4;
}

__attribute__((target_clones("avx2", "default"))) void fixed_residuals_32(
    const std::int32_t* x, std::size_t count, std::uint32_t* z0, std::uint32_t* z1, std::uint32_t* z2,
    std::uint32_t* z3, std::uint32_t* z4, std::uint64_t* outside) {
  fixed_residuals_body<std::int32_t>(x, count, z0, z1, z2, z3, z4, outside);
}

__attribute__((target_clones("avx2", "default"))) void fixed_residuals_64(
    const std::int32_t* x, std::size_t count, std::uint32_t* z0, std::uint32_t* z1, std::uint32_t* z2,
    std::uint32_t* z3, std::uint32_t* z4, std::uint64_t* outside) {
  fixed_residuals_body<std::int64_t>(x, count, z0, z1, z2, z3, z4, outside);
}

// Running totals of values[j] >> shift over `parts` runs of values, run i
// being [starts[i], starts[i + 1]): out[0] = 0 and out[i + 1] = out[i] plus
// run i's total.
__attribute__((target_clones("avx2", "default"))) void running_sums(const std::uint32_t* values,
                                                                    const std::size_t* starts, std::size_t parts,
                                                                    std::uint32_t shift, std::uint64_t* out) {
  out[0] = 0;
  for (std::size_t i = 0; i < parts; ++i) {
    std::uint64_t sum = 0;
    for (std::size_t j = starts[i]; j < starts[i + 1]; ++j) sum += values[j] >> shift;
    out[i + 1] = out[i] + sum;
  }
}

// The highest partition order a block of `block_size` samples with `order`
// warm-up samples allows.
std::uint32_t top_partition_order(std::size_t block_size, std::size_t order) {
  std::uint32_t top = 0;
  while (top < MAX_PARTITION_ORDER && block_size % (std::size_t{2} << top) == 0 &&
         (block_size >> (top + 1)) > order) {
    ++top;
  }
  return top;
}

// The finest partitions of one order's residuals and the running totals of
// the residuals over them: any partition at any order is a run of finest
// partitions, so its total is a difference of two running totals.
struct FinePartitions {
  std::uint32_t top = 0;
  std::size_t count = 0;                                     // 2^top
  std::array<std::size_t, MAX_FINE_PARTITIONS + 1> start;  // partition 0 is short by the warm-up samples
  std::array<std::uint64_t, MAX_FINE_PARTITIONS + 1> sum_before;

  FinePartitions(std::span<const std::uint32_t> residuals, std::size_t block_size, std::size_t order)
      : top(top_partition_order(block_size, order)), count(std::size_t{1} << top) {
    const std::size_t length = block_size >> top;
    for (std::size_t i = 0; i <= count; ++i) start[i] = i == 0 ? 0 : i * length - order;
    running_sums(residuals.data(), start.data(), count, 0, sum_before.data());
  }

  std::uint64_t total() const { return sum_before[count]; }
};

// A floor under the bits of any Rice plan for these residuals. For a run of
// n values summing to S, (u >> k) >= (u + 1) / 2^k - 1, so a parameter k
// costs at least ((S + n) >> k) + n k bits; the least of that over k for a
// run is no less than the sum of the least for its halves, so the finest runs
// give the floor, plus 4 parameter bits and the 6 header bits of any plan.
std::uint64_t rice_cost_floor(const FinePartitions& fine) {
  std::uint64_t floor = 4 + 6;
  for (std::size_t i = 0; i < fine.count; ++i) {
    const std::uint64_t n = fine.start[i + 1] - fine.start[i];
    const std::uint64_t total = fine.sum_before[i + 1] - fine.sum_before[i] + n;
    // Each step up in k changes the bound by n - ceil((total >> k) / 2),
    // which never falls as k grows: from near the best k, walking downhill
    // ends at the least value.
    auto bound = [&](std::uint32_t k) { return (total >> k) + n * k; };
    std::uint32_t k = total >= n ? static_cast<std::uint32_t>(std::bit_width(total / n) - 1) : 0;
    while (k > 0 && bound(k - 1) <= bound(k)) --k;
    while (k < 63 && bound(k + 1) < bound(k)) ++k;
    floor += bound(k);
  }
  return floor;
}

// The Rice parameters worth trying for a partition of `count` values summing
// to `sum`: from max(k0 - 1, 0) to min(k0, 29) + 1, k0 = floor(log2(sum / count)).
struct Candidates {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
};

Candidates candidates(std::uint64_t count, std::uint64_t sum) {
  std::uint32_t k0 = 0;
  if (count > 0 && sum >= count) k0 = static_cast<std::uint32_t>(std::bit_width(sum / count) - 1);
  return {k0 > 0 ? k0 - 1 : 0, std::min<std::uint32_t>(k0, 29) + 1};
}

// The cheapest candidate, given sum(u >> k) for each k of the candidates
// (`shifted(k)`); on equal cost the smaller parameter wins.
template <class Shifted>
std::pair<std::uint32_t, std::uint64_t> cheapest(Candidates c, std::uint64_t count, Shifted shifted) {
  std::uint32_t best_k = c.low;
  std::uint64_t best_cost = std::numeric_limits<std::uint64_t>::max();
  for (std::uint32_t k = c.low; k <= c.high; ++k) {
    const std::uint64_t cost = shifted(k) + count * (k + 1);
    if (cost < best_cost) {
      best_cost = cost;
      best_k = k;
    }
  }
  return {best_k, best_cost};
}

// The cheapest Rice parameter for one partition whose values sum to `sum`,
// with its cost in bits; the (at most three) candidates are costed in one pass.
std::pair<std::uint32_t, std::uint64_t> best_parameter(std::span<const std::uint32_t> values, std::uint64_t sum) {
  const Candidates c = candidates(values.size(), sum);
  std::array<std::uint64_t, 3> shifted{};
  for (const std::uint32_t u : values) {
    shifted[0] += u >> c.low;
    shifted[1] += u >> (c.low + 1);
    shifted[2] += u >> (c.low + 2);
  }
  return cheapest(c, values.size(), [&](std::uint32_t k) { return shifted[k - c.low]; });
}

flac::RicePlan best_rice_plan(std::span<const std::uint32_t> residuals, const FinePartitions& fine) {
  const std::uint32_t top = fine.top;
  auto span_of = [&](std::uint32_t p, std::size_t j) {
    const std::size_t width = std::size_t{1} << (top - p);
    return std::pair{j * width, (j + 1) * width};  // fine partitions [first, last)
  };
  auto sum_of = [&](std::size_t first, std::size_t last) { return fine.sum_before[last] - fine.sum_before[first]; };

  // When the parameters worth trying over all partitions lie close together,
  // sums of shifted values per finest partition serve every partition order
  // in one pass; otherwise each partition is costed on its own. Both give
  // the same exact costs.
  std::uint32_t k_min = 31;
  std::uint32_t k_max = 0;
  for (std::uint32_t p = 0; p <= top; ++p) {
    for (std::size_t j = 0; j < (std::size_t{1} << p); ++j) {
      const auto [first, last] = span_of(p, j);
      const Candidates c = candidates(fine.start[last] - fine.start[first], sum_of(first, last));
      k_min = std::min(k_min, c.low);
      k_max = std::max(k_max, c.high);
    }
  }
  const std::uint32_t width = k_max - k_min + 1;
  const bool shared = width < 3 * (top + 1);
  constexpr std::size_t kRow = MAX_FINE_PARTITIONS + 1;
  // shifted_before[(k - k_min) * kRow + i]: running totals of the values shifted by k.
  std::array<std::uint64_t, 3 * (MAX_PARTITION_ORDER + 1) * kRow> shifted_before;
  if (shared) {
    for (std::uint32_t k = 0; k < width; ++k) {
      running_sums(residuals.data(), fine.start.data(), fine.count, k_min + k, shifted_before.data() + k * kRow);
    }
  }

  // The parameters of the order being costed and of the best so far.
  std::array<std::uint32_t, MAX_FINE_PARTITIONS> parameters{};
  std::array<std::uint32_t, MAX_FINE_PARTITIONS> best_parameters{};
  flac::RicePlan best;
  for (std::uint32_t p = 0; p <= top; ++p) {
    const std::size_t partitions = std::size_t{1} << p;
    bool wide = false;
    std::uint64_t cost = 0;
    for (std::size_t j = 0; j < partitions; ++j) {
      const auto [first, last] = span_of(p, j);
      const std::size_t count = fine.start[last] - fine.start[first];
      const std::uint64_t sum = sum_of(first, last);
      const auto [k, partition_cost] =
          shared ? cheapest(candidates(count, sum), count,
                            [&](std::uint32_t kk) {
                              const std::uint64_t* row = shifted_before.data() + (kk - k_min) * kRow;
                              return row[last] - row[first];
                            })
                 : best_parameter(residuals.subspan(fine.start[first], count), sum);
      parameters[j] = k;
      wide = wide || k > 14;
      cost += partition_cost;
    }
    cost += (wide ? 5u : 4u) * partitions + 6;
    if (p == 0 || cost < best.cost_bits) {
      best.partition_order = p;
      best.wide_parameters = wide;
      best.cost_bits = cost;
      std::copy_n(parameters.begin(), partitions, best_parameters.begin());
    }
  }
  best.parameters.assign(best_parameters.begin(),
                         best_parameters.begin() + (std::ptrdiff_t{1} << best.partition_order));
  return best;
}

void write_residual(flac::BitWriter& out, std::span<const std::uint32_t> residuals, const flac::RicePlan& plan,
                    std::size_t block_size, std::size_t order) {
  out.write(plan.wide_parameters ? 1 : 0, 2);
  out.write(plan.partition_order, 4);
  const std::uint32_t parameter_bits = plan.wide_parameters ? 5 : 4;
  const std::size_t per_partition = block_size >> plan.partition_order;
  std::size_t at = 0;
  for (std::size_t p = 0; p < plan.parameters.size(); ++p) {
    const std::uint32_t k = plan.parameters[p];
    out.write(k, parameter_bits);
    const std::size_t count = p == 0 ? per_partition - order : per_partition;
    out.write_rice(residuals.subspan(at, count), k);
    at += count;
  }
}

}  // namespace
}  // namespace davud_audio_io

namespace davud_audio_io::flac {

std::uint8_t* BitWriter::room(std::size_t bytes) {
  // Eight bytes of slack past any write: whole words are stored.
  const std::size_t needed = size_ + bytes + 8;
  if (buffer_.size() < needed) buffer_.resize(std::max(needed, buffer_.size() * 2));
  return buffer_.data() + size_;
}

void BitWriter::write(std::uint64_t value, std::uint32_t n) {
  if (n == 0) return;
  n = std::min<std::uint32_t>(n, 32);
  std::uint8_t* at = room(8);
  acc_ = (acc_ << n) | (value & ((std::uint64_t{1} << n) - 1));
  pending_ += n;
  // The pending bits at the top of a word; the whole bytes among them stay.
  store_big_endian_64(at, acc_ << (64 - pending_));
  size_ += pending_ >> 3;
  pending_ &= 7;
}

void BitWriter::write_rice(std::span<const std::uint32_t> values, std::uint32_t k) {
  // Codes join the (fewer than 8) pending bits in a 64-bit word, which is
  // stored whole; the store's whole bytes stay. Two codes of together up to
  // 56 bits go in one step, one of up to 32 bits on its own, longer codes
  // piece by piece.
  const std::uint64_t low_mask = (std::uint64_t{1} << k) - 1;
  const std::uint64_t marker = std::uint64_t{1} << k;
  const std::size_t size = values.size();
  std::size_t i = 0;
  while (i < size) {
    std::uint8_t* const start = room((size - i) * 4);
    std::uint8_t* at = start;
    std::uint64_t acc = acc_;
    std::uint32_t pending = pending_;
    auto put = [&](std::uint64_t code, std::uint64_t n) {
      acc = (acc << n) | code;
      pending += static_cast<std::uint32_t>(n);
      store_big_endian_64(at, acc << (64 - pending));
      at += pending >> 3;
      pending &= 7;
    };
    for (;;) {
      if (i + 1 < size) {
        const std::uint64_t n0 = (values[i] >> k) + 1 + k;
        const std::uint64_t n1 = (values[i + 1] >> k) + 1 + k;
        if (n0 + n1 <= 56) [[likely]] {
          put(((marker | (values[i] & low_mask)) << n1) | marker | (values[i + 1] & low_mask), n0 + n1);
          i += 2;
          continue;
        }
      }
      if (i == size) break;
      const std::uint64_t n = (values[i] >> k) + 1 + k;
      if (n > 32) break;
      put(marker | (values[i] & low_mask), n);
      ++i;
    }
    size_ += static_cast<std::size_t>(at - start);
    acc_ = acc;
    pending_ = pending;
    if (i == size) break;
    const std::uint64_t q = values[i] >> k;
    for (std::uint64_t zeros = q; zeros >= 32; zeros -= 32) write(0, 32);
    write(1, static_cast<std::uint32_t>(q % 32) + 1);
    if (k > 0) write(values[i] & low_mask, k);
    ++i;
  }
}

void BitWriter::pad_to_byte() {
  if (pending_ > 0) write(0, 8 - pending_);
}

std::vector<std::uint8_t> BitWriter::into_bytes() && {
  pad_to_byte();
  buffer_.resize(size_);
  return std::move(buffer_);
}

void BitWriter::clear() {
  size_ = 0;
  acc_ = 0;
  pending_ = 0;
}

std::uint8_t crc8(std::span<const std::uint8_t> bytes) {
  std::uint8_t crc = 0;
  for (std::uint8_t b : bytes) crc = CRC8_TABLE[crc ^ b];
  return crc;
}

std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    crc = static_cast<std::uint16_t>(
        CRC16_TABLES[7][(crc >> 8) ^ bytes[i]] ^ CRC16_TABLES[6][(crc & 0xFF) ^ bytes[i + 1]] ^
        CRC16_TABLES[5][bytes[i + 2]] ^ CRC16_TABLES[4][bytes[i + 3]] ^ CRC16_TABLES[3][bytes[i + 4]] ^
        CRC16_TABLES[2][bytes[i + 5]] ^ CRC16_TABLES[1][bytes[i + 6]] ^ CRC16_TABLES[0][bytes[i + 7]]);
  }
  for (; i < bytes.size(); ++i) crc = static_cast<std::uint16_t>((crc << 8) ^ CRC16_TABLE[(crc >> 8) ^ bytes[i]]);
  return crc;
}

void write_utf8_number(BitWriter& out, std::uint64_t number) {
  if (number < 0x80) {
    out.write(number, 8);
    return;
  }
  // Continuation bytes and the lead byte's marker and payload width.
  std::uint32_t continuation = 0;
  std::uint64_t lead_marker = 0;
  std::uint32_t lead_bits = 0;
  if (number < 0x800) {
    continuation = 1, lead_marker = 0xC0, lead_bits = 5;
  } else if (number < 0x10000) {
    continuation = 2, lead_marker = 0xE0, lead_bits = 4;
  } else if (number < 0x200000) {
    continuation = 3, lead_marker = 0xF0, lead_bits = 3;
  } else if (number < 0x4000000) {
    continuation = 4, lead_marker = 0xF8, lead_bits = 2;
  } else if (number < 0x80000000) {
    continuation = 5, lead_marker = 0xFC, lead_bits = 1;
  } else {
    continuation = 6, lead_marker = 0xFE, lead_bits = 0;
  }
  const std::uint32_t shift = 6 * continuation;
  const std::uint64_t lead_payload = lead_bits == 0 ? 0 : (number >> shift) & ((1u << lead_bits) - 1);
  out.write(lead_marker | lead_payload, 8);
  for (std::uint32_t i = continuation; i-- > 0;) out.write(0x80 | ((number >> (6 * i)) & 0x3F), 8);
}

RicePlan best_rice_plan(std::span<const std::uint32_t> residuals, std::size_t block_size, std::size_t order) {
  return best_rice_plan(residuals, FinePartitions(residuals, block_size, order));
}

void SubframeCoder::write(BitWriter& out, std::span<const std::int32_t> samples, std::uint32_t bits) {
  const std::size_t n = samples.size();
  if (n == 0) return;
  // Every predictor order's residuals, with a floor under its cost.
  const std::size_t orders = std::min(n - 1, MAX_FIXED_ORDER) + 1;
  for (std::size_t order = 0; order < orders; ++order) residuals_[order].resize(n - order);
  std::array<std::uint64_t, MAX_FIXED_ORDER + 1> outside{};
  // Order 4 residuals of samples of up to 24 bits stay below 2^28, so 32-bit
  // arithmetic is exact for them; wider samples are worked in 64 bits.
  (bits <= 24 ? fixed_residuals_32 : fixed_residuals_64)(samples.data(), n, residuals_[0].data(),
                                                         residuals_[1].data(), residuals_[2].data(),
                                                         residuals_[3].data(), residuals_[4].data(), outside.data());
  std::array<bool, MAX_FIXED_ORDER + 1> fits{};
  std::array<std::uint64_t, MAX_FIXED_ORDER + 1> floors{};
  std::array<std::size_t, MAX_FIXED_ORDER + 1> visit{};
  std::array<std::optional<FinePartitions>, MAX_FIXED_ORDER + 1> fine;
  for (std::size_t order = 0; order < orders; ++order) {
    fits[order] = outside[order] == 0;
    if (fits[order]) {
      fine[order].emplace(residuals_[order], n, order);
      floors[order] = order * bits + rice_cost_floor(*fine[order]);
    }
    visit[order] = order;
  }
  // No difference between neighbours: one value throughout.
  if (n == 1 || (fits[1] && fine[1]->total() == 0)) {
    out.write(0, 8);  // CONSTANT
    out.write(static_cast<std::uint64_t>(samples[0]), bits);
    return;
  }
  // The cheapest order wins (the lower order on equal cost); orders are
  // costed from the lowest floor up, and one whose floor already exceeds the
  // best found cannot win, so its Rice plan is never searched.
  const std::uint64_t verbatim_cost = static_cast<std::uint64_t>(n) * bits;
  std::sort(visit.begin(), visit.begin() + static_cast<std::ptrdiff_t>(orders),
            [&](std::size_t a, std::size_t b) { return floors[a] != floors[b] ? floors[a] < floors[b] : a < b; });
  RicePlan best_plan;
  std::size_t best_order = 0;
  std::uint64_t best_cost = 0;
  bool have = false;
  auto beats_best = [&](std::uint64_t cost, std::size_t order) {
    return !have || cost < best_cost || (cost == best_cost && order < best_order);
  };
  for (std::size_t v = 0; v < orders; ++v) {
    const std::size_t order = visit[v];
    if (!fits[order] || floors[order] >= verbatim_cost || !beats_best(floors[order], order)) continue;
    RicePlan plan = best_rice_plan(residuals_[order], *fine[order]);
    const std::uint64_t cost = order * bits + plan.cost_bits;
    if (cost < verbatim_cost && beats_best(cost, order)) {
      have = true;
      best_cost = cost;
      best_order = order;
      best_plan = std::move(plan);
    }
  }
  if (!have) {
    out.write(1 << 1, 8);  // VERBATIM
    for (const std::int32_t s : samples) out.write(static_cast<std::uint64_t>(s), bits);
    return;
  }
  out.write((0x08 | best_order) << 1, 8);  // FIXED of that order
  for (std::size_t i = 0; i < best_order; ++i) out.write(static_cast<std::uint64_t>(samples[i]), bits);
  write_residual(out, residuals_[best_order], best_plan, n, best_order);
}

void write_subframe(BitWriter& out, std::span<const std::int32_t> samples, std::uint32_t bits) {
  SubframeCoder coder;
  coder.write(out, samples, bits);
}

}  // namespace davud_audio_io::flac
