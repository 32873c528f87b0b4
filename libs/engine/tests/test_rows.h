/*
 * Supplies small command handlers, a table that binds them to ids and flags, and helpers that
 * build an engine around that table. A handler takes the engine and JSON parameters, changes the
 * session or the view through the engine's mutable accessors, and returns a JSON object or an
 * error. Missing parameters fall back to defaults, so an empty object is enough for every handler,
 * but the parameters must be an object, as the JSON library throws when asked for a keyed value of
 * anything else. Some handlers change state first and then fail, which lets a test see what the
 * engine does with the half-made change.
 */
#pragma once
// A handful of command rows for driving the engine in tests: document
// changes, failures of both kinds, view changes and stand-ins for the ids
// that the engine treats specially.

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace engine_test {

using davud_engine::Engine;
using davud_engine::EngineError;
using davud_engine::cmd::Availability;
using davud_engine::cmd::CommandResult;
using davud_engine::cmd::CommandSpec;
using Json = nlohmann::ordered_json;

// Either a selected track or a selected clip is enough. The text in the error is the reason why
// the command is unavailable; a default-built result means that it can run.
inline Availability needs_selection(const Engine& engine) {
  const auto& edit = engine.session().edit;
  if (edit.selected_tracks.empty() && edit.selected_clips.empty()) return std::unexpected("nothing is selected");
  return {};
}

inline CommandResult set_name(Engine& engine, const Json& params) {
  engine.session_mut().name = params.value("name", std::string("renamed"));
  return Json::object();
}

// Without a name it passes no value rather than an empty string, so the session can tell the two
// apart. The new track's id goes back in the result for later calls to use.
inline CommandResult add_track(Engine& engine, const Json& params) {
  const auto id = engine.session_mut().add_track(davud_model::track::TrackKind::Audio,
                                                 davud_model::mixer::ChannelFormat::stereo(),
                                                 params.contains("name") ? std::optional<std::string>(params["name"].get<std::string>())
                                                                         : std::nullopt);
  Json out;
  out["track"] = id.value;
  return out;
}

// The index is checked through the read-only session before the mutable one is asked for, so a bad
// index fails without touching the document.
inline CommandResult set_volume(Engine& engine, const Json& params) {
  const std::size_t index = params.value("index", std::size_t{0});
  if (index >= engine.session().tracks.size()) return std::unexpected(EngineError::failed("no such track"));
  engine.session_mut().tracks.mut(index).mixer.volume_db = params.value("db", 0.0F);
  return Json::object();
}

// Called with no parameters, it writes 0.0 under the key "k".
inline CommandResult set_value(Engine& engine, const Json& params) {
  engine.session_mut().edit.values[params.value("key", std::string("k"))] = params.value("value", 0.0);
  return Json::object();
}

// `at` is passed as both start and end, so the marker is a point and not a span.
inline CommandResult add_marker(Engine& engine, const Json& params) {
  const std::int64_t at = params.value("at", std::int64_t{0});
  engine.session_mut().add_marker(params.value("name", std::string("M")), davud_model::markers::MarkerKind::Marker, at, at);
  return Json::object();
}

// Both settings are written on each call: leaving out `snap` turns the flag off, and leaving out
// `mode` selects mode 0, rather than keeping what was there.
inline CommandResult set_mode(Engine& engine, const Json& params) {
  auto& edit = engine.session_mut().edit;
  edit.edit_mode = static_cast<davud_model::session::EditMode>(params.value("mode", 0));
  edit.set_flag("edit.snap_to_grid", params.value("snap", false));
  return Json::object();
}

inline CommandResult select(Engine& engine, const Json& params) {
  auto& edit = engine.session_mut().edit;
  edit.selection = {params.value("from", std::int64_t{0}), params.value("to", std::int64_t{0})};
  return Json::object();
}

// Changes nothing, so rows that use it differ only in their ids, flags and checks.
inline CommandResult noop(Engine&, const Json&) { return Json::object(); }

// Touches the session, the messages and the clipboard before it returns its error, so a test can
// check separately what becomes of each.
inline CommandResult fail_after_change(Engine& engine, const Json&) {
  engine.session_mut().name = "half done";
  engine.message("kept message");
  engine.clipboard().tracks.push_back(davud_model::TrackId{99});
  return std::unexpected(EngineError::failed("nope"));
}

// Leaves changes in five places, the transport requests and the previous selection among them,
// before it throws. `what` picks the type: "text" throws a std::string and "int" an int, neither
// of which a catch of std::exception would stop; anything else throws a std::runtime_error.
inline CommandResult throw_after_change(Engine& engine, const Json& params) {
  engine.session_mut().name = "half done";
  engine.message("lost message");
  engine.clipboard().tracks.push_back(davud_model::TrackId{99});
  engine.transport_requests().push_back({davud_engine::TransportRequest::Kind::Stop, 0});
  engine.set_previous_selection(davud_engine::PreviousSelection{{1, 2}, {}});
  const std::string what = params.value("what", std::string("runtime"));
  if (what == "text") throw std::string("thrown text");
  if (what == "int") throw 7;
  throw std::runtime_error("boom");
}

// Works relative to the current zoom, so each call halves it again: two calls leave a quarter.
inline CommandResult zoom_in(Engine& engine, const Json&) {
  engine.zoom_mut().samples_per_px *= 0.5;
  return Json::object();
}

inline CommandResult scroll(Engine& engine, const Json& params) {
  engine.zoom_mut().scroll += params.value("by", std::int64_t{100});
  return Json::object();
}

// Both zoom fields are changed before the failure, which is a returned error by default and an
// exception when `throw` is true.
inline CommandResult zoom_then_fail(Engine& engine, const Json& params) {
  engine.zoom_mut().samples_per_px = 3.0;
  engine.zoom_mut().waveform_zoom = 2.0F;
  if (params.value("throw", false)) throw std::runtime_error("view boom");
  return std::unexpected(EngineError::failed("view failed"));
}

// Sets a fixed value that does not depend on the zoom before it, so a test can tell from 77 that
// this handler ran.
inline CommandResult view_back(Engine& engine, const Json&) {
  engine.zoom_mut().samples_per_px = 77.0;
  return Json::object();
}

inline constexpr std::array<std::string_view, 1> kEditMenu = {"Edit"};

// The size must follow the rows: one too many does not compile, and one too few leaves an empty
// row at the end. The flags fall into three groups: document edits are journaled and undoable,
// selection and the session and quit rows are journaled only, and view rows are marked view_only
// with neither. Fields left out keep their defaults, and those given must stay in the order in
// which CommandSpec declares them.
inline const std::array<CommandSpec, 21> kRows = {{
    {.id = "test.set_name", .label = "Rename Project", .params = "{name}",
     .run = set_name, .journaled = true, .undoable = true},
    {.id = "test.add_track", .label = "New Track", .params = "{name?}",
     .enabled = davud_engine::cmd::always, .run = add_track, .journaled = true, .undoable = true},
    {.id = "test.set_volume", .label = "Volume", .params = "{index, db}",
     .run = set_volume, .journaled = true, .undoable = true},
    {.id = "test.set_value", .label = "Set Value", .params = "{key, value}",
     .run = set_value, .journaled = true, .undoable = true},
    {.id = "test.add_marker", .label = "Add Marker", .params = "{at, name}",
     .run = add_marker, .journaled = true, .undoable = true},
    {.id = "test.set_mode", .label = "Edit Mode", .params = "{mode, snap}",
     .run = set_mode, .journaled = true, .undoable = true},
    {.id = "test.select", .label = "Select", .params = "{from, to}", .run = select, .journaled = true},
    {.id = "test.noop", .label = "Nothing", .params = "{}", .run = noop, .journaled = true, .undoable = true},
    {.id = "test.fail", .label = "Fail", .params = "{}", .run = fail_after_change, .journaled = true, .undoable = true},
    {.id = "test.throw", .label = "Throw", .params = "{what?}",
     .run = throw_after_change, .journaled = true, .undoable = true},
    {.shortcut = "Cmd+K", .id = "test.needs_selection", .label = "Needs Selection", .menu = kEditMenu,
     .params = "{track?}", .enabled = needs_selection, .run = noop, .journaled = true, .undoable = true},
    {.id = "session.open", .label = "Open Project...", .params = "{path}", .run = noop, .journaled = true},
    {.id = "session.save", .label = "Save Project", .params = "{}", .run = noop, .journaled = true},
    {.id = "app.quit", .label = "Quit", .params = "{}", .run = noop, .journaled = true},
    {.id = "session.revert", .label = "Revert", .params = "{}", .run = noop, .journaled = true},
    {.id = "view.zoom_in", .label = "Zoom In", .params = "{}", .run = zoom_in, .view_only = true},
    {.id = "view.scroll", .label = "Scroll", .params = "{by}", .run = scroll, .view_only = true},
    {.id = "view.zoom_set", .label = "Zoom Set", .params = "{throw?}", .run = zoom_then_fail, .view_only = true},
    {.id = "view.back", .label = "Previous View", .params = "{}", .run = view_back, .view_only = true},
    {.id = "session.new", .label = "New Project...", .params = "{}", .run = noop, .journaled = true},
    {.id = "session.close", .label = "Close Project", .params = "{}", .run = noop, .journaled = true},
}};

// Adds a stereo and a mono track, so that test.set_volume has a track to work on at its default
// index 0.
inline davud_model::session::Session small_session() {
  auto session = davud_model::session::Session::create("Song", 48'000);
  session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), "Gtr");
  session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::mono(), "Vox");
  return session;
}

// The default argument is evaluated anew for each call, so engines built without a session do not
// share one. The session is taken by value and moved in, while kRows has static storage and so
// outlives an engine made in a test.
inline Engine engine_with_rows(davud_model::session::Session session = small_session()) {
  return Engine(std::move(session), kRows);
}

}  // namespace engine_test
