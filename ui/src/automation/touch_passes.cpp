/*
 * Turns hand moves on mixer controls into automation points during playback, and picks the value a
 * control shows meanwhile. A pass is one entry in passes, keyed by track and parameter id;
 * pass_take opens it for a touch, a surface batch or a held control that frame sees. After that
 * frame extends the passes that are still writing and closes the rest with a way back to the old
 * automation. Points leave as automation.set_point commands under one merge key, so a playback's
 * writes share an undo step. The shown functions only read this state.
 */
#include "davud/ui/automation/touch_passes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "davud/model/session.h"

namespace davud_ui::app::playback {

namespace {

using davud_model::automation::AutomationMode;
using davud_model::automation::AutoParam;
using davud_model::track::Track;

// Gives a pointer into the session's own track list, so it holds only while that list stays
// unchanged. An unknown id gives null.
const Track* find_track(const davud_engine::Engine& engine, davud_model::TrackId id) {
  for (const auto& track : engine.session().tracks) {
    if (track.id == id) return &track;
  }
  return nullptr;
}

// Rounds to the nearest sample: 0.15 s at 11025 Hz is 1653.75, which becomes 1654.
std::int64_t samples(std::uint32_t rate, double seconds) {
  return static_cast<std::int64_t>(std::llround(static_cast<double>(rate) * seconds));
}

// Where the shown automation is read: the playhead while playing, else the edit cursor.
std::int64_t reading_position(const davud_engine::Engine& engine) {
  return engine.transport().playing ? engine.transport().position : engine.session().edit.selection.start;
}

std::optional<std::string> send_id(std::size_t slot, std::string_view kind) {
  // The slot travels in one byte from here on. Without this check slot 256 would wrap to 0 and
  // name another send.
  if (slot > 255) return std::nullopt;
  return send_name(static_cast<std::uint8_t>(slot), kind);
}

}  // namespace

PassTiming PassTiming::at(std::uint32_t rate) noexcept {
  // At 48000 Hz the four spans are 960, 7200, 19200 and 24000 samples. The second has a floor of
  // 2, so it stays usable at very low rates.
  return {samples(rate, 0.02), std::max<std::int64_t>(samples(rate, 0.15), 2), samples(rate, 0.4), samples(rate, 0.5)};
}

// The caller passes the control's own value, which comes back whenever automation has no say: mode
// Off, a missing or empty lane, or a pass that the hand still owns. Otherwise the lane is read at
// the playhead or, when stopped, at the edit cursor.
float TouchPasses::shown(const davud_engine::Engine& engine, const davud_model::track::Track& track,
                         std::string_view id, const davud_model::automation::AutoParam& param, float value) const {
  const auto mode = track.mixer.automation_mode;
  if (mode == davud_model::automation::AutomationMode::Off) return value;
  if (engine.transport().playing) {
    if (const auto pass = passes.find({track.id, std::string(id)}); pass != passes.end()) {
      // A held or latched pass is writing the control's own value. Reading the lane here would
      // make the control lag behind the hand.
      if (pass->second.held || latches(mode, id)) return value;
    }
  }
  const auto* lane = track.lane(param);
  if (lane == nullptr || lane->points.empty()) return value;
  return lane->value_at(reading_position(engine), value);
}

float TouchPasses::shown_volume(const davud_engine::Engine& engine, const HandState& hands,
                                const davud_model::track::Track& track) const {
  const float own = track.mixer.volume_db;
  // The drag checks come before shown because shown consults passes only during playback; a fader
  // dragged while stopped must follow the pointer too.
  if (hands.volume_drag && hands.volume_drag->first == track.id) return own;
  // Group members follow the hand only while the dragged track is the leader of that group.
  if (hands.volume_drag && hands.group_leader == hands.volume_drag->first &&
      std::any_of(hands.group.begin(), hands.group.end(), [&](const auto& g) { return g.first == track.id; })) {
    return own;
  }
  if (hands.surface_holds && hands.surface_holds(track.id, "volume")) return own;
  return shown(engine, track, "volume", davud_model::automation::AutoParam::volume(), own);
}

float TouchPasses::shown_pan(const davud_engine::Engine& engine, const davud_model::track::Track& track,
                             std::size_t channel) const {
  // The pan parameter takes a one-byte index, so a channel above 255 uses 0 rather than a wrapped
  // number. A channel the mixer lacks counts as centred, 0.0.
  const auto index = static_cast<std::uint8_t>(channel > 255 ? 0 : channel);
  const float own = channel < track.mixer.pan.size() ? track.mixer.pan[channel] : 0.0F;
  return shown(engine, track, channel == 0 ? "pan" : "pan2", davud_model::automation::AutoParam::pan(index), own);
}

// Mute runs through the same float path as the other parameters: 1 is muted, 0 is not, and a lane
// value of exactly 0.5 counts as muted.
bool TouchPasses::shown_mute(const davud_engine::Engine& engine, const davud_model::track::Track& track) const {
  return shown(engine, track, "mute", davud_model::automation::AutoParam::mute(), track.mixer.mute ? 1.0F : 0.0F) >=
         0.5F;
}

// Handles pan and mute; a kind other than "pan" reads the mute lane. Levels go through
// shown_send_level, which must also look at drags.
float TouchPasses::shown_send(const davud_engine::Engine& engine, davud_model::TrackId track, std::size_t slot,
                              std::string_view kind, float value) const {
  const auto* found = find_track(engine, track);
  const auto id = send_id(slot, kind);
  if (found == nullptr || !id) return value;
  const auto index = static_cast<std::uint8_t>(slot);
  const auto param = kind == "pan" ? davud_model::automation::AutoParam::send_pan(index)
                                   : davud_model::automation::AutoParam::send_mute(index);
  return shown(engine, *found, *id, param, value);
}

float TouchPasses::shown_send_level(const davud_engine::Engine& engine, const HandState& hands,
                                    davud_model::TrackId track, std::size_t slot, float value) const {
  const auto id = send_id(slot, "level");
  if (!id) return value;
  if (hands.send_drag && hands.send_drag->first == track && hands.send_drag->second == slot) return value;
  if (hands.surface_holds && hands.surface_holds(track, *id)) return value;
  const auto* found = find_track(engine, track);
  if (found == nullptr) return value;
  return shown(engine, *found, *id, davud_model::automation::AutoParam::send_level(static_cast<std::uint8_t>(slot)),
               value);
}

float TouchPasses::shown_plugin_param(const davud_engine::Engine& engine, davud_model::TrackId track,
                                      std::size_t slot, std::string_view param, float value) const {
  const auto* found = find_track(engine, track);
  const auto id = plugin_name(slot, param);
  if (found == nullptr || !id) return value;
  // The name has to parse back into a parameter before a lane can be looked up; if it does not,
  // the plugin's own value stands.
  const auto parsed = davud_model::automation::AutoParam::parse(*id);
  if (!parsed) return value;
  return shown(engine, *found, *id, *parsed, value);
}

// True only during playback and while the pass is marked held. A latched pass that goes on writing
// after the hand has let go gives false.
bool TouchPasses::hand_writes(const davud_engine::Engine& engine, davud_model::TrackId track,
                              std::string_view id) const {
  if (!engine.transport().playing) return false;
  const auto pass = passes.find({track, std::string(id)});
  return pass != passes.end() && pass->second.held;
}

bool TouchPasses::hand_writes_send(const davud_engine::Engine& engine, davud_model::TrackId track, std::size_t slot,
                                   std::string_view kind) const {
  const auto id = send_id(slot, kind);
  return id && hand_writes(engine, track, *id);
}

bool TouchPasses::hand_writes_plugin_param(const davud_engine::Engine& engine, davud_model::TrackId track,
                                           std::size_t slot, std::string_view param) const {
  const auto id = plugin_name(slot, param);
  return id && hand_writes(engine, track, *id);
}

// The session stores flags for what is switched off, so a session without flags records every
// class.
bool TouchPasses::records(const davud_engine::Engine& engine, std::string_view recorded_class) {
  return !engine.session().edit.flags.contains(record_off_flag(recorded_class));
}

// Writes a point at once, at the playhead, without waiting for frame. The checks run before
// pass_take because opening a pass already writes a point of its own.
void TouchPasses::touch_automation(davud_engine::Engine& engine, davud_model::TrackId track, std::string_view id,
                                   float value) {
  using davud_model::automation::AutomationMode;
  if (!engine.transport().playing) return;
  const auto* found = find_track(engine, track);
  if (found == nullptr || !writes(found->mixer.automation_mode)) return;
  const auto mode = found->mixer.automation_mode;
  if (mode == AutomationMode::Trim && !is_level(id)) return;
  if (!records(engine, recorded_as(id))) return;
  if (!pass_take(engine, track, id, false, 0.0F)) return;
  auto& pass = passes.at({track, std::string(id)});
  const std::int64_t now = engine.transport().position;
  const std::int64_t gap = PassTiming::at(engine.session().sample_rate.hz).gap;
  pass.held = true;
  // A new touch makes the pressed pointer count as holding this pass again; frame sets released
  // once it sees the pointer up.
  pass.released = false;
  pass.last_touch = now;
  pass.last_hand = value;
  // Trim shifts the old automation by how far the hand moved from its base. With -6 from
  // before_at, a base of -3 and the hand at -1, the point is -6 + -1 - -3 = -4.
  const float written = mode == AutomationMode::Trim ? pass.before_at(now) + value - pass.trim_base : value;
  const auto previous = pass.last_point;
  // Points join only when the earlier one lies behind and less than gap away. With a gap of 24000,
  // a point at 100000 joins one at 110000 but not one at 130000.
  const bool connects = previous && *previous < now && now - *previous < gap;
  pass.last_point = now;
  pass_point(engine, track, id, now, written, connects, previous);
}

void TouchPasses::touch_send(davud_engine::Engine& engine, davud_model::TrackId track, std::size_t slot,
                             std::string_view kind, float value) {
  if (const auto id = send_id(slot, kind)) touch_automation(engine, track, *id, value);
}

void TouchPasses::touch_plugin_param(davud_engine::Engine& engine, davud_model::TrackId track, std::size_t slot,
                                     std::string_view param, float value) {
  if (const auto id = plugin_name(slot, param)) touch_automation(engine, track, *id, value);
}

// Makes sure a pass exists and returns false if the id does not parse or the track is gone. An
// open pass is left as it is, so its starting values survive later touches. With hand set, value
// is the base; otherwise the base is the mixer copy that frame keeps.
bool TouchPasses::pass_take(davud_engine::Engine& engine, davud_model::TrackId track, std::string_view id, bool hand,
                            float value) {
  const Key key{track, std::string(id)};
  if (passes.contains(key)) return true;
  const auto param = davud_model::automation::AutoParam::parse(id);
  const auto* found = find_track(engine, track);
  if (!param || found == nullptr) return false;
  PassControl pass;
  // The lane is copied before the first point is written. Read later, it would contain the pass's
  // own points, and the way back would lead to them instead of the old automation.
  if (const auto* lane = found->lane(*param); lane != nullptr && !lane->points.empty()) pass.lane = *lane;
  const auto current = found->mixer.automated_value(*param);
  std::optional<float> base;
  if (hand) {
    base = value;
  } else if (const auto copy = pass_mixers.find(track); copy != pass_mixers.end()) {
    base = copy->second.automated_value(*param);
  }
  pass.start_value = base ? *base : current.value_or(0.0F);
  pass.trim_base = pass.start_value;
  pass.last_hand = current.value_or(pass.start_value);
  pass.last_touch = engine.transport().position;
  const std::int64_t p = engine.transport().position;
  // Pins the old value one sample before the pass, so the change begins at p instead of sloping
  // from an earlier point. At position 0 there is no sample before it.
  if (p > 0) pass_point(engine, track, id, p - 1, pass.before_at(p), false, std::nullopt);
  passes.emplace(key, std::move(pass));
  return true;
}

void TouchPasses::pass_point(davud_engine::Engine& engine, davud_model::TrackId track, std::string_view id,
                             std::int64_t at, float value, bool connect, std::optional<std::int64_t> from) {
  nlohmann::ordered_json params{{"track", track.value}, {"param", id}, {"at", at}};
  // JSON has no infinities or NaN, so a value such as minus infinity is sent as null.
  params["value"] = std::isfinite(value) ? nlohmann::ordered_json(static_cast<double>(value)) : nlohmann::ordered_json();
  // The from field asks for a join to the earlier point. It is left out unless that point lies
  // strictly before this one.
  if (connect && from && *from < at) params["from"] = *from;
  (void)engine.execute_merged("automation.set_point", params, kPassMergeKey);
}

// Writes a batch of timed moves as one command: the first point fills at and value, the rest go
// into more as time, value and whether it joins its predecessor. The value argument only seeds the
// base of a pass opened here; an open pass ignores it.
void TouchPasses::surface_write(davud_engine::Engine& engine, davud_model::TrackId track, std::string_view id,
                                float value, std::span<const std::pair<std::int64_t, float>> points) {
  using davud_model::automation::AutomationMode;
  if (points.empty() || !engine.transport().playing) return;
  const auto* found = find_track(engine, track);
  if (found == nullptr || !writes(found->mixer.automation_mode)) return;
  const auto mode = found->mixer.automation_mode;
  if (mode == AutomationMode::Trim && !is_level(id)) return;
  if (!records(engine, recorded_as(id))) return;
  if (!pass_take(engine, track, id, true, value)) return;
  const auto found_pass = passes.find({track, std::string(id)});
  if (found_pass == passes.end()) return;
  auto& pass = found_pass->second;
  const std::int64_t gap = PassTiming::at(engine.session().sample_rate.hz).gap;
  pass.held = true;
  pass.released = false;
  // Copied before last_point is overwritten below, since the first point's join depends on where
  // the previous batch or frame ended.
  const auto prev = pass.last_point;
  // Applies the trim shift at each point's own time, as the old automation may change within the
  // batch.
  const auto written = [&](std::int64_t at, float v) {
    const float w = mode == AutomationMode::Trim ? pass.before_at(at) + v - pass.trim_base : v;
    return std::isfinite(w) ? nlohmann::ordered_json(static_cast<double>(w)) : nlohmann::ordered_json();
  };
  const auto [first_at, first_value] = points.front();
  nlohmann::ordered_json params{{"track", track.value}, {"param", id}, {"at", first_at}};
  params["value"] = written(first_at, first_value);
  const bool first_connects = prev && first_at - *prev > 0 && first_at - *prev < gap;
  nlohmann::ordered_json more = nlohmann::ordered_json::array();
  for (std::size_t i = 1; i < points.size(); ++i) {
    const auto step = points[i].first - points[i - 1].first;
    // With a gap of 24000, times 1000, 2000 and 30000 give a joined second point and an unjoined
    // third. Two points at the same time are not joined.
    more.push_back(nlohmann::ordered_json::array({points[i].first, written(points[i].first, points[i].second),
                                                  step > 0 && step < gap}));
  }
  for (const auto& [at, v] : points) {
    pass.last_hand = v;
    pass.last_touch = at;
  }
  pass.last_point = points.back().first;
  params["more"] = std::move(more);
  if (first_connects) params["from"] = *prev;
  (void)engine.execute_merged("automation.set_point", params, kPassMergeKey);
}

// Drags live only as long as the press: pointer up forgets them all, while pointer down leaves
// them for the controls to fill in.
void HandState::follow_pointer(bool down) {
  pointer_down = down;
  if (down) return;
  volume_drag.reset();
  group.clear();
  group_leader.reset();
  send_drag.reset();
}

// Advances all passes to the current position. Order matters: the merge hold is settled first,
// then the clock, then new passes open, and last each pass is extended or closed. After a stop it
// runs through once more to close what is left.
void TouchPasses::frame(davud_engine::Engine& engine, const HandState& hands) {
  using davud_model::automation::AutomationMode;
  const bool playing = engine.transport().playing;
  const bool any_writing = std::any_of(engine.session().tracks.begin(), engine.session().tracks.end(),
                                       [](const auto& t) { return writes(t.mixer.automation_mode); });
  const bool hold = playing && any_writing;
  // Calls hold_merge only when the wanted state differs from the engine's, not on every frame.
  if (hold != (engine.held_merge() == std::optional<std::string>(std::string(kPassMergeKey)))) {
    engine.hold_merge(hold ? std::optional<std::string_view>(kPassMergeKey) : std::nullopt);
  }
  if (!playing && passes.empty()) {
    pass_clock.reset();
    pass_mixers.clear();
    // The playback's undo step is closed even when its passes ended while it
    // played, so that the next playback is an undo step of its own.
    if (engine.merge_key() == std::optional<std::string>(std::string(kPassMergeKey))) engine.end_merge();
    return;
  }
  const std::int64_t pos = engine.transport().position;
  const auto timing = PassTiming::at(engine.session().sample_rate.hz);
  if (playing) {
    // Limits how densely frames write points. The distance is absolute, so a jump backwards gets
    // through as well as a move forwards.
    if (pass_clock && std::llabs(pos - *pass_clock) < timing.throttle) return;
    const bool fresh = !pass_clock || *pass_clock >= pos;
    pass_clock = pos;
    if (fresh) {
      // The playhead has looped, jumped back or just started. Earlier points must not be joined to
      // the ones that follow, so each pass forgets its last one.
      for (auto& [key, pass] : passes) pass.last_point.reset();
    }
  } else {
    pass_clock.reset();
  }

  // The hands of this frame.
  std::vector<std::pair<davud_model::TrackId, float>> faders;
  std::optional<davud_model::TrackId> dragged;
  if (hands.volume_drag && hands.pointer_down) {
    dragged = hands.volume_drag->first;
    if (hands.group_leader == dragged && !hands.group.empty()) {
      faders = hands.group;
    } else {
      faders.push_back(*hands.volume_drag);
    }
  }
  std::optional<std::pair<davud_model::TrackId, std::uint8_t>> send_drag;
  if (hands.pointer_down) send_drag = hands.send_drag;
  const auto writing = [&](davud_model::TrackId id) {
    const auto* track = find_track(engine, id);
    return track != nullptr && writes(track->mixer.automation_mode) ? track : nullptr;
  };

  if (playing) {
    // Copies are refreshed only while the pointer is up, so during a press they keep the mixer
    // from before it. A send pressed at -6 and dragged to -2 still has -6 as its base.
    if (!hands.pointer_down) {
      for (const auto& track : engine.session().tracks) {
        if (writes(track.mixer.automation_mode)) pass_mixers[track.id] = track.mixer;
      }
    }
    for (const auto& [track, value] : faders) {
      // Holding a fader opens its pass even if it never moves, so a still hand also overwrites the
      // old automation.
      if (writing(track) && records(engine, "volume")) pass_take(engine, track, "volume", true, value);
    }
    if (send_drag && writing(send_drag->first) && records(engine, "sends")) {
      pass_take(engine, send_drag->first, send_name(send_drag->second, "level"), false, 0.0F);
    }
    if (hands.surface_held) {
      for (const auto& [track, id] : hands.surface_held()) {
        const auto* t = writing(track);
        if (t == nullptr || !records(engine, recorded_as(id))) continue;
        if (t->mixer.automation_mode == AutomationMode::Trim && !is_level(id)) continue;
        pass_take(engine, track, id, false, 0.0F);
      }
    }
  }

  // The loop erases from passes, so it walks a copy of the keys. The id used after an erase
  // belongs to this copy and stays valid.
  std::vector<Key> keys;
  for (const auto& [key, pass] : passes) keys.push_back(key);
  for (const auto& key : keys) {
    const auto& [track_id, id] = key;
    const auto* track = find_track(engine, track_id);
    const auto param = davud_model::automation::AutoParam::parse(id);
    const auto found = passes.find(key);
    if (found == passes.end()) continue;
    // The track was removed or its mode no longer writes: the pass is dropped without closing
    // points.
    if (track == nullptr || !writes(track->mixer.automation_mode) || !param) {
      passes.erase(found);
      continue;
    }
    auto& pass = found->second;
    const auto mode = track->mixer.automation_mode;
    bool held = false;
    if (hands.surface_holds && hands.surface_holds(track_id, id)) {
      held = true;
    } else if (id == "volume") {
      held = dragged == track_id ||
             std::any_of(faders.begin(), faders.end(), [&](const auto& f) { return f.first == track_id; });
    } else if (const auto slot = send_level_slot(id)) {
      held = send_drag && send_drag->first == track_id && send_drag->second == *slot;
    } else {
      // Other controls have no drag record. They count as held while the press that touched them
      // lasts, or for touch_window after the last touch. The test for last_touch <= pos matters
      // after a jump back, where the negative difference would otherwise pass as recent.
      held = pass.held && ((hands.pointer_down && !pass.released) ||
                           (pass.last_touch <= pos && pos - pass.last_touch < timing.touch_window));
    }
    // Set after held is worked out. A later press elsewhere then does not revive this pass until
    // its own control is touched.
    if (!hands.pointer_down) pass.released = true;
    if (const auto now_value = track->mixer.automated_value(*param)) pass.last_hand = *now_value;
    float value = pass.last_hand;
    bool write = false;
    switch (mode) {
      case AutomationMode::Trim:
        value = pass.before_at(pos) + pass.last_hand - pass.trim_base;
        write = held && is_level(id);
        break;
      case AutomationMode::Write:
      // An open pass in these modes writes on until playback stops, with or without a hand.
      // TouchLatch does so for everything but levels, which need the hand.
      case AutomationMode::Latch: write = true; break;
      case AutomationMode::TouchLatch: write = held || !is_level(id); break;
      default: write = held; break;
    }
    pass.held = held;
    const auto previous = pass.last_point;
    // Nothing is extended once playback has stopped, so every remaining pass falls through to its
    // ending, latched ones included.
    if (playing && write) {
      pass.last_point = pos;
      pass_point(engine, track_id, id, pos, value, previous.has_value(), previous);
      continue;
    }
    // The pass ends: a closing point, then the way back to the old automation.
    std::optional<float> back;
    if (pass.lane) {
      // Aims at where the old automation will be when the ramp ends, not where it is now, so that
      // the two meet there.
      back = pass.lane->value_at(pos + timing.ramp, pass.start_value);
    } else if (mode != AutomationMode::Write && !latches(mode, id)) {
      back = pass.start_value;
    }
    // Erasing ends the life of pass, so value, previous and back were all worked out beforehand.
    passes.erase(found);
    pass_point(engine, track_id, id, pos, value, previous.has_value(), previous);
    if (back) {
      // A mute has no values in between, so it switches back one sample later instead of over the
      // ramp.
      const std::int64_t d = param->is_mute_like() ? 1 : timing.ramp;
      pass_point(engine, track_id, id, pos + d, *back, previous.has_value(), pos);
    }
  }
  if (!playing) {
    passes.clear();
    pass_mixers.clear();
    engine.end_merge();
  }
}

// The copied lanes and mixers belong to the old document's tracks. They are dropped without
// writing, so nothing from them reaches the new one.
void TouchPasses::document_replaced() {
  passes.clear();
  pass_mixers.clear();
  pass_clock.reset();
}

}  // namespace davud_ui::app::playback
