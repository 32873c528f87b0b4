// Duplication, mono split, channel format and deletion of tracks.

#include "davud/engine/cmd/track/structure.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/track/folders.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/import.h"
#include "davud/json/value_codec.h"
#include "davud/model/mixer.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/model/text.h"

namespace davud_engine::cmd::track {

namespace {

using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Route;
using davud_model::session::Session;
using davud_model::track::Track;
using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;

// Copies tracks, splits multichannel audio tracks into mono ones, changes channel formats, and
// deletes tracks along with the folder busses that nothing else needs. The handlers get their
// targets from `tracks_required` and then edit the session's track list in place, so indexes are
// looked up afresh after insertions and removals. Deletion is the most order-dependent: it works
// out routes while the folders still exist, moves the survivors, removes the tracks and clears
// references last. `input_width` stands apart; it reads a width from a hardware input's name for
// `route`.
bool option_on(const Json& params, std::string_view key) { return bool_or(params, key, true); }

Json track_id_list(const std::vector<TrackId>& ids) {
  // Made an array up front, so that an empty list is written as [] and not as null.
  Json out = Json::array();
  for (const TrackId id : ids) out.push_back(id.value);
  return out;
}

bool is_deleted(const std::vector<TrackId>& deleted, TrackId id) {
  return std::find(deleted.begin(), deleted.end(), id) != deleted.end();
}

// The nearest ancestor of `from` (itself excluded) that is not deleted.
std::optional<TrackId> surviving_ancestor(const Session& session, const Track& from,
                                          const std::vector<TrackId>& deleted) {
  std::optional<TrackId> up = from.folder;
  // The limit on links ends the walk even if folder references were to form a loop.
  for (int links = 0; up && links < kMaxFolderDepth; ++links) {
    const Track* holder = session.track(*up);
    if (holder == nullptr) return std::nullopt;
    if (!is_deleted(deleted, *up)) return up;
    up = holder->folder;
  }
  return std::nullopt;
}

// The route of a folder's bus, else Main.
Route bus_or_main(const Session& session, std::optional<TrackId> folder) {
  // A folder without a bus gives Main at once; its own parents are not searched for one.
  if (folder) {
    if (auto bus = folder_bus(session, *folder)) return *bus;
  }
  return Route{Route::Main{}};
}

// Pairs the bus of a deleted folder with the route its remaining users get. Both are worked out
// before the tracks are removed, because the replacement depends on the folder chain.
struct DoomedBus {
  Route route;
  Route replacement;
};

// Trims blanks at both ends, drops one leading plus, which `from_chars` would not accept, and then
// wants digits only. ` +7 ` gives 7; an empty piece, `7a`, `++7` and a number too large for 64
// bits give nothing.
std::optional<std::uint64_t> decimal_piece(std::string_view piece) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  const auto first = piece.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::nullopt;
  piece = piece.substr(first, piece.find_last_not_of(kBlanks) - first + 1);
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // A number followed by other characters parses without an error, so the end position has to be
  // checked too.
  if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

}  // namespace

CommandResult duplicate(Engine& engine, const nlohmann::ordered_json& params) {
  const auto targets = tracks_required(engine, "track.duplicate", params);
  if (!targets) return std::unexpected(targets.error());
  const bool clipsets = option_on(params, "clipsets");
  const bool automation = option_on(params, "automation");
  const bool inserts = option_on(params, "inserts");
  const bool sends = option_on(params, "sends");
  Session& session = engine.session_mut();
  // Targets in list order.
  std::vector<TrackId> ordered;
  // Walking the session's list, not the request, gives the copies and the new selection the order
  // of the list, and takes a track named twice just once.
  for (const Track& t : session.tracks) {
    if (std::find(targets->begin(), targets->end(), t.id) != targets->end()) ordered.push_back(t.id);
  }
  std::vector<TrackId> made;
  for (const TrackId source : ordered) {
    // Looked up inside the loop because each inserted copy shifts the tracks after it. With A and
    // B as targets the list becomes A, copy of A, B, copy of B.
    const std::size_t index = *session.track_index(source);
    Track copy = session.tracks[index];
    copy.id = TrackId{session.alloc()};
    copy.name = session.unique_track_name(
        davud_model::session::fit_with_suffix(copy.name, ".dup", davud_model::session::kMaxNameChars));
    for (auto& version : copy.clipsets) {
      // Without `clipsets` the copy keeps its versions but they are emptied. Otherwise each copied
      // clip gets a new id, since the track copy brought the ids of the originals along.
      if (!clipsets) {
        version.clips.clear();
        continue;
      }
      for (std::size_t c = 0; c < version.clips.size(); ++c) version.clips.mut(c).id = session.new_clip_id();
    }
    if (!automation) copy.automation.clear();
    // Empties the slots but keeps their number, so slot indexes stay valid.
    if (!inserts) std::fill(copy.mixer.inserts.begin(), copy.mixer.inserts.end(), std::nullopt);
    if (!sends) std::fill(copy.mixer.sends.begin(), copy.mixer.sends.end(), std::nullopt);
    made.push_back(copy.id);
    session.tracks.insert(index + 1, std::move(copy));
  }
  session.edit.selected_tracks = made;
  return Json{{"tracks", track_id_list(made)}};
}

// Gives each channel of an audio track its own mono track, placed below the original in channel
// order. The original stays in the list and is set inactive. Targets that are not audio or are
// already mono are passed over; it is an error only if none can be split.
CommandResult split_mono(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.split_into_mono";
  const auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  Session& session = engine.session_mut();
  // Maps a source and channel to the mono source already made from it. Clips cut from the same
  // recording then share one new source, also across several targets of the same call.
  std::map<std::pair<SourceId, std::size_t>, SourceId> made_sources;
  // Running total for the whole command, compared with the limit before the samples are read.
  // Channels reused through `made_sources` do not add to it.
  std::uint64_t copied = 0;
  std::vector<TrackId> made;
  bool split_any = false;
  for (const TrackId target : *targets) {
    // Held by value, since the list is inserted into and erased from while its fields are still
    // being read.
    const Track original = *session.track(target);
    if (original.kind != TrackKind::Audio || original.format == ChannelFormat::mono()) continue;
    split_any = true;
    const std::uint32_t channels = original.channels();
    const bool stereo = original.format == ChannelFormat::stereo();
    for (std::uint32_t c = 0; c < channels; ++c) {
      // Stereo gives L and R; other widths count from 1, so a six-channel track yields .1 to .6.
      const std::string suffix = stereo ? (c == 0 ? "L" : "R") : std::to_string(c + 1);
      std::vector<Clip> clips;
      for (const Clip& clip : original.clips()) {
        Clip copy = clip;
        copy.id = session.new_clip_id();
        if (auto* audio = std::get_if<davud_model::clip::AudioContent>(&copy.content)) {
          const auto decoded = session.pool.get(audio->source);
          if (!decoded) return std::unexpected(bad(kId, "audio unavailable for clip `" + clip.name + "`"));
          const std::size_t source_channels = decoded->channel_count();
          if (source_channels == 0) {
            return std::unexpected(bad(kId, "audio has no channels for clip `" + clip.name + "`"));
          }
          // A mono source needs no copy: the clips on the new tracks go on pointing to it.
          if (source_channels > 1) {
            // A source narrower than the track is repeated across the channels. Two source
            // channels on a six-channel track are used as 0, 1, 0, 1, 0, 1, and the cache makes
            // that two new sources, not six.
            const std::size_t channel = c % source_channels;
            const auto key = std::pair(audio->source, channel);
            if (const auto found = made_sources.find(key); found != made_sources.end()) {
              audio->source = found->second;
            } else {
              const davud_audio_io::ChannelView samples = decoded->view(channel);
              copied += samples.size();
              if (copied > kMaxSplitSamples) return std::unexpected(bad(kId, "split would copy too much audio"));
              const auto* entry = session.source(audio->source);
              const std::string base = entry != nullptr ? entry->name : clip.name;
              davud_audio_io::AudioBuffer mono;
              mono.sample_rate = session.sample_rate.hz;
              (void)samples.read(0, mono.channels.emplace_back(samples.size()));
              const SourceId was = audio->source;
              const auto added = io::import::add_source(
                  session,
                  davud_model::session::fit_with_suffix(base, "." + suffix, davud_model::session::kMaxNameChars) +
                      ".wav",
                  std::move(mono), std::nullopt);
              if (!added) return std::unexpected(added.error());
              const SourceId mono_id = *added;
              // Looked up again instead of reusing `entry`, because `add_source` has changed the
              // session's sources in between. The new source takes over the old one's
              // `time_reference`.
              const auto* old_entry = session.source(was);
              if (old_entry != nullptr) {
                const std::uint64_t reference = old_entry->time_reference;
                for (auto& s : session.sources) {
                  if (s.id == mono_id) s.time_reference = reference;
                }
              }
              made_sources.emplace(key, mono_id);
              audio->source = mono_id;
            }
          }
        }
        copy.name = davud_model::session::fit_with_suffix(clip.name, "." + suffix, davud_model::session::kMaxNameChars);
        clips.push_back(std::move(copy));
      }
      const TrackId id = session.add_track(
          TrackKind::Audio, ChannelFormat::mono(),
          davud_model::session::fit_with_suffix(original.name, "." + suffix, davud_model::session::kMaxNameChars));
      // `add_track` supplies the id and a fully set up track, but not the wanted place. The track
      // is therefore copied out, erased, completed from the original and inserted again below.
      // Inserts, sends and automation are not among the fields carried over.
      Track channel_track = session.tracks[*session.track_index(id)];
      session.tracks.erase(*session.track_index(id));
      channel_track.mixer.volume_db = original.mixer.volume_db;
      channel_track.mixer.trim_db = original.mixer.trim_db;
      channel_track.mixer.output = original.mixer.output;
      channel_track.color = original.color;
      channel_track.height = original.height;
      channel_track.folder = original.folder;
      channel_track.ticks_timebase = original.ticks_timebase;
      // Hard left and hard right for a stereo pair, so the two tracks together keep the stereo
      // image; tracks from wider formats start in the centre.
      channel_track.mixer.pan = {stereo ? (c == 0 ? -1.0F : 1.0F) : 0.0F};
      if (channel_track.active_clipset < channel_track.clipsets.size()) {
        channel_track.clipsets[channel_track.active_clipset].clips = davud_model::CowList<Clip>(std::move(clips));
      }
      // The original's index is found again for each channel, and adding `c` puts channel 0
      // directly below it, channel 1 after that, and so on.
      session.tracks.insert(*session.track_index(target) + 1 + c, std::move(channel_track));
      made.push_back(id);
    }
    session.tracks.mut(*session.track_index(target)).inactive = true;
  }
  if (!split_any) {
    return std::unexpected(bad(kId, "only an audio track of two or more channels is converted to mono tracks"));
  }
  session.edit.selected_tracks = made;
  return Json{{"tracks", track_id_list(made)}};
}

// Applies to the targets whatever their kind or present width, unlike the fitting in `route`. A
// missing format and an unknown one give the same error.
CommandResult change_width(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.change_width";
  const auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  const auto text = str_param(params, "format");
  const auto format = text ? ChannelFormat::from_id(*text) : std::nullopt;
  if (!format) return std::unexpected(bad(kId, "`format` required"));
  Session& session = engine.session_mut();
  for (const TrackId id : *targets) {
    Track& t = session.tracks.mut(*session.track_index(id));
    t.format = *format;
    // The old pan belonged to the old width, so it is replaced even if that discards a setting.
    t.mixer.pan = davud_model::mixer::Mixer::default_pan(*format);
  }
  return Json{{"format", davud_json::to_value(*format, davud_json::KeyOrder::Sorted)}};
}

CommandResult delete_tracks(Engine& engine, const nlohmann::ordered_json& params) {
  const auto targets = tracks_required(engine, "track.delete", params);
  if (!targets) return std::unexpected(targets.error());
  const std::vector<TrackId>& deleted = *targets;
  Session& session = engine.session_mut();

  // Folder buses that go with their folders, and where their users go instead.
  std::vector<DoomedBus> doomed;
  for (const TrackId id : deleted) {
    const Track& folder = *session.track(id);
    if (folder.kind != TrackKind::Folder) continue;
    const auto* bus = std::get_if<Route::Bus>(&folder.mixer.input.target);
    if (bus == nullptr) continue;
    const Route route = folder.mixer.input;
    // Asked for while the folders are still in the list; after the removal the chain of parents
    // could no longer be followed.
    const Route replacement = bus_or_main(session, surviving_ancestor(session, folder, deleted));
    bool still_used = false;
    for (const Track& t : session.tracks) {
      if (is_deleted(deleted, t.id)) continue;
      const bool sends_to = std::any_of(t.mixer.sends.begin(), t.mixer.sends.end(),
                                        [&](const auto& send) { return send && send->target == route; });
      // Outputs from inside the folder do not keep its bus alive, because they are sent elsewhere
      // later. An input, a send or an output from outside on a surviving track does.
      const bool outside_output = t.mixer.output == route && !in_folder(session, t, id);
      if (t.mixer.input == route || sends_to || outside_output) {
        still_used = true;
        break;
      }
    }
    if (!still_used) doomed.push_back({route, replacement});
  }

  // Survivors held by a deleted folder move up to its nearest surviving ancestor.
  for (std::size_t i = 0; i < session.tracks.size(); ++i) {
    const Track& t = session.tracks[i];
    // Handles the tracks whose own folder is deleted. A track in a subfolder that survives stays
    // where it is and moves along with that subfolder.
    if (is_deleted(deleted, t.id) || !t.folder || !is_deleted(deleted, *t.folder)) continue;
    const Track* holder = session.track(*t.folder);
    std::optional<TrackId> parent;
    std::optional<Route> old_bus;
    if (holder != nullptr) {
      parent = surviving_ancestor(session, *holder, deleted);
      old_bus = folder_bus(session, holder->id);
    }
    const Route new_route = bus_or_main(session, parent);
    Track& moved = session.tracks.mut(i);
    moved.folder = parent;
    // An output that did not go to the old folder's bus was set to something else and is left
    // alone. For a folder inside another one with a bus, both deleted or not, the new output is
    // the bus of the nearest surviving parent, or Main.
    if (old_bus && moved.mixer.output == *old_bus) moved.mixer.output = new_route;
  }

  session.tracks.retain([&](const Track& t) { return !is_deleted(deleted, t.id); });
  std::erase_if(session.edit.selected_tracks, [&](TrackId id) { return is_deleted(deleted, id); });
  for (auto& group : session.groups) {
    std::erase_if(group.members, [&](TrackId id) { return is_deleted(deleted, id); });
  }
  for (std::size_t i = 0; i < session.tracks.size(); ++i) {
    const auto& inserts = session.tracks[i].mixer.inserts;
    // Checked through read access first, so that `mut` is called just for tracks with a key that
    // points to a deleted track.
    const bool keyed = std::any_of(inserts.begin(), inserts.end(), [&](const auto& slot) {
      return slot && slot->key && is_deleted(deleted, *slot->key);
    });
    if (!keyed) continue;
    for (auto& slot : session.tracks.mut(i).mixer.inserts) {
      if (slot && slot->key && is_deleted(deleted, *slot->key)) slot->key.reset();
    }
  }
  for (const DoomedBus& bus : doomed) {
    // The `get` cannot fail, as entries are added to `doomed` only after their route was found to
    // be a bus.
    const auto id = std::get<Route::Bus>(bus.route.target).id;
    std::erase_if(session.busses, [&](const davud_model::mixer::Bus& b) { return b.id == id; });
    for (std::size_t i = 0; i < session.tracks.size(); ++i) {
      const auto& mixer = session.tracks[i].mixer;
      const bool sends_to = std::any_of(mixer.sends.begin(), mixer.sends.end(),
                                        [&](const auto& send) { return send && send->target == bus.route; });
      if (mixer.input != bus.route && mixer.output != bus.route && !sends_to) continue;
      auto& changed = session.tracks.mut(i).mixer;
      if (changed.input == bus.route) changed.input = Route{Route::None{}};
      // The earlier pass skipped survivors whose own folder stays. If such a track sends its
      // output to the removed bus, it gets the replacement here.
      if (changed.output == bus.route) changed.output = bus.replacement;
      for (auto& send : changed.sends) {
        if (send && send->target == bus.route) send.reset();
      }
    }
  }
  return Json{{"deleted", deleted.size()}};
}

// `In 3` is mono and `In 3-4` is stereo. `In 4-3`, `In 1-3`, `In 1-2-3` and names without numbers
// give no width, and `route` then leaves the track's format as it is. The prefix must be spelled
// exactly.
std::optional<davud_model::mixer::ChannelFormat> input_width(std::string_view name) {
  constexpr std::string_view kPrefix = "In ";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  std::vector<std::optional<std::uint64_t>> pieces;
  for (std::size_t from = 0;;) {
    const auto dash = name.find('-', from);
    // The last piece, with no dash after it, runs to the end of the name. A trailing dash, as in
    // `In 3-`, adds an empty piece that parses to nothing and so rules out a match.
    pieces.push_back(decimal_piece(name.substr(from, dash == std::string_view::npos ? dash : dash - from)));
    if (dash == std::string_view::npos) break;
    from = dash + 1;
  }
  if (pieces.size() == 1 && pieces[0]) return ChannelFormat::mono();
  // The test against the largest value keeps the `+ 1` from wrapping to 0, which would make that
  // number and 0 look like neighbours.
  if (pieces.size() == 2 && pieces[0] && pieces[1] && *pieces[0] != UINT64_MAX && *pieces[1] == *pieces[0] + 1) {
    return ChannelFormat::stereo();
  }
  return std::nullopt;
}

}  // namespace davud_engine::cmd::track
