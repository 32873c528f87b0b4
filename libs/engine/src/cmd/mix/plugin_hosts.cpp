/*
 * Puts the VST3 host behind the registry interface that the listing commands read, copying its
 * descriptors into the engine's own type. install_plugin_hosts() makes that registry available to
 * the commands, and shutdown_plugin_hosts() shuts down the host behind it.
 */
#include "davud/engine/cmd/mix/plugin_hosts.h"

#include "davud/engine/cmd/mix/hosted.h"
#include "davud/vst3_host/lib.h"

namespace davud_engine {

namespace {

plugins::Vst3Descriptor listed(const davud_vst3_host::Vst3Descriptor& d) {
  // The values go in by position, so their order must match the fields of plugins::Vst3Descriptor.
  // Two fields of the same type could be swapped without a compile error.
  return {d.id,           d.class_id,         d.name,     d.vendor,          d.version,
          d.sdk_version,  d.sub_categories,   d.category, d.is_instrument,   d.path.string()};
}

// The VST3 host's process-wide registry behind the commands' interface.
class Vst3Host final : public plugins::Vst3Registry {
 public:
  std::vector<plugins::Vst3Descriptor> scan() override { return converted(davud_vst3_host::scan()); }
  std::vector<plugins::Vst3Descriptor> rescan() override { return converted(davud_vst3_host::rescan()); }
  std::optional<davud_dsp::PluginInfo> plugin_info(std::string_view id) override {
    // Null from the host becomes an empty optional; a hit is copied out, so the caller holds no
    // pointer into the host.
    if (const auto* info = davud_vst3_host::plugin_info(id)) return *info;
    return std::nullopt;
  }

 private:
  static std::vector<plugins::Vst3Descriptor> converted(const std::vector<davud_vst3_host::Vst3Descriptor>& list) {
    std::vector<plugins::Vst3Descriptor> out;
    out.reserve(list.size());
    for (const auto& d : list) out.push_back(listed(d));
    return out;
  }
};

}  // namespace

void install_plugin_hosts() {
  // Starts from the registries already installed and replaces just vst3, so a CLAP registry set
  // earlier stays.
  auto installed = plugins::host_registries();
  installed.vst3 = std::make_shared<Vst3Host>();
  plugins::install_host_registries(std::move(installed));
}

void shutdown_plugin_hosts() { davud_vst3_host::shutdown(); }

}  // namespace davud_engine
