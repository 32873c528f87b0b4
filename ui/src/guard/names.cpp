#include "davud/ui/guard/names.h"

#include "davud/clap_host/registry.h"
#include "davud/dsp/registry.h"
#include "davud/plugin_guard/guardian.h"

namespace davud_ui::guard {

std::string blocked_name(const Vst3Names& vst3, std::string_view id, std::string_view recorded) {
  if (const auto* info = davud_dsp::plugin_info(id)) return info->name;
  if (vst3) {
    if (auto name = vst3(id)) return *name;
  }
  // The CLAP plug-ins the launch listed, as listed: nothing is opened again.
  if (id.starts_with("clap:")) {
    if (const auto listed = davud_clap_host::registry::cached()) {
      for (const auto& plugin : *listed) {
        if (plugin.id == id && !plugin.name.empty()) return plugin.name;
      }
    }
  }
  // As the start that set it aside knew it (no scan lists it now).
  if (!recorded.empty()) return std::string(recorded);
  // A hosted plug-in of another kind is named by its id: asking its host for a
  // description would load the very plug-in that was set aside.
  return std::string(id);
}

std::string listed_name(const davud_plugin_guard::Guardian* guardian, const Vst3Names& vst3, std::string_view id) {
  std::string recorded;
  if (guardian != nullptr) {
    for (auto& blocked : guardian->blocked()) {
      if (blocked.id == id) {
        recorded = std::move(blocked.name);
        break;
      }
    }
  }
  return blocked_name(vst3, id, recorded);
}

std::string bundle_name(const std::filesystem::path& bundle) {
  const std::string file = bundle.filename().string();
  const auto dot = file.rfind('.');
  if (dot == std::string::npos || dot == 0) return file;
  return file.substr(0, dot);
}

}  // namespace davud_ui::guard
