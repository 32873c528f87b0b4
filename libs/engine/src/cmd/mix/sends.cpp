/*
 * Assigns, removes, moves and adjusts the sends of a track, and adds buses for them to feed.
 * send() builds the whole send aside and puts it in its slot at the end, while send_level() edits
 * the stored send directly. Finding a free slot, removing and moving go through SendSlots, the
 * shared slot code, which gets its send-specific parts from SendKind.
 */
#include "davud/engine/cmd/mix/sends.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/mix/readers.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/json/value_codec.h"
#include "davud/model/automation.h"
#include "davud/model/channel_format.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "slots.h"

namespace davud_engine::cmd::mix {

namespace {

// TrackId, Session, Track, AutomationLane, AutoParam, Json, track_mut.
using namespace slots::names;
using davud_model::mixer::kMaxVolumeDb;
using davud_model::mixer::kMinVolumeDb;
using davud_model::mixer::Route;
using davud_model::mixer::SendSlot;

// Converting a double beyond float's range is undefined in C++, so such values become infinity by
// hand and the callers' clamps bring them back: 1e300 dB ends at kMaxVolumeDb. NaN would pass
// through both tests, so callers check std::isfinite first.
float narrow(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

float clamp_send_level(double db) { return std::clamp(narrow(db), kMinVolumeDb, kMaxVolumeDb); }

// Null means that the key is absent. A JSON null in the request gives a valid pointer instead, and
// the callers' type tests then skip it.
const Json* send_member(const Json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  const auto found = params.find(key);
  return found == params.end() ? nullptr : &*found;
}

bool ascii_equal(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  // Sizes are compared first because std::equal reads as many characters from `b` as `a` has.
  // Bytes outside A to Z must match exactly, so accented letters are not folded.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

// Sends as slots: their level, pan and mute lanes follow the slot.
struct SendKind {
  using Slot = std::optional<SendSlot>;
  static auto& list(Track& track) { return track.mixer.sends; }
  static const auto& list(const Track& track) { return track.mixer.sends; }
  static bool automates(const AutomationLane& lane, std::size_t slot) {
    using Kind = AutoParam::Kind;
    // The three lane kinds carry the slot in param.index: a pan lane with index 2 belongs to slot
    // 2. A kind left out here would not count as part of the send.
    const Kind kind = lane.param.kind;
    return (kind == Kind::SendLevel || kind == Kind::SendPan || kind == Kind::SendMute) && lane.param.index == slot;
  }
};
using SendSlots = slots::Slots<SendKind>;
// A send made without a slot takes the first empty one of these.
constexpr std::size_t kMostSends = 10;

}  // namespace

CommandResult send(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "mix.send";
  const auto bus_name = str_param(params, "bus");
  if (!bus_name) return std::unexpected(bad(kId, "`bus` required"));
  const auto addressed = track_slot_if_given(engine, params, kId);
  if (!addressed) return std::unexpected(addressed.error());
  auto [target, slot] = *addressed;
  Session& session = engine.session_mut();
  // When two bus names differ only in ASCII case, the first in the session's list is taken.
  const auto bus = std::find_if(session.busses.begin(), session.busses.end(),
                                [&](const auto& b) { return ascii_equal(b.name, *bus_name); });
  if (bus == session.busses.end()) return std::unexpected(bad(kId, "no bus named \"" + *bus_name + "\""));
  const auto bus_id = bus->id;
  Track* owner = track_mut(session, target);
  if (owner == nullptr) return std::unexpected(bad(kId, "no track"));
  auto& sends = owner->mixer.sends;
  // Only a request without a slot searches for an empty one. A slot that is named may be occupied,
  // and its send is then re-targeted.
  if (!slot) slot = SendSlots::first_empty(*owner, kMostSends);
  if (!slot) return std::unexpected(bad(kId, "all send slots are in use"));
  SendSlot made;
  // The existing send is copied, so a new target keeps its pan and mute, and also its level and
  // pre_fader unless the request gives them.
  if (*slot < sends.size() && sends[*slot]) {
    made = *sends[*slot];
  } else {
    made.level_db = kMinVolumeDb;
  }
  // A level that is not a finite number is passed over without an error and leaves the level as
  // set above.
  if (const Json* level = send_member(params, "level_db"); level != nullptr && level->is_number()) {
    const double db = level->get<double>();
    if (std::isfinite(db)) made.level_db = clamp_send_level(db);
  }
  if (const Json* pre = send_member(params, "pre_fader"); pre != nullptr && pre->is_boolean()) made.pre_fader = pre->get<bool>();
  made.target = Route{Route::Bus{bus_id}};
  // The track's sends first change here, so the error returns above leave them as they were.
  SendSlots::put(*owner, *slot, std::move(made));
  return Json{{"slot", *slot}, {"bus", bus_id.value}};
}

CommandResult send_remove(Engine& engine, const nlohmann::ordered_json& params) {
  return SendSlots::remove(engine, params, "mix.send_remove");
}

// The fields are independent: one that is missing or of the wrong type leaves its value alone.
// Numbers outside the range are clamped, so pan 3 is stored as 1. The answer holds the whole send
// after the change.
CommandResult send_level(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "mix.send_level";
  auto addressed = track_slot(engine, params, kId);
  if (!addressed) return std::unexpected(addressed.error());
  const auto [target, slot] = *addressed;
  Session& session = engine.session_mut();
  // The next statement dereferences the track and the slot without further tests and relies on
  // this check.
  if (!SendSlots::content(session, target, slot)) return std::unexpected(bad(kId, "empty send slot"));
  SendSlot& found = *track_mut(session, target)->mixer.sends[slot];
  if (const Json* db = send_member(params, "db"); db != nullptr && db->is_number()) {
    const double value = db->get<double>();
    if (std::isfinite(value)) found.level_db = clamp_send_level(value);
  }
  if (const Json* pan = send_member(params, "pan"); pan != nullptr && pan->is_number()) {
    const double value = pan->get<double>();
    if (std::isfinite(value)) found.pan = std::clamp(narrow(value), -1.0F, 1.0F);
  }
  if (const Json* mute = send_member(params, "mute"); mute != nullptr && mute->is_boolean()) found.mute = mute->get<bool>();
  if (const Json* pre = send_member(params, "pre_fader"); pre != nullptr && pre->is_boolean()) {
    found.pre_fader = pre->get<bool>();
  }
  return Json{{"send", davud_json::to_value(found)}};
}

CommandResult send_move(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "mix.send_move";
  const auto move = slot_move(engine, params, kId);
  if (!move) return std::unexpected(move.error());
  Session& session = engine.session_mut();
  // Tested before in_place(), so moving an empty slot onto itself is an error and not a quiet
  // success.
  if (!SendSlots::content(session, move->source, move->from)) return std::unexpected(bad(kId, "empty send slot"));
  if (move->in_place()) return Json{{"track", move->source.value}, {"slot", move->from}};
  SendSlots::move(session, move->source, move->from, move->destination, move->to, move->copy);
  return Json{{"track", move->destination.value}, {"slot", move->to}};
}

CommandResult new_bus(Engine& engine, const nlohmann::ordered_json& params) {
  using davud_model::mixer::ChannelFormat;
  const auto name = str_param(params, "name");
  // An empty name is blank as well, since all_of holds when there are no characters. Only ASCII
  // white space counts, and the name is not trimmed: " Drums " keeps both spaces.
  const bool blank = !name || std::all_of(name->begin(), name->end(), [](char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
  });
  if (blank) return std::unexpected(bad("mix.new_bus", "`name` required"));
  ChannelFormat format = ChannelFormat::stereo();
  // An unknown format id falls back to stereo without an error.
  if (const auto id = str_param(params, "format")) format = ChannelFormat::from_id(*id).value_or(format);
  std::string cut = *name;
  // A name that is too long is shortened to kMaxNameChars, not refused.
  davud_model::session::truncate_chars(cut, davud_model::session::kMaxNameChars);
  const auto bus = engine.session_mut().add_bus(std::move(cut), format);
  return Json{{"bus", bus.value}};
}

}  // namespace davud_engine::cmd::mix
