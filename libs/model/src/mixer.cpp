/*
 * Keeps the values of a channel strip in range and tells what an automation lane would read from
 * it. The setters refuse a value that is not finite and clamp the rest, while sanitize() repairs
 * fields that were filled without them.
 */
#include "davud/model/mixer.h"

#include <algorithm>
#include <cmath>

namespace davud_model::mixer {
namespace {

// The test for a finite value has to come before the clamp, since std::clamp lets a NaN through.
// An infinity also becomes the fallback, not the nearer limit.
float repaired_setting(float value, float fallback, float low, float high) {
  return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

// The send in slot `slot`, if the slot exists and holds one.
const SendSlot* send_in(const Mixer& strip, std::size_t slot) {
  if (slot >= strip.sends.size() || !strip.sends[slot]) return nullptr;
  return &*strip.sends[slot];
}

}  // namespace

Mixer Mixer::create(ChannelFormat format) {
  Mixer strip;
  strip.pan = default_pan(format);
  return strip;
}

std::vector<float> Mixer::default_pan(ChannelFormat format) {
  switch (format.kind) {
    case ChannelFormat::Kind::Mono: return {0.0F};
    case ChannelFormat::Kind::Stereo: return {-1.0F, 1.0F};
    default: return {};
  }
}

// The strip keeps its own input, output, automation_mode and vca, which are not copied. The sends
// come over whole, targets included.
void Mixer::recall(const Mixer& snapshot) {
  volume_db = snapshot.volume_db;
  pan = snapshot.pan;
  mute = snapshot.mute;
  solo = snapshot.solo;
  solo_safe = snapshot.solo_safe;
  phase_invert = snapshot.phase_invert;
  trim_db = snapshot.trim_db;
  inserts = snapshot.inserts;
  sends = snapshot.sends;
  surround = snapshot.surround;
  channel = snapshot.channel;
  curve_eq = snapshot.curve_eq;
}

// An empty result means that the strip has nothing at that place, such as an empty insert slot or
// a pan index past the list; a mute reads as 1 or 0.
std::optional<float> Mixer::automated_value(const automation::AutoParam& param) const {
  using Kind = automation::AutoParam::Kind;
  switch (param.kind) {
    case Kind::Volume: return volume_db;
    case Kind::Pan:
      if (param.index < pan.size()) return pan[param.index];
      return std::nullopt;
    case Kind::Mute: return mute ? 1.0F : 0.0F;
    case Kind::SendLevel:
    case Kind::SendPan:
    case Kind::SendMute: {
      const SendSlot* send = send_in(*this, param.index);
      if (send == nullptr) return std::nullopt;
      if (param.kind == Kind::SendLevel) return send->level_db;
      if (param.kind == Kind::SendPan) return send->pan;
      return send->mute ? 1.0F : 0.0F;
    }
    case Kind::Plugin: {
      // The console channel has a slot number of its own, so it is answered before the index is
      // tried on the insert list.
      if (param.index == automation::kConsoleSlot) return channel.get(param.param);
      // The instrument's and the trim lane's slots are no insert slots, however long the list.
      if (param.index >= automation::kInstrumentSlot) return std::nullopt;
      if (param.index >= inserts.size() || !inserts[param.index]) return std::nullopt;
      const auto& params = inserts[param.index]->params;
      const auto found = params.find(param.param);
      if (found == params.end()) return std::nullopt;
      return found->second;
    }
  }
  return std::nullopt;
}

void Mixer::sanitize() {
  volume_db = repaired_setting(volume_db, 0.0F, kMinVolumeDb, kMaxVolumeDb);
  channel.sanitize();
  for (float& position : pan) position = repaired_setting(position, 0.0F, -1.0F, 1.0F);
  // Resizing cuts what lies past the fixed number of slots and adds empty slots where some are
  // missing, so both lists have their full length afterwards.
  inserts.resize(kInsertSlots);
  sends.resize(kSendSlots);
  for (auto& send : sends) {
    if (send) send->sanitize();
  }
  if (surround) surround->sanitize();
  trim_db = repaired_setting(trim_db, 0.0F, kMinVolumeDb, kMaxTrimDb);
}

bool Mixer::set_volume_db(float db) noexcept {
  if (!std::isfinite(db)) return false;
  volume_db = std::clamp(db, kMinVolumeDb, kMaxVolumeDb);
  return true;
}

bool Mixer::set_trim_db(float db) noexcept {
  if (!std::isfinite(db)) return false;
  trim_db = std::clamp(db, kMinVolumeDb, kMaxTrimDb);
  return true;
}

bool Mixer::set_pan(std::size_t index, float position) noexcept {
  // A strip whose format is neither mono nor stereo starts with no pan positions, and then every
  // index is refused here.
  if (index >= pan.size() || !std::isfinite(position)) return false;
  pan[index] = std::clamp(position, -1.0F, 1.0F);
  return true;
}

}  // namespace davud_model::mixer
