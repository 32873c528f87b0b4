#pragma once
// Whole renders into memory (one float buffer per channel) for the commands
// and jobs that print, analyse or export audio: a range of the main mix or a
// bus, one track heard alone before its fader, and the fold of a
// multichannel render to stereo. The bare clips of a track without the
// mixer are render_clips (offline_render.h). All run on the caller's thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "davud/mix/offline_render.h"
#include "davud/mix/range_render.h"
#include "davud/mix/slot_troubles.h"
#include "davud/model/channel_format.h"
#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}

namespace davud_mix::offline {

using ChannelBuffers = std::vector<std::vector<float>>;

// The block size of the renders that print or export tracks.
inline constexpr std::size_t kTrackRenderBlock = 1024;
// The pre-fader render of a mono track carries it at the centre of a stereo
// pair; this undoes the pan law's loss.
inline constexpr float kMonoCentreGain = 1.4142135F;

// [start, end) of the target (none: the main mix) through a range render:
// source_channels(target) buffers of min(kRenderLimitSamples / channels,
// end - start) samples (empty when end <= start; no buffers for an unknown bus).
// Given `troubles`, it is filled with what the render's processors did that
// the audio does not show (a slot taken out as it threw, for one); given
// `reads`, it is told each part just before it is rendered.
ChannelBuffers render_in_memory(const davud_model::session::Session& session,
                                std::optional<davud_model::BusId> target, std::int64_t start, std::int64_t end,
                                std::size_t max_block, std::vector<SlotTrouble>* troubles = nullptr,
                                const ReadHook& reads = {});
// render_in_memory of the main mix.
ChannelBuffers render_range(const davud_model::session::Session& session, std::int64_t start, std::int64_t end,
                            std::size_t max_block);

// A copy of the session in which the track is heard alone, at unity gain and
// centred, through its own inserts and instrument: one output "Out" in the
// track's format when it is wider than stereo (else stereo); the track's
// fader, pan, mute, solo, sends, VCA and mixer automation neutralised (its
// plug-in automation kept); its side-chain key sources running unheard;
// every other track inactive.
davud_model::session::Session solo_pre_fader(const davud_model::session::Session& session,
                                              davud_model::TrackId track);
// Fits a pre-fader render to the track: a mono track gets one channel, the
// first rendered one times kMonoCentreGain; anything else stays as it is.
ChannelBuffers fold_pre_fader(const davud_model::session::Session& session, davud_model::TrackId track,
                              ChannelBuffers buffers);
// solo_pre_fader, render_in_memory (main mix, kTrackRenderBlock) and fold_pre_fader.
ChannelBuffers render_track_pre_fader(const davud_model::session::Session& session, davud_model::TrackId track,
                                      std::int64_t start, std::int64_t end,
                                      std::vector<SlotTrouble>* troubles = nullptr);

// Folds three or more channels to left and right by the speakers of the
// format (centre and surrounds at -3 dB, LFE dropped); when the count does not
// match the format (or it is ambisonics) only the first channel is used, at
// -3 dB on both sides. Fewer than three channels come back unchanged.
ChannelBuffers fold_down_stereo(davud_model::mixer::ChannelFormat format, const ChannelBuffers& channels);

}  // namespace davud_mix::offline
