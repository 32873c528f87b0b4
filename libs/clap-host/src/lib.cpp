#include "davud/clap_host/lib.h"

#include <spdlog/spdlog.h>

#include "davud/clap_host/descriptor.h"
#include "davud/clap_host/ffi/shield.h"
#include "davud/clap_host/registry.h"

namespace davud_clap_host {

namespace {

// What making an instance gives back when the plug-in threw while it was
// made (in the factory's create or in its init): no instance, only the news
// of the throw, which the caller tells like a throw from any other call of a
// host (call_threw). Nothing of the plug-in is called through it.
class ThrewWhileMade final : public davud_dsp::Plugin {
 public:
  explicit ThrewWhileMade(std::string_view id) { info_.id = id; }
  const davud_dsp::PluginInfo& info() const override { return info_; }
  void prepare(float, std::size_t, std::size_t) override {}
  void reset() override {}
  bool set_param(std::string_view, float) override { return false; }
  std::optional<float> param(std::string_view) const override { return std::nullopt; }
  void process(davud_dsp::Channels, std::size_t) override {}
  std::optional<davud_dsp::StateBytes> save_state() override { return std::nullopt; }
  bool load_state(std::span<const std::uint8_t>) override { return false; }
  bool call_threw() const override { return true; }

 private:
  davud_dsp::PluginInfo info_;
};

bool threw_while_made(const ClapError& error) {
  const auto* create = std::get_if<ClapError::Create>(&error.value);
  return create != nullptr && create->reason.starts_with(ffi::shield::kThrew);
}

}  // namespace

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
    if (threw_while_made(made.error())) return std::make_unique<ThrewWhileMade>(id);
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
