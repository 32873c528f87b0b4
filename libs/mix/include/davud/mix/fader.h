#pragma once
// The last stage of a strip's block: whether mute, solo or a muted VCA
// silences it, the pre-fader copies for pre-fader sends, the fader as a gain
// ramp across the block (volume and trim automation, VCA level, at most
// +12 dB) and the samples where the mute automation is on.

#include <cstddef>
#include <cstdint>

#include "davud/mix/routing.h"
#include "davud/mix/strip.h"

namespace davud_model::session {
struct Session;
}
namespace davud_model::track {
struct Track;
}

namespace davud_mix::automation {
struct StripLanes;
}

namespace davud_mix::strip {

// Fader levels above this many dB count as this level.
inline constexpr float kMaxFaderDb = 12.0F;

// 0 for NaN or at most -144 dB, else 10^(min(dB, 200) / 20).
float db_to_gain(float db) noexcept;

// Whether the fader stage reads the block as it scales it: a stereo strip
// whose buffers hold the whole block, with the block's positions `ramp`.
// Its pass then checks the samples it is given (`Strip::fader_read`) and,
// for a strip that wants them, takes the levels of those it leaves into
// `Strip::levels`, so the last processor before it needs no pass of its own
// to be checked.
// (Asked by every strip twice a block, beside its buffers: inline.)
inline bool fader_reads_block(const Strip& strip, std::size_t frames, const double* ramp) noexcept {
  const auto& buffers = strip.buffers;
  return frames > 1 && ramp != nullptr && buffers.size() == 2 && buffers[0].size() >= frames &&
         buffers[1].size() >= frames;
}

// Runs the fader stage over the first `frames` samples of the strip's
// buffers and sets `strip.muted`. `solo` is the block's solo state (none
// when null); `ramp`, when given, holds k / (frames - 1) for k < frames;
// `lanes`, when given, are the track's lanes as `automation::strip_lanes`
// finds them for this block (else the fader finds them itself), and keep
// the stretches of its lookups for the next blocks.
void apply_fader(const davud_model::session::Session& session, const davud_model::track::Track& track, Strip& strip,
                 std::int64_t position, std::size_t frames, const routing::SoloState* solo,
                 const double* ramp = nullptr, automation::StripLanes* lanes = nullptr);

}  // namespace davud_mix::strip
