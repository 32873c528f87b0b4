/*
 * Answers questions about the energy and the extremes of a sample range without reading every
 * sample of a long one. Building reduces the samples to blocks, then merges groups of blocks level
 * by level until one block is left. A query reads the ragged ends of its range from the samples
 * and takes the middle from the levels, the coarser the longer the range. The caller therefore has
 * to pass the same samples the levels were built from. Span and view queries run the same
 * templates, and a contiguous view is turned into a span first.
 */
#include "davud/audio-io/peaks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "huge_pages.h"

namespace davud_audio_io::peaks {
namespace {

// Floating position to sample index: negatives (and NaN) become 0, values
// beyond the unsigned 64-bit range its largest value.
std::uint64_t to_index(double position) {
  if (!(position > 0.0)) return 0;
  // The bound is 2 to the power 64, the first double that no longer fits. Casting such a value
  // would be undefined, so it has to be caught before the cast.
  if (position >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(position);
}

// Only b is tested: a NaN in a would stay, since b < a is then false. Callers pass the running
// value as a and the new one as b.
float min_ignoring_nan(float a, float b) { return std::isnan(b) ? a : (b < a ? b : a); }
float max_ignoring_nan(float a, float b) { return std::isnan(b) ? a : (b > a ? b : a); }

// Blocks [from, to) of one level; an index beyond the level is the empty block.
void merge_range(Block& into, std::span<const Block> level, std::uint64_t from, std::uint64_t to) {
  const std::uint64_t end = std::min<std::uint64_t>(to, level.size());
  for (std::uint64_t j = from; j < end; ++j) into.merge(level[static_cast<std::size_t>(j)]);
}

// Level 0 of whole blocks, BLOCK_SAMPLES each. Four blocks are summed side by
// side: each keeps its own running sum in sample order, so every block equals
// `Block::of` of its samples bit for bit, while the four chains of additions
// overlap instead of waiting on one another.
__attribute__((target_clones("avx2", "default"))) void whole_blocks(const float* samples, std::size_t count,
                                                                     Block* out) {
  constexpr std::size_t LANES = 4;
  std::size_t b = 0;
  for (; b + LANES <= count; b += LANES) {
    const float* base = samples + b * BLOCK_SAMPLES;
    // Each of the four blocks has its own sum and extremes; sharing one would change the order of
    // additions and with it the last bits.
    double energy[LANES] = {};
    float lo[LANES], hi[LANES];
    for (std::size_t k = 0; k < LANES; ++k) {
      lo[k] = std::numeric_limits<float>::infinity();
      hi[k] = -std::numeric_limits<float>::infinity();
    }
    for (std::size_t j = 0; j < BLOCK_SAMPLES; ++j) {
      for (std::size_t k = 0; k < LANES; ++k) {
        const float x = base[k * BLOCK_SAMPLES + j];
        // An infinite or NaN sample counts as zero energy, so one bad sample cannot spoil the sum.
        // An infinity still reaches lo or hi, a NaN reaches neither.
        const float finite = std::isfinite(x) ? x : 0.0f;
        energy[k] += static_cast<double>(finite) * static_cast<double>(finite);
        lo[k] = x < lo[k] ? x : lo[k];
        hi[k] = x > hi[k] ? x : hi[k];
      }
    }
    for (std::size_t k = 0; k < LANES; ++k) out[b + k] = Block{energy[k], lo[k], hi[k]};
  }
  // Up to three blocks are left over. For a count of 10, the loop above does blocks 0 to 7 and
  // this one does 8 and 9.
  for (; b < count; ++b) out[b] = Block::of({samples + b * BLOCK_SAMPLES, BLOCK_SAMPLES});
}

}  // namespace

// An empty span, or one of nothing but NaN, gives zero energy with min at plus and max at minus
// infinity. Merging such a block changes nothing, and min above max marks it as holding no value.
Block Block::of(std::span<const float> samples) {
  double energy = 0.0;
  float lo = std::numeric_limits<float>::infinity();
  float hi = -std::numeric_limits<float>::infinity();
  for (const float x : samples) {
    // A NaN compares false and leaves lo and hi as they are; the selects
    // keep the loop free of branches.
    const float finite = std::isfinite(x) ? x : 0.0f;
    // The product of two floats is exact in a double, so only the additions round. That is why the
    // order of the samples decides the last bits.
    energy += static_cast<double>(finite) * static_cast<double>(finite);
    lo = x < lo ? x : lo;
    hi = x > hi ? x : hi;
  }
  return Block{energy, lo, hi};
}

// Extremes come out the same in whatever order blocks are merged, but sum_squares is rounded at
// each addition and may differ in its last bits.
void Block::merge(const Block& other) {
  sum_squares += other.sum_squares;
  min = min_ignoring_nan(min, other.min);
  max = max_ignoring_nan(max, other.max);
}

// Both divisions round up, so a partly filled block at the end still counts. With a factor of 4,
// ten blocks at level 0 give the sizes 10, 3 and 1. The top level has exactly one block, and a
// length of 0 has no levels.
std::vector<std::size_t> Peaks::level_sizes(std::uint64_t len) {
  std::vector<std::size_t> sizes;
  if (len == 0) return sizes;
  sizes.push_back(static_cast<std::size_t>((len + BLOCK_SAMPLES - 1) / BLOCK_SAMPLES));
  while (sizes.back() > 1) sizes.push_back((sizes.back() + LEVEL_FACTOR - 1) / LEVEL_FACTOR);
  return sizes;
}

// Fills out with the level 0 blocks from index first on, so out[0] is block first. Entries past
// the end of the samples are not written; build avoids them by asking for no more blocks than
// level_sizes gives.
void Peaks::level0_blocks(std::span<const float> samples, std::uint64_t first, std::span<Block> out) {
  const std::uint64_t whole = samples.size() / BLOCK_SAMPLES;
  const std::uint64_t end = first + out.size();
  const std::uint64_t whole_end = std::min(end, whole);
  if (first < whole_end) {
    whole_blocks(samples.data() + first * BLOCK_SAMPLES, static_cast<std::size_t>(whole_end - first),
                               out.data());
  }
  // The last block of a length that is no multiple of a block holds the rest.
  if (whole < end && whole >= first && whole * BLOCK_SAMPLES < samples.size()) {
    out[static_cast<std::size_t>(whole - first)] = Block::of(samples.subspan(static_cast<std::size_t>(whole * BLOCK_SAMPLES)));
  }
}

// Block first + i covers up to LEVEL_FACTOR blocks below, starting at (first + i) * LEVEL_FACTOR.
// Merging starts from a default Block, which therefore has to be neutral to merge.
void Peaks::upper_blocks(std::span<const Block> below, std::uint64_t first, std::span<Block> out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t j = static_cast<std::size_t>(first + i) * LEVEL_FACTOR;
    Block merged;
    // The last group may be short: over 10 blocks with a factor of 4, block 2 merges only blocks 8
    // and 9.
    const std::size_t end = std::min(below.size(), j + LEVEL_FACTOR);
    for (std::size_t k = j; k < end; ++k) merged.merge(below[k]);
    out[i] = merged;
  }
}

Peaks Peaks::build(std::span<const float> samples) {
  Peaks peaks;
  peaks.len = samples.size();
  if (samples.empty()) return peaks;
  auto owned = std::make_shared<std::vector<std::vector<Block>>>();
  const std::vector<std::size_t> sizes = level_sizes(samples.size());
  std::vector<Block> level0;
  // With the full size reserved, the inserts below never reallocate, so the blocks stay in the
  // memory that is passed to advise before anything is written to it.
  level0.reserve(sizes.front());
  huge_pages::advise(level0.data(), level0.capacity() * sizeof(Block));
  // In batches through a small array: the level is appended to, never zero-filled first.
  constexpr std::size_t BATCH = 256;
  Block batch[BATCH];
  for (std::size_t b = 0; b < sizes.front(); b += BATCH) {
    // The last batch may be smaller: 600 blocks go as 256, 256 and 88.
    const std::size_t count = std::min(BATCH, sizes.front() - b);
    level0_blocks(samples, b, {batch, count});
    level0.insert(level0.end(), batch, batch + count);
  }
  owned->push_back(std::move(level0));
  for (std::size_t l = 1; l < sizes.size(); ++l) {
    std::vector<Block> level(sizes[l]);
    // Each level is made from the finished one before it, so the levels have to be pushed in
    // order.
    upper_blocks(owned->back(), 0, level);
    owned->push_back(std::move(level));
  }
  // The levels only point into the vectors of owned. Handing owned to storage keeps those alive,
  // and the vectors must not be resized afterwards.
  for (const std::vector<Block>& level : *owned) peaks.levels.emplace_back(level);
  peaks.storage = std::move(owned);
  return peaks;
}

// Compares the blocks themselves and not where they lie, so results of two separate builds can be
// equal. A differing number of levels or blocks makes them unequal.
bool Peaks::operator==(const Peaks& other) const {
  return len == other.len && std::equal(levels.begin(), levels.end(), other.levels.begin(), other.levels.end(),
                                        [](std::span<const Block> a, std::span<const Block> b) {
                                          return std::equal(a.begin(), a.end(), b.begin(), b.end());
                                        });
}

namespace {

// The block of samples [start, start + count), all inside the channel.
Block run_block(std::span<const float> samples, std::uint64_t start, std::uint64_t count) {
  return Block::of(samples.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
}

// The same of a channel wherever it lies: Block::of's arithmetic in the
// same order, so that the block is the same to the bit.
Block run_block(ChannelView samples, std::uint64_t start, std::uint64_t count) {
  if (samples.contiguous()) return run_block(samples.span(), start, count);
  // A change to the arithmetic in Block::of has to be repeated here and in whole_blocks, or
  // results would depend on how the samples are laid out.
  double energy = 0.0;
  float lo = std::numeric_limits<float>::infinity();
  float hi = -std::numeric_limits<float>::infinity();
  for (std::uint64_t i = start; i < start + count; ++i) {
    const float x = samples[static_cast<std::size_t>(i)];
    const float finite = std::isfinite(x) ? x : 0.0f;
    energy += static_cast<double>(finite) * static_cast<double>(finite);
    lo = x < lo ? x : lo;
    hi = x > hi ? x : hi;
  }
  return Block{energy, lo, hi};
}

// The queries below, for a span or a view of the samples alike.
template <class Samples>
Block summed_blocks(const Peaks& peaks, const Samples& samples, std::uint64_t start, std::uint64_t end) {
  // The end is cut to what both the levels and the samples cover, so a range reaching too far is
  // shortened.
  const std::uint64_t e = std::min({end, peaks.len, static_cast<std::uint64_t>(samples.size())});
  if (start >= e) return Block{};
  constexpr std::uint64_t B = BLOCK_SAMPLES;
  // i is the first block starting at or after start, g the one after the last block ending by e.
  // If blocks had 100 samples, [150, 390) would give i = 2 and g = 3: samples 150 to 199 and 300
  // to 389 are read directly, block 2 comes from the level. [150, 290) holds no whole block and is
  // read entirely from the samples.
  std::uint64_t i = start / B + (start % B != 0 ? 1 : 0);
  std::uint64_t g = e / B;
  if (i >= g || peaks.levels.empty()) {
    return run_block(samples, start, e - start);
  }
  // If start or e lies on a block boundary, the run there is empty and merges as nothing.
  Block result = run_block(samples, start, i * B - start);
  result.merge(run_block(samples, g * B, e - g * B));
  for (std::size_t level = 0; level < peaks.levels.size(); ++level) {
    const auto& blocks = peaks.levels[level];
    // With at least 8 blocks left, trimming takes at most 3 from each side, so i stays below g on
    // the next level and g - i cannot wrap.
    if (level + 1 == peaks.levels.size() || g - i < 8) {
      merge_range(result, blocks, i, g);
      break;
    }
    // Trims the range to whole groups and moves up one level. From i = 5 and g = 30, blocks 5 to 7
    // and 28 to 29 are merged here, then 2 to 6 one level up: 10 merges instead of 25. The 4 has
    // to equal the LEVEL_FACTOR the levels were built with.
    const std::uint64_t i_up = (i + 3) / 4 * 4;
    const std::uint64_t g_down = g / 4 * 4;
    merge_range(result, blocks, i, i_up);
    merge_range(result, blocks, g_down, g);
    i = i_up / 4;
    g = g_down / 4;
  }
  return result;
}

template <class Samples>
MinMax summed_extremes(const Peaks& peaks, const Samples& samples, std::uint64_t start, std::uint64_t end) {
  const Block block = summed_blocks(peaks, samples, start, end);
  // min above max means that no value was found, as in a range of only NaN; the infinities are not
  // handed out.
  if (block.min > block.max) return {0.0f, 0.0f};
  return {block.min, block.max};
}

// Column k covers the positions from start + k * step to start + (k + 1) * step + extra, in
// samples. Its extremes are those of the line drawn through the samples: the whole samples inside
// plus the interpolated values at both edges. Columns entirely outside the channel stay empty, and
// the result has at most MAX_COLUMNS entries.
template <class Samples>
std::vector<std::optional<MinMax>> column_extremes(const Peaks& peaks, const Samples& samples, double start,
                                                   double step, double extra, std::size_t count) {
  const std::size_t columns = std::min(count, MAX_COLUMNS);
  std::vector<std::optional<MinMax>> out(columns);
  const std::uint64_t n = std::min<std::uint64_t>(peaks.len, samples.size());
  if (!std::isfinite(start) || !std::isfinite(step) || !(step > 0.0) || !std::isfinite(extra) || extra < 0.0 ||
      n == 0) {
    return out;
  }
  const double last = static_cast<double>(n - 1);
  // Linear interpolation between neighbouring samples at a fractional position.
  auto value_at = [&](double position) {
    const std::uint64_t d = to_index(std::floor(position));
    const float s0 = d < samples.size() ? samples[static_cast<std::size_t>(d)] : 0.0f;
    // After the last sample s0 is used twice, which gives its plain value. Between samples 4 and
    // 8, a fraction of 0.25 gives 4 + 0.25 * 4 = 5.
    const float s1 = d + 1 < samples.size() ? samples[static_cast<std::size_t>(d + 1)] : s0;
    return s0 + static_cast<float>(position - static_cast<double>(d)) * (s1 - s0);
  };
  for (std::size_t k = 0; k < columns; ++k) {
    // Edges are computed from k and not by adding step repeatedly, so rounding errors do not pile
    // up over many columns.
    const double lo = start + static_cast<double>(k) * step;
    const double hi = start + static_cast<double>(k + 1) * step + extra;
    if (hi < 0.0 || lo > last) continue;
    const double a = std::max(lo, 0.0);
    const double b = std::min(hi, last);
    // Rounds inward: from 2.5 to 5.0 it takes samples 3, 4 and 5. A column from 0.25 to 0.5 holds
    // no sample, and the edge values alone decide it.
    Block block = summed_blocks(peaks, samples, to_index(std::ceil(a)), to_index(std::floor(b)) + 1);
    const float va = value_at(a);
    const float vb = value_at(b);
    float mn = min_ignoring_nan(min_ignoring_nan(block.min, va), vb);
    float mx = max_ignoring_nan(max_ignoring_nan(block.max, va), vb);
    out[k] = mn > mx ? MinMax{0.0f, 0.0f} : MinMax{mn, mx};
  }
  return out;
}

// Uses the same columns as column_extremes, but yields the root of the mean square of the samples
// in each.
template <class Samples>
std::vector<std::optional<float>> column_levels(const Peaks& peaks, const Samples& samples, double start,
                                                double step, double extra, std::size_t count) {
  const std::size_t columns = std::min(count, MAX_COLUMNS);
  std::vector<std::optional<float>> out(columns);
  const std::uint64_t n = std::min<std::uint64_t>(peaks.len, samples.size());
  if (!std::isfinite(start) || !std::isfinite(step) || !(step > 0.0) || !std::isfinite(extra) || extra < 0.0 ||
      n == 0) {
    return out;
  }
  const double last = static_cast<double>(n - 1);
  for (std::size_t k = 0; k < columns; ++k) {
    const double lo = start + static_cast<double>(k) * step;
    const double hi = start + static_cast<double>(k + 1) * step + extra;
    if (hi < 0.0 || lo > last) continue;
    const double a = std::max(lo, 0.0);
    const double b = std::min(hi, last);
    // Rounds outward, unlike column_extremes: from 2.5 to 5.0 it takes samples 2 to 5. So even a
    // column narrower than one sample has samples to average.
    const std::uint64_t from = to_index(std::floor(a));
    std::uint64_t to = to_index(std::ceil(b));
    // Adding 1 to the largest value would wrap to 0 and empty the range.
    to = to == UINT64_MAX ? to : to + 1;
    // Cut here as well as in summed_blocks, so that the divisor counts just the samples that were
    // summed.
    to = std::min({to, peaks.len, static_cast<std::uint64_t>(samples.size())});
    const Block block = summed_blocks(peaks, samples, from, to);
    const double m = to > from ? static_cast<double>(to - from) : 0.0;
    out[k] = static_cast<float>(std::sqrt(block.sum_squares / std::max(m, 1.0)));
  }
  return out;
}

}  // namespace

Block Peaks::sum(std::span<const float> samples, std::uint64_t start, std::uint64_t end) const {
  return summed_blocks(*this, samples, start, end);
}
Block Peaks::sum(ChannelView samples, std::uint64_t start, std::uint64_t end) const {
  // A contiguous view takes the span path, where the edge runs go straight to Block::of; other
  // views are read sample by sample, with the same result.
  if (samples.contiguous()) return summed_blocks(*this, samples.span(), start, end);
  return summed_blocks(*this, samples, start, end);
}

MinMax Peaks::minmax(std::span<const float> samples, std::uint64_t start, std::uint64_t end) const {
  return summed_extremes(*this, samples, start, end);
}
MinMax Peaks::minmax(ChannelView samples, std::uint64_t start, std::uint64_t end) const {
  if (samples.contiguous()) return summed_extremes(*this, samples.span(), start, end);
  return summed_extremes(*this, samples, start, end);
}

std::vector<std::optional<MinMax>> Peaks::spans(std::span<const float> samples, double start, double step,
                                                double extra, std::size_t count) const {
  return column_extremes(*this, samples, start, step, extra, count);
}
std::vector<std::optional<MinMax>> Peaks::spans(ChannelView samples, double start, double step, double extra,
                                                std::size_t count) const {
  // Planar samples take the span's loops, which index them without a stride.
  if (samples.contiguous()) return column_extremes(*this, samples.span(), start, step, extra, count);
  return column_extremes(*this, samples, start, step, extra, count);
}

std::vector<std::optional<float>> Peaks::rms_spans(std::span<const float> samples, double start, double step,
                                                   double extra, std::size_t count) const {
  return column_levels(*this, samples, start, step, extra, count);
}
std::vector<std::optional<float>> Peaks::rms_spans(ChannelView samples, double start, double step, double extra,
                                                   std::size_t count) const {
  if (samples.contiguous()) return column_levels(*this, samples.span(), start, step, extra, count);
  return column_levels(*this, samples, start, step, extra, count);
}

}  // namespace davud_audio_io::peaks
