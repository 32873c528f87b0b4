#include "davud/mix/slot_ctx.h"

#include <algorithm>
#include <span>
#include <vector>

#include "davud/model/b64.h"
#include "davud/model/insert.h"

namespace davud_mix::strip {

namespace {

PluginSlot slot_for(std::string id, std::unique_ptr<davud_dsp::Plugin> instance, std::size_t channels) {
  PluginSlot slot;
  slot.id = std::move(id);
  slot.instance = std::move(instance);
  slot.channels = channels;
  return slot;
}

// A hosted plug-in takes its stored state, and the values the session holds
// for its parameters can differ from that state (they change without the
// state being written again). Set after the start, they would reach the
// plug-in with the first audio and its own smoothing would glide there from
// the state's values, so a render would begin with what the state sounds
// like. The values go in on a silent block instead, and preparing again
// starts the plug-in from them with nothing of that block left in it.
void start_at_session_values(davud_dsp::Plugin& plugin, const davud_model::mixer::Insert& insert, float sample_rate,
                             std::size_t max_block, std::size_t channels) {
  bool changed = false;
  for (const auto& [name, value] : insert.params) {
    const auto current = plugin.param(name);
    if (current && *current == value) continue;
    changed = plugin.set_param(name, value) || changed;
  }
  if (!changed) return;
  const std::size_t frames = std::clamp<std::size_t>(max_block, 1, 512);
  std::vector<std::vector<float>> silence(std::max<std::size_t>(channels, 1), std::vector<float>(frames, 0.0F));
  std::vector<std::span<float>> views(silence.begin(), silence.end());
  plugin.process(views, frames);
  plugin.prepare(sample_rate, max_block, channels);
}

}  // namespace

std::optional<PluginSlot> SlotCtx::make(davud_model::TrackId track, std::size_t slot,
                                        const davud_model::mixer::Insert& insert, std::size_t channels) {
  const std::string& id = insert.plugin;
  const bool hosted = instances::is_third_party(id);
  if (hosted && awaits_prepared) {
    if (prepared == nullptr) return std::nullopt;
    const auto found = prepared->find({track, slot});
    if (found == prepared->end()) return std::nullopt;
    instances::PreparedInstance entry = std::move(found->second);
    prepared->erase(found);
    if (entry.id == id && entry.channels == channels && entry.instance) {
      return slot_for(id, std::move(entry.instance), channels);
    }
    if (entry.instance && retired != nullptr) retired->push_back(std::move(entry.instance));
    return std::nullopt;
  }
  std::optional<std::vector<std::uint8_t>> state;
  if (hosted && insert.state) state = davud_model::b64::decode(*insert.state);
  std::optional<std::span<const std::uint8_t>> state_view;
  if (state) state_view = std::span<const std::uint8_t>(*state);
  const auto ignore = [](std::string_view, std::string_view) {};
  auto made = instances::create_instance_for(id, state_view, sample_rate, max_block, channels, offline, guardian, ignore);
  if (!made || !made->instance) return std::nullopt;
  if (hosted && offline) start_at_session_values(*made->instance, insert, sample_rate, max_block, channels);
  return slot_for(id, std::move(made->instance), channels);
}

void SlotCtx::retire(std::optional<PluginSlot>&& slot) {
  if (!slot) return;
  if (slot->instance && retired != nullptr) retired->push_back(std::move(slot->instance));
  slot.reset();
}

bool SlotCtx::waiting(davud_model::TrackId track, std::size_t slot) const {
  return awaits_prepared && prepared != nullptr && prepared->contains({track, slot});
}

}  // namespace davud_mix::strip
