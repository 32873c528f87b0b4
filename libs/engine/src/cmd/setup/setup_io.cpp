// The session's buses and hardware output paths: listing, creating, renaming
// and deleting them, and detaching what routed to a deleted bus.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/setup/setup.h"
#include "davud/engine/cmd/util.h"
#include "davud/engine/engine.h"
#include "davud/json/value_codec.h"
#include "davud/model/session.h"
#include "davud/model/text.h"

namespace davud_engine::cmd::setup_more {

namespace {

using davud_model::mixer::ChannelFormat;
using davud_model::mixer::OutputPath;
using davud_model::mixer::Route;
using davud_model::session::equals_ascii_nocase;

// io_setup reads the action and the shared parameters, then hands the session to one helper for
// that action. The helpers edit the session's output and bus lists in place and answer with
// io_state, so a successful call returns both lists as they now stand; a refused request returns
// an error instead. Tracks refer to a hardware output by name but to a bus by id, which is why
// renaming an output rewrites track routes and renaming a bus does not. Deleting a bus goes on to
// unroute_bus, which clears what tracks still held of its id.
constexpr std::string_view kSetupIoId = "setup.io";
// Hardware output channels are counted from 0 up to this one.
constexpr std::int64_t kLastOutputChannel = 1023;

std::string in_backticks(std::string_view name) {
  std::string out = "`";
  out += name;
  out += '`';
  return out;
}

// A string parameter trimmed, none when missing, not a string or empty after trimming.
std::optional<std::string> name_param(const Params& params, std::string_view key) {
  const auto text = str_param(params, key);
  if (!text) return std::nullopt;
  const std::string_view trimmed = more_util::trim_text(*text);
  if (trimmed.empty()) return std::nullopt;
  // An owned copy, because `trimmed` only views into `text`, which ends with this function.
  std::string name(trimmed);
  // Cut after trimming, so leading blanks don't use up the allowed length.
  davud_model::session::truncate_chars(name, davud_model::session::kMaxNameChars);
  return name;
}

bool route_to(const Route& route, davud_model::BusId bus) {
  // get_if gives null when the route holds another kind of target, so hardware and empty routes
  // simply compare as false.
  const auto* target = std::get_if<Route::Bus>(&route.target);
  return target != nullptr && target->id == bus;
}

CommandResult create_output(davud_model::session::Session& session, const Params& params, const std::string& name,
                            ChannelFormat format) {
  // Letter case is ignored: with "Main" present, "main" is refused.
  const bool taken = std::any_of(session.outputs.begin(), session.outputs.end(),
                                 [&](const OutputPath& path) { return equals_ascii_nocase(path.name, name); });
  if (taken) return std::unexpected(bad(kSetupIoId, "an output named " + in_backticks(name) + " exists"));
  // Out-of-range channels are pulled to the nearest end instead of refused: -3 becomes 0, 5000
  // becomes 1023, and a missing value gives 0. The clamp also makes the narrowing to 16 bits below
  // lossless.
  const std::int64_t first = std::clamp<std::int64_t>(i64_or(params, "first_channel", 0), 0, kLastOutputChannel);
  session.outputs.push_back(OutputPath{name, static_cast<std::uint16_t>(first), format});
  return io_state(session);
}

// Tracks hold the output's name inside their route, so the rename has two halves: the path itself,
// then each track whose main output pointed at it.
CommandResult rename_output(davud_model::session::Session& session, const std::string& name,
                            const std::optional<std::string>& new_name) {
  if (!new_name) return std::unexpected(bad(kSetupIoId, "`new_name` required"));
  const auto found = std::find_if(session.outputs.begin(), session.outputs.end(),
                                  [&](const OutputPath& path) { return equals_ascii_nocase(path.name, name); });
  if (found == session.outputs.end()) return std::unexpected(bad(kSetupIoId, "no output " + in_backticks(name)));
  // Built from the stored spelling, not the requested one, and before the name is overwritten.
  // Built any later, it would hold the new name and the tracks still on the old one would not be
  // found.
  const Route old_route{Route::Hardware{found->name}};
  found->name = *new_name;
  for (std::size_t i = 0; i < session.tracks.size(); ++i) {
    if (session.tracks[i].mixer.output != old_route) continue;
    // Writable access is requested only for a track that changes; the others are just read.
    session.tracks.mut(i).mixer.output = Route{Route::Hardware{*new_name}};
  }
  return io_state(session);
}

CommandResult delete_output(davud_model::session::Session& session, const std::string& name) {
  // erase_if returns how many entries went, so zero doubles as the "not found" test and leaves the
  // list as it was.
  const auto removed = std::erase_if(session.outputs, [&](const OutputPath& path) {
    return equals_ascii_nocase(path.name, name);
  });
  if (removed == 0) return std::unexpected(bad(kSetupIoId, "no output " + in_backticks(name)));
  return io_state(session);
}

CommandResult create_bus(davud_model::session::Session& session, const std::string& name, ChannelFormat format) {
  if (session.bus_by_name(name) != nullptr) return std::unexpected(bad(kSetupIoId, "a bus named " + in_backticks(name) + " exists"));
  // A bus numbered past the end of the id space would repeat an id and leave
  // a project that no longer opens.
  if (!session.try_add_bus(name, format)) return std::unexpected(bad(kSetupIoId, "the session id space is exhausted"));
  return io_state(session);
}

CommandResult rename_bus(davud_model::session::Session& session, const std::string& name,
                         const std::optional<std::string>& new_name) {
  // name_param also yields none for a blank text, so a new name of spaces ends here too.
  if (!new_name) return std::unexpected(bad(kSetupIoId, "`new_name` required"));
  // Also refuses a change of letter case only: names are told apart without it.
  if (session.bus_by_name(*new_name) != nullptr) {
    return std::unexpected(bad(kSetupIoId, "a bus named " + in_backticks(*new_name) + " exists"));
  }
  const auto found = std::find_if(session.busses.begin(), session.busses.end(), [&](const davud_model::mixer::Bus& bus) {
    return equals_ascii_nocase(bus.name, name);
  });
  if (found == session.busses.end()) return std::unexpected(bad(kSetupIoId, "no bus " + in_backticks(name)));
  // No track needs touching: routes carry the bus id, and that stays the same.
  found->name = *new_name;
  return io_state(session);
}

CommandResult delete_bus(davud_model::session::Session& session, const std::string& name) {
  const auto* bus = session.bus_by_name(name);
  if (bus == nullptr) return std::unexpected(bad(kSetupIoId, "no bus " + in_backticks(name)));
  // The id is copied out first, since erasing from the list can invalidate `bus`.
  const davud_model::BusId id = bus->id;
  std::erase_if(session.busses, [&](const davud_model::mixer::Bus& b) { return b.id == id; });
  unroute_bus(session.tracks, id);
  return io_state(session);
}

}  // namespace

// Serves as the answer to the list action and to each successful change. Entries keep the
// session's order; "busses" is inserted before "outputs" because ordered_json preserves insertion
// order.
nlohmann::ordered_json io_state(const davud_model::session::Session& session) {
  using davud_json::KeyOrder;
  nlohmann::ordered_json busses = nlohmann::ordered_json::array();
  for (const auto& bus : session.busses) busses.push_back(davud_json::to_value(bus, KeyOrder::Sorted));
  nlohmann::ordered_json outputs = nlohmann::ordered_json::array();
  for (const auto& path : session.outputs) outputs.push_back(davud_json::to_value(path, KeyOrder::Sorted));
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["busses"] = std::move(busses);
  out["outputs"] = std::move(outputs);
  return out;
}

void unroute_bus(davud_model::CowList<davud_model::track::Track>& tracks, davud_model::BusId bus) {
  using davud_model::mixer::Route;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const auto& mixer = tracks[i].mixer;
    // Send slots are optional, so an empty one is tested before its target is read.
    const bool sends_to =
        std::any_of(mixer.sends.begin(), mixer.sends.end(), [&](const auto& send) { return send && route_to(send->target, bus); });
    // Tracks that never mention the bus are skipped before `mut` is called, so they are not opened
    // for writing.
    if (!route_to(mixer.input, bus) && !route_to(mixer.output, bus) && !sends_to) continue;
    auto& changed = tracks.mut(i).mixer;
    // Each place is tested again because a match in one of the three says nothing about the other
    // two.
    if (route_to(changed.input, bus)) changed.input = Route{Route::None{}};
    if (route_to(changed.output, bus)) changed.output = Route{Route::None{}};
    for (auto& send : changed.sends) {
      // The slot is emptied, not removed, so the sends after it keep their positions.
      if (send && route_to(send->target, bus)) send.reset();
    }
  }
}

CommandResult io_setup(Engine& engine, const Params& params) {
  // Parameters that are not an object, or that lack an action, fall back to listing.
  const std::string action = params.is_object() ? str_param(params, "action").value_or("list") : "list";
  // Listing reads through the const session and returns before a name is demanded.
  if (action == "list") return io_state(engine.session());

  const auto name = name_param(params, "name");
  if (!name) return std::unexpected(bad(kSetupIoId, "`name` required"));
  const auto new_name = name_param(params, "new_name");
  ChannelFormat format = ChannelFormat::stereo();
  // The format is checked whichever action follows, so an unknown one is refused even for a rename
  // or delete.
  if (const auto format_id = str_param(params, "format")) {
    const auto known = ChannelFormat::from_id(*format_id);
    if (!known) return std::unexpected(bad(kSetupIoId, "unknown format " + in_backticks(*format_id)));
    format = *known;
  }

  // Mutable access is taken only once name and format have passed.
  auto& session = engine.session_mut();
  if (action == "create_output") return create_output(session, params, *name, format);
  if (action == "rename_output") return rename_output(session, *name, new_name);
  if (action == "delete_output") return delete_output(session, *name);
  if (action == "create_bus") return create_bus(session, *name, format);
  if (action == "rename_bus") return rename_bus(session, *name, new_name);
  if (action == "delete_bus") return delete_bus(session, *name);
  // Reached only with a valid name; an unknown action without one is answered with the missing
  // name instead.
  return std::unexpected(bad(kSetupIoId, "unknown action " + in_backticks(action)));
}

}  // namespace davud_engine::cmd::setup_more
