#include "davud/audio-io/flac_frame.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

namespace davud_audio_io::flac_frame_detail {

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
// zero register. The CRC is linear in its input, so four bytes at once are
// the sum (xor) of four independent lookups.
constexpr std::array<std::array<std::uint16_t, 256>, 4> make_crc16_tables() {
  std::array<std::array<std::uint16_t, 256>, 4> tables{};
  tables[0] = CRC16_TABLE;
  for (std::size_t t = 1; t < 4; ++t) {
    for (unsigned a = 0; a < 256; ++a) {
      const unsigned prev = tables[t - 1][a];
      tables[t][a] = static_cast<std::uint16_t>(((prev << 8) & 0xFFFF) ^ CRC16_TABLE[prev >> 8]);
    }
  }
  return tables;
}

constexpr auto CRC16_TABLES = make_crc16_tables();

constexpr std::uint32_t MAX_PARTITION_ORDER = 6;
constexpr std::size_t MAX_FIXED_ORDER = 4;

// The residuals of fixed predictor `order`: its predictions are successive
// differences, so order k's residual at i is order k-1's at i minus its at
// i - 1. `diff` holds order - 1's residuals of x[order - 1, n) on entry and
// order's of x[order, n) on return (it starts as the samples themselves).
__attribute__((target_clones("avx2", "default"))) void differences(std::int64_t* values, std::size_t count) {
  for (std::size_t i = 0; i + 1 < count; ++i) values[i] = values[i + 1] - values[i];
}

void next_difference(std::vector<std::int64_t>& diff) {
  differences(diff.data(), diff.size());
  diff.pop_back();
}

// The zigzagged residuals; false when one leaves the signed 32-bit range.
__attribute__((target_clones("avx2", "default"))) bool zigzag_into(const std::int64_t* residuals, std::size_t count,
                                                                   std::uint64_t* out) {
  std::uint64_t outside = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t r = residuals[i];
    // Inside the 32-bit range exactly when r + 2^31 lies in [0, 2^32).
    outside |= static_cast<std::uint64_t>(r + (std::int64_t{1} << 31)) >> 32;
    out[i] = (static_cast<std::uint64_t>(r) << 1) ^ static_cast<std::uint64_t>(-(r < 0));
  }
  return outside == 0;
}

bool zigzag_residuals(std::span<const std::int64_t> residuals, std::vector<std::uint64_t>& out) {
  out.resize(residuals.size());
  return zigzag_into(residuals.data(), residuals.size(), out.data());
}

// Running totals of values[j] >> shift over `parts` runs of values, run i
// being [starts[i], starts[i + 1]): out[0] = 0 and out[i + 1] = out[i] plus
// run i's total.
__attribute__((target_clones("avx2", "default"))) void running_sums(const std::uint64_t* values,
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

// A floor under the bits of any Rice plan for these residuals. For a run of
// n values summing to S, (u >> k) >= (u + 1) / 2^k - 1, so a parameter k
// costs at least ((S + n) >> k) + n k bits; the least of that over k for a
// run is no less than the sum of the least for its halves, so the finest runs
// give the floor, plus 4 parameter bits and the 6 header bits of any plan.
std::uint64_t rice_cost_floor(std::span<const std::uint64_t> residuals, std::size_t block_size, std::size_t order) {
  const std::uint32_t top = top_partition_order(block_size, order);
  const std::size_t fine = std::size_t{1} << top;
  const std::size_t fine_len = block_size >> top;
  std::vector<std::size_t> fine_start(fine + 1);
  for (std::size_t i = 0; i <= fine; ++i) fine_start[i] = i == 0 ? 0 : i * fine_len - order;
  std::vector<std::uint64_t> sum_before(fine + 1, 0);
  running_sums(residuals.data(), fine_start.data(), fine, 0, sum_before.data());
  std::uint64_t floor = 4 + 6;
  for (std::size_t i = 0; i < fine; ++i) {
    const std::uint64_t n = fine_start[i + 1] - fine_start[i];
    const std::uint64_t total = sum_before[i + 1] - sum_before[i] + n;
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
std::pair<std::uint32_t, std::uint64_t> best_parameter(std::span<const std::uint64_t> values, std::uint64_t sum) {
  const Candidates c = candidates(values.size(), sum);
  std::array<std::uint64_t, 3> shifted{};
  for (std::uint64_t u : values) {
    shifted[0] += u >> c.low;
    shifted[1] += u >> (c.low + 1);
    shifted[2] += u >> (c.low + 2);
  }
  return cheapest(c, values.size(), [&](std::uint32_t k) { return shifted[k - c.low]; });
}

void write_residual(flac::BitWriter& out, std::span<const std::uint64_t> residuals, const flac::RicePlan& plan,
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

}  // namespace davud_audio_io::flac_frame_detail

namespace davud_audio_io::flac {

using namespace flac_frame_detail;

void BitWriter::write(std::uint64_t value, std::uint32_t n) {
  if (n == 0) return;
  n = std::min<std::uint32_t>(n, 32);
  acc_ = (acc_ << n) | (value & ((std::uint64_t{1} << n) - 1));
  pending_ += n;
  while (pending_ >= 8) {
    pending_ -= 8;
    bytes_.push_back(static_cast<std::uint8_t>(acc_ >> pending_));
  }
}

void BitWriter::write_rice(std::span<const std::uint64_t> values, std::uint32_t k) {
  // Codes gather in a 64-bit word (its pending bits stay below 32 between
  // codes, a code of up to 32 bits is added whole) and leave four bytes at a
  // time through a small staging buffer.
  constexpr std::size_t kStage = 1024;
  std::array<std::uint8_t, kStage> stage;
  std::size_t staged = 0;
  std::uint64_t acc = acc_;
  std::uint32_t pending = pending_;
  const std::uint64_t low_mask = (std::uint64_t{1} << k) - 1;
  auto put = [&](std::uint64_t code, std::uint32_t n) {
    acc = (acc << n) | code;
    pending += n;
    if (pending >= 32) {
      pending -= 32;
      const auto word = static_cast<std::uint32_t>(acc >> pending);
      stage[staged] = static_cast<std::uint8_t>(word >> 24);
      stage[staged + 1] = static_cast<std::uint8_t>(word >> 16);
      stage[staged + 2] = static_cast<std::uint8_t>(word >> 8);
      stage[staged + 3] = static_cast<std::uint8_t>(word);
      staged += 4;
      if (staged == kStage) {
        bytes_.insert(bytes_.end(), stage.begin(), stage.end());
        staged = 0;
      }
    }
  };
  for (const std::uint64_t u : values) {
    std::uint64_t q = u >> k;
    if (q + 1 + k <= 32) {
      put((std::uint64_t{1} << k) | (u & low_mask), static_cast<std::uint32_t>(q + 1 + k));
      continue;
    }
    for (; q >= 32; q -= 32) put(0, 32);
    put(1, static_cast<std::uint32_t>(q) + 1);
    if (k > 0) put(u & low_mask, k);
  }
  bytes_.insert(bytes_.end(), stage.begin(), stage.begin() + static_cast<std::ptrdiff_t>(staged));
  while (pending >= 8) {
    pending -= 8;
    bytes_.push_back(static_cast<std::uint8_t>(acc >> pending));
  }
  acc_ = acc;
  pending_ = pending;
}

void BitWriter::pad_to_byte() {
  if (pending_ > 0) write(0, 8 - pending_);
}

std::vector<std::uint8_t> BitWriter::into_bytes() && {
  pad_to_byte();
  return std::move(bytes_);
}

void BitWriter::clear() {
  bytes_.clear();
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
  for (; i + 4 <= bytes.size(); i += 4) {
    crc = static_cast<std::uint16_t>(CRC16_TABLES[3][(crc >> 8) ^ bytes[i]] ^ CRC16_TABLES[2][(crc & 0xFF) ^ bytes[i + 1]] ^
                                     CRC16_TABLES[1][bytes[i + 2]] ^ CRC16_TABLES[0][bytes[i + 3]]);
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

RicePlan best_rice_plan(std::span<const std::uint64_t> residuals, std::size_t block_size, std::size_t order) {
  const std::uint32_t top = top_partition_order(block_size, order);
  // Every partition at every order is a run of the finest partitions; partition
  // 0 of each order is short by the warm-up samples.
  const std::size_t fine = std::size_t{1} << top;
  const std::size_t fine_len = block_size >> top;
  std::vector<std::size_t> fine_start(fine + 1);
  for (std::size_t i = 0; i <= fine; ++i) fine_start[i] = i == 0 ? 0 : i * fine_len - order;
  // Running totals over the finest partitions: any run's sum is a difference.
  std::vector<std::uint64_t> sum_before(fine + 1, 0);
  running_sums(residuals.data(), fine_start.data(), fine, 0, sum_before.data());
  auto span_of = [&](std::uint32_t p, std::size_t j) {
    const std::size_t width = std::size_t{1} << (top - p);
    return std::pair{j * width, (j + 1) * width};  // fine partitions [first, last)
  };
  auto sum_of = [&](std::size_t first, std::size_t last) { return sum_before[last] - sum_before[first]; };

  // When the parameters worth trying over all partitions lie close together,
  // sums of shifted values per finest partition serve every partition order
  // in one pass; otherwise each partition is costed on its own. Both give
  // the same exact costs.
  std::uint32_t k_min = 31;
  std::uint32_t k_max = 0;
  for (std::uint32_t p = 0; p <= top; ++p) {
    for (std::size_t j = 0; j < (std::size_t{1} << p); ++j) {
      const auto [first, last] = span_of(p, j);
      const Candidates c = candidates(fine_start[last] - fine_start[first], sum_of(first, last));
      k_min = std::min(k_min, c.low);
      k_max = std::max(k_max, c.high);
    }
  }
  const std::uint32_t width = k_max - k_min + 1;
  const bool shared = width < 3 * (top + 1);
  // shifted_before[k - k_min]: running totals of the values shifted by k.
  std::vector<std::uint64_t> shifted_before;
  if (shared) {
    shifted_before.assign(width * (fine + 1), 0);
    for (std::uint32_t k = 0; k < width; ++k) {
      running_sums(residuals.data(), fine_start.data(), fine, k_min + k, shifted_before.data() + k * (fine + 1));
    }
  }

  RicePlan best;
  bool have = false;
  for (std::uint32_t p = 0; p <= top; ++p) {
    const std::size_t partitions = std::size_t{1} << p;
    RicePlan plan;
    plan.partition_order = p;
    std::uint64_t cost = 0;
    for (std::size_t j = 0; j < partitions; ++j) {
      const auto [first, last] = span_of(p, j);
      const std::size_t count = fine_start[last] - fine_start[first];
      const std::uint64_t sum = sum_of(first, last);
      const auto [k, partition_cost] =
          shared ? cheapest(candidates(count, sum), count,
                            [&](std::uint32_t kk) {
                              const std::uint64_t* row = shifted_before.data() + (kk - k_min) * (fine + 1);
                              return row[last] - row[first];
                            })
                 : best_parameter(residuals.subspan(fine_start[first], count), sum);
      plan.parameters.push_back(k);
      plan.wide_parameters = plan.wide_parameters || k > 14;
      cost += partition_cost;
    }
    plan.cost_bits = cost + (plan.wide_parameters ? 5u : 4u) * partitions + 6;
    if (!have || plan.cost_bits < best.cost_bits) {
      best = std::move(plan);
      have = true;
    }
  }
  return best;
}

void write_subframe(BitWriter& out, std::span<const std::int64_t> samples, std::uint32_t bits) {
  const std::size_t n = samples.size();
  if (n == 0) return;
  if (std::all_of(samples.begin(), samples.end(), [&](std::int64_t s) { return s == samples[0]; })) {
    out.write(0, 8);  // CONSTANT
    out.write(static_cast<std::uint64_t>(samples[0]), bits);
    return;
  }
  const std::uint64_t verbatim_cost = static_cast<std::uint64_t>(n) * bits;
  // Every predictor order's residuals, with a floor under its cost. The
  // cheapest order wins (the lower order on equal cost); orders are costed
  // from the lowest floor up, and one whose floor already exceeds the best
  // found cannot win, so its Rice plan is never searched.
  const std::size_t orders = std::min(n - 1, MAX_FIXED_ORDER) + 1;
  std::array<std::vector<std::uint64_t>, MAX_FIXED_ORDER + 1> residuals;
  std::array<bool, MAX_FIXED_ORDER + 1> fits{};
  std::array<std::uint64_t, MAX_FIXED_ORDER + 1> floors{};
  std::array<std::size_t, MAX_FIXED_ORDER + 1> visit{};
  std::vector<std::int64_t> diff(samples.begin(), samples.end());
  for (std::size_t order = 0; order < orders; ++order) {
    if (order > 0) next_difference(diff);
    fits[order] = zigzag_residuals(diff, residuals[order]);
    floors[order] = fits[order] ? order * bits + rice_cost_floor(residuals[order], n, order) : 0;
    visit[order] = order;
  }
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
    RicePlan plan = best_rice_plan(residuals[order], n, order);
    const std::uint64_t cost = order * bits + plan.cost_bits;
    if (cost < verbatim_cost && beats_best(cost, order)) {
      have = true;
      best_cost = cost;
      best_order = order;
      best_plan = std::move(plan);
    }
  }
  const std::vector<std::uint64_t>& best_residuals = residuals[best_order];
  if (!have) {
    out.write(1 << 1, 8);  // VERBATIM
    for (std::int64_t s : samples) out.write(static_cast<std::uint64_t>(s), bits);
    return;
  }
  out.write((0x08 | best_order) << 1, 8);  // FIXED of that order
  for (std::size_t i = 0; i < best_order; ++i) out.write(static_cast<std::uint64_t>(samples[i]), bits);
  write_residual(out, best_residuals, best_plan, n, best_order);
}

}  // namespace davud_audio_io::flac
