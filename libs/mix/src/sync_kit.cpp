// The UI side of the hand-over: what the live engine will need for a session,
// made and shaped here so that the audio thread only moves it into place.

#include "davud/mix/sync_kit.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "davud/dsp/registry.h"
#include "davud/mix/insert_latency.h"
#include "davud/mix/instances.h"
#include "davud/mix/midi.h"
#include "davud/mix/params.h"
#include "davud/mix/routing.h"
#include "davud/model/b64.h"
#include "davud/model/insert.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_mix {

namespace {

using davud_model::TrackId;
using strip::Buffers;

// Room for the parameter and lane lists a new slot fills on its first block.
constexpr std::size_t kScratchRoom = 64;
// Headroom of the lists the engine fills with what it discards.
constexpr std::size_t kListRoom = 16;

// Each channel is a vector of its own, so a whole set can change hands by moving it; zero channels
// give an empty set.
Buffers zeroed_buffers(std::size_t channels, std::size_t length) { return Buffers(channels, std::vector<float>(length, 0.0F)); }

// The substr length is clamped to the text, so a text shorter than the prefix compares unequal
// instead of reading past its end.
bool starts_with(std::string_view text, std::string_view prefix) noexcept {
  return text.substr(0, prefix.size()) == prefix;
}

// `insert` points into the session that was passed in, so a Wanted must not outlive that session
// or a change to its tracks.
struct Wanted {
  std::size_t index = 0;
  const davud_model::mixer::Insert* insert = nullptr;
  std::size_t channels = 0;
};

// The slots the engine will hold for a track, by the same rules as its synchronisation.
std::vector<Wanted> wanted_slots(const davud_model::track::Track& track, std::size_t width) {
  std::vector<Wanted> out;
  const auto& inserts = track.mixer.inserts;
  // Empty positions are skipped but not closed up: with inserts at 0 and 2, the slots keep the
  // indices 0 and 2, and position 1 yields none.
  for (std::size_t i = 0; i < inserts.size(); ++i) {
    if (inserts[i]) out.push_back({i, &*inserts[i], width});
  }
  const auto& curve = track.mixer.curve_eq;
  if (curve && !instances::is_third_party(curve->plugin)) out.push_back({strip::kCurveSlotIndex, &*curve, width});
  // An instrument gets at least two channels: on a mono strip its slot is 2 wide, on a 6 wide
  // strip it is 6.
  if (track.instrument) out.push_back({strip::kInstrumentSlotIndex, &*track.instrument, width <= 2 ? 2 : width});
  return out;
}

std::unique_ptr<davud_dsp::Plugin> clip_processor(std::string_view id, float rate, std::size_t channels) {
  auto made = davud_dsp::create(id);
  // An id the registry does not know gives null, which is passed on as it is. The block size
  // equals the largest max_block_ the constructor allows, and a width of 0 is raised to 1.
  if (made) made->prepare(rate, 16384, std::max<std::size_t>(channels, 1));
  return made;
}

// What decides a built-in insert's latency: its stored values and its lanes.
std::uint64_t latency_print(const davud_model::mixer::Insert& insert, const davud_model::track::Track& track,
                            std::size_t index) noexcept {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  const auto mix = [&](std::uint64_t x) { hash = (hash ^ x) * 0x100000001b3ULL; };
  for (const auto& [name, value] : insert.params) {
    for (const char c : name) mix(static_cast<unsigned char>(c));
    // The bit pattern is hashed, not the rounded value, so even the smallest change of a parameter
    // gives new input to the hash.
    mix(std::bit_cast<std::uint32_t>(value));
  }
  for (const auto& lane : track.automation) {
    if (lane.param.kind != davud_model::automation::AutoParam::Kind::Plugin || lane.param.index != index) continue;
    for (const char c : lane.param.param) mix(static_cast<unsigned char>(c));
    // Only the values of the points count, not their times: moving a point along the lane without
    // reordering the values leaves the print as it was and causes no new measurement.
    for (const auto& point : lane.points) mix(std::bit_cast<std::uint32_t>(point.value));
  }
  return hash;
}

// Adds `count` rings of capacity `room` and `lists` channel lists to the stock.
void stock_rings(strip::RingStock& stock, std::size_t count, std::size_t room, std::size_t lists) {
  // Lists and rings are reserved, not filled: they arrive empty, with the capacity already there.
  for (std::size_t i = 0; i < lists; ++i) {
    stock.lists.emplace_back();
    stock.lists.back().reserve(strip::kStockedChannels);
  }
  // A room of 0 means no line needs storage, but the lists above are still stocked, since a line
  // set to zero delay takes them too.
  if (room == 0) return;
  for (std::size_t i = 0; i < count; ++i) {
    stock.rings.emplace_back();
    stock.rings.back().reserve(room);
  }
}

}  // namespace

// A rate that is NaN, infinite, zero or negative becomes 48000, and the block size is held within
// 16 to 16384, so a request for 0 gives 16.
SyncPreparer::SyncPreparer(float sample_rate, std::size_t max_block)
    : sample_rate_(std::isfinite(sample_rate) && sample_rate > 0.0F ? sample_rate : 48000.0F),
      max_block_(std::clamp<std::size_t>(max_block, 16, 16384)) {}

// With the records gone, the next prepare() finds every track fresh and every bus, meter and key
// tap new, and so makes a full kit instead of a difference.
void SyncPreparer::forget() noexcept {
  tracks_.clear();
  buses_.clear();
  meters_.clear();
  key_taps_.clear();
  main_ = 0;
  ring_room_ = 0;
}

// Compares the session with the records of the previous call and puts in the kit only what
// differs. The records then move on as if the kit had been taken, so each kit builds on the one
// before; where that does not hold, forget() has to come first.
std::unique_ptr<SyncKit> SyncPreparer::prepare(const davud_model::session::Session& session) {
  auto kit = std::make_unique<SyncKit>();
  kit->fingerprint = routing::structure_fingerprint(session);
  kit->tracks = session.tracks.size();
  kit->buses = session.busses.size();
  kit->order = routing::processing_order(session);
  kit->waves = routing::waves(session);
  kit->key_sources = routing::key_sources(session);
  // The sorted order is needed by the binary searches below, and without duplicates the size of
  // the list can be used as the number of key lines.
  std::sort(kit->key_sources.begin(), kit->key_sources.end());
  kit->key_sources.erase(std::unique(kit->key_sources.begin(), kit->key_sources.end()), kit->key_sources.end());
  kit->work.reserve(session.tracks.size());
  kit->plan.reserve(session.tracks.size());

  const std::size_t main = main_channels(session);
  if (main != main_) kit->mix = zeroed_buffers(main, max_block_);
  main_ = main;
  const auto rate = static_cast<float>(session.sample_rate.hz);
  const auto ignore = [](std::string_view, std::string_view) {};
  std::map<davud_model::TrackId, TrackRecord> next;
  std::size_t slot_total = 0;
  std::size_t old_slots = 0;
  // Counts what the last kit left in place: one for each slot and two for each clip, for its
  // equaliser and its compressor.
  for (const auto& [id, record] : tracks_) old_slots += record.slots.size() + 2 * record.clip_fx.size();
  // Delay lines: the longest chain of insert latencies bounds every delay.
  std::size_t longest = 0;
  std::size_t all_rings = 0;
  std::size_t reshaped_lines = 0;
  std::size_t reshaped_rings = 0;
  std::size_t keyed_lines = 0;
  std::size_t keyed_rings = 0;

  for (const auto& track : session.tracks) {
    const std::size_t width = strip::strip_channels(track, main);
    const bool key_source = std::binary_search(kit->key_sources.begin(), kit->key_sources.end(), track.id);
    const auto old = tracks_.find(track.id);
    const bool fresh = old == tracks_.end();
    TrackRecord& record = next[track.id];
    record.channels = width;
    record.key_source = key_source;

    // A new track has to receive its sample even when its instrument could not be made, so the
    // flag starts out true for it.
    bool instrument_made = fresh;
    for (const auto& want : wanted_slots(track, width)) {
      ++slot_total;
      SlotRecord& slot = record.slots[want.index];
      // The whole record is reset, so latency, print and key width must be filled in again below,
      // from `had` or by measuring.
      slot = {want.insert->plugin, want.channels, 0, 0, 0};
      const bool is_insert = want.index < strip::kCurveSlotIndex;
      // A slot keyed by its own track, or by a track the session does not have, keeps key_channels
      // at 0 and counts as unkeyed from here on.
      if (is_insert && want.insert->key && *want.insert->key != track.id) {
        const auto* source = session.track(*want.insert->key);
        if (source != nullptr) slot.key_channels = strip::strip_channels(*source, main);
      }
      const SlotRecord* had = nullptr;
      if (!fresh) {
        const auto found = old->second.slots.find(want.index);
        if (found != old->second.slots.end()) had = &found->second;
      }
      // A slot is kept when plugin and width are both unchanged. Parameter values and the key play
      // no part, so changing them does not replace a running instance.
      const bool kept = had != nullptr && had->id == want.insert->plugin && had->channels == want.channels;
      if (is_insert && slot.key_channels != 0 && (!kept || had->key_channels != slot.key_channels)) {
        SlotKeyKit keyed{track.id, want.index, zeroed_buffers(slot.key_channels, max_block_), false};
        kit->slot_keys.push_back(std::move(keyed));
        // A keyed slot has two lines of its own, one for the key and one for the strip's signal: a
        // stereo strip keyed by a mono track takes 1 + 2 = 3 rings.
        keyed_lines += 2;
        keyed_rings += slot.key_channels + width;
      }
      // Built-ins are measured on a stand-in whenever what decides their
      // latency changed; a hosted instance is measured once, when made.
      const bool builtin = !instances::is_third_party(want.insert->plugin);
      if (is_insert && builtin) {
        slot.print = latency_print(*want.insert, track, want.index);
        // The latency can be measured anew while the instance is kept: a changed parameter alters
        // the print, and only an equal print allows the old figure to be reused.
        slot.latency = kept && had->print == slot.print
                           ? had->latency
                           : builtin_latency(*want.insert, track, want.index, sample_rate_, max_block_,
                                                         want.channels);
      } else if (kept) {
        slot.latency = had->latency;
      }
      // Set only while the overload that takes hosted instances is running; otherwise third-party
      // plugins are created further down.
      if (hosted_elsewhere_ != nullptr && !builtin) {
        // Made by the caller: only its latency is learnt here.
        const auto made = hosted_elsewhere_->find(strip::PreparedKey{track.id, want.index});
        // A slot missing from the caller's list keeps the latency carried over above, or 0 if it
        // is new.
        if (made != hosted_elsewhere_->end() && is_insert) slot.latency = made->second;
        if (!kept && want.index == strip::kInstrumentSlotIndex) instrument_made = true;
        continue;
      }
      if (kept) continue;
      // Set before the instance is made, so the sample is handed over even if creation fails.
      if (want.index == strip::kInstrumentSlotIndex) instrument_made = true;
      const std::string& id = want.insert->plugin;
      std::optional<std::vector<std::uint8_t>> state;
      if (instances::is_third_party(id) && want.insert->state) state = davud_model::b64::decode(*want.insert->state);
      std::optional<std::span<const std::uint8_t>> state_view;
      // The view borrows the decoded bytes, so `state` has to stay alive until the creation call
      // has returned.
      if (state) state_view = std::span<const std::uint8_t>(*state);
      auto made = instances::create_instance_for(id, state_view, sample_rate_, max_block_, want.channels, false,
                                                 guardian_, ignore);
      // The slot's record stays even without an instance, so the next call sees the slot as kept
      // and tries again only after the plugin or width changes, or after forget().
      if (!made || !made->instance) continue;
      if (is_insert && !builtin) slot.latency = std::min(made->instance->latency(), strip::kMaxDelay);
      instances::PreparedInstance entry{id, std::move(made->instance), track.id, want.index, want.channels};
      if (want.index != strip::kInstrumentSlotIndex) {
        // Started here at its settings, its first live block costs what later ones do.
        entry.values.reserve(std::max(kScratchRoom, want.insert->params.size()));
        strip::prime_params(*entry.instance, id, *want.insert, entry.values, entry.names_print);
      }
      // The entry is built in a map of one and then extracted, which leaves a node that is already
      // allocated and can be linked into another map.
      strip::PreparedMap holder;
      const strip::PreparedKey key{track.id, want.index};
      holder.emplace(key, std::move(entry));
      kit->instances.push_back(holder.extract(key));
      std::vector<float> values;
      values.reserve(std::max(kScratchRoom, want.insert->params.size()));
      // One spare value list and one spare lane list go with each new instance, so the three lists
      // in the kit grow together.
      kit->spare_values.push_back(std::move(values));
      std::vector<std::size_t> lanes;
      lanes.reserve(std::max(kScratchRoom, track.automation.size()));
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
        eq = eq || starts_with(key, "eq.");
        comp = comp || starts_with(key, "comp.");
      }
      // try_emplace leaves an existing record untouched, its channel count included; the current
      // width is used only for a clip seen for the first time.
      auto [entry, made_entry] = record.clip_fx.try_emplace(clip.id.value, ClipRecord{false, false, width});
      ClipRecord& had = entry->second;
      // A clip seen for the first time goes on even when it wants neither effect, so its entry can
      // be sent with both flags false.
      if (!made_entry && had.eq == eq && had.comp == comp) continue;
      strip::ClipFxMap holder;
      clips::ClipFx& fx = holder[clip.id.value];
      fx.channels = had.channels;
      fx.sample_rate = rate;
      // Only a newly wanted processor is made. If the equaliser was there and a compressor is
      // added, fx.eq stays null, fx.comp is new and both flags are true: the flags say what is
      // wanted, the pointers what is new.
      if (eq && (made_entry || !had.eq)) fx.eq = clip_processor("eq_7band", rate, had.channels);
      if (comp && (made_entry || !had.comp)) fx.comp = clip_processor("compressor", rate, had.channels);
      kit->clip_fx.push_back({track.id, holder.extract(clip.id.value), eq, comp});
      had.eq = eq;
      had.comp = comp;
    }

    // The sampler's view of its sample, whenever the engine will hand one over.
    const auto& sample = track.instrument ? track.instrument->sample : std::nullopt;
    davud_model::source::SharedAudio audio = sample ? session.pool.get(*sample) : nullptr;
    record.sample = audio;
    // The record does not keep the audio alive. If the old audio has expired, lock() gives null,
    // which differs from any sample now present. A removed sample is handed over as null audio
    // with no source.
    if (track.instrument && (instrument_made || fresh || old->second.sample.lock() != audio)) {
      SampleKit handed{track.id, audio, nullptr, false};
      if (audio) handed.source = std::make_shared<midi::PoolSample>(audio);
      kit->samples.push_back(std::move(handed));
    }

    if (fresh) {
      strip::StripMap holder;
      strip::Strip& s = holder[track.id];
      s.buffers = zeroed_buffers(width, max_block_);
      s.mono_scratch.assign(max_block_, 0.0F);
      // Sized by the insert list with its empty positions, so that a slot's index is also its
      // place here.
      s.slots.resize(track.mixer.inserts.size());
      s.clip_buffers = zeroed_buffers(width, max_block_);
      s.pre_fader = zeroed_buffers(width, max_block_);
      s.output_scratch = zeroed_buffers(width, max_block_);
      if (key_source) s.key_buffers = zeroed_buffers(width, max_block_);
      s.note_state.reserve(128);
      s.console.set_rate(sample_rate_);
      s.console_rate = sample_rate_;
      kit->strips.push_back(holder.extract(track.id));
    } else if (old->second.channels != width || (key_source && !old->second.key_source)) {
      // For a strip the engine already has. If it only became a key source, just key_buffers is
      // filled and the other sets stay empty.
      StripShape shape;
      shape.track = track.id;
      shape.channels = width;
      if (old->second.channels != width) {
        shape.buffers = zeroed_buffers(width, max_block_);
        shape.clip_buffers = zeroed_buffers(width, max_block_);
        shape.pre_fader = zeroed_buffers(width, max_block_);
        shape.output_scratch = zeroed_buffers(width, max_block_);
      }
      if (key_source) shape.key_buffers = zeroed_buffers(width, max_block_);
      kit->shapes.push_back(std::move(shape));
    }

    std::size_t chain = 0;
    for (const auto& [index, slot] : record.slots) {
      // Latencies add up along the inserts, capped at each step: 100 and 64 samples give a chain
      // of 164. The curve slot is left out.
      if (index < strip::kCurveSlotIndex) chain = std::min(chain + slot.latency, strip::kMaxDelay);
    }
    longest = std::max(longest, chain);
    const bool reshaped = fresh || old->second.channels != width;
    if (reshaped) {
      // Each strip counts for three delay lines with one ring per channel, so a new stereo strip
      // adds 3 lines and 6 rings.
      reshaped_lines += 3;
      reshaped_rings += 3 * width;
    }
    all_rings += 3 * width;

    const bool routed = !track.inactive && track.kind != davud_model::track::TrackKind::Vca;
    // The id stays in meters_ while the track exists, so a track that is made inactive and active
    // again gets no second meter.
    if (routed && !meters_.contains(track.id)) {
      MeterMap holder;
      // Room for any width, so a later change of channel count needs no growth.
      holder[track.id].peaks.reserve(strip::kMaxStripChannels);
      holder[track.id].peaks.assign(width, 0.0F);
      kit->meters.push_back(holder.extract(track.id));
      meters_.insert(track.id);
    }
    if (key_source) {
      all_rings += width;
      const auto tap = key_taps_.find(track.id);
      // A tap is replaced when the width changes. It brings one more line, with one ring for each
      // channel.
      if (tap == key_taps_.end() || tap->second != width) {
        strip::KeyTapMap holder;
        holder[track.id].buffers = zeroed_buffers(width, max_block_);
        kit->key_taps.push_back(holder.extract(track.id));
        key_taps_[track.id] = width;
        reshaped_lines += 1;
        reshaped_rings += width;
      }
    }
  }

  std::map<davud_model::BusId, std::size_t> buses;
  for (const auto& bus : session.busses) {
    const std::size_t channels = std::min<std::size_t>(bus.format.channels(), strip::kMaxStripChannels);
    buses[bus.id] = channels;
    const auto had = buses_.find(bus.id);
    // Buses are compared by channel count alone, after the cap at kMaxStripChannels.
    if (had != buses_.end() && had->second == channels) continue;
    strip::BusMap holder;
    strip::BusBuf& buf = holder[bus.id];
    buf.buffers = zeroed_buffers(channels, max_block_);
    buf.format = bus.format;
    kit->buses_new.push_back(holder.extract(bus.id));
  }

  // A keyed slot may wait for its key source, which adds that chain to its own.
  const bool keyed = std::any_of(next.begin(), next.end(), [](const auto& entry) {
    return std::any_of(entry.second.slots.begin(), entry.second.slots.end(),
                       [](const auto& slot) { return slot.second.key_channels != 0; });
  });
  // With a longest chain of 300 samples, one keyed slot anywhere raises the bound to 600, unless
  // kMaxDelay is lower.
  const std::size_t bound = std::min(keyed ? 2 * longest : longest, strip::kMaxDelay);
  kit->ring_room = strip::ring_length_for(bound);
  // Lines already stocked for this room need nothing; a larger room restocks all.
  const bool regrow = kit->ring_room > ring_room_;
  const std::size_t new_lines = reshaped_lines + keyed_lines;
  std::size_t lines = new_lines;
  std::size_t rings = reshaped_rings + keyed_rings;
  if (regrow) {
    // A larger room replaces the lines of unchanged tracks as well: three for each track, one for
    // each key source, plus those of the keyed slots.
    lines = 3 * session.tracks.size() + kit->key_sources.size() + keyed_lines;
    rings = all_rings + keyed_rings;
  }
  if (kit->ring_room == 0) {
    // Without latency only keyed slots set their delays, to 0.
    lines = keyed_lines;
    rings = 0;
  }
  if (rings != 0) rings += kListRoom;
  // Two lists go with each line. For a first session of one stereo track with latency and no keys,
  // that makes 6 + 16 = 22 rings and 2 * 3 + 16 = 22 lists.
  stock_rings(kit->rings, rings, kit->ring_room, 2 * lines + kListRoom);
  kit->rings.spent_rings.reserve(kit->rings.rings.size() + kListRoom);
  kit->rings.spent_lists.reserve(kit->rings.lists.size() + kListRoom);
  // Every line the engine holds now has at least this much room.
  if (regrow) {
    // All lines were restocked, so the new room holds for every one of them.
    ring_room_ = kit->ring_room;
  } else if (new_lines != 0) {
    // New lines may be shorter than the old ones, so the guaranteed room drops to theirs: with
    // 1024 held and a new track stocked at 256, a later need of 512 restocks everything.
    ring_room_ = std::min(ring_room_, kit->ring_room);
  }

  // Room for everything the engine may hand back while it takes this kit.
  const std::size_t tracks = std::max(tracks_.size(), session.tracks.size());
  // These sizes come from tracks_, buses_, meters_ and key_taps_ as the last call left them plus
  // this kit's additions, so the reserves must stand before the records are trimmed and replaced
  // below.
  kit->retired.reserve(2 * (slot_total + old_slots) + kListRoom);
  kit->instances.reserve(kit->instances.size() + old_slots + kListRoom);
  kit->removed_strips.reserve(tracks_.size() + kListRoom);
  kit->removed_meters.reserve(meters_.size() + kListRoom);
  kit->removed_slots.reserve(slot_total + old_slots + kListRoom);
  kit->removed_buffers.reserve(6 * tracks + session.busses.size() + buses_.size() + kListRoom);
  kit->removed_buses.reserve(buses_.size() + session.busses.size() + kListRoom);
  kit->removed_key_taps.reserve(key_taps_.size() + kListRoom);

  // Tracks that left: their meters and taps leave the engine with their strips.
  for (const auto& [id, record] : tracks_) {
    if (next.contains(id)) continue;
    meters_.erase(id);
  }
  // A track that is no longer a key source loses its entry too, so it gets a new tap if it becomes
  // one again.
  std::erase_if(key_taps_, [&](const auto& entry) {
    return !std::binary_search(kit->key_sources.begin(), kit->key_sources.end(), entry.first) ||
           !next.contains(entry.first);
  });
  // Replaced last, because everything above still compares against the old records.
  tracks_ = std::move(next);
  buses_ = std::move(buses);
  return kit;
}

// For third-party instances the caller has already made. The other overload runs first and only
// reads their latencies; the instances themselves are added to the finished kit afterwards.
std::unique_ptr<SyncKit> SyncPreparer::prepare(const davud_model::session::Session& session,
                                               std::vector<instances::PreparedInstance> hosted) {
  std::map<strip::PreparedKey, std::size_t> latencies;
  for (const auto& made : hosted) {
    if (made.instance) latencies[{made.track, made.slot}] = std::min(made.instance->latency(), strip::kMaxDelay);
  }
  // Points at a local map, so it may be set only for the inner call and is cleared straight after
  // it.
  hosted_elsewhere_ = &latencies;
  std::unique_ptr<SyncKit> kit = prepare(session);
  hosted_elsewhere_ = nullptr;
  // Room stays for what the engine puts back into the list while it takes the kit.
  kit->instances.reserve(kit->instances.capacity() + hosted.size());
  for (auto& made : hosted) {
    if (!made.instance) continue;
    // Key and parameter count are read before the entry is moved into the holder; after that
    // `made` no longer has its instance.
    const strip::PreparedKey key{made.track, made.slot};
    const std::size_t params = made.instance->info().params.size();
    strip::PreparedMap holder;
    holder.insert_or_assign(key, std::move(made));
    kit->instances.push_back(holder.extract(key));
    std::vector<float> values;
    values.reserve(std::max(kScratchRoom, params));
    kit->spare_values.push_back(std::move(values));
    // The track can be missing from the session; the lane list then gets the default room.
    const auto* track = session.track(key.first);
    std::vector<std::size_t> lanes;
    lanes.reserve(std::max(kScratchRoom, track != nullptr ? track->automation.size() : 0));
    kit->spare_lanes.push_back(std::move(lanes));
  }
  return kit;
}

}  // namespace davud_mix
