#pragma once
// Opening a session file into the engine: read within the session size
// limit, parse, resolve every source's stored path, decode its audio into the
// pool, relink the movies and install the document. Media problems never
// stop an open; each becomes one warning (also posted as the engine message
// "missing media: " + warning). On failure the engine is unchanged.

#include <atomic>
#include <cstddef>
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
class SourceAudio;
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

// The audio of a project's files decoded ahead of its open, away from the
// engine's thread: each file's outcome by file key, at the project's rate.
struct DecodedFiles {
  std::uint32_t sample_rate = 0;
  DecodeCache outcomes;
};

// Lends audio decoded ahead to the next open run on this thread (the open
// command runs on the thread that owns the engine) while the guard lives;
// the open takes it, whether or not it succeeds, and decodes only the files
// it does not hold at the project's rate. Puts back what the thread lent
// before.
class LentAudio {
 public:
  explicit LentAudio(DecodedFiles files);
  ~LentAudio();
  LentAudio(const LentAudio&) = delete;
  LentAudio& operator=(const LentAudio&) = delete;
  // Whether an open took the audio.
  bool taken() const;

 private:
  std::optional<DecodedFiles> previous_;
};

// How far decoding ahead has come, read from any thread: the distinct files
// to decode (known once the project is read) and those finished.
struct DecodeProgress {
  std::atomic<std::size_t> total{0};
  std::atomic<std::size_t> done{0};
};

// Reads and parses the project at `path` as `open_session` would, and decodes
// the audio of its sources all at once, checked against the calling thread's
// file access; any thread. Fails as the open would for a file that is no project.
std::expected<DecodedFiles, EngineError> decode_ahead(const std::filesystem::path& path,
                                                      DecodeProgress* progress = nullptr);

// The audio of the project at `path` as far as its files' caches hold it
// already, read as `decode_ahead` reads it but decoding and indexing nothing:
// none when a file would have to be decoded or read whole for its audio, or
// `path` is no project. Cheap enough to run beside the opening of the window;
// any thread.
std::optional<DecodedFiles> kept_ahead(const std::filesystem::path& path);

// Opens `read_path`, resolving the sources' stored paths and relinking movies
// against `link_path` (recovery reads an autosaved copy of a project saved elsewhere).
std::expected<std::vector<std::string>, EngineError> open_session_linked(Engine& engine,
                                                                         const std::filesystem::path& read_path,
                                                                         const std::filesystem::path& link_path);

std::expected<std::vector<std::string>, EngineError> open_session(Engine& engine, const std::filesystem::path& path);

// The audio of one file at the session rate; failures: the path alone when it
// cannot be read, "<path>: <decoder text>" when it does not decode.
DecodeOutcome decode_file(DecodeCache& cache, const std::filesystem::path& path, std::uint32_t sample_rate);

// The audio of a file whose cache was found damaged, read again from the
// file: the cache is put aside first, so that a new one is made from the
// file, never taken from the damaged one. Fails as decode_file does.
DecodeOutcome decode_again(const std::filesystem::path& path, std::uint32_t sample_rate);

// The audio of a whole file's bytes at the session rate.
DecodeOutcome decode_source(std::span<const std::uint8_t> bytes, std::optional<std::string_view> extension,
                            std::uint32_t sample_rate);

}  // namespace davud_engine::io::session
