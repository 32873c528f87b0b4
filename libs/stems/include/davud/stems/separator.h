#pragma once
// Runs the stem-separation model: a stereo mix in, four stereo stems out
// (drums, bass, other, vocals), same length. The mix is normalised, cut into
// overlapping segments of 343,980 samples, each given to the model both as
// samples ("mix", [1, 2, 343980]) and as the two channels' short-time transforms
// ("mag", [1, 4, 2048, 336]: left real, left imaginary, right real, right
// imaginary). Per stem the model answers a short-time transform ("spec", laid out like
// "mag") and samples ("wave"); the two are added, the segments cross-faded
// with triangular weights and the normalisation undone.
//
// ONNX Runtime is loaded from a library path the first time a separator is
// made in the process and stays loaded; a failed load stays failed.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "davud/stems/worker/job_files.h"

namespace davud_stems {

inline constexpr std::size_t kSegment = 343'980;
inline constexpr std::size_t kSegmentStep = 257'985;
inline constexpr std::size_t kHalfSegment = 171'990;
inline constexpr std::size_t kStftFrames = 336;
inline constexpr std::size_t kModelStems = 4;
inline constexpr std::size_t kMagValues = 4 * 2048 * kStftFrames;     // 2,752,512
inline constexpr std::size_t kStftOutput = kModelStems * kMagValues;  // 11,010,048
inline constexpr std::size_t kWaveOutput = kModelStems * 2 * kSegment;       // 2,751,840

struct StemError {
  enum class Kind { EngineStart, ModelUnusable, Cancelled };
  Kind kind = Kind::EngineStart;
  std::string message;

  // "the separation engine could not start: ...", "the separation model
  // could not be used: ..." or "cancelled".
  std::string text() const;
  friend bool operator==(const StemError&, const StemError&) = default;
};

using SeparationProgress = std::function<void(float fraction)>;

// One pass of a model over one normalised window of kSegment samples per
// channel: four stereo buffers of kSegment samples, or the error.
using ModelPass = std::function<std::expected<std::vector<worker::Stereo>, StemError>(const worker::Stereo& window)>;

class Separator {
 public:
  static std::expected<Separator, StemError> create(const std::filesystem::path& runtime,
                                                    const std::filesystem::path& model);
  Separator(Separator&&) noexcept;
  Separator& operator=(Separator&&) noexcept;
  ~Separator();

  std::expected<std::vector<worker::Stereo>, StemError> separate(const worker::Stereo& mix,
                                                                 const SeparationProgress& progress) const;
  // One model pass over a normalised window (both channels kSegment long).
  std::expected<std::vector<worker::Stereo>, StemError> window(const worker::Stereo& segment) const;

  struct Session;

 private:
  explicit Separator(std::unique_ptr<Session> session);
  std::unique_ptr<Session> session_;
};

// The segmenting, cross-fading and normalisation around any model pass.
std::expected<std::vector<worker::Stereo>, StemError> separate_with(const worker::Stereo& mix, const ModelPass& pass,
                                                                    const SeparationProgress& progress);

// The cross-fade weight of position k in a segment.
std::vector<float> crossfade_weights();

// ONNX Runtime's intra-op threads for a number of logical processors (0 when
// unknown).
int intra_op_threads(unsigned processors);

// ONNX Runtime's intra-op threads for the processors the calling thread may
// run on (its affinity mask, which a container or taskset narrows), not for
// every processor of the machine.
int session_threads();

}  // namespace davud_stems
