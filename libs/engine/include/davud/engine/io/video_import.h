#pragma once
// Importing a movie: its picture as one clip on a Video track and its sound
// as an ordinary audio import on a new track at the same position. Picture and
// sound are independent; the import fails only when neither can be brought.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/error.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::io {

// The movie's length at `sample_rate`: duration x rate rounded half away from
// zero, within 1 sample and 48 hours; 1 when the duration is not finite.
std::int64_t movie_length(double duration, std::uint32_t sample_rate);

// The name of the movie's sound as an audio file: "<stem> audio.<ext>" with
// the lower-case extension, "mp4" for QuickTime files and files without one.
std::string movie_audio_name(std::string_view path);

// Imports the movie at `path` to start at `at`. With the picture placed:
// {"audio": the audio import or null, "audio_error": its failure or null,
// "video": {"clip", "info", "length", "source", "track"}}; with only the
// sound: {"audio", "video": null, "video_error"}. Both failing:
// "<path>: <video error>; no usable audio stream (<audio error>)".
std::expected<nlohmann::ordered_json, EngineError> import_video_file(Engine& engine, const std::string& path,
                                                                    std::int64_t at, bool audio);

}  // namespace davud_engine::io
