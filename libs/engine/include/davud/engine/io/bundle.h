#pragma once
// Session bundles ("kelxz"): one zip holding a session file at its top level
// and the audio named by the sources' stored paths. Bundles are only read,
// and only in memory: entry names are matched against stored path texts and
// never used as file paths, so nothing of a bundle reaches the disk.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "davud/engine/error.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::io {

inline constexpr std::uint64_t kBundleEntryLimit = 10'000;
inline constexpr std::uint64_t kBundleSizeLimit = std::uint64_t{1} << 30;  // declared bytes of all files

struct BundleContents {
  std::string session_text;
  std::map<std::string, std::string> entries;  // every other file entry by its exact name
};

// Refuses ("bundle: ...") archives that do not read, hold more entries than
// `entry_limit`, whose entries share data, whose files declare more than
// `size_limit` bytes in all, or that hold no top-level session file.
std::expected<BundleContents, EngineError> read_bundle(std::span<const std::uint8_t> bytes,
                                                       std::uint64_t entry_limit, std::uint64_t size_limit);

}  // namespace davud_engine::io

namespace davud_engine::io::bundle {

// Opens a bundle, or plain session text, from the chosen file's name and
// bytes. Returns the warnings; on failure the engine is unchanged.
std::expected<std::vector<std::string>, EngineError> open_session_bytes(Engine& engine, std::string_view name,
                                                                        std::span<const std::uint8_t> bytes);

// True when the file begins as a zip archive does: a bundle, whatever its name.
bool is_bundle_file(const std::filesystem::path& path);

// Reads a bundle file whole (refused past the bundle size limit, "bundle: too
// large") and opens it with open_session_bytes under the file's own name.
std::expected<std::vector<std::string>, EngineError> open_bundle_file(Engine& engine,
                                                                      const std::filesystem::path& path);

}  // namespace davud_engine::io::bundle
