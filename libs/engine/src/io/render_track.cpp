// Whole-track renders for printing, MIDI conversion and export.

#include "davud/engine/io/render_track.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "davud/audio-io/encode.h"
#include "davud/engine/io/print_refusal.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/bounce_notes.h"
#include "davud/engine/io/export.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/import.h"
#include "davud/engine/io/render_consolidate.h"
#include "davud/engine/io/render_limit.h"
#include "davud/engine/io/render_name.h"
#include "davud/engine/io/render_reads.h"
#include "davud/engine/io/whole_file.h"
#include "davud/mix/track_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/model/text.h"

namespace davud_engine::io {

namespace {

using davud_model::TrackId;
using davud_model::session::Session;
using davud_model::track::Track;
using davud_model::track::TrackKind;

constexpr std::int64_t kTailSeconds = 2;

// The end of the track's last clip in its active version; 0 without clips.
std::int64_t content_end(const Track& t) {
  std::int64_t end = 0;
  for (const auto& clip : t.clips()) {
    std::int64_t clip_end = 0;
    if (__builtin_add_overflow(clip.start, clip.length, &clip_end)) clip_end = INT64_MAX;
    end = std::max(end, clip_end);
  }
  return end;
}

std::int64_t render_end(const Session& session, const Track& t) {
  const std::int64_t tail = kTailSeconds * static_cast<std::int64_t>(session.sample_rate.hz);
  const std::int64_t end = content_end(t);
  return end > INT64_MAX - tail ? INT64_MAX : end + tail;
}

davud_audio_io::AudioBuffer as_buffer(const Session& session, davud_mix::offline::ChannelBuffers channels) {
  davud_audio_io::AudioBuffer buffer;
  buffer.sample_rate = session.sample_rate.hz;
  buffer.channels = std::move(channels);
  return buffer;
}

// The kinds of track that export to a file of their own, with an active version holding clips.
bool exports(const Track& t) {
  const bool kind = t.kind != TrackKind::Master && t.kind != TrackKind::Vca && t.kind != TrackKind::Folder &&
                    t.kind != TrackKind::Video;
  return kind && t.active() != nullptr && !t.clips().empty();
}

// The session with only `track` playing, as it sounds through its own strip
// into one plain stereo output: active, unmuted, routed to the main mix,
// without sends or surround panning.
Session alone_through_stereo(const Session& session, TrackId track) {
  Session copy = session;
  copy.outputs = {davud_model::mixer::OutputPath{"Out", 0, davud_model::mixer::ChannelFormat::stereo()}};
  for (std::size_t i = 0; i < copy.tracks.size(); ++i) {
    if (copy.tracks[i].id != track) {
      if (!copy.tracks[i].inactive) copy.tracks.mut(i).inactive = true;
      continue;
    }
    auto& heard = copy.tracks.mut(i);
    heard.inactive = false;
    heard.mixer.mute = false;
    heard.mixer.output = davud_model::mixer::Route{davud_model::mixer::Route::Main{}};
    for (auto& send : heard.mixer.sends) send.reset();
    heard.mixer.surround.reset();
  }
  return copy;
}

// A new audio track right below `below` holding one clip of the whole source.
TrackId add_rendered_track(Session& session, TrackId below, const std::string& name,
                           davud_model::mixer::ChannelFormat format, davud_model::SourceId source,
                           std::int64_t length) {
  const TrackId id = session.add_track(TrackKind::Audio, format, name);
  Track made = session.tracks[*session.track_index(id)];
  session.tracks.erase(*session.track_index(id));
  auto clip = davud_model::clip::Clip::audio(session.new_clip_id(), name, source, 0, 0, std::max<std::int64_t>(length, 1));
  if (made.active_clipset < made.clipsets.size()) made.clipsets[made.active_clipset].clips.push_back(std::move(clip));
  session.tracks.insert(*session.track_index(below) + 1, std::move(made));
  return id;
}

}  // namespace

std::expected<std::vector<std::filesystem::path>, EngineError> export_tracks(
    Engine& engine, std::span<const davud_model::TrackId> tracks, const std::filesystem::path& folder,
    std::vector<std::string>* notes) {
  constexpr std::string_view kId = "track.bounce";
  if (auto made = make_dir(folder); !made) return std::unexpected(made.error());
  const Session& session = engine.session();
  ClipNames names;
  std::vector<std::filesystem::path> written;
  for (const TrackId id : tracks) {
    const Track* t = session.track(id);
    if (t == nullptr || !exports(*t) || content_end(*t) <= 0) continue;
    const std::int64_t end = render_end(session, *t);
    if (auto refused = render::refuse_longer(session, kId, t->name, "export", end, kExportLimitSamples); !refused) {
      return std::unexpected(std::move(refused.error()));
    }
    Session alone = alone_through_stereo(session, id);
    // The cached audio it reads is checked as it is read: audio changed on
    // disk is made again from a copy known to hold it and rendered again.
    std::vector<davud_mix::SlotTrouble> troubles;
    auto rendered = render_reads::rendered_checked(
        alone, std::nullopt, [&](const Session& heard, const davud_mix::offline::ReadHook& reads) {
          return davud_mix::offline::render_in_memory(heard, std::nullopt, 0, end,
                                                      davud_mix::offline::kTrackRenderBlock, &troubles, reads);
        });
    if (!rendered) return std::unexpected(EngineError::failed(t->name + " was not exported: " + rendered.error()));
    if (rendered->made_again) alone = std::move(*rendered->made_again);
    auto audio = std::move(rendered->audio);
    if (notes != nullptr) {
      // Only the exported track's own plug-ins play in its file.
      Session heard = alone;
      heard.tracks.retain([id](const Track& track) { return track.id == id; });
      auto told = set_aside_notes(heard, "the export");
      for (auto& note : bounce_notes(alone, troubles)) told.push_back(std::move(note));
      // A bus's plug-in plays in every track sent through it: told once.
      for (auto& note : told) {
        if (std::ranges::find(*notes, note) == notes->end()) notes->push_back(std::move(note));
      }
    }
    const auto bytes = davud_audio_io::encode(as_buffer(session, std::move(audio)), davud_audio_io::EncodeOptions{});
    if (!bytes) return std::unexpected(EngineError::io(bytes.error().display()));
    auto path = clip_file(folder, render::sanitize_name(t->name), names);
    if (!path) return std::unexpected(std::move(path.error()));
    if (auto ok = write_whole_file(*path, *bytes); !ok) return std::unexpected(ok.error());
    written.push_back(std::move(*path));
  }
  return written;
}

}  // namespace davud_engine::io

namespace davud_engine::io::render {

std::expected<std::optional<davud_model::TrackId>, EngineError> commit_track(Engine& engine,
                                                                           davud_model::TrackId track) {
  constexpr std::string_view kId = "track.commit";
  const Session& session = engine.session();
  const Track* t = session.track(track);
  if (t == nullptr) return std::nullopt;
  const bool printable = t->kind == TrackKind::Audio || t->kind == TrackKind::Aux ||
                         t->kind == TrackKind::Instrument || t->kind == TrackKind::Folder;
  if (!printable || content_end(*t) <= 0) return std::nullopt;
  const std::uint32_t channels = t->format.channels();
  if (channels > kMaxPrintChannels) {
    return std::unexpected(cmd::bad(kId, fmt::format("track commit supports at most {} channels; cannot render {}",
                                                      kMaxPrintChannels, t->format.label())));
  }
  const std::int64_t end = render_end(session, *t);
  if (end > render_limit(std::max<std::uint32_t>(channels, 2))) {
    return std::unexpected(cmd::bad(kId, "`" + t->name + "` is too long to commit within the offline render limit"));
  }
  // The printed track takes over from this one: a plug-in set aside (before
  // the render or during it) or taken out part way would leave it unprocessed.
  const auto set_aside = [&]() -> std::optional<EngineError> {
    if (t->instrument) {
      if (auto refused = io::refused_print(kId, t->instrument->plugin, t->name)) return refused;
    }
    for (const auto& insert : t->mixer.inserts) {
      if (!insert || insert->bypass) continue;
      if (auto refused = io::refused_print(kId, insert->plugin, t->name)) return refused;
    }
    return std::nullopt;
  };
  if (auto refused = set_aside()) return std::unexpected(std::move(*refused));
  // The cached audio the track (and what keys it) reads is checked as it is
  // read: audio changed on disk is made again from a copy known to hold it
  // and rendered again.
  std::vector<davud_mix::SlotTrouble> troubles;
  auto rendered = render_reads::rendered_checked(
      davud_mix::offline::solo_pre_fader(session, track), std::nullopt,
      [&](const Session& alone, const davud_mix::offline::ReadHook& reads) {
        return davud_mix::offline::fold_pre_fader(
            session, track,
            davud_mix::offline::render_in_memory(alone, std::nullopt, 0, end, davud_mix::offline::kTrackRenderBlock,
                                                 &troubles, reads));
      });
  if (!rendered) return std::unexpected(EngineError::failed(t->name + " was not committed: " + rendered.error()));
  auto audio = std::move(rendered->audio);
  if (auto refused = set_aside()) return std::unexpected(std::move(*refused));
  if (auto refused = io::refused_failed_print(kId, t->name, troubles)) return std::unexpected(std::move(*refused));
  const bool whole = audio.size() == channels && std::all_of(audio.begin(), audio.end(), [&](const auto& channel) {
                       return static_cast<std::int64_t>(channel.size()) == end;
                     });
  if (!whole) return std::unexpected(EngineError::failed("track commit did not render the complete channel format and range"));
  const Track printed = *t;
  Session& writable = engine.session_mut();
  const std::string name =
      davud_model::session::fit_with_suffix(printed.name, ".cm", davud_model::session::kMaxNameChars);
  const auto source = import::add_source(writable, name, as_buffer(writable, std::move(audio)), std::nullopt);
  if (!source) return std::unexpected(source.error());
  const TrackId made = add_rendered_track(writable, track, name, printed.format, *source, end);
  auto& copy = writable.tracks.mut(*writable.track_index(made));
  copy.mixer.volume_db = printed.mixer.volume_db;
  copy.mixer.output = printed.mixer.output;
  copy.mixer.sends = printed.mixer.sends;
  auto& old = writable.tracks.mut(*writable.track_index(track));
  old.hidden = true;
  old.inactive = true;
  return made;
}

}  // namespace davud_engine::io::render
