#pragma once
// A streaming scan for the sounding parts of planar audio that arrives block
// by block: frames where some channel passes a level threshold, joined into
// ranges across quiet stretches no longer than a tolerated gap, then padded.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace davud_dsp::offline {

// A half-open range of frames: (first frame, end exclusive).
using FrameRange = std::pair<std::uint64_t, std::uint64_t>;

// Set `threshold` and `gap`, push every block in order, then finish. All
// position arithmetic saturates.
struct SilenceScan {
  bool open = false;         // a non-silent range is open
  std::uint64_t start = 0;   // first loud frame of the open range
  std::vector<FrameRange> ranges;  // closed ranges, ascending
  // Largest distance between two consecutive loud frames of one range; 0 acts as 1.
  std::uint64_t gap = 0;
  // Frames seen so far. A caller that skips a stretch it knows to be silent
  // (between clips) advances this by the stretch's length (see skip()).
  std::uint64_t position = 0;
  std::uint64_t last_loud = 0;  // last loud frame of the open range
  // A sample is loud when its magnitude is finite and greater than this.
  float threshold = 0.0F;

  // Scans one block: one slice per channel, all starting at `position`.
  // Frames past a channel's end are quiet for it; the position advances by
  // the longest channel's length.
  void push(std::span<const std::span<const float>> block);
  // Advances `position` over frames known to be silent, without scanning.
  void skip(std::uint64_t frames) noexcept;
  // Closes the open range and answers every range widened by `pre` frames
  // before (not below 0) and `post` after (not past `position`), merged
  // where padded ranges touch or overlap. Ascending, not overlapping.
  std::vector<FrameRange> finish(std::uint64_t pre, std::uint64_t post) &&;
};

}  // namespace davud_dsp::offline
