#pragma once
// The names the Zavodu Redovavi's texts and list give plug-ins set aside.
// Nothing is loaded to find one: a plug-in set aside is never loaded again.

#include <filesystem>
#include <string>
#include <string_view>

#include "davud/ui/guard/host.h"

namespace davud_plugin_guard {
class Guardian;
}  // namespace davud_plugin_guard

namespace davud_ui::guard {

// The name a blocked plug-in id is listed by: a built-in processor's, the
// name in the VST3 scan's list, the CLAP plug-in's the launch listed, the
// name `recorded` when it was set aside, else the id itself.
std::string blocked_name(const Vst3Names& vst3, std::string_view id, std::string_view recorded = {});
// As blocked_name, with the name the Guardian recorded for `id` (none without a Guardian).
std::string listed_name(const davud_plugin_guard::Guardian* guardian, const Vst3Names& vst3, std::string_view id);
// The name a guarded bundle is listed by: its file name without its extension.
std::string bundle_name(const std::filesystem::path& bundle);

}  // namespace davud_ui::guard
