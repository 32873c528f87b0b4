#pragma once
// The sound drivers' own messages (JACK's and ALSA's libraries) go to the
// program's logger instead of the standard error stream. Without a sound
// card ALSA complains on every probe, and JACK on every client that cannot
// reach a server: that is expected noise, kept at debug level.

namespace davud_playback::driver_log {

// Sets the handlers once per process; later calls do nothing. Called before
// the first device listing or MIDI port is made.
void route_to_logger();

}  // namespace davud_playback::driver_log
