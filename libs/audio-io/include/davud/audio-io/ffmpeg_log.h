#pragma once
// FFmpeg prints its own diagnostics to stderr unless told otherwise; this
// sends them to the program's logger instead, which filters them by its level.

namespace davud_audio_io::ffmpeg_log {

// Installs the route for the whole process; calling it again does nothing.
void route_to_logger();

}  // namespace davud_audio_io::ffmpeg_log
