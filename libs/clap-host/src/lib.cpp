#include "davud/clap_host/lib.h"

#include <spdlog/spdlog.h>

#include "davud/clap_host/descriptor.h"
#include "davud/clap_host/registry.h"

namespace davud_clap_host {

std::optional<std::string> parse_id(std::string_view id) {
  if (id.size() <= kIdPrefix.size() || !id.starts_with(kIdPrefix)) return std::nullopt;
  std::string_view rest = id.substr(kIdPrefix.size());
  if (rest.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(rest);
}

std::unique_ptr<davud_dsp::Plugin> create(std::string_view id) {
  if (!parse_id(id)) return nullptr;
  auto made = registry::instantiate(id);
  if (!made) {
    spdlog::warn("[davud_clap_host] {}", made.error().display());
    return nullptr;
  }
  return std::move(*made);
}

std::optional<std::reference_wrapper<const davud_dsp::PluginInfo>> plugin_info(std::string_view id) {
  return registry::plugin_info(id);
}
std::vector<ClapDescriptor> api::scan() { return registry::scan(); }
std::vector<ClapDescriptor> api::rescan() { return registry::rescan(); }

std::expected<std::unique_ptr<davud_dsp::Plugin>, ClapError> api::instantiate(std::string_view id) {
  return registry::instantiate(id);
}

}  // namespace davud_clap_host
