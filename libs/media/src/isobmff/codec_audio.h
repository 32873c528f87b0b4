#pragma once

// The audio side of the sample-entry reader: the video side hands it the
// entries of sound tracks and the audio four-character codes.

#include <cstdint>
#include <expected>

#include "davud/media/isobmff/codec.h"

namespace davud_media::isobmff::codec {

std::expected<SampleEntry, Error> parse_audio_entry(FourCc fourcc, Bytes body, std::uint16_t dri, bool quicktime);

}  // namespace davud_media::isobmff::codec
