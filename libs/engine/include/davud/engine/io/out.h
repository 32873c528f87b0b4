#pragma once
// The byte output of a streaming encode, shared with the audio writers.

#include "davud/audio-io/out.h"

namespace davud_engine::io {
using Out = davud_audio_io::Out;
}
