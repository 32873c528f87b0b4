#pragma once
// Where CLAP plug-ins are looked for, the walk that finds ".clap" bundles,
// the library inside a bundle, and the category of a plug-in's feature words.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "davud/dsp/plugin_info.h"

namespace davud_clap_host::scan {

inline constexpr std::size_t kEntryBudget = 100'000;
inline constexpr int kMaxDepth = 8;
inline constexpr std::size_t kMaxBundles = 4096;
inline constexpr std::size_t kMaxBinaryCandidates = 64;

// The standard folders: ~/.clap (when HOME is set) and /usr/lib/clap, the
// latter under `system_root`.
std::vector<std::filesystem::path> os_search_paths(const std::optional<std::string>& home,
                                                   const std::filesystem::path& system_root = "/");

// The standard folders from the environment, then the entries of CLAP_PATH
// (":" separated, empty entries dropped). No existence check, no de-duplication.
// The system's folder is looked for under DAVUD_SYSTEM_PLUGIN_ROOT when it is
// set, so that tests see only the plug-ins of their own fixture.
std::vector<std::filesystem::path> default_search_paths();

// Whether the last component's extension is "clap" in any letter case.
bool has_bundle_extension(const std::filesystem::path& path);

// The bundles under the roots, sorted by path, without duplicates, at most 4096.
std::vector<std::filesystem::path> find_bundles(std::span<const std::filesystem::path> roots);

// One folder of the search, `budget` counting down the entries examined.
void walk(const std::filesystem::path& folder, int depth, std::vector<std::filesystem::path>& bundles,
          std::size_t& budget);

// The shared library to load for a bundle: the bundle itself when it is a
// file, else Contents/x86_64-linux/<stem>, else the first file of that folder.
// A bundle that is a symbolic link is judged by what the link resolves to.
std::optional<std::filesystem::path> bundle_executable(const std::filesystem::path& bundle);

davud_dsp::Category category_from_features(std::span<const std::string> features);

// Whether one of the features is "instrument", ignoring letter case.
bool is_instrument(std::span<const std::string> features);

}  // namespace davud_clap_host::scan
