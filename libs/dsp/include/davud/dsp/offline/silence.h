#pragma once
// A streaming scan for the sounding parts of planar audio: frames whose
// magnitude passes a threshold, joined into sounds across quiet stretches no
// longer than a minimum silence length.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace davud_dsp::offline {

// A half-open range of frames.
struct FrameSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  friend bool operator==(const FrameSpan&, const FrameSpan&) = default;
};

class SilenceScan {
 public:
  // A frame is loud when any channel holds a finite sample whose magnitude
  // exceeds `threshold`. Two loud frames at most max(min_length, 1) frames
  // apart belong to one sound.
  SilenceScan(float threshold, std::int64_t min_length) noexcept;

  // Scans the frames every channel holds (the shortest channel's length)
  // and moves the position past them.
  void push(std::span<const std::span<const float>> channels);
  // Moves the position past frames known to be silent without scanning them.
  void advance(std::int64_t frames) noexcept;
  std::int64_t position() const noexcept { return position_; }

  // Closes the current sound and answers every sound widened by the pads
  // (negative pads count as 0), kept within 0..position and merged where
  // they touch or overlap.
  std::vector<FrameSpan> finish(std::int64_t pad_before, std::int64_t pad_after);

 private:
  void loud_at(std::int64_t frame);

  float threshold_;
  std::int64_t join_;
  std::int64_t position_ = 0;
  std::optional<FrameSpan> current_;  // end is the last loud frame + 1
  std::vector<FrameSpan> sounds_;
};

}  // namespace davud_dsp::offline
