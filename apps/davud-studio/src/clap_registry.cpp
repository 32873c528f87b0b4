/*
 * Lets the engine list and look up CLAP plug-ins through the host library: a stateless adapter
 * forwards each call and turns the host's descriptors into the engine's own type.
 */
#include "davud/studio/clap_registry.h"

#include "davud/clap_host/lib.h"

namespace davud_studio::clap_registry {

namespace {

// Fields are matched by position, so their order must follow the engine's ClapDescriptor; two of
// the same type swapped would still compile.
davud_engine::plugins::ClapDescriptor engine_form(const davud_clap_host::ClapDescriptor& d) {
  return {d.id, d.plugin_id, d.name, d.vendor, d.version, d.description, d.features, d.category,
          d.is_instrument, d.path.string()};
}

std::vector<davud_engine::plugins::ClapDescriptor> engine_list(const std::vector<davud_clap_host::ClapDescriptor>& found) {
  std::vector<davud_engine::plugins::ClapDescriptor> out;
  out.reserve(found.size());
  for (const auto& d : found) out.push_back(engine_form(d));
  return out;
}

class Hosted final : public davud_engine::plugins::ClapRegistry {
 public:
  std::vector<davud_engine::plugins::ClapDescriptor> scan() override {
    return engine_list(davud_clap_host::api::scan());
  }
  std::vector<davud_engine::plugins::ClapDescriptor> rescan() override {
    return engine_list(davud_clap_host::api::rescan());
  }
  std::optional<davud_dsp::PluginInfo> plugin_info(std::string_view id) override {
    // An empty answer from the host becomes nullopt.
    if (const auto info = davud_clap_host::plugin_info(id)) return info->get();
    return std::nullopt;
  }
};

}  // namespace

std::shared_ptr<davud_engine::plugins::ClapRegistry> hosted() {
  return std::make_shared<Hosted>();
}

void install() {
  // Starts from the set already in place and replaces only its CLAP entry, so the other registries
  // are carried over.
  auto registries = davud_engine::plugins::host_registries();
  registries.clap = hosted();
  davud_engine::plugins::install_host_registries(std::move(registries));
}

}  // namespace davud_studio::clap_registry
