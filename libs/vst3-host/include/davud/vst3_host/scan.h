#pragma once
// Finding VST3 bundles on disk without loading them, and reading a class's
// sub-categories.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/dsp/plugin_info.h"

namespace davud_vst3_host::scan {

inline constexpr std::size_t kMaxBundles = 4096;
inline constexpr std::size_t kEntryBudget = 100'000;
inline constexpr int kMaxDepth = 8;
inline constexpr std::string_view kArchitectureFolder = "x86_64-linux";

// The standard folders: ~/.vst3 (when HOME is known), /usr/lib/vst3,
// /usr/local/lib/vst3, the last two under `system_root`.
std::vector<std::filesystem::path> os_search_paths(std::optional<std::string_view> home,
                                                   const std::filesystem::path& system_root = "/");

// The standard folders, then the entries of VST3_PATH (":"-separated, empty
// entries dropped), in order; nothing is checked for existence. The system's
// folders are looked for under DAVUD_SYSTEM_PLUGIN_ROOT when it is set, so
// that tests see only the plug-ins of their own fixture.
std::vector<std::filesystem::path> default_search_paths();

// The bundles under the roots: sorted by path, without duplicates, at most
// kMaxBundles. A root that is itself a bundle is listed without being walked.
std::vector<std::filesystem::path> find_bundles(const std::vector<std::filesystem::path>& roots);

// One folder of the walk; appends bundles and spends the shared budget.
void walk(const std::filesystem::path& folder, int depth, std::vector<std::filesystem::path>& bundles,
          std::size_t& budget);

// True when the last component's extension is "vst3" in any letter case.
bool has_bundle_extension(const std::filesystem::path& path);

// The shared library to load for a bundle: the bundle itself when it is a
// file, else Contents/x86_64-linux/<stem>.so, else the first ".so" there in
// path order (of the first 64 found); nothing otherwise.
std::optional<std::filesystem::path> bundle_binary(const std::filesystem::path& bundle);

// Pieces between "|", trimmed, empty ones dropped, at most 32.
std::vector<std::string> split_sub_categories(std::string_view text);

davud_dsp::Category category_from_sub_categories(const std::vector<std::string>& sub_categories);

}  // namespace davud_vst3_host::scan
