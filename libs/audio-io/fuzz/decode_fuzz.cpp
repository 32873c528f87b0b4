// Fuzz entry for decoding: whatever the bytes, `decode` returns audio whose
// description agrees with its samples, or an error; it never crashes or hangs.
// The first byte chooses the extension hint, so hinted paths are reached too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>

#include "davud/audio-io/decode.h"

// g++ also traces floating-point comparisons, which libFuzzer has no hooks for.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::array<std::string_view, 10> hints = {"wav", "aiff", "flac", "mp3", "ogg",
                                                             "m4a", "caf", "mkv", "aac", "bin"};
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  std::optional<std::string_view> extension;
  if (pick < hints.size()) extension = hints[pick];

  const auto decoded = davud_audio_io::decode(bytes, extension);
  if (!decoded) {
    if (decoded.error().display().empty()) std::abort();
    return 0;
  }
  const auto& [info, buffer] = *decoded;
  const std::size_t frames = buffer.frames();
  if (info.frames != frames || info.sample_rate != buffer.sample_rate) std::abort();
  if (info.channels != buffer.channels.size()) std::abort();
  for (const auto& channel : buffer.channels) {
    if (channel.size() != frames) std::abort();
  }
  return 0;
}
