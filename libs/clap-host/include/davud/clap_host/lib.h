#pragma once
// The CLAP host's processor ids and its error values.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "davud/clap_host/descriptor.h"
#include <string_view>
#include <variant>

namespace davud_clap_host {

// The errors of hosting CLAP plug-ins. Every field is text.
struct ClapError {
  struct Load {
    std::string path;
    std::string reason;
  };
  struct NotFound {
    std::string id;
  };
  struct Create {
    std::string id;
    std::string reason;
  };
  struct Processing {
    std::string message;
  };
  struct Unsupported {};

  std::variant<Load, NotFound, Create, Processing, Unsupported> value;

  static ClapError load(std::string path, std::string reason) { return {Load{std::move(path), std::move(reason)}}; }
  static ClapError not_found(std::string id) { return {NotFound{std::move(id)}}; }
  static ClapError create(std::string id, std::string reason) { return {Create{std::move(id), std::move(reason)}}; }
  static ClapError processing(std::string message) { return {Processing{std::move(message)}}; }

  // The text shown to the user and written to the log.
  std::string display() const;
};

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
