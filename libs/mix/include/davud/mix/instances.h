#pragma once
// Which processor instances a session needs made away from the audio thread
// (hosted plug-ins of other makers), and the one way every instance is made,
// built-in or hosted.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "davud/dsp/plugin.h"
#include "davud/json/function_ref.h"
#include "davud/mix/set_aside.h"
#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}
namespace davud_plugin_guard {
class Guardian;
}

namespace davud_mix::instances {

// What one hosted instance of the session needs.
struct InstanceSpec {
  std::string id;                                  // the insert's processor id
  std::optional<std::vector<std::uint8_t>> state;  // decoded stored state; none when absent or not Base64
  davud_model::TrackId track;
  std::size_t slot = 0;      // insert position or the instrument slot index
  std::size_t channels = 0;  // channel count to prepare
};

// An instance made on another thread, waiting for the engine to adopt it.
struct PreparedInstance {
  std::string id;
  std::unique_ptr<davud_dsp::Plugin> instance;
  davud_model::TrackId track;
  std::size_t slot = 0;
  std::size_t channels = 0;
  // A built-in insert started at its stored values where it was made: the
  // values it was sent, one per stored parameter in name order, and the
  // fingerprint of their names (empty and 0 when it was not started).
  std::vector<float> values;
  std::uint64_t names_print = 0;
};

struct CreatedInstance {
  std::unique_ptr<davud_dsp::Plugin> instance;
  bool state_rejected = false;  // the stored state was refused; the instance is still usable
  // Why there is no instance: the Zavodu Redovavi set the plug-in aside.
  std::optional<SetAside> set_aside;
};

// The log target of the warning lines of instance creation.
inline constexpr std::string_view kWarningTarget = "davud_mix::instances";

// Receives warning lines (target, text) of instance creation.
using WarningSink = davud_json::FunctionRef<void(std::string_view target, std::string_view text)>;

// Ids of processors of other makers: "clap:" or "vst3:" and more, or "au:".
bool is_third_party(std::string_view id) noexcept;

// The hosted inserts and instruments of every track, in session order.
std::vector<InstanceSpec> instance_specs(const davud_model::session::Session& session);

// Makes and prepares an instance (set_offline, load_state, prepare, in this
// order); none when neither the built-in processors nor a plug-in format the
// program registered (davud/plugin_formats/registry.h) makes it. With a
// guardian, a hosted id it has set aside is not loaded (an instance record
// without an instance, saying so in `set_aside`), and any other hosted
// id is loaded under a watch.
std::optional<CreatedInstance> create_instance_for(std::string_view id,
                                                   std::optional<std::span<const std::uint8_t>> state,
                                                   float sample_rate, std::size_t max_block, std::size_t channels,
                                                   bool offline);
std::optional<CreatedInstance> create_instance_for(std::string_view id,
                                                   std::optional<std::span<const std::uint8_t>> state,
                                                   float sample_rate, std::size_t max_block, std::size_t channels,
                                                   bool offline, davud_plugin_guard::Guardian* guardian,
                                                   WarningSink warn);
// create_instance_for for the live engine (not offline).
std::optional<CreatedInstance> create_instance(std::string_view id, std::optional<std::span<const std::uint8_t>> state,
                                               float sample_rate, std::size_t max_block, std::size_t channels);

}  // namespace davud_mix::instances
