/*
 * Turns Standard MIDI File bytes into session tracks and clips, and a session's MIDI back into
 * such bytes. Both imports parse first, find the start in ticks, measure the content and convert
 * it to a clip length in samples, then place the clip; one gives every file track with events a
 * track of its own, the other merges them all onto a given track. Export gathers clips per track
 * at session ticks, sorts them and hands them to the writer. The conversions between ticks and
 * samples go through the session's tempo map, so a map taken from the file must be adopted before
 * them.
 */
#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "davud/engine/edit/placement.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/midi.h"
#include "davud/midi/smf_reader.h"
#include "davud/midi/smf_writer.h"
#include "davud/model/session.h"
#include "davud/model/text.h"
#include "davud/time/saturating.h"

namespace davud_engine::io::midi {

namespace {

using davud_midi::sequence::CtrlEvent;
using davud_midi::sequence::Note;
using davud_midi::sequence::Sequence;
using davud_model::track::TrackKind;

std::expected<davud_midi::smf::Smf, EngineError> read(std::span<const std::uint8_t> bytes) {
  auto smf = davud_midi::smf::read_smf(bytes);
  if (!smf) return std::unexpected(EngineError::failed(smf.error().message()));
  return std::move(*smf);
}

bool holds_events(const Sequence& sequence) { return !sequence.notes.empty() || !sequence.ctrls.empty(); }

// The clip's length in ticks: past the latest note end and the latest
// controller event, at least 1.
std::int64_t length_ticks(const Sequence& sequence) {
  // A note from tick 960 with length 480 gives 1440, while a controller event at 1440 gives 1441,
  // so that the event itself lies inside the clip. The sums saturate, so a huge tick in a file
  // cannot wrap to a negative end.
  std::int64_t end = 1;
  for (const Note& note : sequence.notes) end = std::max(end, davud_time::sat_add(note.start, note.length));
  for (const CtrlEvent& event : sequence.ctrls) end = std::max(end, davud_time::sat_add(event.tick, 1));
  return end;
}

// Also true for empty text. The range from tab to carriage return takes in newline, vertical tab
// and form feed, and the unsigned parameter keeps bytes above 127 from comparing as negative.
bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

std::string cut_name(std::string name) {
  davud_model::session::truncate_chars(name, davud_model::session::kMaxNameChars);
  return name;
}

// Channels count from 0, so 9 is the tenth, the General MIDI drum channel. The test for notes
// comes first because all_of holds on an empty list, which would make a track of controllers alone
// count as drums.
bool drums_only(const Sequence& sequence) {
  return !sequence.notes.empty() &&
         std::all_of(sequence.notes.begin(), sequence.notes.end(), [](const Note& n) { return n.channel == 9; });
}

// The clip's length in samples from `position` to `ticks` past `start_tick`,
// or none past 24 hours.
std::optional<std::int64_t> clip_samples(const davud_model::session::Session& session, std::int64_t position,
                                         std::int64_t start_tick, std::int64_t ticks) {
  const std::uint32_t rate = session.sample_rate.hz;
  // The end is converted as an absolute tick rather than as a duration, so tempo changes under the
  // clip count towards its length.
  const std::int64_t end = session.tempo.tick_to_samples(davud_time::sat_add(start_tick, ticks), rate);
  const std::int64_t length = davud_time::sat_sub(end, position);
  if (length > static_cast<std::int64_t>(rate) * kMaxClipSeconds) return std::nullopt;
  // The position need not fall on a tick, so rounding could leave nothing between it and the end;
  // a clip still gets one sample.
  return std::max<std::int64_t>(length, 1);
}

void adopt_tempo_map(davud_model::session::Session& session, const davud_midi::smf::Smf& smf) {
  for (const auto& change : smf.tempos) {
    // The comparison is with the tempo in force at that tick, earlier changes of this loop
    // included, so a change that repeats the running tempo is not set again.
    if (change.bpm != session.tempo.tempo_at_tick(change.tick)) (void)session.tempo.set_tempo(change.tick, change.bpm);
  }
  for (const auto& change : smf.meters) {
    (void)session.tempo.set_meter(change.tick, change.numerator, change.denominator);
  }
}

// One clip's MIDI moved to session ticks and cut at the clip's end, with a
// pedal release where the clip ends holding the sustain pedal down.
void collect_clip(const davud_model::session::Session& session, const davud_model::clip::Clip& clip,
                  const Sequence& content, Sequence& out) {
  const std::uint32_t rate = session.sample_rate.hz;
  const std::int64_t s = session.tempo.samples_to_ticks(clip.start, rate);
  const std::int64_t e = session.tempo.samples_to_ticks(clip.end(), rate);
  for (Note note : content.notes) {
    note.start = davud_time::sat_add(s, note.start);
    if (note.start >= e) continue;
    // With the clip from tick 960 to 2880, a note at 1800 in the content starts at 2760; a length
    // of 480 would reach 3240, so it is cut to 120. Notes starting at or past the end were dropped
    // above.
    if (davud_time::sat_add(note.start, note.length) > e) note.length = std::max<std::int64_t>(1, e - note.start);
    out.notes.push_back(note);
  }
  std::map<std::uint8_t, const CtrlEvent*> last_pedal;
  // `out` may already hold events of the track's earlier clips. Only those from this index on
  // belong to this clip and may decide whether its pedal is down.
  const std::size_t first_kept = out.ctrls.size();
  for (CtrlEvent event : content.ctrls) {
    event.tick = davud_time::sat_add(s, event.tick);
    if (event.tick >= e) continue;
    out.ctrls.push_back(event);
  }
  for (std::size_t i = first_kept; i < out.ctrls.size(); ++i) {
    const CtrlEvent& event = out.ctrls[i];
    const auto* cc = std::get_if<davud_midi::sequence::Cc>(&event.kind);
    if (cc == nullptr || cc->number != 64) continue;
    // Points into `out.ctrls`, so nothing may be added to that vector until the map has been read
    // for the last time.
    const CtrlEvent*& held = last_pedal[event.channel];
    // The latest tick wins, whatever order the events came in; at equal ticks the one later in the
    // list wins.
    if (held == nullptr || event.tick >= held->tick) held = &event;
  }
  // Gathered apart from `out.ctrls`, since growing that vector here could leave the pointers in
  // `last_pedal` dangling.
  std::vector<CtrlEvent> releases;
  for (const auto& [channel, event] : last_pedal) {
    // Pedal values from 64 up mean down. The release sits at the clip's end tick, after every
    // event kept from the clip, as those all lie before it.
    if (event->value > 63) releases.push_back(CtrlEvent{e, channel, davud_midi::sequence::Cc{64}, 0});
  }
  out.ctrls.insert(out.ctrls.end(), releases.begin(), releases.end());
}

}  // namespace

std::expected<std::vector<davud_model::TrackId>, EngineError> import_midi_bytes(Engine& engine,
                                                                               std::span<const std::uint8_t> bytes,
                                                                               std::int64_t position,
                                                                               bool apply_tempo_map) {
  auto smf = read(bytes);
  if (!smf) return std::unexpected(smf.error());
  // The limits on map changes matter only when the map is adopted. They and the track limit are
  // checked before the session is opened for change, so a file over them adds nothing.
  if (apply_tempo_map) {
    if (smf->meters.size() > kMaxMapChanges) {
      return std::unexpected(EngineError::failed(fmt::format("MIDI file: more than {} meter changes", kMaxMapChanges)));
    }
    if (smf->tempos.size() > kMaxMapChanges) {
      return std::unexpected(EngineError::failed(fmt::format("MIDI file: more than {} tempo changes", kMaxMapChanges)));
    }
  }
  // Tracks without notes or controllers, such as one holding only tempo changes, get no session
  // track and do not count towards the limit.
  const auto with_events = std::count_if(smf->tracks.begin(), smf->tracks.end(), [](const auto& track) {
    return holds_events(track.sequence);
  });
  if (static_cast<std::size_t>(with_events) > kMaxImportedTracks) {
    return std::unexpected(EngineError::failed(fmt::format("MIDI file: more than {} tracks", kMaxImportedTracks)));
  }

  davud_model::session::Session& session = engine.session_mut();
  // Must come before the position is converted: the start tick and the clip lengths below are
  // worked out with the map as it stands after this.
  if (apply_tempo_map) adopt_tempo_map(session, *smf);
  const std::int64_t start_tick = session.tempo.samples_to_ticks(position, session.sample_rate.hz);
  std::vector<davud_model::TrackId> added;
  for (std::size_t index = 0; index < smf->tracks.size(); ++index) {
    auto& file_track = smf->tracks[index];
    if (!holds_events(file_track.sequence)) continue;
    // Numbers follow the file's own track order, skipped tracks included: if the first track is
    // empty, an unnamed second one becomes "MIDI 2".
    const std::size_t number = index + 1;
    std::string name = blank(file_track.name) ? fmt::format("MIDI {}", number) : file_track.name;
    name = cut_name(std::move(name));
    const davud_model::TrackId track =
        session.add_track(TrackKind::Instrument, davud_model::mixer::ChannelFormat::stereo(), name);
    // A new instrument track gets a synth chosen by its notes: the drum one if they all lie on the
    // drum channel, else the subtractive one. This reads the sequence, so it has to precede the
    // move into the clip below.
    session.tracks.mut(*session.track_index(track)).instrument = davud_model::mixer::Insert::create(
        drums_only(file_track.sequence) ? "drum_synth" : "subtractive_synth");
    const auto length = clip_samples(session, position, start_tick,
                                                       length_ticks(file_track.sequence));
    if (!length) {
      return std::unexpected(EngineError::failed(fmt::format("MIDI track {}: longer than 24 hours", number)));
    }
    auto clip = davud_model::clip::Clip::midi(session.new_clip_id(), name, position, *length,
                                              std::move(file_track.sequence));
    edit::place_clip(session, track, std::move(clip));
    added.push_back(track);
  }
  return added;
}

// Puts the whole file on one existing track as a single clip and returns its id. The file's tempo
// and meter changes are not used: notes keep their ticks and follow the session's tempo.
std::expected<davud_model::ClipId, EngineError> import_midi_onto(Engine& engine, std::span<const std::uint8_t> bytes,
                                                                 davud_model::TrackId track, std::int64_t position,
                                                                 std::string_view name) {
  auto smf = read(bytes);
  if (!smf) return std::unexpected(smf.error());
  davud_model::session::Session& session = engine.session_mut();
  const auto index = session.track_index(track);
  // An unknown track id gives no index, and the test then stops before looking up a kind, so it is
  // refused with the same error as a track of the wrong kind.
  const bool takes_midi = index && (session.tracks[*index].kind == TrackKind::Midi ||
                                    session.tracks[*index].kind == TrackKind::Instrument);
  if (!takes_midi) {
    return std::unexpected(EngineError::bad_params("file.import_midi", "the track is not a MIDI or instrument track"));
  }
  davud_midi::sequence::Sequence merged;
  for (const auto& file_track : smf->tracks) {
    merged.notes.insert(merged.notes.end(), file_track.sequence.notes.begin(), file_track.sequence.notes.end());
    merged.ctrls.insert(merged.ctrls.end(), file_track.sequence.ctrls.begin(), file_track.sequence.ctrls.end());
  }
  // The tracks were appended one after another, so their events are out of time order until
  // sorted.
  merged.sort();
  if (!holds_events(merged)) return std::unexpected(EngineError::failed("MIDI file: no notes"));
  position = std::max<std::int64_t>(position, 0);
  const std::int64_t start_tick = session.tempo.samples_to_ticks(position, session.sample_rate.hz);
  const auto length =
      clip_samples(session, position, start_tick, length_ticks(merged));
  if (!length) return std::unexpected(EngineError::failed("MIDI file: longer than 24 hours"));
  const std::string clip_name = cut_name(blank(name) ? "MIDI" : std::string(name));
  // The id is kept here because the clip itself is moved into the session.
  const davud_model::ClipId clip = session.new_clip_id();
  edit::place_clip(session, track,
                   davud_model::clip::Clip::midi(clip, clip_name, position, *length, std::move(merged)));
  return clip;
}

// Without a list of tracks, every MIDI and instrument track is written; with one, only those named
// in it, in session order rather than the list's.
std::expected<std::vector<std::uint8_t>, EngineError> export_midi(
    const Engine& engine, const std::optional<std::vector<davud_model::TrackId>>& tracks) {
  const davud_model::session::Session& session = engine.session();
  davud_midi::smf::Smf smf;
  smf.format = 1;
  for (const auto& tempo : session.tempo.tempos) smf.tempos.push_back({tempo.tick, tempo.bpm});
  // A meter number that does not fit in a byte is written as 4: 300 becomes 4, 12 stays 12.
  const auto byte_or_four = [](std::uint32_t value) {
    return value > 255 ? std::uint8_t{4} : static_cast<std::uint8_t>(value);
  };
  for (const auto& meter : session.tempo.meters) {
    smf.meters.push_back({meter.tick, byte_or_four(meter.numerator), byte_or_four(meter.denominator)});
  }
  for (const auto& marker : session.markers) {
    smf.markers.push_back({session.tempo.samples_to_ticks(marker.start, session.sample_rate.hz), marker.name});
  }
  for (const auto& track : session.tracks) {
    if (track.kind != TrackKind::Midi && track.kind != TrackKind::Instrument) continue;
    if (tracks && std::find(tracks->begin(), tracks->end(), track.id) == tracks->end()) continue;
    davud_midi::smf::SmfTrack out{track.name, {}};
    for (const auto& clip : track.clips()) {
      const auto* content = std::get_if<davud_model::clip::MidiContent>(&clip.content);
      if (content != nullptr) collect_clip(session, clip, content->sequence.get(), out.sequence);
    }
    // Clips may overlap, and each appends its pedal releases behind its other controllers, so time
    // order is restored only once all are in.
    out.sequence.sort();
    smf.tracks.push_back(std::move(out));
  }
  // Only an explicit selection that matches nothing is an error. A session without MIDI tracks,
  // exported whole, goes on to the writer with just its tempos, meters and markers.
  if (tracks && smf.tracks.empty()) {
    return std::unexpected(EngineError::bad_params("file.export_midi", "none of the requested tracks hold MIDI"));
  }
  auto bytes = davud_midi::smf::write_smf(smf);
  if (!bytes) return std::unexpected(EngineError::failed(bytes.error().message()));
  return std::move(*bytes);
}

}  // namespace davud_engine::io::midi
