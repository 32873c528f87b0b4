/*
 * Builds the list of carried VST3 plug-ins and answers questions about it. The folder is scanned
 * for bundles with a carried name, each is registered through the Host callbacks, and the classes
 * that pass the same name check are sorted and stripped of repeats. That list is made at the first
 * call of plugins() and shared by the lookups by category and by name. The self-test takes the
 * same list and plays a tone through each entry. Passing a Host in keeps discovery and the test
 * independent of the VST3 registry.
 */
#include "davud/ui/house/house.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include <spdlog/spdlog.h>

#include "davud/vst3_host/registry.h"

namespace davud_ui::house {

namespace {

// Entries must be in the form normalised() gives, lower-case ASCII letters and digits, or they
// match nothing.
constexpr std::array<std::string_view, 3> kCarried = {"vek", "drae", "sulmii"};

// Drops everything but ASCII letters and digits, so "V-E K" becomes "vek", while "Vek 2" becomes
// "vek2" and is not carried.
std::string normalised(std::string_view name) {
  std::string out;
  for (const char c : name) {
    // std::isalnum is undefined for a negative char, hence the unsigned byte.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && std::isalnum(byte)) out.push_back(static_cast<char>(std::tolower(byte)));
  }
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The result points into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The stem of a name whose last "." is followed by "vst3" in any case; a name
// that is only ".vst3" has no extension.
std::optional<std::string> vst3_stem(const std::string& name) {
  // The last dot decides: "a.b.VST3" gives "a.b".
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  if (lower(std::string_view(name).substr(dot + 1)) != "vst3") return std::nullopt;
  return name.substr(0, dot);
}

}  // namespace

bool carried(std::string_view name) {
  return std::ranges::find(kCarried, normalised(name)) != kCarried.end();
}

// Tests the start of the lowered name, not its normalised form: "Vek 2" becomes Dynamics, while a
// leading space or a hyphen inside the prefix leaves the fallback.
davud_dsp::Category category_of(std::string_view name, davud_dsp::Category fallback) {
  const std::string lowered = lower(name);
  if (lowered.starts_with("vek") || lowered.starts_with("drae") || lowered.starts_with("sulm")) {
    return davud_dsp::Category::Dynamics;
  }
  return fallback;
}

std::optional<std::filesystem::path> folder() {
  // The variable wins over the folder beside the executable, and its path is not checked here;
  // discover() gives an empty list if it cannot be opened.
  if (const char* given = std::getenv("DAVUD_PLUGINS")) return std::filesystem::path(given);
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path() / "PlugIns";
}

std::vector<HousePlugin> discover(const std::optional<std::filesystem::path>& where, const Host& host) {
  if (!where) return {};
  std::error_code error;
  std::filesystem::directory_iterator entries(*where, error);
  if (error) return {};
  std::vector<std::filesystem::path> bundles;
  // increment(error) reports a failure without throwing, and the bundles found before it are kept.
  for (auto it = std::filesystem::begin(entries); it != std::filesystem::end(entries); it.increment(error)) {
    if (error) break;
    const auto stem = vst3_stem(it->path().filename().string());
    if (stem && carried(*stem)) bundles.push_back(it->path());
  }
  // Directory order is unspecified; sorting fixes the order of registration and of equal names
  // below.
  std::ranges::sort(bundles);
  std::vector<HousePlugin> list;
  for (const auto& bundle : bundles) {
    auto classes = host.register_bundle(bundle);
    if (!classes) {
      // One bundle that fails to register is logged and skipped, so the others still load.
      spdlog::warn("[davud_ui::house] house plug-in {}: {}", bundle.string(), classes.error());
      continue;
    }
    for (auto& plugin : *classes) {
      // A bundle can hold several classes, so each class name is checked as well as the file's.
      if (!carried(plugin.name)) continue;
      plugin.category = category_of(plugin.name, plugin.category);
      list.push_back(std::move(plugin));
    }
  }
  std::ranges::stable_sort(list, {}, [](const HousePlugin& p) { return lower(p.name); });
  // Only neighbours are compared, so the sort must come first. Of two adjacent entries with one
  // id, the earlier in bundle path order stays.
  const auto repeated = std::ranges::unique(list, {}, &HousePlugin::id);
  list.erase(repeated.begin(), repeated.end());
  return list;
}

Host vst3_host() {
  Host host;
  host.register_bundle = [](const std::filesystem::path& bundle) -> std::expected<std::vector<HousePlugin>, std::string> {
    auto found = davud_vst3_host::registry::register_bundle(bundle);
    if (!found) return std::unexpected(found.error().display());
    std::vector<HousePlugin> out;
    for (const auto& descriptor : *found) {
      // Filled by position, so this order must follow the fields of HousePlugin.
      out.push_back({descriptor.id, descriptor.name, descriptor.is_instrument, descriptor.category});
    }
    return out;
  };
  host.instantiate = [](std::string_view id) -> std::expected<std::unique_ptr<davud_dsp::Plugin>, std::string> {
    auto made = davud_vst3_host::registry::instantiate_plugin(id);
    if (!made) return std::unexpected(made.error().display());
    return std::unique_ptr<davud_dsp::Plugin>(std::move(*made));
  };
  return host;
}

// The first call scans the folder and registers bundles, so it can be slow. Later calls return the
// same list, and a bundle added meanwhile is not seen until the next start.
const std::vector<HousePlugin>& plugins() {
  static const std::vector<HousePlugin> found = discover(folder(), vst3_host());
  return found;
}

std::vector<HousePlugin> of_category(davud_dsp::Category category) {
  std::vector<HousePlugin> out;
  for (const auto& plugin : plugins()) {
    if (!plugin.is_instrument && plugin.category == category) out.push_back(plugin);
  }
  return out;
}

bool shadows_in(const std::vector<HousePlugin>& list, std::string_view name) {
  // Only the outer white space of the asked name is ignored: " VEK " matches "Vek", but "V ek"
  // does not.
  const std::string wanted = lower(trimmed(name));
  return std::ranges::any_of(list, [&](const HousePlugin& p) { return lower(p.name) == wanted; });
}

bool shadows(std::string_view name) { return shadows_in(plugins(), name); }

// Stops at the first plug-in that fails and returns its name with the reason; otherwise returns
// how many passed.
std::expected<std::size_t, std::string> selftest_of(const std::vector<HousePlugin>& list,
                                                    const std::optional<std::filesystem::path>& where,
                                                    const Host& host, std::ostream& out) {
  // An empty list is an error, so a wrong folder cannot pass as zero successes.
  if (list.empty()) return std::unexpected("no plug-ins in " + (where ? where->string() : std::string("(no folder)")));
  constexpr std::size_t kBlock = 512;
  // 94 blocks of 512 are 48128 frames, just over one second at 48000 Hz.
  constexpr int kBlocks = 94;
  constexpr double kStep = 0.028797934;  // 2 pi * 220 / 48000
  for (const auto& plugin : list) {
    auto instance = host.instantiate(plugin.id);
    if (!instance) return std::unexpected(plugin.name + ": " + instance.error());
    (*instance)->prepare(48000.0f, kBlock, 2);
    std::array<std::vector<float>, 2> buffers{std::vector<float>(kBlock), std::vector<float>(kBlock)};
    // Kept across blocks so the sine has no jump at a block's edge.
    double phase = 0.0;
    for (int block = 0; block < kBlocks; ++block) {
      for (std::size_t frame = 0; frame < kBlock; ++frame) {
        phase += kStep;
        const auto sample = static_cast<float>(std::sin(phase) * 0.1);
        // Processing is in place, so both channels are refilled before each block.
        buffers[0][frame] = sample;
        buffers[1][frame] = sample;
      }
      const std::array<std::span<float>, 2> channels{buffers[0], buffers[1]};
      (*instance)->process(channels, kBlock);
      for (const auto& buffer : buffers) {
        // Catches infinities as well as NaN, in every block.
        if (!std::ranges::all_of(buffer, [](float s) { return std::isfinite(s); })) {
          return std::unexpected(plugin.name + ": the sound that came out is not a number");
        }
      }
    }
    out << "  " << plugin.name << ": ok (" << (*instance)->info().params.size() << " controls)\n";
  }
  return list.size();
}

std::expected<std::size_t, std::string> selftest() { return selftest_of(plugins(), folder(), vst3_host(), std::cout); }

}  // namespace davud_ui::house
