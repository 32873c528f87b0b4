#include "davud/mix/instances.h"

#include <algorithm>

#include "davud/dsp/registry.h"
#include "davud/mix/guarded_plugin.h"
#include "davud/mix/strip.h"
#include "davud/mix/throw_reasons.h"
#include "davud/model/b64.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/plugin_formats/registry.h"
#include "davud/plugin_guard/guardian.h"

namespace davud_mix::instances {

namespace {

constexpr std::string_view kInstancesTarget = kWarningTarget;

std::optional<std::vector<std::uint8_t>> decoded_state(const davud_model::mixer::Insert& insert) {
  if (!insert.state) return std::nullopt;
  return davud_model::b64::decode(*insert.state);
}

// A built-in processor, else one of the format the id names among those the
// program registered (the hosts log why one could not be made).
std::unique_ptr<davud_dsp::Plugin> offer_to_hosts(std::string_view id) {
  if (auto built_in = davud_dsp::create(id)) return built_in;
  const davud_plugin_formats::Registry* formats = davud_plugin_formats::installed();
  if (formats == nullptr) return nullptr;
  auto hosted = formats->make(id);
  return hosted ? std::move(*hosted) : nullptr;
}

// Takes the stored state, then prepares (the order the hosts need).
std::optional<CreatedInstance> set_up(std::unique_ptr<davud_dsp::Plugin> instance, std::string_view id,
                                      std::optional<std::span<const std::uint8_t>> state, float sample_rate,
                                      std::size_t max_block, std::size_t channels, bool offline, WarningSink warn) {
  CreatedInstance made;
  if (offline) instance->set_offline(true);
  if (state && !instance->load_state(*state)) {
    warn(kInstancesTarget, std::string(id) + ": the plugin did not accept its stored state");
    made.state_rejected = true;
  }
  instance->prepare(sample_rate, max_block, channels);
  made.instance = std::move(instance);
  return made;
}

std::optional<CreatedInstance> make_instance(std::string_view id, std::optional<std::span<const std::uint8_t>> state,
                                             float sample_rate, std::size_t max_block, std::size_t channels,
                                             bool offline, WarningSink warn) {
  std::unique_ptr<davud_dsp::Plugin> instance = offer_to_hosts(id);
  if (!instance) return std::nullopt;
  return set_up(std::move(instance), id, state, sample_rate, max_block, channels, offline, warn);
}

}  // namespace

bool is_third_party(std::string_view id) noexcept {
  if (id.size() > 4 && (id.starts_with("clap:") || id.starts_with("vst3:"))) return true;
  return id.size() >= 3 && id.starts_with("au:");
}

std::vector<InstanceSpec> instance_specs(const davud_model::session::Session& session) {
  std::vector<InstanceSpec> specs;
  const std::size_t main = main_channels(session);
  for (const auto& track : session.tracks) {
    const std::size_t width = strip::strip_channels(track, main);
    const auto& inserts = track.mixer.inserts;
    for (std::size_t i = 0; i < inserts.size(); ++i) {
      if (!inserts[i] || !is_third_party(inserts[i]->plugin)) continue;
      specs.push_back({inserts[i]->plugin, decoded_state(*inserts[i]), track.id, i, width});
    }
    if (track.instrument && is_third_party(track.instrument->plugin)) {
      specs.push_back({track.instrument->plugin, decoded_state(*track.instrument), track.id,
                       strip::kInstrumentSlotIndex, std::max<std::size_t>(width, 2)});
    }
  }
  return specs;
}

std::optional<CreatedInstance> create_instance_for(std::string_view id,
                                                   std::optional<std::span<const std::uint8_t>> state,
                                                   float sample_rate, std::size_t max_block, std::size_t channels,
                                                   bool offline, davud_plugin_guard::Guardian* guardian,
                                                   WarningSink warn) {
  // Places that make instances without a guardian of their own (the
  // engine's offline renders) are watched by the one the application started.
  if (guardian == nullptr) guardian = davud_plugin_guard::process_guardian();
  if (guardian == nullptr || !is_third_party(id)) return make_instance(id, state, sample_rate, max_block, channels, offline, warn);
  if (guardian->is_blocked(id)) {
    return CreatedInstance{.set_aside = SetAside::NotLoaded};
  }
  // Each watch file lives while its step runs, so a crash there leaves it
  // behind as evidence naming the step.
  std::unique_ptr<davud_dsp::Plugin> instance;
  {
    const davud_plugin_guard::Watch watch = guardian->watch(davud_plugin_guard::Step::Load, id);
    // Made on this thread (the formats tie it there) and watched like the
    // instance's later starts. A constructor or start that never comes back
    // is given up, its thread taken back; one that throws (its constructor,
    // its start, the state its host reads) is caught here. Either sets the
    // plug-in aside at once: the insert stays with its stored state, bypassed.
    const davud_plugin_guard::ProcessWatch marks(guardian, guardian->process_name(id));
    bool came_back = true;
    try {
      came_back = marks.run(davud_plugin_guard::Step::Load, [&] { instance = offer_to_hosts(id); });
    } catch (...) {
      guardian->note_hang(id, throw_reasons::threw_reason(davud_plugin_guard::Step::Load));
      warn(kInstancesTarget, std::string(id) + ": " + std::string(throw_reasons::kLoadThrew));
      return std::nullopt;
    }
    if (!came_back) {
      // Whatever it made is left behind with the call.
      (void)instance.release();
      warn(kInstancesTarget, std::string(id) + ": " + std::string(davud_plugin_guard::kLoadHangReason));
      return std::nullopt;
    }
  }
  if (!instance) return std::nullopt;
  // A throw its host caught while it made and started the instance.
  if (instance->call_threw()) {
    guardian->note_hang(id, throw_reasons::kLoadThrew);
    warn(kInstancesTarget, std::string(id) + ": " + std::string(throw_reasons::kLoadThrew));
    return std::nullopt;
  }
  instance = guarded_plugin::guard_plugin(std::move(instance), *guardian, std::string(id));
  auto made = set_up(std::move(instance), id, state, sample_rate, max_block, channels, offline, warn);
  // Set aside while it was set up (it threw or stopped answering): no instance,
  // as for one set aside before.
  if (guardian->is_blocked(id)) return CreatedInstance{.set_aside = SetAside::WhileStarted};
  return made;
}

std::optional<CreatedInstance> create_instance_for(std::string_view id,
                                                   std::optional<std::span<const std::uint8_t>> state,
                                                   float sample_rate, std::size_t max_block, std::size_t channels,
                                                   bool offline) {
  const auto ignore = [](std::string_view, std::string_view) {};
  return create_instance_for(id, state, sample_rate, max_block, channels, offline, nullptr, ignore);
}

std::optional<CreatedInstance> create_instance(std::string_view id, std::optional<std::span<const std::uint8_t>> state,
                                               float sample_rate, std::size_t max_block, std::size_t channels) {
  return create_instance_for(id, state, sample_rate, max_block, channels, false);
}

}  // namespace davud_mix::instances
