#pragma once
// Waveform overview of one channel: a pyramid of min/max/energy blocks that
// answers per-column queries in O(log n) at any zoom. Peaks never store
// samples: every query takes the channel's samples, the same list the peaks
// were built from, as a span or as a view of wherever they lie.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "davud/audio-io/channel_view.h"

namespace davud_audio_io::peaks {

inline constexpr std::size_t BLOCK_SAMPLES = 32;
inline constexpr std::size_t LEVEL_FACTOR = 4;
inline constexpr std::size_t MAX_COLUMNS = 1 << 20;

struct Block {
  double sum_squares = 0.0;  // over finite samples only
  float min = std::numeric_limits<float>::infinity();   // NaN ignored
  float max = -std::numeric_limits<float>::infinity();  // NaN ignored

  // The block of a run of samples (the empty block for none).
  static Block of(std::span<const float> samples);

  // Merging: energies add, extremes widen. The empty block is neutral.
  void merge(const Block& other);

  bool operator==(const Block&) const = default;
};

using MinMax = std::pair<float, float>;

struct Peaks {
  std::vector<std::span<const Block>> levels;  // level 0: one block per 32 samples
  std::uint64_t len = 0;                       // samples the peaks were built from
  // What `levels` points into: the blocks `build` made, or a mapped overview
  // file. Shared by copies, never changed.
  std::shared_ptr<const void> storage;

  static Peaks build(std::span<const float> samples);

  // How many blocks each level of an overview of `len` samples holds, level 0
  // first; what `build` makes and what a stored overview must match.
  static std::vector<std::size_t> level_sizes(std::uint64_t len);

  // The overview made piece by piece, for a writer that keeps it outside
  // memory (a cache file) and holds only the piece under way: the blocks
  // `build` makes, bit for bit, whatever the pieces.
  // Blocks [first, first + out.size()) of level 0 of the overview of `samples`.
  static void level0_blocks(std::span<const float> samples, std::uint64_t first, std::span<Block> out);
  // Blocks [first, first + out.size()) of the level above the level `below`.
  static void upper_blocks(std::span<const Block> below, std::uint64_t first, std::span<Block> out);

  // The block of samples [start, end); `end` is limited to `len` and to the
  // samples given. An empty range gives the empty block.
  Block sum(std::span<const float> samples, std::uint64_t start, std::uint64_t end) const;
  Block sum(ChannelView samples, std::uint64_t start, std::uint64_t end) const;

  // `sum`'s extremes, or (0, 0) for an empty range.
  MinMax minmax(std::span<const float> samples, std::uint64_t start, std::uint64_t end) const;
  MinMax minmax(ChannelView samples, std::uint64_t start, std::uint64_t end) const;

  // Column k covers the positions start + k*step to start + (k+1)*step + extra.
  // min(count, MAX_COLUMNS) entries; an entry is absent where the column holds
  // no sample, and every entry is absent for an invalid call (non-finite
  // start, step <= 0, negative extra, no samples).
  std::vector<std::optional<MinMax>> spans(std::span<const float> samples, double start, double step,
                                           double extra, std::size_t count) const;
  std::vector<std::optional<MinMax>> spans(ChannelView samples, double start, double step, double extra,
                                           std::size_t count) const;

  // RMS level of each column.
  std::vector<std::optional<float>> rms_spans(std::span<const float> samples, double start, double step,
                                              double extra, std::size_t count) const;
  std::vector<std::optional<float>> rms_spans(ChannelView samples, double start, double step, double extra,
                                              std::size_t count) const;

  // Same length and the same blocks at every level, wherever they are kept.
  bool operator==(const Peaks& other) const;
};

}  // namespace davud_audio_io::peaks
