#pragma once
// The slots of a channel strip (its inserts, its sends) as the mixer commands
// read, fill, empty and move them. A kind of slot names its list on the strip
// and the automation lanes that follow one slot; a slot that moves takes its
// lanes.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/engine/cmd/mix/readers.h"
#include "davud/engine/engine.h"
#include "davud/model/automation.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::mix::slots {

using davud_model::TrackId;
using davud_model::automation::AutomationLane;
using davud_model::automation::AutoParam;
using davud_model::session::Session;
using davud_model::track::Track;
using Json = nlohmann::ordered_json;

inline Track* track_mut(Session& session, TrackId id) {
  const auto index = session.track_index(id);
  return index ? &session.tracks.mut(*index) : nullptr;
}

// `Kind` gives `Slot` (an optional content), `list(track)` for reading and
// writing, and `automates(lane, slot)`.
template <class Kind>
struct Slots {
  using Slot = typename Kind::Slot;

  static Slot content(const Session& session, TrackId id, std::size_t slot) {
    const Track* found = session.track(id);
    if (found == nullptr || slot >= Kind::list(*found).size()) return std::nullopt;
    return Kind::list(*found)[slot];
  }

  static void put(Track& owner, std::size_t slot, Slot content) {
    auto& list = Kind::list(owner);
    if (list.size() <= slot) list.resize(slot + 1);
    list[slot] = std::move(content);
  }

  // The first empty slot of the owner's list, among its first `most`; none
  // when every one of those is in use.
  static std::optional<std::size_t> first_empty(const Track& owner,
                                                std::size_t most = std::numeric_limits<std::size_t>::max()) {
    const auto& list = Kind::list(owner);
    const auto empty = std::find_if(list.begin(), list.end(), [](const Slot& s) { return !s.has_value(); });
    const auto index = static_cast<std::size_t>(empty - list.begin());
    if (empty == list.end() || index >= most) return std::nullopt;
    return index;
  }

  // The removal command `id` ({track?, slot}): empties the addressed slot; an
  // empty slot, or one past the end of the list, stays as it is without an
  // error. The slot's automation lanes stay on the track.
  static CommandResult remove(Engine& engine, const nlohmann::ordered_json& params, std::string_view id) {
    auto addressed = track_slot(engine, params, id);
    if (!addressed) return std::unexpected(addressed.error());
    const auto [target, slot] = *addressed;
    Session& session = engine.session_mut();
    if (content(session, target, slot)) put(*track_mut(session, target), slot, std::nullopt);
    return nlohmann::ordered_json::object();
  }

  // Moves the slot `from` of `source` to `to` of `destination` with its lanes;
  // what `to` held goes back to `from`. With `copy` the source keeps its own
  // and what `to` held is dropped.
  static void move(Session& session, TrackId source, std::size_t from, TrackId destination, std::size_t to,
                   bool copy) {
    Slot moving = content(session, source, from);
    Slot displaced = content(session, destination, to);
    std::vector<AutomationLane> source_lanes = take_lanes(session, source, from, !copy);
    std::vector<AutomationLane> destination_lanes = take_lanes(session, destination, to, true);
    if (Track* owner = track_mut(session, destination)) {
      put(*owner, to, std::move(moving));
      append_lanes(*owner, std::move(source_lanes), to);
    }
    if (copy) return;
    if (Track* owner = track_mut(session, source)) {
      put(*owner, from, std::move(displaced));
      append_lanes(*owner, std::move(destination_lanes), from);
    }
  }

 private:
  // The lanes of the slot, in list order; with `remove` they leave the track.
  static std::vector<AutomationLane> take_lanes(Session& session, TrackId id, std::size_t slot, bool remove) {
    std::vector<AutomationLane> taken;
    const auto index = session.track_index(id);
    if (!index) return taken;
    for (const AutomationLane& lane : session.tracks[*index].automation) {
      if (Kind::automates(lane, slot)) taken.push_back(lane);
    }
    if (!remove || taken.empty()) return taken;
    auto& lanes = session.tracks.mut(*index).automation;
    for (std::size_t i = lanes.size(); i-- > 0;) {
      if (Kind::automates(lanes[i], slot)) lanes.erase(i);
    }
    return taken;
  }

  static void append_lanes(Track& owner, std::vector<AutomationLane> lanes, std::size_t slot) {
    for (AutomationLane& lane : lanes) {
      lane.param.index = static_cast<std::uint8_t>(slot);
      owner.automation.push_back(std::move(lane));
    }
  }
};

// The names the kinds' sources use, for them to take in whole (without the
// `Slots` template, which each names for its own kind).
namespace names {
using slots::AutomationLane;
using slots::AutoParam;
using slots::Json;
using slots::Session;
using slots::Track;
using slots::track_mut;
using slots::TrackId;
}  // namespace names

}  // namespace davud_engine::cmd::mix::slots
