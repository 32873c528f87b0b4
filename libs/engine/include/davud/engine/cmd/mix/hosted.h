#pragma once
// The lists of hosted plug-ins as the commands see them: one registry per
// plug-in standard, each listing what it has found and describing a plug-in
// by its processor id. The registries are process-wide, as the plug-in hosts
// are: the program installs its hosts' registries once, tests install fakes.
// Until a host is installed its registry lists nothing and knows no id.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/dsp/plugin_info.h"

namespace davud_engine::plugins {

// A scanned CLAP plug-in; `id` is "clap:" and the plug-in id.
struct ClapDescriptor {
  std::string id;
  std::string plugin_id;
  std::string name;
  std::string vendor;
  std::string version;
  std::string description;
  std::vector<std::string> features;
  davud_dsp::Category category = davud_dsp::Category::Other;
  bool is_instrument = false;
  std::string path;

  friend bool operator==(const ClapDescriptor&, const ClapDescriptor&) = default;
};

// A scanned VST3 class; `id` is "vst3:" and the class id in hex.
struct Vst3Descriptor {
  std::string id;
  std::string class_id;
  std::string name;
  std::string vendor;
  std::string version;
  std::string sdk_version;
  std::vector<std::string> sub_categories;
  davud_dsp::Category category = davud_dsp::Category::Other;
  bool is_instrument = false;
  std::string path;

  friend bool operator==(const Vst3Descriptor&, const Vst3Descriptor&) = default;
};

// The JSON objects of the listing commands, keys in the order of the fields.
nlohmann::ordered_json to_json(const ClapDescriptor& descriptor);
nlohmann::ordered_json to_json(const Vst3Descriptor& descriptor);

// One host's registry. Implementations guard their own state: every call may
// come from any thread.
template <class Descriptor>
class Registry {
 public:
  virtual ~Registry() = default;
  // The known plug-ins, scanning first when no scan has run yet.
  virtual std::vector<Descriptor> scan() = 0;
  // Forgets the results and the descriptions read so far, and scans again.
  virtual std::vector<Descriptor> rescan() = 0;
  // The description of a plug-in of this host found by its processor id;
  // none for an id of another form, an unknown plug-in or a failed read.
  virtual std::optional<davud_dsp::PluginInfo> plugin_info(std::string_view id) = 0;
};

using ClapRegistry = Registry<ClapDescriptor>;
using Vst3Registry = Registry<Vst3Descriptor>;

struct HostRegistries {
  std::shared_ptr<ClapRegistry> clap;
  std::shared_ptr<Vst3Registry> vst3;
};

// The registries installed now (never null: empty ones until installed).
HostRegistries host_registries();
// Installs registries; a null member installs an empty registry for that host.
// Answers the ones it replaces, so a test can put them back.
HostRegistries install_host_registries(HostRegistries registries);

// The VST3 classes the program keeps between runs (the scanner's saved
// list, an array of objects with the descriptor's keys), without loaded
// modules: it lists them and describes none. Elements that are not objects
// with a "vst3:" id are left out.
std::shared_ptr<Vst3Registry> kept_vst3_list(const nlohmann::ordered_json& found);

}  // namespace davud_engine::plugins
