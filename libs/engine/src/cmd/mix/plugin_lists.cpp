// The hosted plug-in lists and their one-row families.

#include "davud/engine/cmd/mix/plugin_lists.h"

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/catalogue.h"
#include "davud/engine/cmd/mix/hosted.h"
#include "davud/engine/cmd/params.h"

namespace davud_engine::cmd {

namespace {

// Shared by both formats: a registry fits if it has scan() and rescan() and plugins::to_json
// accepts its descriptors. The answer keeps the registry's order.
template <class Registry>
CommandResult listing(Registry& registry, const nlohmann::ordered_json& params) {
  const bool rescan = bool_or(params, "rescan", false);
  const auto found = rescan ? registry.rescan() : registry.scan();
  // Made as an array from the start, so that finding no plug-ins answers [] and not null.
  auto list = nlohmann::ordered_json::array();
  for (const auto& descriptor : found) list.push_back(plugins::to_json(descriptor));
  return list;
}

constexpr CommandSpec kClapRows[] = {
    {.id = "engine.clap_plugins", .label = "List CLAP Plugins",
     .params = "{rescan?: bool} → [{id: \"clap:…\", plugin_id, name, vendor, version, description, features, category, is_instrument, path}]",
     .enabled = &always, .run = &clap::list_plugins},
};

constexpr CommandSpec kVst3Rows[] = {
    {.id = "engine.vst3_plugins", .label = "List VST3 Plugins",
     .params = "{rescan?: bool} → [{id: \"vst3:<class id hex>\", class_id, name, vendor, version, sdk_version, sub_categories, category, is_instrument, path}]",
     .enabled = &always, .run = &vst3::list_plugins},
};

}  // namespace

CommandResult clap::list_plugins(Engine&, const nlohmann::ordered_json& params) {
  return listing(*plugins::host_registries().clap, params);
}

// The vst3 registry must be installed before this runs, because its pointer is dereferenced at
// once; install_plugin_hosts() does that with a Vst3Host.
CommandResult vst3::list_plugins(Engine&, const nlohmann::ordered_json& params) {
  return listing(*plugins::host_registries().vst3, params);
}

CommandTable clap::specs() { return kClapRows; }
CommandTable vst3::specs() { return kVst3Rows; }

}  // namespace davud_engine::cmd
