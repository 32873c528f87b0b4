/*
 * Makes and looks after plug-in instances away from the audio callback. prepare() compares a
 * session with what was made before, drops what no longer fits and returns just the new instances,
 * keeping their editors, state readers and load counters here under a track and slot key. The
 * trouble methods read those counters and the guardian to find plug-ins that are too late, too
 * slow or growing in memory. What the audio side hands back is destroyed in collect_garbage(),
 * which prepare() calls first.
 */
#include "davud/playback/side.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "davud/guard_words/set_aside.h"
#include "davud/mix/editor_guard.h"
#include "davud/mix/delay_line.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/mix/strip.h"
#include "davud/model/session.h"
#include "log.h"

namespace davud_playback::callback {

Side::Side(float rate, HandBackReceiver retired) : retired_(std::move(retired)), rate_(rate) {}

// Empties the hand-back channel without waiting. Plug-ins, engines and old sessions end their
// lives here on the calling thread, so the audio thread need not free them.
void Side::collect_garbage() {
  HandBack back;
  while (retired_.try_recv(back)) {
    // This only logs the name; the hand-back still owns the instance.
    auto released = [](const std::unique_ptr<davud_dsp::Plugin>& instance) {
      if (instance) {
        log_detail::write(spdlog::level::debug, log_detail::kPlayback,
                          "plugin instance released: " + instance->info().name);
      }
    };
    for (const auto& instance : back.batch.plugins) released(instance);
    for (const auto& instance : back.instances) released(instance);
    if (back.engine) {
      for (const auto& instance : back.engine->drain_plugins()) released(instance);
    }
    // Overwriting the hand-back destroys what it held before the next one is received.
    back = HandBack{};
  }
  // Set only after return_old_sessions(), so there may be no channel yet.
  if (returned_) {
    SessionRef session;
    while (returned_->try_recv(session)) session.reset();
  }
}

// Every table with this key is cleared together, since a leftover reader, counter or refusal would
// be applied to the next plug-in in the slot. The instance itself is not here: prepare() gave it
// away.
void Side::forget(davud_model::TrackId track, std::size_t slot) {
  const InstanceKey key{track, slot};
  prepared_.erase(key);
  readers_.erase(key);
  late_.erase(key);
  loads_.erase(key);
  refused_.erase(key);
  if (auto found = editors_.find(key); found != editors_.end()) {
    // Closed while the link still exists; erasing comes after.
    if (found->second) found->second->close();
    editors_.erase(found);
  }
}

// The result holds only instances made by this call, and an empty one means nothing new was made.
// Slots already prepared with the same plug-in and channel count are left alone.
std::vector<davud_mix::instances::PreparedInstance> Side::prepare(const davud_model::session::Session& session) {
  collect_garbage();
  const float session_rate = static_cast<float>(session.sample_rate.hz);
  // Instances are made for one rate, so a real change, such as 44100 to 48000, forgets them all
  // and the loop below makes them again. The half hertz keeps float rounding from counting as a
  // change.
  if (std::abs(session_rate - rate_) > 0.5F) {
    // The keys are copied first because forget() erases from the map being walked.
    std::vector<InstanceKey> keys;
    for (const auto& [key, entry] : prepared_) keys.push_back(key);
    for (const auto& key : keys) forget(key.first, key.second);
    rate_ = session_rate;
  }
  const auto specs = davud_mix::instances::instance_specs(session);
  {
    std::vector<InstanceKey> removed;
    for (const auto& [key, entry] : prepared_) {
      const bool wanted = std::any_of(specs.begin(), specs.end(), [&](const auto& spec) {
        return spec.track == key.first && spec.slot == key.second;
      });
      if (!wanted) removed.push_back(key);
    }
    for (const auto& key : removed) forget(key.first, key.second);
  }

  std::vector<davud_mix::instances::PreparedInstance> out;
  for (const auto& spec : specs) {
    const InstanceKey key{spec.track, spec.slot};
    // One the Guardian refused is made again once the user allowed it again
    // (the revision changed since), with the state stored for it.
    const std::uint64_t revision = guardian_ != nullptr ? guardian_->revision() : 0;
    // An instance that was made is kept whatever the revision. One that failed at revision 4 is
    // left alone while the revision is 4 and tried again at 5. Without a guardian the revision is
    // 0 on both sides, so a failure stands until the plug-in or channel count changes.
    if (auto found = prepared_.find(key); found != prepared_.end() && found->second.id == spec.id &&
                                          found->second.channels == spec.channels &&
                                          (found->second.created || found->second.guardian_revision == revision)) {
      continue;
    }
    // Clears what is known of the slot's former plug-in, also when the new one then fails to load.
    forget(spec.track, spec.slot);
    // Before anything of it runs, so that what a fault leaves behind names its track.
    if (guardian_ != nullptr) {
      const auto track = std::ranges::find(session.tracks, spec.track, &davud_model::track::Track::id);
      if (track != session.tracks.end()) guardian_->note_track(spec.id, track->name);
    }
    std::optional<std::span<const std::uint8_t>> state;
    // Only a view: the bytes belong to the spec, which outlives the call below.
    if (spec.state) state = std::span<const std::uint8_t>(*spec.state);
    const auto warn = [](std::string_view target, std::string_view text) { log_detail::warn(target, text); };
    auto created =
        davud_mix::instances::create_instance_for(spec.id, state, rate_, 512, spec.channels, false, guardian_, warn);
    if (created && created->set_aside) {
      log_detail::warn(davud_mix::instances::kWarningTarget,
                       davud_guard_words::set_aside_refusal(spec.id, *created->set_aside));
    }
    const bool made = created && created->instance;
    log_detail::write(spdlog::level::debug, log_detail::kPlayback,
                      "plugin instance for " + davud_model::ids::debug_string(spec.track) + " slot " +
                          std::to_string(spec.slot) + ": " + spec.id + " (" + std::to_string(spec.channels) +
                          " ch, created: " + (made ? "true" : "false") + ")");
    // Failures are recorded too; otherwise each prepare() would try to load the same broken
    // plug-in again.
    prepared_[key] = Prepared{spec.id, spec.channels, made, revision};
    if (!made) continue;
    // The editor, reader, latency and load are all taken from the instance here, before it is
    // moved into the result at the end of the loop.
    if (auto link = davud_mix::editor_guard::guard_editor(created->instance->editor(), guardian_, spec.id,
                                                         &davud_guard_words::set_aside_refusal)) {
      // The first answer is dropped on purpose; changed_states() reports the ones that come later.
      link->state_changed();
      editors_[key] = std::move(link);
    }
    if (auto reader = created->instance->state_reader()) readers_[key] = std::move(reader);
    note_latency(key, *created->instance);
    if (auto load = davud_mix::guarded_plugin::load_of(*created->instance)) {
      const auto& info = created->instance->info();
      // The counters' present values are the starting point, so the first overrun look measures
      // only what runs from now on. A plug-in without a name is shown by its id.
      loads_[key] = Loaded{load, load->nanos.load(), load->frames.load(), 0, info.name.empty() ? info.id : info.name};
      loads_[key].id = spec.id;
    }
    // The plug-in did not accept its stored state, so capturing it now would replace that state
    // with something else. The capture methods skip it until its editor is opened.
    if (created->state_rejected) refused_.insert(key);
    out.push_back(davud_mix::instances::PreparedInstance{spec.id, std::move(created->instance), spec.track, spec.slot,
                                                         spec.channels});
  }
  return out;
}

namespace {

// The trouble of the plug-in `name` in the slot `key` names.
davud_mix::SlotTrouble trouble_of(const InstanceKey& key, const std::string& name) {
  davud_mix::SlotTrouble trouble;
  trouble.track = key.first;
  // The instrument's slot index is a marker rather than a position, so it is translated into the
  // marker the trouble type uses.
  trouble.slot = key.second == davud_mix::strip::kInstrumentSlotIndex ? davud_mix::strip::kInstrumentFailed
                                                                      : static_cast<std::int64_t>(key.second);
  trouble.plugin = name;
  return trouble;
}

}  // namespace

void Side::note_latency(const InstanceKey& key, davud_dsp::Plugin& instance) {
  // Asked here, where the instance is made: the audio thread may not ask.
  const std::size_t latency = instance.latency();
  // A latency of exactly the limit is still accepted; only a longer one is noted, and it stays
  // noted until the slot is forgotten.
  if (latency <= davud_mix::strip::kMaxDelay) return;
  davud_mix::SlotTrouble trouble =
      trouble_of(key, instance.info().name.empty() ? instance.info().id : instance.info().name);
  trouble.latency = latency;
  late_[key] = std::move(trouble);
}

std::vector<davud_mix::SlotTrouble> Side::latency_troubles() const {
  std::vector<davud_mix::SlotTrouble> out;
  out.reserve(late_.size());
  for (const auto& [key, trouble] : late_) out.push_back(trouble);
  return out;
}

// Compares the time spent in each plug-in with the length of the audio it made. At 48000 Hz, 12000
// frames last 0.25 s; taking 0.3 s for them gives a share of 1.2, and a second such look in a row
// reports it.
std::vector<davud_mix::SlotTrouble> Side::overrun_troubles() {
  std::vector<davud_mix::SlotTrouble> out;
  // A fallback that keeps the divisions below from dividing by zero.
  const double rate = rate_ > 0.0F ? rate_ : 48000.0;
  for (auto& [key, loaded] : loads_) {
    const std::uint64_t nanos = loaded.load->nanos.load(std::memory_order_relaxed);
    const std::uint64_t frames = loaded.load->frames.load(std::memory_order_relaxed);
    const std::uint64_t played = frames - loaded.frames_seen;
    // Leaves the seen counters untouched, so short stretches add up until a quarter of a second
    // has been played. The run of slow looks is kept as well.
    if (static_cast<double>(played) < rate / 4.0) continue;  // too little audio to judge yet
    const double took = static_cast<double>(nanos - loaded.nanos_seen) / 1e9;
    loaded.nanos_seen = nanos;
    loaded.frames_seen = frames;
    const double share = took / (static_cast<double>(played) / rate);
    // Two looks in a row: a single slow start (a first allocation) is no overrun.
    loaded.looks_over = share > 1.0 ? loaded.looks_over + 1 : 0;
    if (loaded.looks_over < 2) continue;
    davud_mix::SlotTrouble trouble = trouble_of(key, loaded.name);
    trouble.load = share;
    out.push_back(std::move(trouble));
  }
  return out;
}

// Looks at most once a second and repeats the last list in between. Without that limit, three
// quick calls would pass for three looks in a row.
std::vector<davud_mix::SlotTrouble> Side::growth_troubles() {
  const double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  // A negative time means no look has been made yet. After a look at 10.0 s, a call at 10.4 s gets
  // the same list and one at 11.0 s looks again.
  if (growth_looked_at_ >= 0.0 && now - growth_looked_at_ < 1.0) return growing_;
  growth_looked_at_ = now;
  growing_.clear();
  // Without a guardian the growth is 0, so every run of looks falls back to zero and nothing is
  // reported.
  const double growth = guardian_ != nullptr ? guardian_->memory_growth() : 0.0;
  // Those whose own calls took the growth, where the heap counts tell; else
  // every one that played while it grew.
  const std::vector<std::string> growers =
      guardian_ != nullptr && growth > kFastGrowth ? guardian_->memory_growers() : std::vector<std::string>();
  std::string grower;
  for (auto& [key, loaded] : loads_) {
    const std::uint64_t frames = loaded.load->frames.load(std::memory_order_relaxed);
    // Kept apart from the overrun check's frame count, so neither check shifts the other's
    // starting point.
    const bool played = frames != loaded.frames_at_growth_look;
    loaded.frames_at_growth_look = frames;
    const bool blamed = growers.empty() || std::ranges::find(growers, loaded.id) != growers.end();
    // Three looks in a row: one large allocation (a project's audio read in,
    // a plug-in's first buffers) leaves the two-second window before that.
    loaded.looks_growing = played && blamed && growth > kFastGrowth ? loaded.looks_growing + 1 : 0;
    if (loaded.looks_growing < 3) continue;
    davud_mix::SlotTrouble trouble = trouble_of(key, loaded.name);
    trouble.growth = growth;
    growing_.push_back(std::move(trouble));
    grower = loaded.id;
  }
  // Told to the guardian only when a single plug-in is left to blame; the name is then that of the
  // one entry in the list.
  if (growing_.size() == 1 && guardian_ != nullptr) guardian_->note_memory_grower(grower);
  return growing_;
}

bool Side::set_aside(const InstanceKey& key) const {
  // One set aside while it runs (it stopped answering) is never called
  // again: its stored state stands.
  const auto found = prepared_.find(key);
  return guardian_ != nullptr && found != prepared_.end() && guardian_->is_blocked(found->second.id);
}

// Compares with the tracks of the previous call and then remembers the present ones, so each loss
// is reported once. With 1, 2, 3 before and 2, 3, 4 now, the result is 1.
std::vector<davud_model::TrackId> Side::gone_tracks(const davud_model::session::Session& session) {
  std::unordered_set<davud_model::TrackId> now;
  for (const auto& track : session.tracks) now.insert(track.id);
  std::vector<davud_model::TrackId> gone;
  for (auto id : tracks_) {
    if (!now.contains(id)) gone.push_back(id);
  }
  tracks_ = std::move(now);
  return gone;
}

// The audio side gets the sending end and this object keeps the receiving one, which
// collect_garbage() empties. The channel is bounded, so that has to happen regularly.
void Side::return_old_sessions(CmdSender& commands) {
  auto [tx, rx] = channel::bounded<SessionRef>(kReturnedSessions);
  returned_ = std::move(rx);
  commands.send(Cmd{cmd::ReturnTo{std::move(tx)}});
}

std::expected<void, std::string> Side::open_editor(davud_model::TrackId track, std::size_t slot) {
  const InstanceKey key{track, slot};
  auto found = editors_.find(key);
  if (found == editors_.end() || !found->second) {
    return std::unexpected(std::string("this plugin has no editor (or it is not loaded)"));
  }
  auto opened = found->second->open();
  // Once the user has opened the editor, the plug-in's present state counts as wanted and may be
  // captured again. A failed opening changes nothing.
  if (opened) refused_.erase(key);
  return opened;
}

// The pointer stays owned by this object and ends when the slot is forgotten, which a later
// prepare() may do.
davud_dsp::PluginEditor* Side::editor(davud_model::TrackId track, std::size_t slot) {
  auto found = editors_.find(InstanceKey{track, slot});
  return found == editors_.end() ? nullptr : found->second.get();
}

// Left out are plug-ins that refused their stored state, those set aside, and those whose reader
// returns nothing. A missing entry therefore means that no new state is known, not that the state
// is empty.
std::vector<CapturedState> Side::capture_states() {
  std::vector<CapturedState> out;
  for (auto& [key, reader] : readers_) {
    if (refused_.contains(key) || !reader || set_aside(key)) continue;
    if (auto state = reader->save_state()) out.push_back(CapturedState{key.first, key.second, std::move(*state)});
  }
  return out;
}

// Follows the same exclusions as capture_states(), limited to the given keys; keys without a
// reader are passed over silently.
std::vector<CapturedState> Side::capture_states_of(const std::vector<InstanceKey>& keys) {
  std::vector<CapturedState> out;
  for (auto& [key, reader] : readers_) {
    if (refused_.contains(key) || !reader || set_aside(key)) continue;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
    if (auto state = reader->save_state()) out.push_back(CapturedState{key.first, key.second, std::move(*state)});
  }
  return out;
}

// Asks each editor link once per call, so only slots with an editor can show up here.
std::vector<InstanceKey> Side::changed_states() {
  std::vector<InstanceKey> out;
  for (auto& [key, link] : editors_) {
    if (link && link->state_changed()) out.push_back(key);
  }
  return out;
}

}  // namespace davud_playback::callback
