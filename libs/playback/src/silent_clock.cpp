#include "davud/playback/silent_clock.h"

#include <algorithm>
#include <vector>

namespace davud_playback {

std::uint64_t SilentPacer::due(TimePoint now) noexcept {
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count();
  if (elapsed <= 0) return 0;
  const unsigned __int128 total = static_cast<unsigned __int128>(elapsed) * rate_ / 1'000'000'000U;
  const std::uint64_t clamped = total > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(total);
  const std::uint64_t fresh = clamped > handed_out_ ? clamped - handed_out_ : 0;
  handed_out_ += fresh;
  return fresh;
}

namespace {
constexpr std::chrono::milliseconds kTick{10};
constexpr std::chrono::milliseconds kRestingTick{40};
}  // namespace

void run_silent_clock(callback::AudioState& state, callback::Fault& fault, std::uint32_t rate,
                      const ClockSource& source) {
  constexpr std::size_t kSamples = 4096;  // 2048 stereo frames a render call
  std::vector<float> buffer(kSamples, 0.0F);
  SilentPacer pacer(rate, source.now());
  auto& shared = *state.shared();
  while (true) {
    // Stopped and silent, a call would only write zeros: the frames due pass
    // unrendered until a command arrives (the stopped transport does not
    // move), and the clock looks for one less often. Nothing is heard
    // without a device, so a start waits at most that long.
    const bool resting = state.resting();
    source.sleep(resting ? kRestingTick : kTick);
    std::uint64_t frames = pacer.due(source.now());
    if (!state.resting()) {
      do {  // at least one call per tick, so that commands are applied
        const std::uint64_t n = std::min<std::uint64_t>(frames, kSamples / 2);
        callback::guarded_block(fault, shared, std::span<float>(buffer.data(), n * 2), state, 2);
        frames -= n;
      } while (frames > 0);
    }
    if (!source.keep_going()) break;
  }
}

}  // namespace davud_playback
