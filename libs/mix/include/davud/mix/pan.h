#pragma once
// Panning matrices: how the channels of a signal in one channel format reach
// the channels of a destination in another (pan law, stereo balance, layout
// fold-down, surround panner, first-order ambisonics). Building and applying
// are pure and allocation-free; they run per strip and block.

#include <array>
#include <cstddef>

#include "davud/dsp/buffers.h"
#include "davud/model/channel_format.h"
#include "davud/model/surround.h"

namespace davud_mix::pan {

using davud_model::mixer::ChannelFormat;
using davud_model::mixer::SurroundPan;

inline constexpr std::size_t kMatrixSize = 16;

// Row = source channel, column = destination channel.
struct PanMatrix {
  std::array<std::array<float, kMatrixSize>, kMatrixSize> gains{};

  float at(std::size_t source, std::size_t dest) const noexcept { return gains[source][dest]; }
  friend bool operator==(const PanMatrix&, const PanMatrix&) = default;
};

struct PanInput {
  float pan_a = 0.0F;                    // mono source, or the first channel of a stereo source
  float pan_b = 0.0F;                    // the second channel of a stereo source
  const SurroundPan* surround = nullptr;  // the surround panner that applies, if any
};

struct PanRequest {
  ChannelFormat source;
  std::size_t source_channels = 0;
  ChannelFormat dest;
  std::size_t dest_channels = 0;
  PanInput input;
};

// Left and right gains of a mono source at pan p (-3 dB at the centre).
std::array<float, 2> pan_law(float p) noexcept;
// Left and right gains of one channel of a stereo source at pan p.
std::array<float, 2> balance(float p) noexcept;

PanMatrix build_matrix(const PanRequest& request) noexcept;

// build_matrix of the last request it was asked for, made again only when a
// request differs from it in any bit (the pans, the surround panner's
// values, the formats, the channel counts): a strip's route asks every
// block, and its pans mostly hold.
class MatrixMemo {
 public:
  const PanMatrix& of(const PanRequest& request) noexcept;
  // The matrix `of` made or found last; null before its first call.
  const PanMatrix* held() const noexcept { return held_ ? &matrix_ : nullptr; }

 private:
  bool held_ = false;
  PanRequest request_;
  bool surround_ = false;
  SurroundPan surround_values_;
  PanMatrix matrix_;
};
PanMatrix stereo_dest(const PanRequest& request, bool higher_order) noexcept;
PanMatrix layout_dest(const PanRequest& request, bool higher_order) noexcept;
PanMatrix ambisonic_dest(const PanRequest& request, bool higher_order) noexcept;
PanMatrix identity_matrix(std::size_t channels) noexcept;

// Adds source × gain × matrix into the destinations over frames
// [first, end); nothing is cleared first. The sources and the destinations
// are separate buffers (a strip's into a bus or the mix, a bus's into a
// strip).
void apply_matrix_span(davud_dsp::Channels source, std::size_t source_count, std::size_t first, std::size_t end,
                       davud_dsp::Channels dest, std::size_t dest_count, const PanMatrix& matrix,
                       float gain) noexcept;
// The same for two sources into two destinations, each holding `n` frames
// from the pointer given: what apply_matrix_span does for a stereo strip
// into a stereo mix or bus.
void apply_matrix_pair(const float* a, const float* b, float* left, float* right, std::size_t n,
                       const PanMatrix& matrix, float gain) noexcept;
void apply_matrix(davud_dsp::Channels source, std::size_t source_count, std::size_t frames,
                  davud_dsp::Channels dest, std::size_t dest_count, const PanMatrix& matrix, float gain) noexcept;

}  // namespace davud_mix::pan
