// Track creation: rows of tracks read and checked before the session is
// touched, then created, placed after the anchor track and selected.

#include "davud/engine/cmd/track/create.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/track/attributes.h"
#include "davud/engine/cmd/track/folders.h"
#include "davud/engine/engine.h"
#include "davud/model/channel_format.h"
#include "davud/model/insert.h"
#include "davud/model/session.h"
#include "davud/model/text.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::track {

namespace {

using davud_model::TrackId;
using davud_model::mixer::ChannelFormat;
using davud_model::session::Session;
using davud_model::track::TrackKind;

// Names the command in the errors of read_row too, so a caller of new_track_row sees this id as
// well.
constexpr std::string_view kId = "track.new";

// What one row asks for, read before anything is created.
struct RowRequest {
  std::int64_t count = 1;
  TrackKind kind = TrackKind::Audio;
  ChannelFormat format = ChannelFormat::mono();
  std::optional<std::string> name;
  std::optional<bool> ticks;
  std::optional<std::string> instrument;
};

std::int64_t row_count(const nlohmann::ordered_json& row) {
  // Counts out of range are clamped, not refused, so 0 and -3 both make one track. read_row and
  // the total in new_track both use this function, which keeps the number checked equal to the
  // number made.
  return std::clamp<std::int64_t>(i64_or(row, "count", 1), 1, kMaxNewTracks);
}

ChannelFormat default_format(TrackKind kind) {
  switch (kind) {
    case TrackKind::Aux:
    case TrackKind::Master:
    case TrackKind::Instrument:
    case TrackKind::Folder:
      return ChannelFormat::stereo();
    default:
      return ChannelFormat::mono();
  }
}

std::expected<RowRequest, EngineError> read_row(const nlohmann::ordered_json& row) {
  RowRequest request;
  request.count = row_count(row);
  // The kind is read before the format because it sets a default format, which an explicit
  // `format` then replaces. As MIDI is turned into an instrument first, a MIDI row without a
  // format becomes stereo.
  if (const auto text = str_param(row, "kind")) {
    const auto kind = davud_model::track::from_id<TrackKind>(*text);
    if (!kind) return std::unexpected(bad(kId, "unknown kind `" + *text + "`"));
    // A MIDI track is an instrument track with its built-in instrument.
    request.kind = *kind == TrackKind::Midi ? TrackKind::Instrument : *kind;
    request.format = default_format(request.kind);
  }
  if (const auto text = str_param(row, "format")) {
    const auto format = ChannelFormat::from_id(*text);
    if (!format) return std::unexpected(bad(kId, "unknown format `" + *text + "`"));
    request.format = *format;
  }
  request.name = str_param(row, "name");
  if (request.name) davud_model::session::truncate_chars(*request.name, kTrackNameLimit);
  // Any text other than "ticks" sets the flag to false, while a missing key leaves the new track's
  // timebase as it was created.
  if (const auto text = str_param(row, "timebase")) request.ticks = *text == "ticks";
  request.instrument = str_param(row, "instrument");
  return request;
}

// The last selected track that is not a master track, searched from the end.
std::optional<TrackId> placement_anchor(const Session& session) {
  // The search follows track order, not the order of selection. With A, B, C in the list and C
  // selected before A, the anchor is still C.
  const auto& selected = session.edit.selected_tracks;
  for (std::size_t i = session.tracks.size(); i-- > 0;) {
    const auto& t = session.tracks[i];
    if (t.kind == TrackKind::Master) continue;
    if (std::find(selected.begin(), selected.end(), t.id) != selected.end()) return t.id;
  }
  return std::nullopt;
}

// Moves the new non-master tracks right after the anchor (past its folder
// contents), as its siblings.
void place_after(Session& session, TrackId anchor, const std::vector<TrackId>& made) {
  std::vector<davud_model::track::Track> taken;
  for (const TrackId id : made) {
    // The index is looked up afresh for each id, because every erase shifts the tracks behind it.
    const auto index = session.track_index(id);
    if (!index || session.tracks[*index].kind == TrackKind::Master) continue;
    taken.push_back(session.tracks[*index]);
    session.tracks.erase(*index);
  }
  // Looked up only after the new tracks are out, since taking them out may have moved the anchor.
  const auto anchor_index = session.track_index(anchor);
  if (!anchor_index) return;
  const std::optional<TrackId> parent = session.tracks[*anchor_index].folder;
  // If the anchor is a folder at 2 with its contents at 3 and 4, the insertion starts at 5.
  // Starting at 3 would put the new tracks between the folder and its contents.
  std::size_t at = *anchor_index + 1;
  while (at < session.tracks.size() && in_folder(session, session.tracks[at], anchor)) ++at;
  for (auto& t : taken) {
    t.folder = parent;
    // Counting up after each insertion keeps the tracks in the order in which they were made.
    session.tracks.insert(at++, std::move(t));
  }
}

}  // namespace

std::string unique_folder_bus_name(std::span<const davud_model::mixer::Bus> buses, std::string_view wanted,
                                   std::optional<davud_model::BusId> except) {
  const auto taken = [&](std::string_view candidate) {
    return std::any_of(buses.begin(), buses.end(), [&](const davud_model::mixer::Bus& bus) {
      // With no `except` every id differs from the empty optional, so every bus counts as a
      // possible clash.
      return bus.id != except && bus.name == candidate;
    });
  };
  std::string candidate(wanted);
  // All candidates differ, and as many buses as there are can block at most that many of them, so
  // this bound leaves at least one free name. With "Drums Bus" and "Drums Bus 2" in use, the third
  // try gives "Drums Bus 3".
  const std::size_t last = buses.size() + 2;
  for (std::size_t n = 1; n <= last; ++n) {
    candidate = n == 1 ? std::string(wanted) : std::string(wanted) + " " + std::to_string(n);
    if (!taken(candidate)) break;
  }
  return candidate;
}

std::expected<std::vector<davud_model::TrackId>, EngineError> new_track_row(Engine& engine,
                                                                            const nlohmann::ordered_json& row) {
  const auto request = read_row(row);
  if (!request) return std::unexpected(request.error());
  // The row has been read in full by now, so a refused row leaves the session alone.
  Session& session = engine.session_mut();
  std::vector<TrackId> made;
  made.reserve(static_cast<std::size_t>(request->count));
  for (std::int64_t n = 0; n < request->count; ++n) {
    const TrackId id = session.add_track(request->kind, request->format, request->name, kTrackNameLimit);
    made.push_back(id);
    const std::size_t index = *session.track_index(id);
    auto& t = session.tracks.mut(index);
    if (request->ticks) t.ticks_timebase = *request->ticks;
    if (request->instrument && request->kind == TrackKind::Instrument) {
      t.instrument = davud_model::mixer::Insert::create(*request->instrument);
    }
    if (request->kind == TrackKind::Folder) {
      // The bus name is built from the name the track received, as the row may not have given one.
      // The bus is then set as the folder's input, which is where folder_bus looks for it later.
      const std::string bus_name = unique_folder_bus_name(session.busses, t.name + " Bus");
      const auto bus = session.add_bus(bus_name, request->format);
      session.tracks.mut(index).mixer.input = davud_model::mixer::Route{davud_model::mixer::Route::Bus{bus}};
    }
  }
  return made;
}

CommandResult new_track(Engine& engine, const nlohmann::ordered_json& params) {
  // Has to be read first, because the selection it depends on is replaced by the new tracks at the
  // end.
  const std::optional<TrackId> anchor = placement_anchor(engine.session());
  std::vector<TrackId> made;
  if (params.is_object() && params.contains("rows")) {
    const auto& rows = params["rows"];
    if (!rows.is_array()) return std::unexpected(bad(kId, "`rows` must be an array"));
    if (rows.empty() || rows.size() > static_cast<std::size_t>(kMaxNewTracks)) {
      return std::unexpected(bad(kId, "`rows` must contain 1-128 rows"));
    }
    std::int64_t total = 0;
    for (const auto& row : rows) {
      if (!row.is_object() || row.contains("rows")) {
        return std::unexpected(bad(kId, "each row must be an object without nested rows"));
      }
      // Adding up the clamped counts before anything is created lets a request such as 100 + 50 be
      // refused as a whole. Both the rows and their counts are limited, so the sum cannot
      // overflow.
      total += row_count(row);
    }
    if (total > kMaxNewTracks) return std::unexpected(bad(kId, "a single creation is limited to 128 tracks"));
    for (const auto& row : rows) {
      auto ids = new_track_row(engine, row);
      if (!ids) return std::unexpected(ids.error());
      made.insert(made.end(), ids->begin(), ids->end());
    }
  } else {
    // Without `rows` the parameters themselves are the single row. Its count is already clamped,
    // so no total has to be checked.
    auto ids = new_track_row(engine, params);
    if (!ids) return std::unexpected(ids.error());
    made = std::move(*ids);
  }
  // Without an anchor the tracks stay where they were added.
  if (anchor) place_after(engine.session_mut(), *anchor, made);
  engine.session_mut().edit.selected_tracks = made;
  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  for (const TrackId id : made) ids.push_back(id.value);
  return nlohmann::ordered_json{{"tracks", std::move(ids)}};
}

}  // namespace davud_engine::cmd::track
