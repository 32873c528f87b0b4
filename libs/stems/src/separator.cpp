/*
 * Splits a mix of any length into stems with a model that works on windows of fixed size. The mix
 * is shifted and scaled by the mean and deviation of its mono sum, each window goes through the
 * model, and the weighted outputs are added up, divided by the summed weights and scaled back. The
 * model call comes in as a function, which Separator::separate fills with its own window method.
 */
#include "davud/stems/separator.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "davud/stems/stft.h"

namespace davud_stems {

std::string StemError::text() const {
  switch (kind) {
    case Kind::EngineStart: return "the separation engine could not start: " + message;
    case Kind::ModelUnusable: return "the separation model could not be used: " + message;
    case Kind::Cancelled: return "cancelled";
  }
  return message;
}

// Leaves two processors free and stops at 12 threads: 8 give 6, 64 give 12, 1 or 2 give 1. A count
// of 0 means unknown and is taken as 4, giving 2.
int intra_op_threads(unsigned processors) {
  const unsigned count = processors == 0 ? 4 : processors;
  if (count < 3) return 1;
  return static_cast<int>(std::min(count - 2, 12U));
}

int session_threads() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  // The affinity mask counts the processors this thread may run on, which can be fewer than the
  // machine has; the fallback may return 0.
  if (::sched_getaffinity(0, sizeof(mask), &mask) == 0) return intra_op_threads(static_cast<unsigned>(CPU_COUNT(&mask)));
  return intra_op_threads(std::thread::hardware_concurrency());
}

std::vector<float> crossfade_weights() {
  std::vector<float> w(kSegment);
  constexpr auto half = static_cast<float>(kHalfSegment);
  for (std::size_t k = 0; k < kSegment; ++k) {
    // No weight is zero, so each sample covered by a window has a share to divide by. With
    // kSegment 8 and kHalfSegment 4 the weights are 0.25, 0.5, 0.75, 1, 1, 0.75, 0.5, 0.25.
    const std::size_t rise = k < kHalfSegment ? k + 1 : kSegment - k;
    w[k] = static_cast<float>(rise) / half;
  }
  return w;
}

std::expected<std::vector<worker::Stereo>, StemError> separate_with(const worker::Stereo& mix, const ModelPass& pass,
                                                                    const SeparationProgress& progress) {
  const std::size_t n = std::min(mix.left.size(), mix.right.size());
  std::vector<worker::Stereo> out(kModelStems);
  for (auto& stem : out) {
    stem.left.assign(n, 0.0F);
    stem.right.assign(n, 0.0F);
  }
  if (n == 0) return out;

  double sum = 0.0;
  std::vector<float> mono(n);
  for (std::size_t i = 0; i < n; ++i) {
    mono[i] = (mix.left[i] + mix.right[i]) * 0.5F;
    sum += static_cast<double>(mono[i]);
  }
  const double mean_wide = sum / static_cast<double>(n);
  double squares = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(mono[i]) - mean_wide;
    squares += d * d;
  }
  mono = {};
  const float deviation = std::max(static_cast<float>(std::sqrt(squares / static_cast<double>(n))), 1e-8F);
  const auto mean = static_cast<float>(mean_wide);
  worker::Stereo normal;
  normal.left.resize(n);
  normal.right.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    normal.left[i] = (mix.left[i] - mean) / deviation;
    normal.right[i] = (mix.right[i] - mean) / deviation;
  }

  const auto weights = crossfade_weights();
  std::vector<float> weight_sum(n, 0.0F);
  // Rounded up, so a short rest gets its own window: 25 samples at a step of 10 give 3 segments.
  const std::size_t segments = (n + kSegmentStep - 1) / kSegmentStep;
  worker::Stereo window;
  window.left.resize(kSegment);
  window.right.resize(kSegment);
  for (std::size_t j = 0; j < segments; ++j) {
    if (progress) progress(static_cast<float>(j) / static_cast<float>(segments));
    const std::size_t o = j * kSegmentStep;
    const std::size_t chunk = std::min(n - o, kSegment);
    // A chunk shorter than the window sits in its middle, with real audio on the sides where the
    // mix has any and zeros elsewhere. With kSegment 10 and a chunk of 4, centre is 3 and the
    // window runs from o - 3 to o + 6.
    const std::size_t centre = (kSegment - chunk) / 2;
    for (std::size_t k = 0; k < kSegment; ++k) {
      const auto p = static_cast<long long>(o) - static_cast<long long>(centre) + static_cast<long long>(k);
      const bool inside = p >= 0 && p < static_cast<long long>(n);
      window.left[k] = inside ? normal.left[static_cast<std::size_t>(p)] : 0.0F;
      window.right[k] = inside ? normal.right[static_cast<std::size_t>(p)] : 0.0F;
    }
    auto stems = pass(window);
    if (!stems) return std::unexpected(std::move(stems.error()));
    for (std::size_t t = 0; t < kModelStems && t < stems->size(); ++t) {
      const auto& won = (*stems)[t];
      // The model's output is read from centre on but the weights from 0; weight_sum below uses
      // the same k, so the later division matches.
      for (std::size_t k = 0; k < chunk; ++k) {
        out[t].left[o + k] += won.left[centre + k] * weights[k];
        out[t].right[o + k] += won.right[centre + k] * weights[k];
      }
    }
    for (std::size_t k = 0; k < chunk; ++k) weight_sum[o + k] += weights[k];
  }
  for (auto& stem : out) {
    for (auto* channel : {&stem.left, &stem.right})
      for (std::size_t i = 0; i < n; ++i) (*channel)[i] = (*channel)[i] / std::max(weight_sum[i], 1e-8F) * deviation + mean;
  }
  if (progress) progress(1.0F);
  return out;
}

std::expected<std::vector<worker::Stereo>, StemError> Separator::separate(const worker::Stereo& mix,
                                                                          const SeparationProgress& progress) const {
  return separate_with(mix, [this](const worker::Stereo& segment) { return window(segment); }, progress);
}

}  // namespace davud_stems
