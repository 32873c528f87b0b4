// The UI side of the hand-over: what the live engine will need for a session,
// made and shaped here so that the audio thread only moves it into place.

#include "davud/mix/sync_kit.h"

#include <algorithm>
#include <cmath>

#include "davud/dsp/registry.h"
#include "davud/mix/instances.h"
#include "davud/mix/routing.h"
#include "davud/model/b64.h"
#include "davud/model/insert.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_mix {

namespace kit_detail {

using davud_model::TrackId;
using strip::Buffers;

// Room for the parameter and lane lists a new slot fills on its first block.
constexpr std::size_t kScratchRoom = 64;
// Headroom of the lists the engine fills with what it discards.
constexpr std::size_t kListRoom = 16;

Buffers zeroed(std::size_t channels, std::size_t length) { return Buffers(channels, std::vector<float>(length, 0.0F)); }

bool starts_with(std::string_view text, std::string_view prefix) noexcept {
  return text.substr(0, prefix.size()) == prefix;
}

struct Wanted {
  std::size_t index = 0;
  const davud_model::mixer::Insert* insert = nullptr;
  std::size_t channels = 0;
};

// The slots the engine will hold for a track, by the same rules as its synchronisation.
std::vector<Wanted> wanted_slots(const davud_model::track::Track& track, std::size_t width) {
  std::vector<Wanted> out;
  const auto& inserts = track.mixer.inserts;
  for (std::size_t i = 0; i < inserts.size(); ++i) {
    if (inserts[i]) out.push_back({i, &*inserts[i], width});
  }
  const auto& curve = track.mixer.curve_eq;
  if (curve && !instances::is_third_party(curve->plugin)) out.push_back({strip::kCurveSlotIndex, &*curve, width});
  if (track.instrument) out.push_back({strip::kInstrumentSlotIndex, &*track.instrument, width <= 2 ? 2 : width});
  return out;
}

std::unique_ptr<davud_dsp::Plugin> clip_processor(std::string_view id, float rate, std::size_t channels) {
  auto made = davud_dsp::create(id);
  if (made) made->prepare(rate, 16384, std::max<std::size_t>(channels, 1));
  return made;
}

}  // namespace kit_detail

SyncPreparer::SyncPreparer(float sample_rate, std::size_t max_block)
    : sample_rate_(std::isfinite(sample_rate) && sample_rate > 0.0F ? sample_rate : 48000.0F),
      max_block_(std::clamp<std::size_t>(max_block, 16, 16384)) {}

void SyncPreparer::forget() noexcept {
  tracks_.clear();
  buses_.clear();
  meters_.clear();
  key_taps_.clear();
}

std::unique_ptr<SyncKit> SyncPreparer::prepare(const davud_model::session::Session& session) {
  using kit_detail::zeroed;
  auto kit = std::make_unique<SyncKit>();
  kit->fingerprint = routing::structure_fingerprint(session);
  kit->tracks = session.tracks.size();
  kit->buses = session.busses.size();
  kit->order = routing::processing_order(session);
  kit->waves = routing::waves(session);
  kit->key_sources = routing::key_sources(session);
  std::sort(kit->key_sources.begin(), kit->key_sources.end());
  kit->key_sources.erase(std::unique(kit->key_sources.begin(), kit->key_sources.end()), kit->key_sources.end());
  kit->work.reserve(session.tracks.size());

  const std::size_t main = main_channels(session);
  const auto rate = static_cast<float>(session.sample_rate.hz);
  const auto ignore = [](std::string_view, std::string_view) {};
  std::map<davud_model::TrackId, TrackRecord> next;
  std::size_t slot_total = 0;
  std::size_t old_slots = 0;
  for (const auto& [id, record] : tracks_) old_slots += record.slots.size() + 2 * record.clip_fx.size();

  for (const auto& track : session.tracks) {
    const std::size_t width = strip::strip_channels(track, main);
    const bool key_source = std::binary_search(kit->key_sources.begin(), kit->key_sources.end(), track.id);
    const auto old = tracks_.find(track.id);
    const bool fresh = old == tracks_.end();
    TrackRecord& record = next[track.id];
    record.channels = width;
    record.key_source = key_source;

    for (const auto& want : kit_detail::wanted_slots(track, width)) {
      ++slot_total;
      record.slots[want.index] = {want.insert->plugin, want.channels};
      if (!fresh) {
        const auto had = old->second.slots.find(want.index);
        if (had != old->second.slots.end() && had->second.id == want.insert->plugin &&
            had->second.channels == want.channels) {
          continue;
        }
      }
      const std::string& id = want.insert->plugin;
      std::optional<std::vector<std::uint8_t>> state;
      if (instances::is_third_party(id) && want.insert->state) state = davud_model::b64::decode(*want.insert->state);
      std::optional<std::span<const std::uint8_t>> state_view;
      if (state) state_view = std::span<const std::uint8_t>(*state);
      auto made = instances::create_instance_for(id, state_view, sample_rate_, max_block_, want.channels, false,
                                                 guardian_, ignore);
      if (!made || !made->instance) continue;
      strip::PreparedMap holder;
      const strip::PreparedKey key{track.id, want.index};
      holder.emplace(key, instances::PreparedInstance{id, std::move(made->instance), track.id, want.index,
                                                      want.channels});
      kit->instances.push_back(holder.extract(key));
      std::vector<float> values;
      values.reserve(std::max(kit_detail::kScratchRoom, want.insert->params.size()));
      kit->spare_values.push_back(std::move(values));
      std::vector<std::size_t> lanes;
      lanes.reserve(std::max(kit_detail::kScratchRoom, track.automation.size()));
      kit->spare_lanes.push_back(std::move(lanes));
    }

    // Clip effects: made when a clip's values first ask for them.
    if (!fresh) record.clip_fx = old->second.clip_fx;
    for (const auto& clip : track.clips()) {
      if (!std::holds_alternative<davud_model::clip::AudioContent>(clip.content)) continue;
      const auto params = clips::clip_fx_params(session, clip.id.value);
      if (!params) continue;
      bool eq = false;
      bool comp = false;
      for (const auto [key, value] : *params) {
        eq = eq || kit_detail::starts_with(key, "eq.");
        comp = comp || kit_detail::starts_with(key, "comp.");
      }
      auto [entry, made_entry] = record.clip_fx.try_emplace(clip.id.value, ClipRecord{false, false, width});
      ClipRecord& had = entry->second;
      if (!made_entry && had.eq == eq && had.comp == comp) continue;
      strip::ClipFxMap holder;
      clips::ClipFx& fx = holder[clip.id.value];
      fx.channels = had.channels;
      fx.sample_rate = rate;
      if (eq && (made_entry || !had.eq)) fx.eq = kit_detail::clip_processor("eq_7band", rate, had.channels);
      if (comp && (made_entry || !had.comp)) fx.comp = kit_detail::clip_processor("compressor", rate, had.channels);
      kit->clip_fx.push_back({track.id, holder.extract(clip.id.value), eq, comp});
      had.eq = eq;
      had.comp = comp;
    }

    if (fresh) {
      strip::StripMap holder;
      strip::Strip& s = holder[track.id];
      s.buffers = zeroed(width, max_block_);
      s.mono_scratch.assign(max_block_, 0.0F);
      s.slots.resize(track.mixer.inserts.size());
      s.clip_buffers = zeroed(width, max_block_);
      s.pre_fader = zeroed(width, max_block_);
      s.output_scratch = zeroed(width, max_block_);
      if (key_source) s.key_buffers = zeroed(width, max_block_);
      s.note_state.reserve(128);
      kit->strips.push_back(holder.extract(track.id));
    } else if (old->second.channels != width || (key_source && !old->second.key_source)) {
      StripShape shape;
      shape.track = track.id;
      shape.channels = width;
      if (old->second.channels != width) {
        shape.buffers = zeroed(width, max_block_);
        shape.clip_buffers = zeroed(width, max_block_);
        shape.pre_fader = zeroed(width, max_block_);
        shape.output_scratch = zeroed(width, max_block_);
      }
      if (key_source) shape.key_buffers = zeroed(width, max_block_);
      kit->shapes.push_back(std::move(shape));
    }

    const bool routed = !track.inactive && track.kind != davud_model::track::TrackKind::Vca;
    if (routed && !meters_.contains(track.id)) {
      MeterMap holder;
      holder[track.id].peaks.assign(width, 0.0F);
      kit->meters.push_back(holder.extract(track.id));
      meters_.insert(track.id);
    }
    if (key_source && !key_taps_.contains(track.id)) {
      strip::KeyTapMap holder;
      holder[track.id].buffers = zeroed(width, max_block_);
      kit->key_taps.push_back(holder.extract(track.id));
      key_taps_.insert(track.id);
    }
  }

  std::map<davud_model::BusId, std::size_t> buses;
  for (const auto& bus : session.busses) {
    const std::size_t channels = std::min<std::size_t>(bus.format.channels(), strip::kMaxStripChannels);
    buses[bus.id] = channels;
    const auto had = buses_.find(bus.id);
    if (had != buses_.end() && had->second == channels) continue;
    strip::BusMap holder;
    strip::BusBuf& buf = holder[bus.id];
    buf.buffers = zeroed(channels, max_block_);
    buf.format = bus.format;
    kit->buses_new.push_back(holder.extract(bus.id));
  }

  // Room for everything the engine may hand back while it takes this kit.
  const std::size_t tracks = std::max(tracks_.size(), session.tracks.size());
  kit->retired.reserve(2 * (slot_total + old_slots) + kit_detail::kListRoom);
  kit->instances.reserve(kit->instances.size() + old_slots + kit_detail::kListRoom);
  kit->removed_strips.reserve(tracks_.size() + kit_detail::kListRoom);
  kit->removed_meters.reserve(meters_.size() + kit_detail::kListRoom);
  kit->removed_slots.reserve(slot_total + old_slots + kit_detail::kListRoom);
  kit->removed_buffers.reserve(6 * tracks + session.busses.size() + buses_.size() + kit_detail::kListRoom);
  kit->removed_buses.reserve(buses_.size() + session.busses.size() + kit_detail::kListRoom);
  kit->removed_key_taps.reserve(key_taps_.size() + kit_detail::kListRoom);

  // Tracks that left: their meters and taps leave the engine with their strips.
  for (const auto& [id, record] : tracks_) {
    if (next.contains(id)) continue;
    meters_.erase(id);
  }
  std::erase_if(key_taps_, [&](davud_model::TrackId id) {
    return !std::binary_search(kit->key_sources.begin(), kit->key_sources.end(), id) || !next.contains(id);
  });
  tracks_ = std::move(next);
  buses_ = std::move(buses);
  return kit;
}

}  // namespace davud_mix
