#pragma once
// The machine's audio device layer: RtAudio with the APIs it was built with
// (JACK, PulseAudio, ALSA). The first API that lists a device is the default
// audio system.

#include <memory>

#include "davud/playback/backend.h"

namespace davud_playback::devices {

std::unique_ptr<AudioBackend> make_rtaudio_backend();

}  // namespace davud_playback::devices
