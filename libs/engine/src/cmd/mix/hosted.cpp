/*
 * Holds the process-wide pair of CLAP and VST3 registries behind a mutex and converts plug-in
 * descriptors to JSON. Readers take a copy of the shared pointers, so a registry they are using
 * stays alive when another pair is swapped in. A missing registry is replaced by an empty one,
 * which means neither pointer in the holder is ever null. A saved VST3 list can be read back from
 * JSON into a registry that only repeats that list.
 */
#include "davud/engine/cmd/mix/hosted.h"

#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

namespace davud_engine::plugins {

namespace {

// Takes the place of a host that is absent: it finds no plug-ins and describes none, so callers
// need no null check.
template <class Descriptor>
class EmptyRegistry final : public Registry<Descriptor> {
 public:
  std::vector<Descriptor> scan() override { return {}; }
  std::vector<Descriptor> rescan() override { return {}; }
  std::optional<davud_dsp::PluginInfo> plugin_info(std::string_view) override { return std::nullopt; }
};

// Serves a fixed list, handing out a copy on each scan. It can list plug-ins but not describe
// them: plugin_info gives nothing even for an id in the list.
class KeptVst3List final : public Vst3Registry {
 public:
  explicit KeptVst3List(std::vector<Vst3Descriptor> kept) : kept_(std::move(kept)) {}
  std::vector<Vst3Descriptor> scan() override {
    const std::lock_guard lock(mutex_);
    return kept_;
  }
  // Without loaded modules there is nothing to scan again: the kept list stands.
  std::vector<Vst3Descriptor> rescan() override { return scan(); }
  std::optional<davud_dsp::PluginInfo> plugin_info(std::string_view) override { return std::nullopt; }

 private:
  std::mutex mutex_;
  std::vector<Vst3Descriptor> kept_;
};

struct Installed {
  std::mutex mutex;
  HostRegistries registries;
};

// The process-wide registries, as the plug-in hosts themselves are process-wide.
Installed& installed() {
  // A function-local static is built once, on first use, also when several threads arrive
  // together.
  static Installed holder{{}, {std::make_shared<EmptyRegistry<ClapDescriptor>>(),
                               std::make_shared<EmptyRegistry<Vst3Descriptor>>()}};
  return holder;
}

// A missing key and a value of another type both give an empty string, so a malformed entry does
// not throw.
std::string text_of(const nlohmann::ordered_json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

nlohmann::ordered_json to_json(const ClapDescriptor& d) {
  return {{"id", d.id},
          {"plugin_id", d.plugin_id},
          {"name", d.name},
          {"vendor", d.vendor},
          {"version", d.version},
          {"description", d.description},
          {"features", d.features},
          {"category", davud_dsp::category_name(d.category)},
          {"is_instrument", d.is_instrument},
          {"path", d.path}};
}

// kept_vst3_list reads these same keys back, so a key renamed here has to be renamed there too.
nlohmann::ordered_json to_json(const Vst3Descriptor& d) {
  return {{"id", d.id},
          {"class_id", d.class_id},
          {"name", d.name},
          {"vendor", d.vendor},
          {"version", d.version},
          {"sdk_version", d.sdk_version},
          {"sub_categories", d.sub_categories},
          {"category", davud_dsp::category_name(d.category)},
          {"is_instrument", d.is_instrument},
          {"path", d.path}};
}

HostRegistries host_registries() {
  auto& holder = installed();
  const std::lock_guard lock(holder.mutex);
  return holder.registries;
}

// Returns the pair that was installed before, which lets the caller put it back later. The old
// registries leave with the return value and are therefore not destroyed while the lock is held.
HostRegistries install_host_registries(HostRegistries registries) {
  if (!registries.clap) registries.clap = std::make_shared<EmptyRegistry<ClapDescriptor>>();
  if (!registries.vst3) registries.vst3 = std::make_shared<EmptyRegistry<Vst3Descriptor>>();
  auto& holder = installed();
  const std::lock_guard lock(holder.mutex);
  std::swap(holder.registries, registries);
  return registries;
}

// Anything but an array yields an empty list, and unusable entries are skipped one by one rather
// than failing the whole list.
std::shared_ptr<Vst3Registry> kept_vst3_list(const nlohmann::ordered_json& found) {
  std::vector<Vst3Descriptor> kept;
  if (found.is_array()) {
    for (const auto& item : found) {
      if (!item.is_object()) continue;
      Vst3Descriptor d;
      d.id = text_of(item, "id");
      // This also drops entries without an id, since text_of gives an empty string for them.
      if (!d.id.starts_with("vst3:")) continue;
      d.class_id = text_of(item, "class_id");
      d.name = text_of(item, "name");
      d.vendor = text_of(item, "vendor");
      d.version = text_of(item, "version");
      d.sdk_version = text_of(item, "sdk_version");
      if (const auto subs = item.find("sub_categories"); subs != item.end() && subs->is_array()) {
        for (const auto& sub : *subs) {
          if (sub.is_string()) d.sub_categories.push_back(sub.get<std::string>());
        }
      }
      // A missing or unknown category name becomes Other.
      d.category = davud_dsp::category_from_name(text_of(item, "category")).value_or(davud_dsp::Category::Other);
      if (const auto instrument = item.find("is_instrument"); instrument != item.end() && instrument->is_boolean()) {
        d.is_instrument = instrument->get<bool>();
      }
      d.path = text_of(item, "path");
      kept.push_back(std::move(d));
    }
  }
  return std::make_shared<KeptVst3List>(std::move(kept));
}

}  // namespace davud_engine::plugins
