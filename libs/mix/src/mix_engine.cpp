// The engine's structure: construction, synchronisation with a session,
// the hand-over of processor instances and kits, and reset.

#include "davud/mix/mix_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "davud/mix/instances.h"
#include "davud/mix/midi.h"
#include "davud/mix/routing.h"
#include "davud/model/insert.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_mix {

namespace {

using davud_model::TrackId;
using strip::Buffers;

Buffers zeroed(std::size_t channels, std::size_t length) { return Buffers(channels, std::vector<float>(length, 0.0F)); }

bool shaped(const Buffers& buffers, std::size_t channels, std::size_t length) noexcept {
  return buffers.size() == channels &&
         std::all_of(buffers.begin(), buffers.end(), [&](const auto& b) { return b.size() == length; });
}

// Channel count of a bus: its format's, ambisonic counts capped at 16.
std::size_t bus_channels(const davud_model::mixer::ChannelFormat& format) noexcept {
  return std::min<std::size_t>(format.channels(), strip::kMaxStripChannels);
}

// Moves `item` into a list of the kit when there is one; otherwise it is dropped here.
template <class List, class Item>
void stash_in(SyncKit* kit, List SyncKit::*list, Item&& item) {
  if (kit != nullptr) (kit->*list).push_back(std::forward<Item>(item));
}

// Finds the first node with the key among the kits of the chain.
template <class Node, class Key>
Node* find_node(SyncKit* kit, std::vector<Node> SyncKit::*list, const Key& key) {
  for (SyncKit* k = kit; k != nullptr; k = k->older.get()) {
    for (auto& node : k->*list) {
      if (!node.empty() && node.key() == key) return &node;
    }
  }
  return nullptr;
}

}  // namespace

using davud_model::TrackId;
using davud_model::track::Track;

MixEngine::MixEngine(float sample_rate, std::size_t max_block)
    : max_block_(std::clamp(max_block, kMinBlock, kMaxBlock)),
      sample_rate_(std::isfinite(sample_rate) && sample_rate > 0.0F ? sample_rate : 48000.0F) {
  mix_ = zeroed(2, max_block_);
  ramp_.assign(max_block_, 0.0);
  live_.reserve(kLiveCapacity);
  output_meter_.peaks.reserve(strip::kMaxStripChannels);
  aux_fed_buses_.reserve(64);
  // Room for the buses soloed tracks feed; more than this falls back to
  // asking each track, rather than allocating on the audio thread.
  solo_.fed.reserve(64);
}

MixEngine::~MixEngine() = default;
MixEngine::MixEngine(MixEngine&&) noexcept = default;
MixEngine& MixEngine::operator=(MixEngine&&) noexcept = default;

void MixEngine::forget_structure() noexcept {
  synced_fingerprint_ = kNone;
  synced_tracks_ = kNone;
  synced_buses_ = kNone;
}

void MixEngine::ensure_synced(const davud_model::session::Session& session) {
  for (auto& [id, s] : strips_) strip::session_arrived(s);
  solo_known_ = false;
  const std::uint64_t fingerprint = routing::structure_fingerprint(session);
  const std::uint64_t tracks = session.tracks.size();
  const std::uint64_t buses = session.busses.size();
  if (fingerprint == synced_fingerprint_ && tracks == synced_tracks_ && buses == synced_buses_) return;
  SyncKit* kit = kit_.get();
  const bool planned = kit != nullptr && !kit->plans_taken && kit->fingerprint == fingerprint &&
                       kit->tracks == tracks && kit->buses == buses;
  if (planned) {
    std::swap(key_sources_, kit->key_sources);
  } else {
    key_sources_ = routing::key_sources(session);
    std::sort(key_sources_.begin(), key_sources_.end());
    key_sources_.erase(std::unique(key_sources_.begin(), key_sources_.end()), key_sources_.end());
  }
  sync(session, key_sources_);
  if (planned) {
    std::swap(order_, kit->order);
    std::swap(waves_, kit->waves);
    kit->plans_taken = true;
  } else {
    order_ = routing::processing_order(session);
    waves_ = routing::waves(session);
  }
  make_plan(session);
  synced_fingerprint_ = fingerprint;
  synced_tracks_ = tracks;
  synced_buses_ = buses;
}

void MixEngine::make_plan(const davud_model::session::Session& session) {
  plan_.clear();
  if (plan_.capacity() < order_.size()) {
    SyncKit* kit = kit_.get();
    if (kit != nullptr && kit->plan.capacity() >= order_.size() && kit->plan.empty()) {
      std::swap(plan_, kit->plan);  // the old one travels back in the kit
    } else {
      plan_.reserve(order_.size());
    }
  }
  for (const std::size_t index : order_) {
    StripPlanEntry entry;
    if (index < session.tracks.size()) {
      entry.track = session.tracks[index].id;
      if (auto it = strips_.find(entry.track); it != strips_.end()) entry.strip = &it->second;
    }
    plan_.push_back(entry);
  }
}

strip::Strip* MixEngine::order_strip(std::size_t k, const Track& track) noexcept {
  if (k < plan_.size() && plan_[k].strip != nullptr && plan_[k].track == track.id) return plan_[k].strip;
  auto it = strips_.find(track.id);
  return it == strips_.end() ? nullptr : &it->second;
}

void MixEngine::sync(const davud_model::session::Session& session, const std::vector<TrackId>& key_sources) {
  ++syncs_;
  SyncKit* kit = kit_.get();
  // Main format: the model already folds Mono and over-wide Ambisonics to Stereo.
  main_format_ = session.main_format();
  const std::size_t main = main_channels(session);
  if (main_format_.channels() != main) main_format_ = davud_model::mixer::ChannelFormat::stereo();
  if (mix_.size() != main) {
    strip::Buffers* fresh = nullptr;
    for (SyncKit* k = kit; k != nullptr && fresh == nullptr; k = k->older.get()) {
      if (k->mix && shaped(*k->mix, main, max_block_)) fresh = &*k->mix;
    }
    if (fresh != nullptr) {
      std::swap(mix_, *fresh);  // the old mix travels back in the kit
    } else {
      mix_ = zeroed(main, max_block_);
    }
  }

  // Strips of tracks that left the session.
  for (auto it = strips_.begin(); it != strips_.end();) {
    if (session.track(it->first) != nullptr) {
      ++it;
      continue;
    }
    if (auto meter = meters_.find(it->first); meter != meters_.end()) {
      stash_in(kit, &SyncKit::removed_meters, meters_.extract(meter));
    }
    if (auto spare = meter_spares_.find(it->first); spare != meter_spares_.end()) {
      stash_in(kit, &SyncKit::removed_meters, meter_spares_.extract(spare));
    }
    auto node = strips_.extract(it++);
    strip::Strip& gone = node.mapped();
    for (auto& slot : gone.slots) retire_slot(slot);
    retire_slot(gone.instrument);
    retire_slot(gone.curve);
    stash_in(kit, &SyncKit::removed_strips, std::move(node));
  }

  for (const Track& track : session.tracks) sync_track(session, track, main);
  // Meters stay spare until their strip is first routed.
  for (SyncKit* k = kit; k != nullptr; k = k->older.get()) {
    for (auto& node : k->meters) {
      if (node.empty() || meters_.contains(node.key()) || meter_spares_.contains(node.key())) continue;
      // Every track of the session has its strip by now, and no other track
      // has one: the strips answer without a walk over the tracks.
      if (!strips_.contains(node.key())) continue;
      meter_spares_.insert(std::move(node));
    }
  }

  // Prepared instances that no slot took.
  while (!prepared_.empty()) {
    auto node = prepared_.extract(prepared_.begin());
    if (node.mapped().instance) retired_.push_back(std::move(node.mapped().instance));
    stash_in(kit, &SyncKit::instances, std::move(node));
  }
  // An engine that is not fed from another thread may drop instances here.
  if (!awaits_prepared) retired_.clear();

  // Meters left with their tracks above, and strips came from kits: every
  // strip looks its own meter up anew.
  for (auto& [id, s] : strips_) s.meter = nullptr;
  sync_buses(session);
  sync_key_taps(key_sources);
  provision_delays();
  if (work_.capacity() < session.tracks.size()) {
    if (kit != nullptr && kit->work.capacity() >= session.tracks.size() && work_.empty()) {
      std::swap(work_, kit->work);
    } else {
      work_.reserve(session.tracks.size());
    }
  }
}

strip::Strip& MixEngine::strip_for(TrackId track) {
  if (auto it = strips_.find(track); it != strips_.end()) return it->second;
  if (auto* node = find_node(kit_.get(), &SyncKit::strips, track)) {
    return strips_.insert(std::move(*node)).position->second;
  }
  return strips_.try_emplace(track).first->second;
}

void MixEngine::discard(Buffers& buffers) {
  if (buffers.empty()) return;
  if (kit_) {
    kit_->removed_buffers.push_back(std::move(buffers));
  }
  buffers = Buffers();
}

// Swaps in the buffer sets the kit shaped for this strip.
void MixEngine::take_shape(TrackId track, strip::Strip& s) {
  for (SyncKit* k = kit_.get(); k != nullptr; k = k->older.get()) {
    for (auto& shape : k->shapes) {
      if (shape.track != track || shape.taken) continue;
      shape.taken = true;
      // Each old set travels back inside the kit in place of the new one.
      const auto swap_in = [](std::optional<Buffers>& fresh, Buffers& own) {
        if (fresh) std::swap(*fresh, own);
      };
      swap_in(shape.buffers, s.buffers);
      swap_in(shape.clip_buffers, s.clip_buffers);
      swap_in(shape.pre_fader, s.pre_fader);
      swap_in(shape.output_scratch, s.output_scratch);
      swap_in(shape.key_buffers, s.key_buffers);
    }
  }
}

// Places the clip effect processors the kit made for this track's clips.
void MixEngine::take_clip_fx(TrackId track, strip::Strip& s) {
  for (SyncKit* k = kit_.get(); k != nullptr; k = k->older.get()) {
    for (auto& entry : k->clip_fx) {
      if (entry.track != track || entry.node.empty()) continue;
      const std::uint64_t clip = entry.node.key();
      auto found = s.clip_fx.find(clip);
      if (found == s.clip_fx.end()) {
        s.clip_fx.insert(std::move(entry.node));
        continue;
      }
      clips::ClipFx& have = found->second;
      clips::ClipFx& made = entry.node.mapped();
      const auto place = [&](std::unique_ptr<davud_dsp::Plugin>& own, bool& started,
                             std::unique_ptr<davud_dsp::Plugin>& fresh, bool wanted) {
        if (!wanted) {
          if (own) retired_.push_back(std::move(own));
        } else if (!own && fresh) {
          own = std::move(fresh);
          started = false;
        }
        if (fresh) retired_.push_back(std::move(fresh));
      };
      place(have.eq, have.eq_started, made.eq, entry.want_eq);
      place(have.comp, have.comp_started, made.comp, entry.want_comp);
    }
  }
}

void MixEngine::sync_track(const davud_model::session::Session& session, const Track& track, std::size_t main) {
  const std::size_t width = strip::strip_channels(track, main);
  strip::Strip& s = strip_for(track.id);
  if (std::bit_cast<std::uint32_t>(s.console_rate) != std::bit_cast<std::uint32_t>(sample_rate_)) {
    s.console.set_rate(sample_rate_);
    s.console_rate = sample_rate_;
  }
  take_shape(track.id, s);
  if (s.buffers.size() != width || s.buffers.empty() || s.buffers.front().size() != max_block_) {
    discard(s.buffers);
    s.buffers = zeroed(width, max_block_);
  }

  const auto& inserts = track.mixer.inserts;
  while (s.slots.size() > inserts.size()) {
    retire_slot(s.slots.back());
    s.slots.pop_back();
  }
  if (s.slots.size() < inserts.size()) s.slots.resize(inserts.size());
  for (std::size_t i = 0; i < inserts.size(); ++i) {
    auto& slot = s.slots[i];
    if (!inserts[i]) {
      retire_slot(slot);
      continue;
    }
    const bool keep = slot && slot->id == inserts[i]->plugin && slot->channels == width &&
                      !(awaits_prepared && prepared_.contains({track.id, i}));
    if (keep) continue;
    retire_slot(slot);
    make_slot(slot, track.id, i, *inserts[i], width);
  }

  const auto& curve = track.mixer.curve_eq;
  if (!curve) {
    retire_slot(s.curve);
  } else if (!(s.curve && s.curve->id == curve->plugin && s.curve->channels == width)) {
    retire_slot(s.curve);
    if (!instances::is_third_party(curve->plugin)) make_slot(s.curve, track.id, strip::kCurveSlotIndex, *curve, width);
  }

  const std::size_t instrument_channels = width <= 2 ? 2 : width;
  const auto& instrument = track.instrument;
  const bool keep_instrument =
      (!instrument && !s.instrument) ||
      (instrument && s.instrument && s.instrument->id == instrument->plugin &&
       s.instrument->channels == instrument_channels &&
       !(awaits_prepared && prepared_.contains({track.id, strip::kInstrumentSlotIndex})));
  if (!keep_instrument) {
    retire_slot(s.instrument);
    if (instrument) make_slot(s.instrument, track.id, strip::kInstrumentSlotIndex, *instrument, instrument_channels);
  }
  sync_sample(session, track, s, !keep_instrument);
  take_clip_fx(track.id, s);
  // The slots end at the last one that holds a processor: every block walks
  // them (and the track's inserts beside them) up to there, and past it the
  // inserts' records lie on cache lines of their own, one per slot. The
  // vector keeps its room, so the next synchronisation grows it back without
  // allocating.
  while (!s.slots.empty() && !s.slots.back()) s.slots.pop_back();
  provision_strip_delays(session, track, s, main);
}

// Hands the sampler its sample: a new instrument gets it whenever there is
// one, an instrument kept only a different sample object. A kit's view is
// used when it has one; what the strip held then travels back in the kit.
void MixEngine::sync_sample(const davud_model::session::Session& session, const Track& track, strip::Strip& s,
                            bool renewed) {
  const auto& instrument = track.instrument;
  const std::optional<davud_model::SourceId> sample = instrument ? instrument->sample : std::nullopt;
  SampleKit* handed = nullptr;
  {
    const davud_model::source::SharedAudio wanted = sample ? session.pool.get(*sample) : nullptr;
    if (!renewed && wanted == s.sample) return;
    for (SyncKit* k = kit_.get(); k != nullptr && handed == nullptr; k = k->older.get()) {
      for (auto& entry : k->samples) {
        if (entry.taken || entry.track != track.id || entry.audio != wanted) continue;
        handed = &entry;
        break;
      }
    }
  }
  if (handed == nullptr) {
    if (renewed) s.sample = nullptr;
    midi::sync_sample(s, sample, session);
    return;
  }
  handed->taken = true;
  if (renewed && !handed->audio) {
    // A new instrument without a sample is told nothing; the strip only lets go.
    std::swap(s.sample, handed->audio);
    return;
  }
  midi::hand_sample(s, handed->audio, handed->source);
}

// Gives every delay line that may run in a block, and every keyed slot's
// key buffers, what the kit made for them, so that a latency appearing or a
// key source changing width later allocates nothing in the block.
void MixEngine::provision_delays() {
  SyncKit* kit = kit_.get();
  if (kit == nullptr || kit->ring_room == 0) return;
  for (auto& [id, tap] : key_taps_) tap.delay.provision(tap.buffers.size(), kit->ring_room, kit->rings);
}

// Each strip provisions its own lines while the synchronisation holds it,
// rather than in a later walk that would look every strip up again, cold.
void MixEngine::provision_strip_delays(const davud_model::session::Session& session, const Track& track,
                                       strip::Strip& s, std::size_t main) {
  SyncKit* kit = kit_.get();
  if (kit == nullptr) return;
  if (track.inactive || track.kind == davud_model::track::TrackKind::Master ||
      track.kind == davud_model::track::TrackKind::Vca) {
    return;
  }
  const std::size_t room = kit->ring_room;
  strip::RingStock& stock = kit->rings;
  const std::size_t width = s.buffers.size();
  if (room != 0) {
    s.comp_delay.provision(width, room, stock);
    s.pre_fader_delay.provision(std::max(width, s.pre_fader.size()), room, stock);
    s.output_delay.provision(width, room, stock);
  }
  const auto& inserts = track.mixer.inserts;
  for (std::size_t i = 0; i < s.slots.size() && i < inserts.size(); ++i) {
    if (!s.slots[i] || !inserts[i] || !inserts[i]->key || *inserts[i]->key == track.id) continue;
    const davud_model::track::Track* source = session.track(*inserts[i]->key);
    if (source == nullptr) continue;
    const std::size_t key_channels = strip::strip_channels(*source, main);
    strip::PluginSlot& slot = *s.slots[i];
    slot.main_delay.provision(width, room, stock);
    slot.key_delay.provision(key_channels, room, stock);
    if (shaped(slot.key, key_channels, max_block_)) continue;
    for (SyncKit* k = kit; k != nullptr; k = k->older.get()) {
      auto found = std::find_if(k->slot_keys.begin(), k->slot_keys.end(), [&](const SlotKeyKit& keyed) {
        return !keyed.taken && keyed.track == track.id && keyed.slot == i &&
               shaped(keyed.key, key_channels, max_block_);
      });
      if (found == k->slot_keys.end()) continue;
      found->taken = true;
      std::swap(found->key, slot.key);  // the old buffers travel back in the kit
      break;
    }
  }
}

void MixEngine::sync_buses(const davud_model::session::Session& session) {
  SyncKit* kit = kit_.get();
  for (auto it = buses_.begin(); it != buses_.end();) {
    const bool kept = std::any_of(session.busses.begin(), session.busses.end(),
                                  [&](const auto& bus) { return bus.id == it->first; });
    if (kept) {
      ++it;
    } else {
      stash_in(kit, &SyncKit::removed_buses, buses_.extract(it++));
    }
  }
  for (const auto& bus : session.busses) {
    const std::size_t channels = bus_channels(bus.format);
    auto it = buses_.find(bus.id);
    if (it == buses_.end() || it->second.buffers.size() != channels) {
      auto* node = find_node(kit, &SyncKit::buses_new, bus.id);
      if (node != nullptr && node->mapped().buffers.size() == channels) {
        if (it != buses_.end()) stash_in(kit, &SyncKit::removed_buses, buses_.extract(it));
        it = buses_.insert(std::move(*node)).position;
      } else if (it == buses_.end()) {
        it = buses_.try_emplace(bus.id).first;
      }
    }
    strip::BusBuf& buf = it->second;
    buf.format = bus.format;
    if (buf.buffers.size() != channels) {
      discard(buf.buffers);
      buf.buffers = zeroed(channels, max_block_);
    }
  }
}

void MixEngine::sync_key_taps(const std::vector<TrackId>& key_sources) {
  SyncKit* kit = kit_.get();
  const auto is_source = [&](TrackId id) { return std::binary_search(key_sources.begin(), key_sources.end(), id); };
  for (auto it = key_taps_.begin(); it != key_taps_.end();) {
    if (is_source(it->first)) {
      ++it;
    } else {
      stash_in(kit, &SyncKit::removed_key_taps, key_taps_.extract(it++));
    }
  }
  for (auto& [id, s] : strips_) {
    if (!is_source(id)) {
      s.is_key_source = false;
      discard(s.key_buffers);
      continue;
    }
    s.is_key_source = true;
    const std::size_t channels = s.buffers.size();
    if (!shaped(s.key_buffers, channels, max_block_)) {
      discard(s.key_buffers);
      s.key_buffers = zeroed(channels, max_block_);
    }
    auto tap = key_taps_.find(id);
    if (tap == key_taps_.end()) {
      if (auto* node = find_node(kit, &SyncKit::key_taps, id)) {
        tap = key_taps_.insert(std::move(*node)).position;
      } else {
        tap = key_taps_.try_emplace(id).first;
      }
    }
    if (!shaped(tap->second.buffers, channels, max_block_)) {
      // A tap that changed width keeps its delay; only its buffers are swapped.
      strip::KeyTapMap::node_type* fresh = nullptr;
      for (SyncKit* k = kit; k != nullptr && fresh == nullptr; k = k->older.get()) {
        for (auto& node : k->key_taps) {
          if (!node.empty() && node.key() == id && shaped(node.mapped().buffers, channels, max_block_)) {
            fresh = &node;
            break;
          }
        }
      }
      if (fresh != nullptr) {
        std::swap(tap->second.buffers, fresh->mapped().buffers);
      } else {
        discard(tap->second.buffers);
        tap->second.buffers = zeroed(channels, max_block_);
      }
    }
  }
}

void MixEngine::make_slot(std::optional<strip::PluginSlot>& made, TrackId track, std::size_t index,
                          const davud_model::mixer::Insert& insert, std::size_t channels) {
  const bool hosted = instances::is_third_party(insert.plugin);
  made.reset();
  if (auto found = prepared_.find({track, index}); found != prepared_.end()) {
    auto node = prepared_.extract(found);
    instances::PreparedInstance& entry = node.mapped();
    if (entry.id == insert.plugin && entry.channels == channels && entry.instance) {
      made.emplace();
      made->id = std::move(entry.id);
      made->instance = std::move(entry.instance);
      made->channels = channels;
      // Started at its stored values where it was made: what it was sent stays known.
      if (entry.names_print != 0) {
        std::swap(made->values, entry.values);
        made->names_print = entry.names_print;
      }
    } else if (entry.instance) {
      retired_.push_back(std::move(entry.instance));
    }
    stash_in(kit_.get(), &SyncKit::instances, std::move(node));
  }
  if (!made) {
    // A hosted processor of the live engine is only ever made off this thread.
    if (hosted && awaits_prepared) return;
    strip::SlotCtx ctx{max_block_, &prepared_, &retired_, sample_rate_, false, offline, guardian_};
    made = ctx.make(track, index, insert, channels);
    if (!made) return;
    ++made_in_place_;
  }
  // Parameter scratch sized off this thread keeps the first block allocation-free.
  if (SyncKit* kit = kit_.get()) {
    if (made->names_print == 0 && !kit->spare_values.empty()) {
      made->values = std::move(kit->spare_values.back());
      kit->spare_values.pop_back();
      made->values.clear();
    }
    if (!kit->spare_lanes.empty()) {
      made->lanes = std::move(kit->spare_lanes.back());
      kit->spare_lanes.pop_back();
      made->lanes.clear();
    }
  }
}

void MixEngine::retire_slot(std::optional<strip::PluginSlot>& slot) {
  if (!slot) return;
  if (slot->instance) retired_.push_back(std::move(slot->instance));
  stash_in(kit_.get(), &SyncKit::removed_slots, std::move(*slot));
  slot.reset();
}

void MixEngine::adopt(std::vector<instances::PreparedInstance> prepared) {
  for (auto& entry : prepared) {
    const strip::PreparedKey key{entry.track, entry.slot};
    auto found = prepared_.find(key);
    if (found == prepared_.end()) {
      prepared_.emplace(key, std::move(entry));
      continue;
    }
    if (found->second.instance) retired_.push_back(std::move(found->second.instance));
    found->second = std::move(entry);
  }
  forget_structure();
}

void MixEngine::adopt(std::unique_ptr<SyncKit> kit) {
  if (!kit) return;
  // The kit's empty list has room for what this session can retire.
  for (auto& instance : retired_) kit->retired.push_back(std::move(instance));
  retired_.clear();
  std::swap(retired_, kit->retired);
  for (auto& node : kit->instances) {
    if (node.empty()) continue;
    auto found = prepared_.find(node.key());
    if (found == prepared_.end()) {
      prepared_.insert(std::move(node));
      continue;
    }
    auto old = prepared_.extract(found);
    if (old.mapped().instance) retired_.push_back(std::move(old.mapped().instance));
    prepared_.insert(std::move(node));
    node = std::move(old);  // the husk goes back with the kit
  }
  // Emptied entries make room for the husks of instances taken later.
  std::erase_if(kit->instances, [](const auto& node) { return node.empty(); });
  if (work_.empty() && kit->work.capacity() > work_.capacity()) std::swap(work_, kit->work);
  kit->older = std::move(kit_);
  kit_ = std::move(kit);
  forget_structure();
}

RetiredBatch MixEngine::take_retired() noexcept {
  RetiredBatch batch;
  batch.plugins = std::move(retired_);
  retired_ = strip::Retired();
  batch.kits = std::move(kit_);
  return batch;
}

std::vector<std::unique_ptr<davud_dsp::Plugin>> MixEngine::drain_plugins() {
  std::vector<std::unique_ptr<davud_dsp::Plugin>> out = std::move(retired_);
  retired_ = strip::Retired();
  const auto take = [&](std::optional<strip::PluginSlot>& slot) {
    if (slot && slot->instance) out.push_back(std::move(slot->instance));
    slot.reset();
  };
  for (auto& [id, s] : strips_) {
    for (auto& slot : s.slots) take(slot);
    take(s.instrument);
    take(s.curve);
  }
  for (auto& [key, entry] : prepared_) {
    if (entry.instance) out.push_back(std::move(entry.instance));
  }
  prepared_.clear();
  forget_structure();
  return out;
}

void MixEngine::reset() {
  for (auto& [id, s] : strips_) {
    for (auto& slot : s.slots) {
      if (!slot) continue;
      if (slot->instance) slot->instance->reset();
      slot->failed = false;
      slot->failure = SlotFailure::None;
      slot->clear_key();
    }
    if (s.curve) {
      if (s.curve->instance) s.curve->instance->reset();
      s.curve->failed = false;
      s.curve->failure = SlotFailure::None;
    }
    if (s.instrument) {
      if (s.instrument->instance) {
        s.instrument->instance->all_notes_off();
        s.instrument->instance->reset();
      }
      s.instrument->failed = false;
      s.instrument->failure = SlotFailure::None;
    }
    s.console.reset();
    s.note_state.clear();
    s.keyswitch = {};
    s.run_on = 0;
    s.chase_pending = true;
    s.comp_delay.clear();
    s.pre_fader_delay.clear();
    s.output_delay.clear();
    for (auto& [clip, fx] : s.clip_fx) fx.reset();
  }
  for (auto& [id, tap] : key_taps_) tap.delay.clear();
  for (auto& [id, m] : meters_) m.reset_levels();
  output_meter_.reset_levels();
}

}  // namespace davud_mix
