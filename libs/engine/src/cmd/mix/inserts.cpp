/*
 * Runs the commands that add, remove, move, bypass and adjust a track's inserts, and looks up the
 * plug-in descriptions they rely on. A lookup tries the built-in plug-ins first and then the
 * hosted ones, which run under the process guardian when there is one. The commands resolve the
 * track and slot, check the request against the description and then write to the session. Values
 * pass through one clamping function on their way into an insert. Work on whole slots goes through
 * a shared helper, which is told how automation lanes belong to slots.
 */
#include "davud/engine/cmd/mix/inserts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/dsp/registry.h"
#include "davud/guard_words/set_aside.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/mix/instances.h"
#include "davud/mix/throw_reasons.h"
#include "davud/engine/cmd/mix/hosted.h"
#include "davud/engine/cmd/mix/readers.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/automation.h"
#include "davud/model/insert.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "slots.h"

namespace davud_engine::cmd::clap {

// A built-in id is answered here and never reaches a host. An empty result covers several cases
// alike: an unknown id, a plug-in set aside, one that threw and one that did not come back.
std::optional<davud_dsp::PluginInfo> plugin_info(std::string_view id) {
  if (const auto* builtin = davud_dsp::plugin_info(id)) return *builtin;
  // A host may make an instance to describe a plug-in it has not described
  // before: that runs the other maker's code, under the same watch as any
  // instance, and never for a plug-in set aside.
  auto* guardian = davud_plugin_guard::process_guardian();
  if (guardian != nullptr && set_aside_reason(id)) return std::nullopt;
  // Declared outside the `if` so that a watch, once begun, lasts until the function returns and
  // covers the whole description below.
  davud_plugin_guard::Watch watch;
  if (guardian != nullptr && davud_mix::instances::is_third_party(id)) {
    watch = guardian->watch(davud_plugin_guard::Step::Load, id);
  }
  // This local copy shares ownership of both registries, so they outlive the call even if another
  // pair is installed meanwhile.
  const auto registries = plugins::host_registries();
  // An exception out of the other maker's code sets the plug-in aside at
  // once; a description that never comes back is given up (the thread taken
  // back) and sets it aside too.
  try {
    const bool hosted_id = guardian != nullptr && davud_mix::instances::is_third_party(id);
    const davud_plugin_guard::ProcessWatch marks =
        hosted_id ? davud_plugin_guard::ProcessWatch(guardian, guardian->process_name(id))
                  : davud_plugin_guard::ProcessWatch();
    std::optional<davud_dsp::PluginInfo> described;
    // CLAP is asked first and VST3 only when CLAP does not know the id. `described` is used only
    // if the call came back.
    const bool came_back = marks.run(davud_plugin_guard::Step::Load, [&] {
      described = registries.clap->plugin_info(id);
      if (!described) described = registries.vst3->plugin_info(id);
    });
    if (!came_back) return std::nullopt;
    return described;
  } catch (...) {
    // The exception ends here: it is noted against the plug-in, and the caller just sees an id
    // without a description.
    if (guardian != nullptr && davud_mix::instances::is_third_party(id)) {
      guardian->note_hang(id, davud_mix::throw_reasons::kLoadThrew);
    }
    return std::nullopt;
  }
}

namespace {

// The Zavodu Redovavi's entry for a hosted plug-in it set aside.
std::optional<davud_plugin_guard::BlockedPlugin> set_aside_entry(std::string_view id) {
  // Without a guardian, or for an id that is not third-party, there is no entry to find.
  const auto* guardian = davud_plugin_guard::process_guardian();
  if (guardian == nullptr || !davud_mix::instances::is_third_party(id)) return std::nullopt;
  for (auto& blocked : guardian->blocked()) {
    if (blocked.id == id) return std::move(blocked);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> set_aside_reason(std::string_view id) {
  auto entry = set_aside_entry(id);
  if (!entry) return std::nullopt;
  return std::move(entry->reason);
}

}  // namespace davud_engine::cmd::clap

namespace davud_engine::cmd::mix {

// Converts a JSON number for a parameter; the caller has to make sure it is a number. Casting a
// double beyond the float range is undefined in C++, so the value is limited first. It is then
// turned into an infinity, so that info.clamp still sees it as out of range: 1e39 becomes the
// largest float, then infinity, then whatever the parameter allows.
float clamp_param(const davud_dsp::ParamInfo& info, const nlohmann::ordered_json& number) {
  constexpr double kMax = std::numeric_limits<float>::max();
  const double wide = number.get<double>();
  float narrow = static_cast<float>(std::clamp(wide, -kMax, kMax));
  if (wide > kMax) narrow = std::numeric_limits<float>::infinity();
  if (wide < -kMax) narrow = -std::numeric_limits<float>::infinity();
  return info.clamp(narrow);
}

namespace {

// TrackId, Session, Track, AutomationLane, AutoParam, Json, track_mut.
using namespace slots::names;
using davud_model::mixer::Insert;

// Inserts as slots: plug-in lanes follow the slot they automate.
struct InsertKind {
  using Slot = std::optional<Insert>;
  static auto& list(Track& track) { return track.mixer.inserts; }
  static const auto& list(const Track& track) { return track.mixer.inserts; }
  // Decides which lanes travel with a slot: plug-in lanes whose index is the slot number.
  static bool automates(const AutomationLane& lane, std::size_t slot) {
    return lane.param.kind == AutoParam::Kind::Plugin && lane.param.index == slot;
  }
};
using Slots = slots::Slots<InsertKind>;

// The insert in the track's slot for writing, or null (no track, empty slot).
Insert* insert_mut(Session& session, TrackId id, std::size_t slot) {
  // The slot is checked through the read-only track first, so a track is opened for writing only
  // when there is an insert to hand out.
  const Track* found = session.track(id);
  if (found == nullptr || slot >= found->mixer.inserts.size() || !found->mixer.inserts[slot]) return nullptr;
  return &*track_mut(session, id)->mixer.inserts[slot];
}

// The keys of a JSON object in byte order, the order every walk of one uses.
std::vector<std::string> sorted_keys(const Json& object) {
  // ordered_json keeps the order in which keys were sent. Sorting makes the outcome independent of
  // it: if `zeta` and `alpha` are both unknown, insert reports `alpha` whichever came first.
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Takes its own copy to sort; `b` and `a` become `a, b`, so the same mistakes give the same
// message.
std::string join_sorted(std::vector<std::string> keys) {
  std::sort(keys.begin(), keys.end());
  std::string joined;
  for (const std::string& key : keys) joined += (joined.empty() ? "" : ", ") + key;
  return joined;
}

}  // namespace

// Adds a plug-in to a track. The description and the parameters are settled before the session is
// opened for writing, so an unknown plug-in or parameter name changes nothing.
CommandResult insert(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "mix.insert";
  const auto plugin = str_param(params, "plugin");
  if (!plugin) return std::unexpected(bad(kId, "`plugin` required"));
  // Named as the Zavodu Redovavi knows it, as the plug-in list names it.
  if (const auto entry = clap::set_aside_entry(*plugin)) {
    return std::unexpected(
        bad(kId, davud_guard_words::refused_insert_text(entry->name.empty() ? entry->id : entry->name, entry->reason)));
  }
  // The slot may be left out; it then stays empty until the first free one is looked up further
  // down.
  const auto addressed = track_slot_if_given(engine, params, kId);
  if (!addressed) return std::unexpected(addressed.error());
  auto [target, slot] = *addressed;
  // Described first, which may run the other maker's code: what a fault
  // there leaves behind names the track it was being inserted on.
  auto* guardian = davud_plugin_guard::process_guardian();
  if (guardian != nullptr && davud_mix::instances::is_third_party(*plugin)) {
    if (const auto* track = engine.session().track(target)) guardian->note_track(*plugin, track->name);
  }
  const auto info = clap::plugin_info(*plugin);
  if (!info) {
    // Set aside as it was described (it threw there).
    if (const auto entry = clap::set_aside_entry(*plugin)) {
      return std::unexpected(bad(
          kId, davud_guard_words::set_aside_as_described_text(entry->name.empty() ? entry->id : entry->name, entry->reason)));
    }
    return std::unexpected(bad(kId, "unknown plugin `" + *plugin + "`"));
  }
  // Stores the id from the description rather than the text of the request.
  Insert made = Insert::create(info->id);
  // Each parameter starts at its default, so the insert holds a full set of values even when the
  // request names only a few.
  for (const auto& param : info->params) made.params[param.id] = param.default_value;
  if (const auto values = params.find("params"); values != params.end() && values->is_object()) {
    for (const std::string& key : sorted_keys(*values)) {
      const Json& value = (*values)[key];
      const auto* param = info->param(key);
      if (param == nullptr) return std::unexpected(bad(kId, "`" + *plugin + "` has no parameter `" + key + "`"));
      // A value that is not a number falls back to the default here, whereas insert_params refuses
      // it.
      made.params[param->id] = value.is_number() ? clamp_param(*param, value) : param->default_value;
    }
  }
  Session& session = engine.session_mut();
  Track* owner = track_mut(session, target);
  if (owner == nullptr) return std::unexpected(bad(kId, "no track"));
  // Looked up only now, on the track as it stands after the description. If no slot is free the
  // command fails rather than adding one.
  if (!slot) slot = Slots::first_empty(*owner);
  if (!slot) return std::unexpected(bad(kId, "all insert slots are in use"));
  Slots::put(*owner, *slot, std::move(made));
  return Json{{"track", target.value}, {"slot", *slot}, {"plugin", info->id}};
}

CommandResult insert_remove(Engine& engine, const nlohmann::ordered_json& params) {
  return Slots::remove(engine, params, "mix.insert_remove");
}

CommandResult insert_move(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "mix.insert_move";
  const auto move = slot_move(engine, params, kId);
  if (!move) return std::unexpected(move.error());
  // A move onto its own place succeeds without opening the session for writing.
  if (move->in_place()) return Json{{"track", move->source.value}, {"slot", move->from}};

  Session& session = engine.session_mut();
  // Only a copy is refused here for an empty source; a plain move is handed on to Slots::move
  // without this check.
  if (move->copy && !Slots::content(session, move->source, move->from)) return std::unexpected(bad(kId, "empty slot"));
  Slots::move(session, move->source, move->from, move->destination, move->to, move->copy);
  return Json{{"track", move->destination.value}, {"slot", move->to}};
}

CommandResult insert_bypass(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "mix.insert_bypass";
  auto addressed = track_slot(engine, params, kId);
  if (!addressed) return std::unexpected(addressed.error());
  const auto [target, slot] = *addressed;
  // Left empty when `value` is missing or not a boolean, and the command then acts as a toggle: an
  // insert with bypass false ends with true.
  std::optional<bool> wanted;
  if (const auto value = params.find("value"); value != params.end() && value->is_boolean()) wanted = value->get<bool>();
  Insert* found = insert_mut(engine.session_mut(), target, slot);
  if (found == nullptr) return std::unexpected(bad(kId, "empty slot"));
  found->bypass = wanted.value_or(!found->bypass);
  return Json{{"bypass", found->bypass}};
}

CommandResult insert_param(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "mix.insert_param";
  auto addressed = track_slot(engine, params, kId);
  if (!addressed) return std::unexpected(addressed.error());
  const auto [target, slot] = *addressed;
  const auto name = str_param(params, "param");
  if (!name) return std::unexpected(bad(kId, "`param` required"));
  const auto value = params.find("value");
  if (value == params.end() || !value->is_number()) return std::unexpected(bad(kId, "`value` must be a number"));
  Insert* found = insert_mut(engine.session_mut(), target, slot);
  if (found == nullptr) return std::unexpected(bad(kId, "empty slot"));
  const auto info = clap::plugin_info(found->plugin);
  if (!info) return std::unexpected(bad(kId, "unknown plugin"));
  const auto* param = info->param(*name);
  if (param == nullptr) return std::unexpected(bad(kId, "`" + info->id + "` has no parameter `" + *name + "`"));
  // The reply carries the value as stored, which can differ from the one sent, so the caller can
  // show what really applies.
  const float stored = clamp_param(*param, *value);
  found->params[param->id] = stored;
  return Json{{"value", stored}};
}

// Sets several parameters as one step: a first pass checks every key and value, and a second one
// writes. One bad entry therefore leaves all the values untouched.
CommandResult insert_params(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "mix.insert_params";
  auto addressed = track_slot(engine, params, kId);
  if (!addressed) return std::unexpected(addressed.error());
  const auto [target, slot] = *addressed;
  const auto values = params.find("params");
  if (values == params.end() || !values->is_object()) return std::unexpected(bad(kId, "`params` must be an object"));
  const auto preset = str_param(params, "preset");
  Insert* found = insert_mut(engine.session_mut(), target, slot);
  if (found == nullptr) return std::unexpected(bad(kId, "empty slot"));
  const auto info = clap::plugin_info(found->plugin);
  if (!info) return std::unexpected(bad(kId, "unknown plugin"));
  std::vector<std::string> unknown;
  std::vector<std::string> not_numbers;
  for (const auto& [key, value] : values->items()) {
    // A key that is unknown and also has a non-numeric value is listed only as unknown. All names
    // are collected, so one reply shows every mistake of the same sort.
    if (info->param(key) == nullptr) {
      unknown.push_back(key);
    } else if (!value.is_number()) {
      not_numbers.push_back(key);
    }
  }
  // Unknown names are reported ahead of wrong values; a request with both gets only the first
  // message.
  if (!unknown.empty()) {
    return std::unexpected(bad(kId, "`" + info->id + "` has no parameter(s): " + join_sorted(std::move(unknown))));
  }
  if (!not_numbers.empty()) {
    return std::unexpected(bad(kId, "parameter(s) need a numeric value: " + join_sorted(std::move(not_numbers))));
  }
  std::size_t written = 0;
  for (const auto& [key, value] : values->items()) {
    // param(key) cannot be null here, because the first pass returned an error for any key without
    // a parameter.
    found->params[key] = clamp_param(*info->param(key), value);
    ++written;
  }
  // The preset name changes only after the values are stored; without `preset` in the request the
  // insert keeps the name it had.
  if (preset) found->preset = *preset;
  return Json{{"set", written}};
}

}  // namespace davud_engine::cmd::mix
