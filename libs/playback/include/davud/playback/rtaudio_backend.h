#pragma once
// The machine's audio device layer: JACK through libjack itself, then RtAudio
// with the other APIs it was built with (PulseAudio, ALSA). The first system
// that lists a device is the default audio system.

#include <memory>

#include "davud/playback/backend.h"

namespace davud_playback::devices {

std::unique_ptr<AudioBackend> make_rtaudio_backend();

}  // namespace davud_playback::devices
