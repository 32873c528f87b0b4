// Instrument slot and curve equalizer commands.

#include "davud/engine/cmd/instrument/instrument.h"

#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/dsp/registry.h"
#include "davud/engine/cmd/catalogue.h"
#include "davud/engine/cmd/mix/inserts.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/predicates.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::instrument {

namespace {

using Json = nlohmann::ordered_json;
using davud_model::track::TrackKind;

constexpr std::string_view kCurveEq = "eq_7band";

// Gives nullptr for a missing key or when `params` is not an object. A key holding JSON null gives
// a pointer to that null, so callers that treat null as absent test for it themselves. The pointer
// refers into `params` and is valid only as long as it.
const Json* member(const Json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  const auto found = params.find(key);
  return found == params.end() ? nullptr : &*found;
}

// A finite JSON number, as a double.
std::optional<double> finite_number(const Json* value) {
  // Integers pass and are converted. Strings and booleans give nothing, even if the text reads as
  // a number.
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double number = value->get<double>();
  return std::isfinite(number) ? std::optional(number) : std::nullopt;
}

// A plain MIDI track qualifies because giving it an instrument turns its kind into Instrument.
bool takes_instrument(TrackKind kind) { return kind == TrackKind::Midi || kind == TrackKind::Instrument; }

// The first target track, and its index in the session.
struct Target {
  davud_model::TrackId id;
  std::size_t index = 0;
};

// Resolves the track parameters to a single track. When several are listed only the first is used,
// and the rest are ignored without an error. The index is good only while the session's track
// order stays the same, so it is used within one command and not kept.
std::expected<Target, EngineError> target(const Engine& engine, std::string_view id, const Json& params) {
  auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  const auto index = engine.session().track_index(tracks->front());
  if (!index) return std::unexpected(bad(id, fmt::format("no track with id {}", tracks->front().value)));
  return Target{tracks->front(), *index};
}

Json track_json(davud_model::TrackId id) { return Json(id.value); }

}  // namespace

// Fills in the default of each parameter the plug-in lists, so a new slot holds a full set of
// values before single ones are changed.
davud_model::mixer::Insert fresh_slot(const davud_dsp::PluginInfo& info) {
  auto slot = davud_model::mixer::Insert::create(info.id);
  for (const auto& param : info.params) slot.params[param.id] = param.default_value;
  return slot;
}

// Everything that can be refused is checked before the session is opened for writing, so an error
// leaves the track with the instrument it had. On success the whole slot is replaced: parameter
// values and bypass of the earlier instrument do not carry over.
CommandResult set_instrument(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "mix.instrument";
  if (!params.is_object()) return std::unexpected(bad(id, "`plugin` required"));
  for (const auto& [key, value] : params.items()) {
    // Other fields are refused instead of ignored. A parameter put beside `plugin` rather than
    // inside `params` would otherwise be lost while the command reported success.
    if (key != "track" && key != "tracks" && key != "plugin" && key != "params") {
      return std::unexpected(bad(id, fmt::format("unknown field `{}`: an instrument's parameters go in `params` "
                                                 "({{id: value}}), or one at a time in mix.instrument_param",
                                                 key)));
    }
  }
  const auto plugin = str_param(params, "plugin");
  if (!plugin) return std::unexpected(bad(id, "`plugin` required"));
  // Built-in first, then the hosted lists, as for inserts.
  const auto info = clap::plugin_info(*plugin);
  if (!info) return std::unexpected(bad(id, fmt::format("unknown plugin `{}`", *plugin)));
  if (!info->is_instrument) return std::unexpected(bad(id, fmt::format("`{}` is not an instrument", *plugin)));
  const auto track = target(engine, id, params);
  if (!track) return std::unexpected(track.error());
  if (!takes_instrument(engine.session().tracks[track->index].kind)) {
    return std::unexpected(bad(id, "only MIDI tracks have an instrument"));
  }
  auto slot = fresh_slot(*info);
  if (const Json* given = member(params, "params")) {
    if (!given->is_object()) return std::unexpected(bad(id, "`params` must be an object"));
    // Walked in key order, so the first wrong key in that order is the one reported.
    std::map<std::string, const Json*> sorted;
    // The map points at the values inside `params` instead of copying them.
    for (const auto& [key, value] : given->items()) sorted.emplace(key, &value);
    for (const auto& [key, value] : sorted) {
      const auto* param = info->param(key);
      if (param == nullptr) return std::unexpected(bad(id, fmt::format("`{}` has no parameter `{}`", *plugin, key)));
      const auto number = finite_number(value);
      if (!number) return std::unexpected(bad(id, fmt::format("`{}` must be a number", key)));
      // A number outside the parameter's range is brought to the nearest limit, not refused. An
      // unknown id or a value that is not a number ends the command, and the half-filled slot is
      // dropped with it.
      slot.params[key] = param->clamp(static_cast<float>(*number));
    }
  }
  auto& owner = engine.session_mut().tracks.mut(track->index);
  // A MIDI track becomes an instrument track here, together with getting its slot.
  owner.kind = TrackKind::Instrument;
  owner.instrument = std::move(slot);
  return Json{{"plugin", info->id}, {"track", track_json(track->id)}};
}

// Changes one value in the slot the track already has and leaves the others alone. It never
// creates a slot: a track without an instrument is an error.
CommandResult set_instrument_param(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "mix.instrument_param";
  const auto name = str_param(params, "param");
  if (!name) return std::unexpected(bad(id, "`param` required"));
  const auto number = finite_number(member(params, "value"));
  if (!number) return std::unexpected(bad(id, "`value` must be a number"));
  const auto track = target(engine, id, params);
  if (!track) return std::unexpected(track.error());
  const auto& slot = engine.session().tracks[track->index].instrument;
  if (!slot) return std::unexpected(bad(id, "the track has no instrument"));
  // Looks only in the built-in registry, unlike the command that sets the instrument, so an
  // instrument from a hosted list is refused here.
  const auto* info = davud_dsp::plugin_info(slot->plugin);
  if (info == nullptr) return std::unexpected(bad(id, fmt::format("`{}` is not a built-in instrument", slot->plugin)));
  const auto* param = info->param(*name);
  if (param == nullptr) return std::unexpected(bad(id, fmt::format("`{}` has no parameter `{}`", slot->plugin, *name)));
  const float value = param->clamp(static_cast<float>(*number));
  // The slot read above is a view for checking only. The write finds the track again through the
  // writable session.
  engine.session_mut().tracks.mut(track->index).instrument->params[*name] = value;
  // The reply carries the clamped value, which can differ from the one asked for.
  return Json{{"param", *name}, {"track", track_json(track->id)}, {"value", value}};
}

// Combines up to three actions in one call: set a parameter, switch the equalizer in or out, and
// reset it. All of them are read and checked before the track is touched, so a bad `on` also stops
// a valid `param` from being applied.
CommandResult set_curve_eq(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "mix.curve_eq";
  const auto* info = davud_dsp::plugin_info(kCurveEq);
  if (info == nullptr) return std::unexpected(bad(id, "the curve equalizer is not available"));
  const auto name = str_param(params, "param");
  std::optional<float> value;
  // `value` is read only together with `param`. A `value` alone counts as nothing given and ends
  // in the error further down.
  if (name) {
    const auto* param = info->param(*name);
    if (param == nullptr) return std::unexpected(bad(id, fmt::format("the curve equalizer has no parameter `{}`", *name)));
    const auto number = finite_number(member(params, "value"));
    if (!number) return std::unexpected(bad(id, "`value` must be a number"));
    value = param->clamp(static_cast<float>(*number));
  }
  std::optional<bool> on;
  // A null `on` is the same as none, while any other value that is not a boolean is an error.
  if (const Json* raw = member(params, "on"); raw != nullptr && !raw->is_null()) {
    if (!raw->is_boolean()) return std::unexpected(bad(id, "`on` must be true or false"));
    on = raw->get<bool>();
  }
  const Json* raw_reset = member(params, "reset");
  // Only a literal true resets; any other value counts as no reset.
  const bool reset = raw_reset != nullptr && raw_reset->is_boolean() && raw_reset->get<bool>();
  if (!name && !on && !reset) return std::unexpected(bad(id, "give `param` and `value`, `on` or `reset`"));
  const auto track = target(engine, id, params);
  if (!track) return std::unexpected(track.error());

  auto& slot = engine.session_mut().tracks.mut(track->index).mixer.curve_eq;
  // The reset comes first so that the other actions apply to a new slot. With `reset` and a
  // `param` together, that parameter gets its value and the rest return to their defaults.
  if (reset) slot.reset();
  if (name || on) {
    // The slot is created when first needed. Even `on: false` creates one on a track that has
    // none, with default values and bypassed.
    if (!slot) slot = fresh_slot(*info);
    // `value` is set whenever `name` is, because the checks above return on any other outcome.
    if (name) slot->params[*name] = *value;
    // The command speaks of on and the slot stores bypass, so the value is turned round: `on:
    // true` stores bypass false.
    if (on) slot->bypass = !*on;
  }
  // `on` and `set` describe the slot after the change. After a reset alone both are false, since
  // no slot is left.
  return Json{{"on", slot.has_value() && !slot->bypass},
              {"param", name ? Json(*name) : Json(nullptr)},
              {"set", slot.has_value()},
              {"track", track_json(track->id)},
              {"value", value ? Json(*value) : Json(nullptr)}};
}

CommandResult remove_instrument(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "mix.instrument_remove";
  const auto track = target(engine, id, params);
  if (!track) return std::unexpected(track.error());
  // Checked on the read-only session first, so a track without an instrument is refused before
  // anything is opened for writing. The code below relies on the slot being there.
  if (!engine.session().tracks[track->index].instrument) return std::unexpected(bad(id, "the track has no instrument"));
  auto& slot = engine.session_mut().tracks.mut(track->index).instrument;
  // The plug-in id is moved out before the reset destroys the slot that holds it, because the
  // reply names what was removed.
  std::string removed = std::move(slot->plugin);
  slot.reset();
  return Json{{"removed", removed}, {"track", track_json(track->id)}};
}

CommandResult bypass_instrument(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "mix.instrument_bypass";
  const auto track = target(engine, id, params);
  if (!track) return std::unexpected(track.error());
  const auto& current = engine.session().tracks[track->index].instrument;
  if (!current) return std::unexpected(bad(id, "the track has no instrument"));
  const Json* raw = member(params, "value");
  // Without a boolean `value` the present state is flipped: a bypassed instrument comes back in,
  // and a playing one is bypassed. With one, the state is set to it, so repeating the call changes
  // nothing.
  const bool bypass = raw != nullptr && raw->is_boolean() ? raw->get<bool>() : !current->bypass;
  engine.session_mut().tracks.mut(track->index).instrument->bypass = bypass;
  return Json{{"bypass", bypass}, {"track", track_json(track->id)}};
}

// Moves, swaps or copies an instrument between two tracks, with its parameters and bypass, since
// the slot travels as a whole.
CommandResult move_instrument(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "mix.instrument_move";
  const auto source = target(engine, id, params);
  if (!source) return std::unexpected(source.error());
  const Json* to = member(params, "to_track");
  if (to == nullptr || to->is_null()) return std::unexpected(bad(id, "`to_track` required"));
  // Wraps `to_track` as a `track` parameter, so the destination is resolved by the same rules and
  // with the same errors as the source.
  const auto destination = target(engine, id, Json{{"track", *to}});
  if (!destination) return std::unexpected(destination.error());
  const Json* raw_copy = member(params, "copy");
  const bool copy = raw_copy != nullptr && raw_copy->is_boolean() && raw_copy->get<bool>();
  // Moving onto the same track succeeds without a change. This comes before the kind and
  // instrument checks, so it also succeeds on a track with no instrument, and the reply leaves out
  // `copy`.
  if (source->id == destination->id) return Json{{"track", track_json(destination->id)}};
  const auto& session = engine.session();
  if (!takes_instrument(session.tracks[source->index].kind) || !takes_instrument(session.tracks[destination->index].kind)) {
    return std::unexpected(bad(id, "an instrument goes only on a MIDI track"));
  }
  if (!session.tracks[source->index].instrument) return std::unexpected(bad(id, "the track has no instrument"));

  auto& writable = engine.session_mut();
  // Both slots are copied out before either track is written, otherwise the first write would lose
  // what the second needs. If the source holds X and the destination Y, a move leaves Y on the
  // source and X on the destination. With `copy` both end up with X and Y is dropped.
  auto moving = writable.tracks[source->index].instrument;
  auto previous = writable.tracks[destination->index].instrument;
  auto& to_track = writable.tracks.mut(destination->index);
  // The destination may have been a plain MIDI track, so its kind is set as well. The kind of the
  // source stays as it is.
  to_track.kind = TrackKind::Instrument;
  to_track.instrument = std::move(moving);
  // If the destination had no instrument, `previous` is empty and this clears the source, which
  // makes it a plain move.
  if (!copy) writable.tracks.mut(source->index).instrument = std::move(previous);
  return Json{{"copy", copy}, {"track", track_json(destination->id)}};
}

namespace {

// Ties each command id to its handler. The handlers repeat their id for use in error messages, so
// renaming a command means changing both places.
const CommandSpec kRows[] = {
    {.id = "mix.instrument", .label = "Set Instrument",
     .params = "{track?, plugin: id, params?: {id: value}}: an instrument track's instrument: built-in, `clap:`, `vst3:` or `au:` id; `params` sets built-in parameters (clamped into range; unknown ids and other fields are errors)",
     .enabled = &has_selection, .run = &set_instrument, .journaled = true, .undoable = true},
    {.id = "mix.instrument_param", .label = "Set Instrument Parameter",
     .params = "{track?, param, value}: one parameter of an instrument track's built-in instrument (clamped into range)",
     .enabled = &has_selection, .run = &set_instrument_param, .journaled = true, .undoable = true},
    {.id = "mix.curve_eq", .label = "Set Channel Curve EQ",
     .params = "{track?, param?, value?, on?, reset?}: the channel's own curve equalizer, which takes no module: one parameter (clamped into range), `on` switches it in or out, `reset` makes it flat",
     .enabled = &has_selection, .run = &set_curve_eq, .journaled = true, .undoable = true},
    {.id = "mix.instrument_remove", .label = "Remove Instrument",
     .params = "{track?}: takes a MIDI track's instrument out",
     .enabled = &has_selection, .run = &remove_instrument, .journaled = true, .undoable = true},
    {.id = "mix.instrument_bypass", .label = "Bypass Instrument",
     .params = "{track?, value?: bool}: silences a MIDI track's instrument without taking it out (toggles without `value`)",
     .enabled = &has_selection, .run = &bypass_instrument, .journaled = true, .undoable = true},
    {.id = "mix.instrument_move", .label = "Move Instrument",
     .params = "{track?, to_track, copy?: bool}: moves (or with `copy` copies) a MIDI track's instrument, settings and all, to another MIDI track; the two trade places when not copying",
     .enabled = &has_selection, .run = &move_instrument, .journaled = true, .undoable = true},
};

}  // namespace

// The rows are constants with static storage, so a table that refers to them stays valid after the
// call.
CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::instrument
