#pragma once
// The CLAP host's processor ids and its error values.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/clap_host/descriptor.h"
#include "davud/dsp/host_error.h"

namespace davud_clap_host {

struct ClapFormat {
  static constexpr std::string_view name = "CLAP";
};

// The errors of hosting CLAP plug-ins.
using ClapError = davud_dsp::HostError<ClapFormat>;

inline constexpr std::string_view kIdPrefix = "clap:";

// The plug-in's own id of a "clap:" processor id: at least one byte, no NUL.
std::optional<std::string> parse_id(std::string_view id);

}  // namespace davud_clap_host

namespace davud_dsp {
class Plugin;
struct PluginInfo;
}  // namespace davud_dsp

namespace davud_clap_host {

// The CLAP host's entry: a prepared processor for a "clap:" id; nothing for an
// id of another form, and nothing with a warning in the log when the plug-in
// cannot be made.
std::unique_ptr<davud_dsp::Plugin> create(std::string_view id);

// The registry's description of a plug-in (see registry.h).
std::optional<std::reference_wrapper<const davud_dsp::PluginInfo>> plugin_info(std::string_view id);

// The registry's operations, as the rest of the program calls them. (The
// listing calls live here only: `scan` at the top level names the discovery
// functions.)
namespace api {
using davud_clap_host::plugin_info;
std::vector<ClapDescriptor> scan();
std::vector<ClapDescriptor> rescan();
std::expected<std::unique_ptr<davud_dsp::Plugin>, ClapError> instantiate(std::string_view id);
}  // namespace api

}  // namespace davud_clap_host
