#include "davud/ui/sound_app/devices.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "davud/model/session.h"
#include "davud/ui/sound_app/audio.h"
#include "davud/ui/sound_app/playback.h"

namespace davud_ui::app::devices {

namespace {

std::string in_quotes(std::string_view name) { return "\u201c" + std::string(name) + "\u201d"; }

std::optional<std::string> text_member(const nlohmann::ordered_json& audio, const char* key) {
  if (!audio.is_object()) return std::nullopt;
  auto found = audio.find(key);
  if (found == audio.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

bool has_member(const nlohmann::ordered_json& audio, const char* key) {
  if (!audio.is_object()) return false;
  auto found = audio.find(key);
  return found != audio.end() && !found->is_null();
}

const DeviceEntry* named(const std::vector<DeviceEntry>& list, std::string_view name) {
  for (const auto& entry : list)
    if (entry.name == name) return &entry;
  return nullptr;
}

std::optional<std::string> default_output(const DeviceSystem& system) {
  for (const auto& entry : system.outputs)
    if (entry.is_default) return entry.name;
  return std::nullopt;
}

std::vector<std::string> names(const std::vector<DeviceEntry>& list) {
  std::vector<std::string> out;
  for (const auto& entry : list) out.push_back(entry.name);
  return out;
}

std::optional<std::string> default_input(const DeviceSystem& system) {
  for (const auto& entry : system.inputs)
    if (entry.is_default) return entry.name;
  return std::nullopt;
}

// Whether the open input no longer records from what it should: its device
// went, the chosen one came back, or (none chosen) the system's default
// input moved. Other devices coming and going change nothing: a player that
// connects itself to our input is listed as a device of its own, and
// reopening the input would end the link the user made.
bool input_moved(const Stage& stage, const DeviceSystem& was, const DeviceSystem& now) {
  const std::string in_use = stage.player->input_name();
  if (in_use.empty()) return names(now.inputs) != names(was.inputs);  // a side that does not say
  if (!named(now.inputs, in_use)) return true;
  if (const auto chosen = text_member(stage.state.audio, "input")) {
    return *chosen != in_use && named(now.inputs, *chosen) && !named(was.inputs, *chosen);
  }
  const auto new_default = default_input(now);
  return new_default && *new_default != in_use && new_default != default_input(was);
}

void decide(Stage& stage, const std::vector<DeviceSystem>& old_list, const std::vector<DeviceSystem>& new_list,
            const std::string& before, bool silent_before) {
  const DeviceSystem* now = current_system(new_list, stage.state.audio);
  const DeviceSystem* was = current_system(old_list, stage.state.audio);
  if (!now || !was) return;
  const auto new_default = default_output(*now);
  const auto old_default = default_output(*was);
  std::optional<std::string> appeared;
  for (const auto& entry : now->outputs) {
    if (!named(was->outputs, entry.name)) {
      appeared = entry.name;
      break;
    }
  }
  const bool playing = stage.engine.transport().playing;
  const auto chosen = text_member(stage.state.audio, "output");
  const std::string status_before = stage.status;

  if ((!silent_before && !named(now->outputs, before)) || (silent_before && !now->outputs.empty())) {
    const bool input_failed = stage.live.input_failed;
    audio::reconnect_audio(stage);
    if (silent_before && stage.player && stage.player->device().silent) {
      // The list still named an output that no longer opens (one taken as
      // its server went): the silent clock plays on, the message saying why
      // stays, and the input is not tried again only to bury it.
      stage.live.input_failed = input_failed;
    } else {
      const std::string using_now = device_in_use(stage);
      stage.status = silent_before ? "Audio: now using " + in_quotes(using_now) + "."
                                   : in_quotes(before) + " was disconnected. Now using " + in_quotes(using_now) + ".";
    }
  } else if (chosen && named(now->outputs, *chosen) && *chosen != before && !playing) {
    audio::reconnect_audio(stage);
    stage.status = in_quotes(*chosen) + " is connected again and in use.";
  } else if (!chosen && !playing && !(silent_before && !new_default) &&
             ((new_default && new_default != old_default && *new_default != before) || (!new_default && old_default))) {
    // (The silent clock already plays where the system has no output left.)
    audio::reconnect_audio(stage);
    stage.status = "Audio: now using " + in_quotes(device_in_use(stage)) + ", the system's output.";
  } else if (appeared) {
    stage.status = in_quotes(*appeared) + " connected. Pick it in Studio \u203a Settings \u203a Audio to use it.";
  }

  if (!stage.engine.transport().playing && stage.player && stage.player->has_input() &&
      input_moved(stage, *was, *now)) {
    stage.player->close_input();  // opened again when a track next needs it
  }
  // Only news is logged: a list that changed nothing leaves the last message where it was.
  if (stage.status != status_before) spdlog::info("[davud_ui::app::devices] {}", stage.status);
}

}  // namespace

// The silent clock by its own name, so a message never says it now uses a
// device with no name.
std::string device_in_use(const Stage& stage) {
  if (!stage.player) return {};
  const auto device = stage.player->device();
  return device.silent ? std::string(app::kSilentClockName) : device.name;
}

void follow(Stage& stage) {
  if (!stage.player) return;
  for (auto& notice : stage.player->take_device_notices()) {
    spdlog::info("[davud_ui::app::devices] {}", notice);
    stage.status = std::move(notice);
    stage.repaint_wanted = true;
  }
  auto& following = stage.device_following;
  const std::string before = device_in_use(stage);
  const bool silent_before = stage.player->device().silent;
  const bool recording = stage.engine.transport().recording;

  DeviceList incoming = stage.player->take_device_list();
  if (incoming) {
    ++following.lists_taken;
    following.newest = incoming;
    if (!following.last_systems) {
      following.last_systems = std::move(incoming);
      return;
    }
    if (recording) {
      // Nothing is reopened under a recording; the list waits for its end
      // and is then held against the one from before the recording.
      following.held = std::move(incoming);
      return;
    }
  } else if (!recording && following.held) {
    incoming = std::move(following.held);
  } else {
    return;
  }
  following.held.reset();
  DeviceList old_list = std::exchange(following.last_systems, incoming);
  if (*old_list == *incoming) return;
  decide(stage, *old_list, *incoming, before, silent_before);
  stage.repaint_wanted = true;
}

void follow_project_rate(Stage& stage) {
  if (!stage.player) return;
  const auto device = stage.player->device();
  if (device.silent) return;
  const std::uint32_t session_rate = stage.engine.session().sample_rate.hz;
  const auto& transport = stage.engine.transport();
  if (has_member(stage.state.audio, "sample_rate") || device.rate == session_rate ||
      transport.playing || transport.recording) {
    return;
  }
  auto& following = stage.device_following;
  const std::pair<std::string, std::uint32_t> attempt{device.name, session_rate};
  if (following.rate_followed == attempt) return;
  if (!following.newest) return;
  const DeviceSystem* system = current_system(*following.newest, stage.state.audio);
  const DeviceEntry* output = system ? named(system->outputs, device.name) : nullptr;
  const bool supported =
      output && std::find(output->sample_rates.begin(), output->sample_rates.end(), session_rate) != output->sample_rates.end();
  following.rate_followed = attempt;
  if (!supported) return;
  audio::reconnect_audio(stage);
  if (!stage.player) return;
  const auto reopened = stage.player->device();
  if (reopened.silent) return;
  stage.status = fmt::format("Audio: {} at {} Hz, the project's sample rate.", in_quotes(reopened.name),
                             reopened.rate);
}

}  // namespace davud_ui::app::devices
