/*
 * Keeps one list of the audio systems and their devices in the kit's memory, and reads or changes
 * the audio configuration against it. The systems function fills that cache from the device watch
 * or the player, while output_device and input_channels only read it through cached and so start
 * no listing of their own. A configuration member that is absent or of the wrong type counts as
 * not set, and the fallbacks go on from there. Changes pass through apply, which hands them to the
 * host and then writes the status text.
 */
#include "davud/ui/audio_ui/devices.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "davud/model/session.h"

#include "davud/ui/app/device_choice.h"

namespace davud_ui::audio_ui {

namespace {

// The device watch's list the cache last took, so that each one is taken once
// and a listing asked for later is not replaced by an older watch list.
davud_kit::ui::Id watch_taken_id() { return davud_kit::ui::derive(0, "audio_systems_watch_taken"); }

void adopt_watch_list(const Host& host, davud_kit::ui::Context& kit) {
  const app::DeviceList& newest = host.watched;
  if (!newest) return;
  auto taken = kit.memory().get<app::DeviceList>(watch_taken_id());
  if (taken && *taken == newest) return;
  kit.memory().insert(watch_taken_id(), newest);
  kit.memory().insert(cache_id(), newest);
}

// A silent device counts as not running, so callers fall back to the list or the session instead
// of taking its name and rate.
bool running(const AppCore& core) { return core.player && !core.player->device().silent; }

}  // namespace

davud_kit::ui::Id cache_id() { return davud_kit::ui::derive(0, "audio_systems"); }

app::DeviceList cached(davud_kit::ui::Context& kit) {
  return kit.memory().get<app::DeviceList>(cache_id()).value_or(nullptr);
}

// The watch list is adopted first, so that a newer one wins over the cached list. With refresh set
// the cache is passed over and the player is asked; the watch list steps in when there is no
// player or it gives no list.
app::DeviceList systems(const Host& host, davud_kit::ui::Context& kit, bool refresh) {
  adopt_watch_list(host, kit);
  if (!refresh) {
    if (auto list = cached(kit)) return list;
  }
  app::DeviceList fresh = host.core.player ? host.core.player->list_devices() : nullptr;
  if (!fresh) fresh = host.watched;
  // A null list is not stored: an earlier cached list stays, and with nothing cached the next call
  // tries again.
  if (fresh) kit.memory().insert(cache_id(), fresh);
  return fresh;
}

const app::DeviceSystem* chosen(const std::vector<app::DeviceSystem>& systems, const Json& configuration) {
  return app::devices::current_system(systems, configuration);
}

// The views point into the names of the given devices, so they hold only while that vector lives
// unchanged.
std::vector<std::string_view> names(const std::vector<app::DeviceEntry>& devices) {
  std::vector<std::string_view> out;
  out.reserve(devices.size());
  for (const auto& device : devices) out.emplace_back(device.name);
  return out;
}

const app::DeviceEntry* default_device(const std::vector<app::DeviceEntry>& devices) {
  auto found = std::ranges::find_if(devices, [](const app::DeviceEntry& d) { return d.is_default; });
  return found == devices.end() ? nullptr : &*found;
}

// The first match wins when two devices share a name. The pointer leads into the caller's vector
// and must not outlive it.
const app::DeviceEntry* named(const std::vector<app::DeviceEntry>& devices, std::string_view name) {
  auto found = std::ranges::find_if(devices, [&](const app::DeviceEntry& d) { return d.name == name; });
  return found == devices.end() ? nullptr : &*found;
}

// A configured output that is not in the list gives way to the default one. Unlike picked, this
// does not go on to the first device, so it returns null when no output is marked as default.
const app::DeviceEntry* chosen_output(const app::DeviceSystem& system, const Json& configuration) {
  if (auto wanted = text_member(configuration, "output")) {
    if (const auto* device = named(system.outputs, *wanted)) return device;
  }
  return default_device(system.outputs);
}

// 512 frames at 48000 Hz give 512 * 1000 / 48000, shown as 10.7 ms. A rate of 0, which a
// configuration can hold, is replaced by 1 to avoid dividing by zero.
std::string buffer_said(std::uint32_t frames, std::uint32_t rate) {
  const double ms = static_cast<double>(frames) * 1000.0 / static_cast<double>(rate == 0 ? 1 : rate);
  return fmt::format("{}  \u00b7  {:.1f} ms", frames, ms);
}

std::optional<std::string> text_member(const Json& configuration, std::string_view key) {
  if (!configuration.is_object()) return std::nullopt;
  auto found = configuration.find(key);
  if (found == configuration.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Takes whole numbers from 0 to 4294967295. A negative number, a fraction such as 48000.0 or the
// value 4294967296 counts as not set, so nothing is cut down silently by the cast.
std::optional<std::uint32_t> number_member(const Json& configuration, std::string_view key) {
  if (!configuration.is_object()) return std::nullopt;
  auto found = configuration.find(key);
  if (found == configuration.end() || !found->is_number_integer() || found->get<std::int64_t>() < 0) {
    return std::nullopt;
  }
  const auto value = found->get<std::uint64_t>();
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::vector<DeviceName> device_names(const Host& host, davud_kit::ui::Context& kit, bool inputs) {
  std::vector<DeviceName> out;
  const app::DeviceList list = systems(host, kit, false);
  if (!list) return out;
  const auto* system = chosen(*list, host.core.state.audio);
  if (system == nullptr) return out;
  for (const auto& device : inputs ? system->inputs : system->outputs) {
    out.push_back({device.name, device.max_channels, device.is_default});
  }
  return out;
}

namespace {

// The configured device of a direction, else the default one, else the first.
const app::DeviceEntry* picked(const std::vector<app::DeviceEntry>& devices, const Json& configuration,
                               std::string_view key) {
  if (auto wanted = text_member(configuration, key)) {
    if (const auto* device = named(devices, *wanted)) return device;
  }
  if (const auto* device = default_device(devices)) return device;
  return devices.empty() ? nullptr : &devices.front();
}

}  // namespace

// A configured name counts only if the cached list has it; otherwise the default or first output
// is named. The result is empty when nothing is cached.
std::string output_device(const AppCore& core, davud_kit::ui::Context& kit) {
  if (running(core)) return core.player->device().name;
  const app::DeviceList list = cached(kit);
  if (!list) return {};
  const auto* system = chosen(*list, core.state.audio);
  if (system == nullptr) return {};
  const auto* device = picked(system->outputs, core.state.audio, "output");
  return device == nullptr ? std::string() : device->name;
}

std::pair<std::string, std::uint64_t> input_channels(const AppCore& core, davud_kit::ui::Context& kit) {
  const app::DeviceList list = cached(kit);
  const auto* system = list ? chosen(*list, core.state.audio) : nullptr;
  const auto* device = system ? picked(system->inputs, core.state.audio, "input") : nullptr;
  // With an input open, the player's own channel count is used rather than the listed maximum, and
  // a count of 0 is raised to 1.
  if (core.player && core.player->has_input()) {
    // The recorder opens the configured input; its name comes from the configuration or the list.
    std::string name = device ? device->name : text_member(core.state.audio, "input").value_or("");
    return {std::move(name), std::max<std::uint64_t>(core.player->input_channels(), 1)};
  }
  // With no input known, callers still get 8 channels to offer, under an empty name.
  if (device == nullptr) return {"", 8};
  return {device->name, std::max<std::uint64_t>(device->max_channels, 1)};
}

// A rate fixed in the configuration comes first, then that of the running device, then the
// session's.
std::uint32_t shown_rate(const AppCore& core) {
  if (auto fixed = number_member(core.state.audio, "sample_rate")) return *fixed;
  if (running(core)) return core.player->device().rate;
  return core.engine.session().sample_rate.hz;
}

// Starts from the whole present configuration, so the other members survive. No output means the
// member is erased, which stands for the system default. The new configuration is returned even
// when apply fails.
Json choose_device(const Host& host, const std::optional<std::string>& output) {
  Json configuration = host.core.state.audio.is_object() ? host.core.state.audio : Json::object();
  if (output) {
    configuration["output"] = *output;
  } else {
    configuration.erase("output");
  }
  apply(host, configuration);
  return configuration;
}

void apply(const Host& host, Json configuration) {
  std::string& status = host.core.status;
  if (auto applied = host.apply_config(std::move(configuration)); !applied) {
    status = applied.error();
    return;
  }
  if (!host.core.player) return;
  // Read after the configuration was applied, so the status names the device now open and not the
  // one asked for.
  const auto device = host.core.player->device();
  if (device.silent) {
    status = "No audio device could be opened.";
    return;
  }
  status = fmt::format("Audio: \u201c{}\u201d at {} Hz.", device.name, device.rate);
}

}  // namespace davud_ui::audio_ui
