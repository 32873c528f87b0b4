// Importing tracks from another project file. Everything that can refuse the
// import is checked before the session is taken for writing; after that,
// media that cannot be found or decoded is only reported as missing.

#include "davud/engine/cmd/setup/session_data.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/session_open.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::setup_more {

namespace {

namespace fs = std::filesystem;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::session::Session;
using davud_model::track::Track;

constexpr std::string_view kCommand = "file.import_session_data";

// Also true for empty text. The cast matters because std::isspace is undefined for negative char
// values.
bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

// The tracks to bring, each once, in the order asked for.
std::expected<std::vector<Track>, EngineError> choose_tracks(const Session& other, const Params& params,
                                                            const std::string& path) {
  std::vector<Track> chosen;
  const auto named = params.find("tracks");
  // Without an array of names the whole project comes along except its master track. An empty
  // array chooses nothing, which import_session_data refuses.
  if (named == params.end() || !named->is_array()) {
    for (const Track& track : other.tracks) {
      if (track.kind != davud_model::track::TrackKind::Master) chosen.push_back(track);
    }
    return chosen;
  }
  for (const auto& entry : *named) {
    if (!entry.is_string()) continue;
    const std::string name = entry.get<std::string>();
    const Track* found = other.track_by_name(name);
    if (found == nullptr) return std::unexpected(bad(kCommand, "`" + path + "` has no track named `" + name + "`"));
    // A track named twice (or once in another letter case) comes along once.
    const bool taken = std::any_of(chosen.begin(), chosen.end(), [&](const Track& t) { return t.id == found->id; });
    if (!taken) chosen.push_back(*found);
  }
  return chosen;
}

// Collects the source ids of clips holding one kind of content, from all of a track's clipsets.
// Ids repeat when clips share a source, so callers pass the list through sort_unique.
template <class Content>
std::vector<std::uint64_t> content_sources(const std::vector<Track>& tracks) {
  std::vector<std::uint64_t> ids;
  for (const Track& track : tracks) {
    for (const auto& clipset : track.clipsets) {
      for (const Clip& clip : clipset.clips) {
        if (const auto* content = std::get_if<Content>(&clip.content)) ids.push_back(content->source.value);
      }
    }
  }
  return ids;
}

void sort_unique(std::vector<std::uint64_t>& ids) {
  // std::unique drops only adjacent repeats, so the sort must come first: 7, 3, 7 becomes 3, 7, 7
  // and then 3, 7.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// Old id to new id, each old id given a new one from the counter once.
class IdMap {
 public:
  std::optional<std::uint64_t> find(std::uint64_t old) const {
    const auto found = map_.find(old);
    return found == map_.end() ? std::nullopt : std::optional<std::uint64_t>(found->second);
  }
  // Returns the known new id or allocates one, so things that shared an old id still share one
  // after the import.
  std::uint64_t fresh(Session& session, std::uint64_t old) {
    if (const auto known = find(old)) return *known;
    return map_.emplace(old, session.alloc()).first->second;
  }
  // Records an id allocated by the caller. A second call for the same old id changes nothing, as
  // emplace keeps the first entry.
  void set(std::uint64_t old, std::uint64_t id) { map_.emplace(old, id); }

 private:
  std::map<std::uint64_t, std::uint64_t> map_;
};

// Positions of the other project's rate at this project's rate, rounded half
// away from zero and saturated; the identity when the rates agree.
struct Scale {
  // This project's rate divided by the other's: 48000 / 44100 moves position 22050 to 24000.
  double ratio = 1.0;
  bool same = true;

  std::int64_t operator()(std::int64_t x) const {
    if (same) return x;
    const double scaled = std::round(static_cast<double>(x) * ratio);
    if (std::isnan(scaled)) return 0;
    // The limit is 2^63, the first double beyond int64. Converting such a value, or a NaN, to an
    // integer is undefined, hence the tests before the cast.
    if (scaled >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (scaled <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(scaled);
  }
};

// The working state of one import.
struct Run {
  // The references must outlive the run. import_session_data fills this struct by position, so a
  // change in member order has to be matched there.
  const Session& other;
  const fs::path& link;  // the other project's file, for resolving stored paths
  Session& session;
  Scale scale;
  // One map for each kind of thing, so equal old ids of different kinds are kept apart.
  IdMap sources, movies, tracks, auto_names, groups, loops;
  io::session::DecodeCache memo;
  std::vector<std::string> missing;
  std::size_t sources_brought = 0;
};

// Copies each listed source under a new id and decodes its file at this project's rate. The ids
// must be free of repeats, since every one found gets a copy of its own.
void bring_sources(Run& run, const std::vector<std::uint64_t>& ids) {
  const std::uint32_t rate = run.session.sample_rate.hz;
  for (const std::uint64_t old : ids) {
    const auto* found = run.other.source(SourceId{old});
    // Leaves no mapping behind, which bring_clip turns into source id 0.
    if (found == nullptr) continue;
    davud_model::source::Source copy = *found;
    copy.id = SourceId{run.session.alloc()};
    // Counts sources whose media turns out to be missing too.
    ++run.sources_brought;
    auto resolved = io::stored_path(copy.path, run.link);
    if (!resolved) {
      // The source is still added and mapped, with its stored path, so that its clips keep
      // something to refer to.
      copy.unsaved = false;
      run.missing.push_back(copy.path + ": " + resolved.error());
    } else {
      copy.path = resolved->string();
      auto audio = io::session::decode_file(run.memo, *resolved, rate);
      if (audio) {
        // The audio was decoded at this project's rate, so the copied length and rate no longer
        // describe it and are replaced.
        copy.frames = (*audio)->frames();
        copy.sample_rate = rate;
        copy.unsaved = true;
        run.session.pool.insert(copy.id, *audio);
      } else {
        copy.unsaved = false;
        run.missing.push_back(resolved->string());
      }
    }
    // Recorded in both the found and the missing case; bring_clip and bring_track look it up
    // later.
    run.sources.set(old, copy.id.value);
    run.session.sources.push_back(std::move(copy));
  }
}

// The movies of the chosen tracks' video clips, with new ids; never opened here.
void bring_movies(Run& run, const std::vector<davud_model::track::Track>& tracks) {
  auto ids = content_sources<davud_model::clip::VideoContent>(tracks);
  sort_unique(ids);
  for (const std::uint64_t old : ids) {
    const auto* found = run.other.video(old);
    if (found == nullptr) continue;
    davud_model::source::VideoSource copy = *found;
    copy.id = run.session.alloc();
    auto resolved = io::stored_path(copy.path, run.link);
    if (!resolved) {
      run.missing.push_back(copy.path + ": " + resolved.error());
      // An unresolved path is both reported in the reply and kept on the movie as the reason.
      copy.offline = resolved.error();
    } else {
      copy.path = resolved->string();
    }
    run.movies.set(old, copy.id);
    run.session.videos.push_back(std::move(copy));
  }
}

// Rewrites one copied clip in place: new ids first, then every position and length at this
// project's rate. bring_sources and bring_movies must have run, since their maps are read here.
void bring_clip(Run& run, Clip& clip) {
  clip.id = davud_model::ClipId{run.session.alloc()};
  // A source the other project does not list names no source here (id 0 is never handed out).
  if (auto* audio = std::get_if<davud_model::clip::AudioContent>(&clip.content)) {
    audio->source = SourceId{run.sources.find(audio->source.value).value_or(0)};
    audio->offset = run.scale(audio->offset);
  } else if (auto* video = std::get_if<davud_model::clip::VideoContent>(&clip.content)) {
    video->source = SourceId{run.movies.find(video->source.value).value_or(0)};
    video->offset = run.scale(video->offset);
  }
  if (clip.retime) {
    if (const auto original = run.sources.find(clip.retime->original.value)) clip.retime->original = SourceId{*original};
    if (const auto played = run.sources.find(clip.retime->audio.value)) clip.retime->audio = SourceId{*played};
  }
  if (clip.auto_name) {
    // A naming scheme is copied when the first clip using it arrives, and later clips share that
    // copy. A clip whose scheme the other project does not list loses the reference.
    const auto scheme = run.other.auto_names.find(*clip.auto_name);
    if (scheme == run.other.auto_names.end()) {
      clip.auto_name.reset();
    } else if (const auto known = run.auto_names.find(*clip.auto_name)) {
      clip.auto_name = *known;
    } else {
      const std::uint64_t key = run.auto_names.fresh(run.session, *clip.auto_name);
      davud_model::session::AutoName copy = scheme->second;
      copy.id = new_scheme_id(run.session);
      run.session.auto_names[key] = std::move(copy);
      clip.auto_name = key;
    }
  }
  // Clip groups and loops of the other project must not join those of this one.
  if (clip.group) clip.group = run.groups.fresh(run.session, *clip.group);
  if (clip.loop_id) clip.loop_id = run.loops.fresh(run.session, *clip.loop_id);
  clip.start = run.scale(clip.start);
  clip.length = run.scale(clip.length);
  clip.fade_in.len = run.scale(clip.fade_in.len);
  clip.fade_out.len = run.scale(clip.fade_out.len);
  clip.snap_point = run.scale(clip.snap_point);
  for (auto& point : clip.gain_env) point.first = run.scale(point.first);
  if (clip.retime) {
    // Both sides of a retime map count frames of sources now at this rate.
    auto& map = *clip.retime;
    map.from = run.scale(map.from);
    map.to = run.scale(map.to);
    map.start = run.scale(map.start);
    map.len = run.scale(map.len);
    for (auto& point : map.points) {
      point.source = run.scale(point.source);
      point.at = run.scale(point.at);
    }
  }
  // Each value is rounded by itself, so at ratio 0.5 a length of 5 becomes 3 while two fades of 3
  // and 2 become 2 and 1. The clip is therefore tidied after scaling.
  if (!run.scale.same) clip.sanitize();
}

// Only bus targets are changed. A bus the other project does not list becomes no route, as its id
// could mean a different bus here.
void bring_route(Run& run, davud_model::mixer::Route& route) {
  auto* bus = std::get_if<davud_model::mixer::Route::Bus>(&route.target);
  if (bus == nullptr) return;
  const auto* found = run.other.bus(bus->id);
  if (found == nullptr) {
    route.target = davud_model::mixer::Route::None{};
    return;
  }
  bus->id = run.session.add_bus(found->name, found->format);
}

void bring_track(Run& run, Track track, std::vector<TrackId>& added) {
  // Every chosen track must have its new id before this call, or the dereference has nothing to
  // read.
  track.id = TrackId{*run.tracks.find(track.id.value)};
  track.name = run.session.unique_track_name(track.name);
  // A folder that was not imported is dropped, and the track then stands outside any folder.
  if (track.folder) {
    const auto folder = run.tracks.find(track.folder->value);
    track.folder = folder ? std::optional<TrackId>(TrackId{*folder}) : std::nullopt;
  }
  track.mixer.vca.reset();
  for (auto& clipset : track.clipsets) {
    for (std::size_t i = 0; i < clipset.clips.size(); ++i) bring_clip(run, clipset.clips.mut(i));
    // Different starts can round to the same one: at ratio 0.5, both 1 and 2 become 1. The order
    // is therefore set again.
    if (!run.scale.same) clipset.sort();
  }
  if (track.instrument && track.instrument->sample) {
    const auto sample = run.sources.find(track.instrument->sample->value);
    track.instrument->sample = sample ? std::optional<SourceId>(SourceId{*sample}) : std::nullopt;
  }
  // A side-chain listens to an imported track, or to none: an id of the other
  // project could name an unrelated track here.
  const auto bring_key = [&](std::optional<davud_model::mixer::Insert>& insert) {
    if (!insert || !insert->key) return;
    const auto key = run.tracks.find(insert->key->value);
    insert->key = key ? std::optional<TrackId>(TrackId{*key}) : std::nullopt;
  };
  for (auto& insert : track.mixer.inserts) bring_key(insert);
  bring_key(track.instrument);
  bring_route(run, track.mixer.input);
  bring_route(run, track.mixer.output);
  for (auto& send : track.mixer.sends) {
    if (send) bring_route(run, send->target);
  }
  if (!run.scale.same) {
    for (std::size_t i = 0; i < track.automation.size(); ++i) {
      for (auto& point : track.automation.mut(i).points) point.at = run.scale(point.at);
    }
  }
  // New tracks go in just before the master track, which keeps their order and leaves it behind
  // them. Without a master the search gives the end, and they are appended.
  const auto master = std::find_if(run.session.tracks.begin(), run.session.tracks.end(), [](const Track& t) {
    return t.kind == davud_model::track::TrackKind::Master;
  });
  // The id is noted before the track is moved from on the next line.
  added.push_back(track.id);
  run.session.tracks.insert(static_cast<std::size_t>(master - run.session.tracks.begin()), std::move(track));
}

// Copies the groups that have at least one imported member, keeping only those members, and
// returns how many were added. It needs the complete track map.
std::size_t bring_groups(Run& run) {
  std::size_t count = 0;
  for (const auto& group : run.other.groups) {
    std::vector<TrackId> members;
    for (const TrackId member : group.members) {
      if (const auto id = run.tracks.find(member.value)) members.push_back(TrackId{*id});
    }
    if (members.empty()) continue;
    // A reference, so letters and names given to groups earlier in this loop count as taken.
    const auto& current = run.session.groups;
    // The first free letter from a to y is used, with z as the fallback. With a and c taken, the
    // group gets b.
    std::string letter = "z";
    for (char c = 'a'; c <= 'y'; ++c) {
      const std::string candidate(1, c);
      if (std::none_of(current.begin(), current.end(), [&](const auto& g) { return g.letter == candidate; })) {
        letter = candidate;
        break;
      }
    }
    davud_model::markers::Group copy = group;
    const bool name_taken = std::any_of(current.begin(), current.end(), [&](const auto& g) { return g.name == group.name; });
    if (name_taken) copy.name += " 2";
    copy.letter = std::move(letter);
    copy.id = run.session.alloc();
    copy.members = std::move(members);
    run.session.groups.push_back(std::move(copy));
    ++count;
  }
  return count;
}

}  // namespace

// Reads and checks the other project first, then brings sources and movies, then tracks, then
// groups. Each stage looks up ids recorded by an earlier one, so the order matters.
CommandResult import_session_data(Engine& engine, const nlohmann::ordered_json& params) {
  const auto path = str_param(params, "path");
  if (!path || blank(*path)) return std::unexpected(bad(kCommand, "`path` required"));
  const std::filesystem::path file(*path);
  auto bytes = io::read_file_within(file, true);
  if (!bytes) return std::unexpected(bytes.error());
  auto text = io::utf8(file, std::move(*bytes));
  if (!text) return std::unexpected(EngineError::failed(text.error().message));
  auto other = davud_model::session::Session::from_json(*text);
  if (!other) return std::unexpected(EngineError::failed(*path + ": " + other.error().message()));
  auto chosen = choose_tracks(*other, params, *path);
  if (!chosen) return std::unexpected(chosen.error());
  if (chosen->empty()) return std::unexpected(bad(kCommand, "nothing to import"));

  std::vector<std::uint64_t> audio_ids = content_sources<davud_model::clip::AudioContent>(*chosen);
  // Samples held by instruments are not clip content, so they are added to the list separately.
  for (const auto& track : *chosen) {
    if (track.instrument && track.instrument->sample) audio_ids.push_back(track.instrument->sample->value);
  }
  sort_unique(audio_ids);

  const std::uint32_t rate = engine.session().sample_rate.hz;
  const std::uint32_t other_rate = other->sample_rate.hz;
  auto& session = engine.session_mut();
  Run run{*other, file, session, {}, {}, {}, {}, {}, {}, {}, {}, {}, 0};
  // A rate of 0 in the other project leaves positions unscaled and avoids the division.
  if (other_rate != 0 && other_rate != rate) run.scale = {static_cast<double>(rate) / other_rate, false};
  bring_sources(run, audio_ids);
  bring_movies(run, *chosen);
  // All ids are given out before any track is brought, so a folder or side-chain can refer to a
  // track that comes later in the list.
  for (const auto& track : *chosen) run.tracks.fresh(session, track.id.value);
  std::vector<davud_model::TrackId> added;
  for (auto& track : *chosen) bring_track(run, std::move(track), added);
  const std::size_t groups = bring_groups(run);
  // The imported tracks become the track selection, replacing the earlier one.
  session.edit.selected_tracks = added;

  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  for (const auto id : added) ids.push_back(id.value);
  nlohmann::ordered_json out;
  out["groups"] = groups;
  out["missing"] = run.missing;
  out["sources"] = run.sources_brought;
  out["tracks"] = std::move(ids);
  return out;
}

}  // namespace davud_engine::cmd::setup_more
