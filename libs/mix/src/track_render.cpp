/*
 * Renders a span of a session into memory, either as mixed or with one track heard before its
 * fader. For the single track, a copy of the session is rewritten so that only that track reaches
 * the output, the copy is rendered block by block, and a mono track is then cut back to one
 * channel. The caller's session is never changed. The stereo fold-down stands apart and works on
 * finished buffers.
 */
#include "davud/mix/track_render.h"

#include <algorithm>
#include <set>
#include <span>

#include "davud/mix/range_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_mix::offline {

namespace {

using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Route;
using davud_model::mixer::Speaker;

// One over the square root of two, or -3 dB: a signal sent to both sides at this gain keeps its
// power, as 0.5 + 0.5 = 1.
constexpr float kHalfPower = 0.70710677F;

struct StereoGains {
  float left = 0.0F;
  float right = 0.0F;
};

// Fronts go whole to their own side, surrounds and heights 3 dB down. Centre surround takes both
// cuts, 0.707 * 0.707 = 0.5 a side, and the LFE channel is dropped.
StereoGains fold_gains(Speaker speaker) noexcept {
  switch (speaker) {
    case Speaker::L:
    case Speaker::Lc:
    case Speaker::Lw:
      return {1.0F, 0.0F};
    case Speaker::R:
    case Speaker::Rc:
    case Speaker::Rw:
      return {0.0F, 1.0F};
    case Speaker::C:
      return {kHalfPower, kHalfPower};
    case Speaker::Cs:
      return {0.5F, 0.5F};
    case Speaker::Ls:
    case Speaker::Lss:
    case Speaker::Lrs:
    case Speaker::Ltf:
    case Speaker::Ltm:
    case Speaker::Ltr:
      return {kHalfPower, 0.0F};
    case Speaker::Rs:
    case Speaker::Rss:
    case Speaker::Rrs:
    case Speaker::Rtf:
    case Speaker::Rtm:
    case Speaker::Rtr:
      return {0.0F, kHalfPower};
    case Speaker::Lfe:
      return {};
  }
  return {};
}

void add_scaled(const std::vector<float>& from, float gain, std::vector<float>& to) {
  if (gain == 0.0F) return;
  const std::size_t n = std::min(from.size(), to.size());
  for (std::size_t i = 0; i < n; ++i) to[i] += from[i] * gain;
}

// Keeps a key-source track running, feeding its listeners, but unheard.
void mute_key_source(davud_model::track::Track& track) {
  if (track.inactive) return;
  track.mixer.output = Route{Route::None{}};
  for (auto& send : track.mixer.sends) {
    if (send) send->target = Route{Route::None{}};
  }
  track.mixer.solo = false;
}

// Sets the strip to unity and sends it straight to the main output, leaving the inserts in place
// so that they are still heard.
void neutralise_strip(davud_model::track::Track& track) {
  auto& m = track.mixer;
  m.volume_db = 0.0F;
  m.mute = false;
  m.solo = false;
  m.output = Route{Route::Main{}};
  m.pan = track.format.kind == ChannelFormat::Kind::Mono ? std::vector<float>{0.0F} : std::vector<float>{-1.0F, 1.0F};
  for (auto& send : m.sends) {
    if (send) send->target = Route{Route::None{}};
  }
  m.vca.reset();
  // Volume and pan lanes would override the values just set, so only plugin lanes stay, to go on
  // driving the plugins.
  track.automation.retain([](const davud_model::automation::AutomationLane& lane) {
    return lane.param.kind == davud_model::automation::AutoParam::Kind::Plugin;
  });
}

std::set<davud_model::TrackId> key_sources(const davud_model::track::Track& track) {
  std::set<davud_model::TrackId> keys;
  if (track.instrument && track.instrument->key) keys.insert(*track.instrument->key);
  for (const auto& insert : track.mixer.inserts) {
    if (insert && insert->key) keys.insert(*insert->key);
  }
  // A track keyed from itself needs no other track kept running.
  keys.erase(track.id);
  return keys;
}

}  // namespace

ChannelBuffers render_in_memory(const davud_model::session::Session& session,
                                std::optional<davud_model::BusId> target, std::int64_t start, std::int64_t end,
                                std::size_t max_block, std::vector<SlotTrouble>* troubles, const ReadHook& reads) {
  const std::size_t channels = source_channels(session, target);
  // The sample limit covers the channels together, so two channels get half of it each. The max
  // avoids a division by zero when there are no channels.
  const std::int64_t per_channel = kRenderLimitSamples / static_cast<std::int64_t>(std::max<std::size_t>(channels, 1));
  // An empty or reversed range gives length 0. The saturating subtraction keeps extreme positions
  // from overflowing, and a longer range is cut at the limit.
  const std::int64_t length = end > start ? std::min(per_channel, davud_time::sat_sub(end, start)) : 0;
  ChannelBuffers out(channels);
  for (auto& channel : out) channel.reserve(static_cast<std::size_t>(length));

  RangeRender render(session, target, start, davud_time::sat_add(start, length), max_block);
  if (reads) render.set_read_hook(reads);
  while (const auto ready = render.next_block(session)) {
    const std::size_t shared = std::min(out.size(), ready->channels.size());
    for (std::size_t c = 0; c < shared; ++c) {
      const auto& from = ready->channels[c];
      // A channel with fewer samples than the block is skipped, as the copy would read past its
      // end.
      if (from.size() < ready->frames) continue;
      out[c].insert(out[c].end(), from.begin(), from.begin() + static_cast<std::ptrdiff_t>(ready->frames));
    }
  }
  // Read after the loop, so that trouble met during the render is included.
  if (troubles != nullptr) *troubles = slot_troubles(render.engine());
  return out;
}

ChannelBuffers render_range(const davud_model::session::Session& session, std::int64_t start, std::int64_t end,
                            std::size_t max_block) {
  return render_in_memory(session, std::nullopt, start, end, max_block);
}

// An unknown id leaves the copy with no active track. Otherwise the track's key sources stay
// active but unheard, since its plugins still need their signal.
davud_model::session::Session solo_pre_fader(const davud_model::session::Session& session,
                                              davud_model::TrackId track) {
  davud_model::session::Session copy = session;
  const auto* soloed = session.track(track);
  ChannelFormat format = ChannelFormat::stereo();
  // The output is stereo unless the track is wider: a mono track gets two channels, a six-channel
  // track keeps its six.
  if (soloed != nullptr && soloed->format.channels() > 2) format = soloed->format;
  copy.outputs = {davud_model::mixer::OutputPath{"Out", 0, format}};

  const std::set<davud_model::TrackId> keys =
      soloed != nullptr ? key_sources(*soloed) : std::set<davud_model::TrackId>{};
  bool found = false;
  for (std::size_t i = 0; i < copy.tracks.size(); ++i) {
    const davud_model::TrackId id = copy.tracks[i].id;
    if (!found && id == track) {
      found = true;  // the first track of that id is the one heard
      neutralise_strip(copy.tracks.mut(i));
    } else if (keys.contains(id)) {
      mute_key_source(copy.tracks.mut(i));
    } else if (!copy.tracks[i].inactive) {
      // A second track with the same id also ends here, because key_sources leaves that id out.
      copy.tracks.mut(i).inactive = true;
    }
  }
  return copy;
}

// A mono track was rendered through a centred pan into a stereo output, so its front channel is
// enough once scaled. Other formats, an unknown track and empty buffers pass through unchanged.
ChannelBuffers fold_pre_fader(const davud_model::session::Session& session, davud_model::TrackId track,
                              ChannelBuffers buffers) {
  const auto* t = session.track(track);
  if (t == nullptr || buffers.empty() || t->format.kind != davud_model::mixer::ChannelFormat::Kind::Mono) {
    return buffers;
  }
  ChannelBuffers mono;
  mono.push_back(std::move(buffers.front()));
  for (float& s : mono.front()) s *= kMonoCentreGain;
  return mono;
}

ChannelBuffers render_track_pre_fader(const davud_model::session::Session& session, davud_model::TrackId track,
                                      std::int64_t start, std::int64_t end, std::vector<SlotTrouble>* troubles) {
  const davud_model::session::Session alone = solo_pre_fader(session, track);
  return fold_pre_fader(session, track,
                        render_in_memory(alone, std::nullopt, start, end, kTrackRenderBlock, troubles));
}

// Nothing is normalised: L, C and Ls at 1.0 add up to 1 + 0.707 + 0.707 = 2.414 on the left. One
// or two channels are returned as they are.
ChannelBuffers fold_down_stereo(davud_model::mixer::ChannelFormat format, const ChannelBuffers& channels) {
  if (channels.size() < 3) return channels;
  std::size_t longest = 0;
  for (const auto& c : channels) longest = std::max(longest, c.size());
  ChannelBuffers out(2, std::vector<float>(longest, 0.0F));
  const auto speakers = format.speakers();
  // Speaker gains apply only if the layout names exactly the channels given, which also keeps
  // speakers[i] in range. Otherwise channel 0 alone goes to both sides.
  if (format.kind != ChannelFormat::Kind::Ambisonics && channels.size() == format.channels() &&
      speakers.size() == channels.size()) {
    for (std::size_t i = 0; i < channels.size(); ++i) {
      const StereoGains g = fold_gains(speakers[i]);
      add_scaled(channels[i], g.left, out[0]);
      add_scaled(channels[i], g.right, out[1]);
    }
  } else {
    add_scaled(channels[0], kHalfPower, out[0]);
    add_scaled(channels[0], kHalfPower, out[1]);
  }
  return out;
}

}  // namespace davud_mix::offline
