#pragma once
// Which tracks take clips: audio, MIDI, instrument and video tracks hold
// them; the Master, aux, VCA and folder tracks hold none, and a clip put
// there would lie on the Timeline unheard.

#include <optional>
#include <span>
#include <string_view>

#include "davud/model/clip.h"
#include "davud/model/track.h"

namespace davud_engine::edit {

// Whether tracks of `kind` hold clips.
bool holds_clips(davud_model::track::TrackKind kind) noexcept;

// Why a track of `kind` cannot take `clips`, named after the first of them
// ("audio clips go on audio tracks"); none when it can or there are none.
std::optional<std::string_view> refusal(davud_model::track::TrackKind kind,
                                        std::span<const davud_model::clip::Clip> clips) noexcept;

}  // namespace davud_engine::edit
