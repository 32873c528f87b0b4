/*
 * Finds CLAP bundles on disk, picks the library file inside one and sorts plug-ins into categories
 * by their feature words. default_search_paths() supplies the roots, and find_bundles() walks them
 * under one shared limit on entries and bundles, so a huge folder cannot hold up a scan for long.
 * Files that cannot be read are skipped rather than reported, and the file system calls on them
 * use error codes.
 */
#include "davud/clap_host/scan.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace davud_clap_host::scan {

namespace fs = std::filesystem;

namespace {

// Folds A to Z only, so the result does not change with the locale.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

struct FeatureRow {
  std::span<const std::string_view> words;
  davud_dsp::Category category;
};

// Several words may lead to one category; the rows below refer to these arrays without copying
// them.
constexpr std::string_view kInstrumentWords[] = {"instrument", "synthesizer", "sampler", "drum", "drum-machine"};
constexpr std::string_view kEqWords[] = {"equalizer", "filter"};
constexpr std::string_view kDynamicsWords[] = {"compressor", "limiter", "expander", "gate", "de-esser",
                                               "transient-shaper"};
constexpr std::string_view kReverbWords[] = {"reverb"};
constexpr std::string_view kDelayWords[] = {"delay"};
constexpr std::string_view kModulationWords[] = {"chorus", "flanger", "phaser", "tremolo"};
constexpr std::string_view kHarmonicWords[] = {"distortion"};
constexpr std::string_view kPitchWords[] = {"pitch-shifter", "pitch-correction"};

// Order matters: category_from_features() takes the first row that matches.
constexpr std::array<FeatureRow, 8> kFeatureRows{{
    {kInstrumentWords, davud_dsp::Category::Instrument},
    {kEqWords, davud_dsp::Category::Eq},
    {kDynamicsWords, davud_dsp::Category::Dynamics},
    {kReverbWords, davud_dsp::Category::Reverb},
    {kDelayWords, davud_dsp::Category::Delay},
    {kModulationWords, davud_dsp::Category::Modulation},
    {kHarmonicWords, davud_dsp::Category::Harmonic},
    {kPitchWords, davud_dsp::Category::PitchShift},
}};

}  // namespace

std::vector<fs::path> os_search_paths(const std::optional<std::string>& home, const fs::path& system_root) {
  std::vector<fs::path> roots;
  if (home) roots.push_back(fs::path(*home) / ".clap");
  // The right-hand part has no leading slash, as an absolute path there would replace system_root.
  roots.push_back(system_root / "usr/lib/clap");
  return roots;
}

std::vector<fs::path> default_search_paths() {
  const auto system_root = env("DAVUD_SYSTEM_PLUGIN_ROOT");
  auto roots = os_search_paths(env("HOME"), system_root ? fs::path(*system_root) : fs::path("/"));
  if (const auto extra = env("CLAP_PATH")) {
    std::string_view rest = *extra;
    while (true) {
      const auto colon = rest.find(':');
      const std::string_view part = rest.substr(0, colon);
      // Empty parts are skipped, so "/a::/b" adds /a and /b and not the current folder.
      if (!part.empty()) roots.emplace_back(std::string(part));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return roots;
}

bool has_bundle_extension(const fs::path& path) {
  const std::string name = path.filename().native();
  if (name.empty() || name == "..") return false;
  const auto dot = name.rfind('.');
  // A leading dot starts a hidden name and no extension, so the folder ".clap" in the home
  // directory is walked and not taken for a bundle.
  if (dot == std::string::npos || dot == 0) return false;
  return equal_ignoring_case(std::string_view(name).substr(dot + 1), "clap");
}

// Adds the bundles below folder, where a root has depth 0. budget is passed by reference and goes
// down for each entry looked at, so all folders and roots draw on the same amount.
void walk(const fs::path& folder, int depth, std::vector<fs::path>& bundles, std::size_t& budget) {
  if (depth > kMaxDepth || bundles.size() > kMaxBundles - 1) return;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    if (budget == 0 || bundles.size() >= kMaxBundles) return;
    --budget;
    const fs::path entry = it->path();
    std::error_code status_ec;
    const auto status = fs::status(entry, status_ec);
    if (status_ec) continue;
    // A bundle is recorded and not entered, even if it is a folder.
    if (has_bundle_extension(entry)) {
      bundles.push_back(entry);
    } else if (fs::is_directory(status) && !fs::is_symlink(fs::symlink_status(entry, status_ec)) && !status_ec) {
      walk(entry, depth + 1, bundles, budget);
    }
  }
}

std::vector<fs::path> find_bundles(std::span<const fs::path> roots) {
  std::size_t budget = kEntryBudget;
  std::vector<fs::path> bundles;
  for (const auto& root : roots) {
    std::error_code ec;
    // A search path may name a bundle itself, which is then taken without a walk.
    if (has_bundle_extension(root) && fs::exists(fs::status(root, ec)) && !ec) {
      bundles.push_back(root);
    } else {
      walk(root, 0, bundles, budget);
    }
  }
  // Sorting brings equal paths together for unique(), which drops those reached from two roots,
  // and makes the order independent of the file system.
  std::stable_sort(bundles.begin(), bundles.end());
  bundles.erase(std::unique(bundles.begin(), bundles.end()), bundles.end());
  // Roots that are bundles themselves are added without a check against the limit, so it is
  // applied once more here.
  if (bundles.size() > kMaxBundles) bundles.resize(kMaxBundles);
  return bundles;
}

std::optional<fs::path> bundle_executable(const fs::path& bundle) {
  std::error_code ec;
  const auto own = fs::symlink_status(bundle, ec);
  if (ec) return std::nullopt;
  if (fs::is_symlink(own)) {
    // Distributions install a bundle as a link to the library (or to a bundle
    // folder) elsewhere: the link is followed to its end, which is then judged
    // as it stands. A dangling link, a loop, or a link to a device or a pipe
    // (which loading would read or wait on) gives nothing.
    const fs::path target = fs::canonical(bundle, ec);
    if (ec || fs::is_symlink(fs::symlink_status(target, ec)) || ec) return std::nullopt;
    // The target is no longer a link, so this goes one level deep. The name looked for inside a
    // bundle folder is then the target's, not the link's.
    return bundle_executable(target);
  }
  if (fs::is_regular_file(own)) return bundle;
  if (!fs::is_directory(own)) return std::nullopt;
  const fs::path folder = bundle / "Contents" / "x86_64-linux";
  // For Foo.clap this is Foo.clap/Contents/x86_64-linux/Foo.
  const fs::path named = folder / bundle.stem();
  if (fs::is_regular_file(fs::status(named, ec)) && !ec) return named;
  std::vector<fs::path> files;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  for (; it != fs::directory_iterator() && files.size() < kMaxBinaryCandidates; it.increment(ec)) {
    if (ec) break;
    std::error_code entry_ec;
    if (fs::is_regular_file(fs::status(it->path(), entry_ec)) && !entry_ec) files.push_back(it->path());
  }
  if (files.empty()) return std::nullopt;
  // Folder order is not defined, so the candidates are sorted to choose the first by name among
  // those collected.
  std::sort(files.begin(), files.end());
  return files.front();
}

// The order of the rows decides, not that of the features: "reverb" followed by "equalizer" gives
// Eq, because that row comes first. No match gives Other.
davud_dsp::Category category_from_features(std::span<const std::string> features) {
  for (const auto& row : kFeatureRows) {
    for (const auto& feature : features) {
      for (const auto word : row.words) {
        if (equal_ignoring_case(feature, word)) return row.category;
      }
    }
  }
  return davud_dsp::Category::Other;
}

// Narrower than the category: "synthesizer" alone gives Category::Instrument but false here.
bool is_instrument(std::span<const std::string> features) {
  return std::any_of(features.begin(), features.end(),
                     [](const std::string& f) { return equal_ignoring_case(f, "instrument"); });
}

}  // namespace davud_clap_host::scan
