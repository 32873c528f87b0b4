#pragma once
// What a re-timed clip plays of its map's target range: from its content
// offset for its length measured in source frames (through its stretch).

#include <cstdint>

#include "davud/model/clip.h"

namespace davud_engine::retime {

// The offset of audio or video content; 0 for MIDI.
std::int64_t content_offset(const davud_model::clip::Clip& clip) noexcept;
// The clip's length in source frames: divided by the stretch (when it is a
// positive finite number differing from 1 by 1e-9 or more) and rounded.
std::int64_t source_span(const davud_model::clip::Clip& clip) noexcept;
// A length in timeline samples as source frames, by the same rule.
std::int64_t span_of(const davud_model::clip::Clip& clip, std::int64_t length) noexcept;
// The end of the played target range: max(offset + 1, offset + source span).
std::int64_t used_end(const davud_model::clip::Clip& clip) noexcept;
// True when the clip's stretch counts as something other than 1.
bool stretched_clip(const davud_model::clip::Clip& clip) noexcept;

}  // namespace davud_engine::retime
