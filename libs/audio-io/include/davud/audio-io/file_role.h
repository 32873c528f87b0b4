#pragma once
// What the file decoded audio was decoded from is to whoever opens its
// record: a file being imported, whose audio must outlive what is done to it
// later (its audio is copied, never read from it in place), or a file a
// project names, which is the audio (a float WAV at the session's rate is
// then read in place, indexed as it is).

namespace davud_audio_io::decoded_audio {

enum class FileRole { Imported, Named };

}  // namespace davud_audio_io::decoded_audio
