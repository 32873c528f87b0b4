// Folder tracks and the rules of the folder tree: ancestor walks bounded to
// 64 links, so a damaged tree (a loop of folder links) never hangs a command.

#include "davud/engine/cmd/track/folders.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/track/attributes.h"
#include "davud/engine/cmd/track/create.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::track {

namespace {

using davud_model::TrackId;
using davud_model::mixer::Route;
using davud_model::session::Session;
using davud_model::track::Track;
using Json = nlohmann::ordered_json;

bool listed(std::span<const TrackId> ids, TrackId id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The end of the folder's block: the index after the run of its descendants that follows it.
std::size_t block_end(const Session& session, std::size_t folder_index) {
  const TrackId folder = session.tracks[folder_index].id;
  // The scan relies on a folder's contents standing directly behind it and stops at the first
  // track outside. For a folder at 2, a subfolder at 3, its child at 4 and a stranger at 5 the
  // result is 5, and for an empty folder it is the next index.
  std::size_t at = folder_index + 1;
  while (at < session.tracks.size() && in_folder(session, session.tracks[at], folder)) ++at;
  return at;
}

// Takes the tracks for which `moving` holds out of the list, in list order.
template <class Pred>
std::vector<Track> take_out(Session& session, Pred moving) {
  std::vector<Track> taken;
  // `moving` is called exactly once per track, in the original order. Callers depend on that, as
  // they pass a predicate that counts through a prepared list of flags. After an erase the index
  // stays put, because the next track has moved into its place.
  for (std::size_t i = 0; i < session.tracks.size();) {
    if (moving(session.tracks[i])) {
      taken.push_back(session.tracks[i]);
      session.tracks.erase(i);
    } else {
      ++i;
    }
  }
  return taken;
}

void insert_at(Session& session, std::size_t at, std::vector<Track> tracks) {
  // `at` must not lie past the end of the list. It grows with each insertion, so the tracks keep
  // their order.
  for (Track& t : tracks) session.tracks.insert(at++, std::move(t));
}

Track& folder_track_mut(Session& session, TrackId id) { return session.tracks.mut(*session.track_index(id)); }

// A missing bus matches no route, so a folder without one never causes an output to be changed.
bool routes_to(const Route& route, const std::optional<Route>& bus) { return bus && route == *bus; }

// The Master track sums everything: in a folder its output would feed the
// folder's bus, a loop through the mix.
std::optional<EngineError> master_among(const Session& session, std::string_view id, std::span<const TrackId> ids) {
  // Gives the finished error, or none when the move may go on. Ids without a track are passed
  // over.
  const bool master = std::any_of(ids.begin(), ids.end(), [&](TrackId t) {
    const Track* found = session.track(t);
    return found != nullptr && found->kind == davud_model::track::TrackKind::Master;
  });
  if (!master) return std::nullopt;
  return bad(id, "the Master track cannot go into a folder");
}

}  // namespace

bool in_folder(const davud_model::session::Session& session, const davud_model::track::Track& track,
               davud_model::TrackId folder) {
  // The walk starts at the track's holder, so a track does not count as lying in itself. For T in
  // B in A it visits B and then A, so T is in both. A link to a track that is gone ends the walk
  // with false, unless that missing id is the one asked for.
  std::optional<davud_model::TrackId> up = track.folder;
  for (int links = 0; up && links < kMaxFolderDepth; ++links) {
    if (*up == folder) return true;
    const auto* holder = session.track(*up);
    if (holder == nullptr) return false;
    up = holder->folder;
  }
  return false;
}

// Drops ids that lie at any depth inside another listed one, since those travel with their folder.
// For A, B inside A, and C the result is A, C, in the given order. Ids without a track are kept.
std::vector<davud_model::TrackId> root_tracks(const davud_model::session::Session& session,
                                              std::span<const davud_model::TrackId> ids) {
  std::vector<TrackId> roots;
  for (const TrackId id : ids) {
    const Track* t = session.track(id);
    const bool nested = t != nullptr && std::any_of(ids.begin(), ids.end(), [&](TrackId other) {
                          return other != id && in_folder(session, *t, other);
                        });
    if (!nested) roots.push_back(id);
  }
  return roots;
}

// A folder's bus is the one its input is routed from. None is returned when the track is gone or
// its input is not a bus. The route is returned as a copy, so it can still be compared after the
// session has changed.
std::optional<davud_model::mixer::Route> folder_bus(const davud_model::session::Session& session,
                                                    davud_model::TrackId folder) {
  const auto* t = session.track(folder);
  if (t == nullptr || !std::holds_alternative<davud_model::mixer::Route::Bus>(t->mixer.input.target)) {
    return std::nullopt;
  }
  return t->mixer.input;
}

// Only reorders the list: the folder links must be set by the caller. The listed tracks and
// everything inside them go to the end of the folder's block, so X, F, Y with X and Y placed under
// an empty F becomes F, X, Y.
void place_under(davud_model::session::Session& session, davud_model::TrackId folder,
                 std::span<const davud_model::TrackId> ids) {
  // The flags are computed before anything is taken out, because in_folder needs the holders to be
  // in the list. With A listed and T in B in A, deciding during removal would leave T behind: B
  // would be gone and the walk from T would end there.
  std::vector<bool> moving(session.tracks.size(), false);
  for (std::size_t i = 0; i < session.tracks.size(); ++i) {
    const Track& t = session.tracks[i];
    if (t.id == folder) continue;
    moving[i] = listed(ids, t.id) ||
                std::any_of(ids.begin(), ids.end(), [&](TrackId id) { return in_folder(session, t, id); });
  }
  std::size_t index = 0;
  // The predicate ignores its argument and counts along, which works because take_out asks once
  // per track in the original order.
  std::vector<Track> taken = take_out(session, [&](const Track&) { return moving[index++]; });
  // Looked up after the removal, since tracks taken from in front of the folder shift it.
  const auto folder_index = session.track_index(folder);
  if (!folder_index) return;
  insert_at(session, block_end(session, *folder_index), std::move(taken));
}

CommandResult move_to_folder(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.move_to_new_folder";
  const auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  if (auto refused = master_among(engine.session(), kId, *targets)) return std::unexpected(std::move(*refused));
  auto name = str_param(params, "name");
  if (name) davud_model::session::truncate_chars(*name, kTrackNameLimit);
  Session& session = engine.session_mut();
  std::optional<std::size_t> topmost;
  for (const TrackId id : *targets) {
    // On the first hit the value is compared with itself, after that with the smallest index so
    // far. Targets at 5 and 3 give 3, which is where the folder is inserted.
    if (const auto index = session.track_index(id)) topmost = std::min(topmost.value_or(*index), *index);
  }
  const auto stereo = davud_model::mixer::ChannelFormat::stereo();
  const TrackId folder =
      session.add_track(davud_model::track::TrackKind::Folder, stereo, name.value_or("Folder"), kTrackNameLimit);
  // The track is copied out and removed, so that it can be completed and put in at the place of
  // the topmost target. It is placed at top level, even if the targets came from inside another
  // folder.
  Track made = session.tracks[*session.track_index(folder)];
  session.tracks.erase(*session.track_index(folder));
  made.folder.reset();
  const std::string bus_name = unique_folder_bus_name(session.busses, made.name + " Bus");
  const auto bus = session.add_bus(bus_name, stereo);
  const Route bus_route{Route::Bus{bus}};
  made.mixer.input = bus_route;
  session.tracks.insert(topmost.value_or(0), std::move(made));
  for (const TrackId id : *targets) {
    Track& t = folder_track_mut(session, id);
    t.folder = folder;
    // Only tracks that went to the main output are sent to the folder's bus. A track with some
    // other output keeps it.
    if (std::holds_alternative<Route::Main>(t.mixer.output.target)) t.mixer.output = bus_route;
  }
  place_under(session, folder, *targets);
  return Json{{"bus", bus.value}, {"folder", folder.value}};
}

CommandResult move_into_folder(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.move_to_folder";
  const auto folder = track_param(engine, kId, params, "folder");
  if (!folder) return std::unexpected(folder.error());
  if (!*folder) return std::unexpected(bad(kId, "`folder` required"));
  const auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  if (auto refused = master_among(engine.session(), kId, *targets)) return std::unexpected(std::move(*refused));
  Session& session = engine.session_mut();
  const Track& holder = *session.track(**folder);
  if (holder.kind != davud_model::track::TrackKind::Folder) {
    return std::unexpected(bad(kId, "`folder` is not a folder track"));
  }
  std::vector<TrackId> kept;
  for (const TrackId id : *targets) {
    // Leaves out the folder itself and any folder that holds it. Linking one of those below the
    // folder would close a loop in the tree.
    if (id != **folder && !in_folder(session, holder, id)) kept.push_back(id);
  }
  // Contents of a folder that is itself moved keep their place inside it, so just the outermost
  // tracks get a new link.
  const std::vector<TrackId> roots = root_tracks(session, kept);
  if (roots.empty()) return std::unexpected(bad(kId, "nothing to move into that folder"));
  const std::optional<Route> new_bus = folder_bus(session, **folder);
  for (const TrackId id : roots) {
    const auto parent = session.track(id)->folder;
    // Has to be read before the link is changed, as afterwards the former parent is no longer
    // known.
    const std::optional<Route> old_bus = parent ? folder_bus(session, *parent) : std::nullopt;
    Track& t = folder_track_mut(session, id);
    t.folder = **folder;
    // An output follows the move if it went to the main output or to the bus of the former folder.
    // Other routes are kept, and if the new folder has no bus, no output is changed.
    if (new_bus && (std::holds_alternative<Route::Main>(t.mixer.output.target) || routes_to(t.mixer.output, old_bus))) {
      t.mixer.output = *new_bus;
    }
  }
  place_under(session, **folder, roots);
  // `moved` counts the outermost tracks, not the contents that came along with them.
  return Json{{"folder", (*folder)->value}, {"moved", roots.size()}};
}

// Lifts each track by one level, to the folder that holds its present one or to top level. Tracks
// that are in no folder are passed over and not counted.
CommandResult remove_from_folder(Engine& engine, const nlohmann::ordered_json& params) {
  const auto targets = tracks_required(engine, "track.remove_from_folder", params);
  if (!targets) return std::unexpected(targets.error());
  Session& session = engine.session_mut();
  std::size_t removed = 0;
  for (const TrackId id : root_tracks(session, *targets)) {
    const auto parent_id = session.track(id)->folder;
    if (!parent_id) continue;
    const Track* parent = session.track(*parent_id);
    if (parent == nullptr) {
      // A link to a track that is gone: the track is at top level where it stands.
      folder_track_mut(session, id).folder.reset();
      ++removed;
      continue;
    }
    // The old and new bus and the next folder up are all read before the track's link is changed.
    const std::optional<Route> old_bus = folder_bus(session, *parent_id);
    const std::optional<TrackId> grandparent = parent->folder;
    const std::optional<Route> new_bus = grandparent ? folder_bus(session, *grandparent) : std::nullopt;
    Track& t = folder_track_mut(session, id);
    t.folder = grandparent;
    // Only an output that went to the old folder's bus is changed. It goes to the bus of the next
    // folder up, or to the main output if there is none.
    if (routes_to(t.mixer.output, old_bus)) t.mixer.output = new_bus.value_or(Route{Route::Main{}});
    std::vector<bool> moving(session.tracks.size(), false);
    for (std::size_t i = 0; i < session.tracks.size(); ++i) {
      moving[i] = session.tracks[i].id == id || in_folder(session, session.tracks[i], id);
    }
    std::size_t index = 0;
    std::vector<Track> taken = take_out(session, [&](const Track&) { return moving[index++]; });
    // The track and its contents go right behind the block of the folder they left. With P, A, B,
    // Q and both A and B in P, removing A gives P, B, A, Q. Left where it was, A would split the
    // block and block_end would stop before B.
    insert_at(session, block_end(session, *session.track_index(*parent_id)), std::move(taken));
    ++removed;
  }
  return Json{{"removed", removed}};
}

CommandResult folder_toggle(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.folder_toggle";
  const auto target = track_param(engine, kId, params, "track");
  if (!target) return std::unexpected(target.error());
  if (!*target) return std::unexpected(bad(kId, "`track` required"));
  Track& t = folder_track_mut(engine.session_mut(), **target);
  // For parameters that are not an object the end iterator stands in, so the next line treats them
  // like a missing key. A boolean `open` is taken as the new state, and anything else flips the
  // present one.
  const auto open = params.is_object() ? params.find("open") : params.end();
  t.folder_open = open != params.end() && open->is_boolean() ? open->get<bool>() : !t.folder_open;
  return Json{{"open", t.folder_open}};
}

}  // namespace davud_engine::cmd::track
