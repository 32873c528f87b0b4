#pragma once
// Opening a session file into the engine: read within the session size
// limit, parse, resolve every source's stored path, decode its audio into the
// pool, relink the movies and install the document. Media problems never
// stop an open; each becomes one warning (also posted as the engine message
// "missing media: " + warning). On failure the engine is unchanged.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "davud/engine/error.h"

namespace davud_engine {
class Engine;
}

namespace davud_model::source {
struct SourceAudio;
}

namespace davud_engine::io {

// A stored source path resolved against the session file at `link` (made
// absolute first): an absolute local path, or "not opened: " + the reason.
// Never a path below /dev, /proc or /sys, links followed.
std::expected<std::filesystem::path, std::string> stored_path(std::string_view stored,
                                                              const std::filesystem::path& link);

}  // namespace davud_engine::io

namespace davud_engine::io::session {

using SharedAudio = std::shared_ptr<const davud_model::source::SourceAudio>;
// Decoded audio, or the text of the warning.
using DecodeOutcome = std::expected<SharedAudio, std::string>;
// Outcomes by file key, for one open: each file is read and decoded once.
using DecodeCache = std::map<std::filesystem::path, DecodeOutcome>;

// Opens `read_path`, resolving the sources' stored paths and relinking movies
// against `link_path` (recovery reads an autosaved copy of a project saved elsewhere).
std::expected<std::vector<std::string>, EngineError> open_session_linked(Engine& engine,
                                                                         const std::filesystem::path& read_path,
                                                                         const std::filesystem::path& link_path);

std::expected<std::vector<std::string>, EngineError> open_session(Engine& engine, const std::filesystem::path& path);

// The audio of one file at the session rate; failures: the path alone when it
// cannot be read, "<path>: <decoder text>" when it does not decode.
DecodeOutcome decode_file(DecodeCache& cache, const std::filesystem::path& path, std::uint32_t sample_rate);

// The audio of a whole file's bytes at the session rate.
DecodeOutcome decode_source(std::span<const std::uint8_t> bytes, std::optional<std::string_view> extension,
                            std::uint32_t sample_rate);

}  // namespace davud_engine::io::session
