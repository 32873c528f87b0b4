#pragma once
// Opening a session file into the engine: read within the session size
// limit, parse, decode every source's audio into the pool and install the
// document. Media problems never stop an open; each becomes one warning.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "davud/engine/error.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::io::session {

// Opens `read_path`, resolving the sources' relative stored paths against
// the folder of `link_path`. Returns the warnings (each also posted as the
// engine message "missing media: " + warning); on failure the engine is unchanged.
std::expected<std::vector<std::string>, EngineError> open_session_linked(Engine& engine,
                                                                         const std::filesystem::path& read_path,
                                                                         const std::filesystem::path& link_path);

std::expected<std::vector<std::string>, EngineError> open_session(Engine& engine, const std::filesystem::path& path);

}  // namespace davud_engine::io::session
