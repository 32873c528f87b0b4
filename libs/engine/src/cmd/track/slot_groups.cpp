// Insert bypass and send mute by slot group or processor category. Every
// command decides its value over all listed tracks first, then sets it.

#include "davud/engine/cmd/track/slot_groups.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/dsp/registry.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::track {

namespace {

using davud_model::TrackId;
using davud_model::mixer::Insert;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;

// Which slots a command switches: a slot range, or the inserts of one category.
struct Match {
  // Slot numbers start at 0, and both bounds belong to the range.
  std::size_t first = 0;
  // Inclusive, so the defaults 0 and 9 cover ten slots. A slot with index 10 or higher matches
  // none of the commands here.
  std::size_t last = 9;
  // Empty means that the slot range alone decides.
  std::optional<davud_dsp::Category> category;

  // Expects the content of a filled slot; callers test for an empty one first. With a category
  // set, the plug-in must also be known to the registry and be of that category. Ids beginning
  // with `vst3:` or `clap:` never match a category, so such an insert in slot 2 is switched by the
  // range 0 to 4 but not by the EQ command.
  bool insert(std::size_t slot, const Insert& insert) const {
    if (slot < first || slot > last) return false;
    if (!category) return true;
    const auto* info = davud_dsp::plugin_info(insert.plugin);
    return info != nullptr && !insert.plugin.starts_with("vst3:") && !insert.plugin.starts_with("clap:") &&
           info->category == *category;
  }
};

constexpr Match kAll{0, 9, std::nullopt};
constexpr Match kFirstFive{0, 4, std::nullopt};
constexpr Match kLastFive{5, 9, std::nullopt};

// Accepts a real JSON boolean and nothing else. A missing key, null, 0 or "true" counts as not
// given, which makes the callers choose the value themselves instead of failing.
std::optional<bool> given_bool(const Json& params, std::string_view key) {
  if (!params.is_object()) return std::nullopt;
  const auto it = params.find(key);
  if (it == params.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// Without a given value, one active matching insert on any target is enough to bypass the whole
// set. With one active and two bypassed, the first call bypasses all three; the next finds none
// active and switches all three on. If nothing matches, the value is false and nothing is set.
// `counted` affects just the reply.
CommandResult bypass(Engine& engine, const Json& params, std::string_view id, Match match, bool counted) {
  const auto targets = tracks_required(engine, id, params);
  if (!targets) return std::unexpected(targets.error());
  std::optional<bool> value = given_bool(params, "bypass");
  if (!value) {
    bool any_active = false;
    for (const TrackId target : *targets) {
      const auto* t = engine.session().track(target);
      if (t == nullptr) continue;
      for (std::size_t slot = 0; slot < t->mixer.inserts.size(); ++slot) {
        const auto& insert = t->mixer.inserts[slot];
        if (insert && match.insert(slot, *insert) && !insert->bypass) any_active = true;
      }
    }
    value = any_active;
  }
  Session& session = engine.session_mut();
  std::size_t set = 0;
  for (const TrackId target : *targets) {
    const auto index = session.track_index(target);
    if (!index) continue;
    auto& inserts = session.tracks.mut(*index).mixer.inserts;
    for (std::size_t slot = 0; slot < inserts.size(); ++slot) {
      if (inserts[slot] && match.insert(slot, *inserts[slot])) {
        inserts[slot]->bypass = *value;
        // Counts the inserts written to, including those that already had the value.
        ++set;
      }
    }
  }
  if (!counted) return Json{{"bypass", *value}};
  return Json{{"bypass", *value}, {"inserts", set}};
}

// Uses the slot range of `match` and ignores its category. `toggles` decides two things: what a
// missing `mute` means, and whether the reply has a count. When false, a missing `mute` mutes;
// when true, one open send in the range mutes them all, and a range with no open send is unmuted.
CommandResult mute(Engine& engine, const Json& params, std::string_view id, Match match, bool toggles) {
  const auto targets = tracks_required(engine, id, params);
  if (!targets) return std::unexpected(targets.error());
  std::optional<bool> value = given_bool(params, "mute");
  if (!value && !toggles) value = true;
  if (!value) {
    bool any_open = false;
    for (const TrackId target : *targets) {
      const auto* t = engine.session().track(target);
      if (t == nullptr) continue;
      // The second condition stops the loop at the track's own number of sends, which may be below
      // `last`.
      for (std::size_t slot = match.first; slot <= match.last && slot < t->mixer.sends.size(); ++slot) {
        if (t->mixer.sends[slot] && !t->mixer.sends[slot]->mute) any_open = true;
      }
    }
    value = any_open;
  }
  Session& session = engine.session_mut();
  std::size_t set = 0;
  for (const TrackId target : *targets) {
    const auto index = session.track_index(target);
    if (!index) continue;
    auto& sends = session.tracks.mut(*index).mixer.sends;
    for (std::size_t slot = match.first; slot <= match.last && slot < sends.size(); ++slot) {
      if (sends[slot]) {
        sends[slot]->mute = *value;
        ++set;
      }
    }
  }
  if (!toggles) return Json{{"mute", *value}};
  return Json{{"mute", *value}, {"sends", set}};
}

// Spans the full slot range, so the category does the selecting.
Match of_category(davud_dsp::Category category) { return Match{0, 9, category}; }

}  // namespace

// Omits the count from its reply but still toggles when `bypass` is missing, unlike `mute_sends`,
// whose false flag also turns toggling off.
CommandResult bypass_inserts(Engine& engine, const nlohmann::ordered_json& params) {
  return bypass(engine, params, "track.bypass_inserts", kAll, false);
}
CommandResult bypass_inserts_ae(Engine& engine, const nlohmann::ordered_json& params) {
  return bypass(engine, params, "track.bypass_inserts_ae", kFirstFive, true);
}
CommandResult bypass_inserts_fj(Engine& engine, const nlohmann::ordered_json& params) {
  return bypass(engine, params, "track.bypass_inserts_fj", kLastFive, true);
}
CommandResult bypass_eq(Engine& engine, const nlohmann::ordered_json& params) {
  return bypass(engine, params, "track.bypass_eq", of_category(davud_dsp::Category::Eq), true);
}
CommandResult bypass_dynamics(Engine& engine, const nlohmann::ordered_json& params) {
  return bypass(engine, params, "track.bypass_dynamics", of_category(davud_dsp::Category::Dynamics), true);
}
CommandResult bypass_reverb(Engine& engine, const nlohmann::ordered_json& params) {
  return bypass(engine, params, "track.bypass_reverb", of_category(davud_dsp::Category::Reverb), true);
}
CommandResult bypass_delay(Engine& engine, const nlohmann::ordered_json& params) {
  return bypass(engine, params, "track.bypass_delay", of_category(davud_dsp::Category::Delay), true);
}
CommandResult bypass_modulation(Engine& engine, const nlohmann::ordered_json& params) {
  return bypass(engine, params, "track.bypass_modulation", of_category(davud_dsp::Category::Modulation), true);
}
CommandResult mute_sends(Engine& engine, const nlohmann::ordered_json& params) {
  return mute(engine, params, "track.mute_sends", kAll, false);
}
CommandResult mute_sends_ae(Engine& engine, const nlohmann::ordered_json& params) {
  return mute(engine, params, "track.mute_sends_ae", kFirstFive, true);
}
CommandResult mute_sends_fj(Engine& engine, const nlohmann::ordered_json& params) {
  return mute(engine, params, "track.mute_sends_fj", kLastFive, true);
}

}  // namespace davud_engine::cmd::track
