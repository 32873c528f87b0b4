/*
 * Decides how many channels a strip carries and in which format, and drops what a strip remembers
 * of a session, so that its next block looks those facts up again.
 */
#include "davud/mix/strip.h"

#include <algorithm>

#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_mix {

std::size_t main_channels(const davud_model::session::Session& session) noexcept {
  if (session.outputs.empty()) return 2;
  const std::size_t count = session.outputs.front().format.channels();
  // A mono first output, or one wider than the strip limit, also gives 2.
  return count >= 2 && count <= strip::kMaxStripChannels ? count : 2;
}

}  // namespace davud_mix

namespace davud_mix::strip {

using davud_model::mixer::ChannelFormat;
using davud_model::track::TrackKind;

void PluginSlot::clear_key() noexcept {
  key_delay.clear();
  main_delay.clear();
}

void session_arrived(Strip& strip) noexcept {
  for (auto& slot : strip.slots) {
    if (!slot) continue;
    slot->settled = false;
    // Makes the next block read the insert's active, bypass and key settings again.
    slot->switches_known = false;
  }
  if (strip.instrument) strip.instrument->settled = false;
  if (strip.curve) strip.curve->settled = false;
  strip.sends_known = false;
  // These caches are matched by address alone, so a new track or clip at a reused address would
  // pass for the old one.
  strip.lanes_of = nullptr;
  strip.read_clip = nullptr;
  strip.lone_of = nullptr;
  strip.output_of = nullptr;
}

std::size_t strip_channels(const davud_model::track::Track& track, std::size_t main_channels) noexcept {
  if (track.kind == TrackKind::Master) return main_channels;
  if (track.kind == TrackKind::Instrument && track.format.kind == ChannelFormat::Kind::Mono) return 2;
  return std::min<std::size_t>(track.format.channels(), kMaxStripChannels);
}

ChannelFormat strip_format(const davud_model::track::Track& track, std::size_t channels) noexcept {
  const std::size_t own = std::min<std::size_t>(track.format.channels(), kMaxStripChannels);
  // A mono instrument track run on 2 channels has own = 1, so it gets the two-channel format.
  return own == channels ? track.format : ChannelFormat::for_channels(channels);
}

}  // namespace davud_mix::strip
