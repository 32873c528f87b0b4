#pragma once
// The program's own plug-ins (VEK, SULM II and DRAE): found as VST3 bundles
// in the "PlugIns" folder beside the executable (or DAVUD_PLUGINS), registered
// with the VST3 host once per process, listed apart from scanned plug-ins,
// and proved by a self-test that runs a tone through each.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "davud/dsp/plugin.h"
#include "davud/dsp/plugin_info.h"

namespace davud_ui::house {

struct HousePlugin {
  std::string id;
  std::string name;
  bool is_instrument = false;
  davud_dsp::Category category = davud_dsp::Category::Other;
  bool operator==(const HousePlugin&) const = default;
};

// What the house list needs of the VST3 host, so folders of fake bundles can
// stand in for real ones.
struct Host {
  // The classes a bundle registers, or the host's error text.
  std::function<std::expected<std::vector<HousePlugin>, std::string>(const std::filesystem::path&)> register_bundle;
  std::function<std::expected<std::unique_ptr<davud_dsp::Plugin>, std::string>(std::string_view)> instantiate;
};
// The program's VST3 host.
Host vst3_host();

// Normalised (ASCII letters and digits, lower case) it is one of the carried products.
bool carried(std::string_view name);
// Dynamics for names beginning "vek", "drae" or "sulm" (any case); else `fallback`.
davud_dsp::Category category_of(std::string_view name, davud_dsp::Category fallback);
// DAVUD_PLUGINS when set (even empty), else "PlugIns" beside the executable.
std::optional<std::filesystem::path> folder();

// The house list of a folder: carried bundles in path order, their carried
// classes sorted by name, consecutive equal ids once.
std::vector<HousePlugin> discover(const std::optional<std::filesystem::path>& folder, const Host& host);
// The process's list, built once on first use.
const std::vector<HousePlugin>& plugins();
// The effects (not instruments) of that category, in list order.
std::vector<HousePlugin> of_category(davud_dsp::Category category);
// A scanned plug-in of that name (trimmed, ASCII case ignored) is a house plug-in.
bool shadows(std::string_view name);
bool shadows_in(const std::vector<HousePlugin>& list, std::string_view name);

// One second of a 220 Hz tone through each plug-in, a line per plug-in on
// `out`; the count tested, or the first failure's text.
std::expected<std::size_t, std::string> selftest_of(const std::vector<HousePlugin>& list,
                                                    const std::optional<std::filesystem::path>& folder,
                                                    const Host& host, std::ostream& out);
std::expected<std::size_t, std::string> selftest();

}  // namespace davud_ui::house
