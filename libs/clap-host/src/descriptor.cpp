/*
 * Turns a plug-in descriptor into a JSON object, and gives an error instead when its path cannot
 * be written as text without loss.
 */
#include "davud/clap_host/descriptor.h"

#include "davud/clap_host/ffi/text.h"

namespace davud_clap_host {

std::expected<nlohmann::json, std::string> to_json(const ClapDescriptor& d) {
  const std::string path = d.path.native();
  // A path holding bytes that are not UTF-8 comes back changed from the lossy conversion, so
  // comparing the two stops a different path from being stored.
  if (ffi::utf8_lossy(path) != path) return std::unexpected(std::string(kInvalidPathText));
  nlohmann::json out = nlohmann::json::object();
  out["id"] = d.id;
  out["plugin_id"] = d.plugin_id;
  out["name"] = d.name;
  out["vendor"] = d.vendor;
  out["version"] = d.version;
  out["description"] = d.description;
  out["features"] = d.features;
  out["category"] = std::string(davud_dsp::category_name(d.category));
  out["is_instrument"] = d.is_instrument;
  out["path"] = path;
  return out;
}

}  // namespace davud_clap_host
