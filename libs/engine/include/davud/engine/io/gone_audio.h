#pragma once
// A project's own file gone while the program was away (removed, moved
// elsewhere) is damage, not the end of its audio: where its source keeps
// the file its audio was imported from, and that file still holds the very
// audio imported, the audio is read again from there, as it was imported,
// and the next save writes it back into the project.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace davud_model::source {
class SourceAudio;
struct Source;
}  // namespace davud_model::source

namespace davud_engine::io::gone_audio {

using SharedAudio = std::shared_ptr<const davud_model::source::SourceAudio>;

// The audio of `source`, whose own file is gone, read again at `sample_rate`
// from the file it was imported from, where that file has the size and
// modification time it had then and what is read from it passes the check
// the project keeps of the audio imported; none otherwise (a source that
// keeps no such file or check, an original changed or gone too).
SharedAudio read_from_original(const davud_model::source::Source& source, std::uint32_t sample_rate);

// What the user is told of it: `stored` the source's file as the project
// names it, `original` the file read.
std::string read_again_text(const std::string& stored, const std::filesystem::path& original);

}  // namespace davud_engine::io::gone_audio
