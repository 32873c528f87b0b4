/*
 * Turns a MIDI or instrument track into an audio track placed right after it. MidiToAudio::make
 * checks the track and freezes a copy of the session to render from, step renders one block at a
 * time, and place finishes the render and edits the live session. The caller may call step between
 * other work and watch progress; place runs whatever steps remain. midi_to_audio does all of this
 * in one go for several tracks.
 */
#include "davud/engine/io/to_audio.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "davud/audio-io/buffer.h"
#include "davud/engine/io/print_refusal.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/import.h"
#include "davud/engine/io/render_limit.h"
#include "davud/engine/io/render_reads.h"
#include "davud/mix/track_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/model/text.h"

namespace davud_engine::io::to_audio {

namespace {

using davud_model::TrackId;
using davud_model::session::Session;
using davud_model::track::Track;
using davud_model::track::TrackKind;

constexpr std::string_view kId = "track.midi_to_audio";
constexpr std::size_t kBlock = 1024;

// Muted clips and clips without notes count neither for whether a track can be converted nor for
// the span to render.
bool is_note_clip(const davud_model::clip::Clip& clip) {
  const auto* midi = std::get_if<davud_model::clip::MidiContent>(&clip.content);
  return !clip.muted && midi != nullptr && !midi->sequence->notes.empty();
}

std::string in_backquotes(const std::string& name) { return "`" + name + "`"; }

// A new audio track's strip that mixes like the MIDI track's: the same levels,
// routing to the outputs, sends, surround panning, VCA and mode, but nothing
// that would process the audio again or take input.
davud_model::mixer::Mixer carried_mixer(const davud_model::mixer::Mixer& midi, davud_model::mixer::ChannelFormat format) {
  const davud_model::mixer::Mixer fresh = davud_model::mixer::Mixer::create(format);
  davud_model::mixer::Mixer out = midi;
  for (auto& slot : out.inserts) slot.reset();
  out.curve_eq.reset();
  // These two come from a fresh strip, so they fit the new track's format and carry no input over
  // from the MIDI track.
  out.channel = fresh.channel;
  out.input = fresh.input;
  out.trim_db = 0.0F;
  out.phase_invert = false;
  out.record_arm = false;
  out.input_monitor = false;
  return out;
}

}  // namespace

// Answers the same conditions make tests first, without building a job. Whether the span fits the
// render limit is left to make.
bool converts_to_audio(const davud_model::track::Track& track) {
  if ((track.kind != TrackKind::Midi && track.kind != TrackKind::Instrument) || track.inactive) return false;
  return std::any_of(track.clips().begin(), track.clips().end(), is_note_clip);
}

// Does not change the session it is given. All later rendering reads the job's own copy, so edits
// made between steps do not reach the audio.
std::expected<MidiToAudio, EngineError> MidiToAudio::make(const davud_model::session::Session& session,
                                                          davud_model::TrackId track) {
  const Track* t = session.track(track);
  if (t == nullptr) return std::unexpected(cmd::bad(kId, "no such track"));
  if (t->kind != TrackKind::Midi && t->kind != TrackKind::Instrument) {
    return std::unexpected(cmd::bad(kId, in_backquotes(t->name) + " is not a MIDI track"));
  }
  if (t->inactive) return std::unexpected(cmd::bad(kId, in_backquotes(t->name) + " is not active: activate it first"));

  std::optional<std::int64_t> first;
  std::int64_t notes_end = 0;
  for (const auto& clip : t->clips()) {
    if (!is_note_clip(clip)) continue;
    first = std::min(first.value_or(clip.start), clip.start);
    notes_end = std::max(notes_end, clip.end());
  }
  // Time before zero is not rendered: clips from -500 to 2000 give start 0 and 2000 frames of
  // notes. Clips that end at or before zero leave nothing to convert.
  const std::int64_t start = std::max<std::int64_t>(first.value_or(0), 0);
  if (!first || start >= notes_end) return std::unexpected(cmd::bad(kId, in_backquotes(t->name) + " has no notes to convert"));

  const std::int64_t notes_len = notes_end - start;
  const auto rate = static_cast<std::int64_t>(session.sample_rate.hz);
  std::int64_t length = 0;
  std::int64_t end = 0;
  // The tail gives releases and effects room to ring out after the last note. Both sums are
  // checked for overflow, and the limit is asked for at least two channels even on a mono track.
  if (__builtin_add_overflow(notes_len, kTailSeconds * rate, &length) ||
      length > render::render_limit(std::max<std::uint32_t>(t->channels(), 2)) ||
      __builtin_add_overflow(start, length, &end)) {
    return std::unexpected(cmd::bad(kId, in_backquotes(t->name) + " is too long to convert within the offline render limit"));
  }

  Session heard = davud_mix::offline::solo_pre_fader(session, track);
  // The cached audio its sampler plays is checked first: audio changed on disk is made again from its file.
  auto whole = render_reads::made_whole(heard, std::nullopt, start, end);
  if (!whole) {
    return std::unexpected(EngineError::failed(in_backquotes(t->name) + " was not converted: " + whole.error()));
  }
  // A session comes back only when something had to be made again; otherwise the first copy is
  // rendered.
  if (*whole) heard = std::move(**whole);
  MidiToAudio job;
  // Held through a pointer, the session keeps its address when the job is moved, for instance on
  // return from here.
  job.session_ = std::make_shared<const Session>(std::move(heard));
  job.render_ = std::make_unique<davud_mix::offline::RangeRender>(*job.session_, std::nullopt, start, end, kBlock);
  job.render_->prime(*job.session_);
  job.name_ = t->name;
  job.channels_.resize(davud_mix::offline::source_channels(*job.session_, std::nullopt));
  job.track_ = track;
  job.start_ = start;
  job.notes_len_ = notes_len;
  // At 48000 Hz the render stops after 24000 silent frames, half a second, and at most 2400 of
  // them are kept. The lower bound of 1 keeps a very low rate from ending the render with no
  // silence heard.
  job.stop_after_ = std::max<std::int64_t>(rate / 2, 1);
  job.keep_tail_ = rate / 20;
  return job;
}

// Appends one block and returns true once the render is over, either because the range ran out or
// because the tail fell silent. Calling it again after that does nothing.
bool MidiToAudio::step() {
  if (finished_) return true;
  const auto block = render_->next_block(*session_);
  if (!block) {
    finished_ = true;
    return true;
  }
  const std::size_t old = channels_.empty() ? 0 : channels_.front().size();
  const std::size_t count = std::min(channels_.size(), block->channels.size());
  for (std::size_t c = 0; c < count; ++c) {
    const auto& samples = block->channels[c];
    // A block may report fewer frames than its buffers hold, so only the reported part is taken.
    channels_[c].insert(channels_[c].end(), samples.begin(),
                        samples.begin() + static_cast<std::ptrdiff_t>(std::min(block->frames, samples.size())));
  }
  const std::size_t now = channels_.empty() ? 0 : channels_.front().size();
  // Only what follows the notes' span counts towards the silence that ends
  // the render.
  const std::size_t from = std::max(static_cast<std::size_t>(notes_len_), old);
  if (now > from) {
    bool loud = false;
    for (const auto& channel : channels_) {
      if (channel.size() < now) continue;
      loud = loud || std::any_of(channel.begin() + static_cast<std::ptrdiff_t>(from), channel.begin() + static_cast<std::ptrdiff_t>(now),
                                 [](float s) { return std::fabs(s) > kSilence; });
    }
    // One sample above the threshold in any channel clears the count for the whole block, so
    // silent_ is a run of fully silent stretches up to the end of the audio.
    silent_ = loud ? 0 : silent_ + static_cast<std::int64_t>(now - from);
    if (silent_ >= stop_after_) finished_ = true;
  }
  return finished_;
}

// Measured against the notes' span alone, so it can reach 1 while the tail is still rendering;
// step's result tells when the job is done.
float MidiToAudio::progress() const noexcept {
  if (finished_) return 1.0F;
  const std::size_t done = channels_.empty() ? 0 : channels_.front().size();
  const double part = static_cast<double>(done) / static_cast<double>(std::max<std::int64_t>(notes_len_, 1));
  return static_cast<float>(std::min(part, 1.0));
}

// Uses the job up: the rendered channels are moved out. The track is looked up by id in the
// session passed in, which may have changed since make copied it.
std::expected<davud_model::TrackId, EngineError> MidiToAudio::place(davud_model::session::Session& session) && {
  while (!step()) {
  }
  const auto index = session.track_index(track_);
  if (!index) return std::unexpected(cmd::bad(kId, "the track is no longer there"));
  // The audio track takes over from the MIDI one: an instrument or insert
  // set aside, or taken out part way, would leave it silent or unprocessed.
  const Track& rendered_track = session.tracks[*index];
  if (rendered_track.instrument) {
    if (auto refused = io::refused_print(kId, rendered_track.instrument->plugin, rendered_track.name)) {
      return std::unexpected(std::move(*refused));
    }
  }
  for (const auto& insert : rendered_track.mixer.inserts) {
    // A bypassed insert is not asked about, as it had no part in the sound.
    if (!insert || insert->bypass) continue;
    if (auto refused = io::refused_print(kId, insert->plugin, rendered_track.name)) {
      return std::unexpected(std::move(*refused));
    }
  }
  if (render_) {
    const auto troubles = davud_mix::slot_troubles(render_->engine());
    if (auto refused = io::refused_failed_print(kId, rendered_track.name, troubles)) {
      return std::unexpected(std::move(*refused));
    }
  }

  // At most keep_tail of the trailing silence stays.
  const std::int64_t rendered = channels_.empty() ? 0 : static_cast<std::int64_t>(channels_.front().size());
  // With 120000 frames rendered, 24000 of them silent, and a keep of 2400, 98400 stay. With 1000
  // silent frames all 120000 stay. Silence is counted only after the notes' span, so the cut never
  // reaches into it.
  const std::int64_t kept = std::max<std::int64_t>(rendered - silent_, 0) + std::min(keep_tail_, silent_);
  for (auto& channel : channels_) {
    if (static_cast<std::int64_t>(channel.size()) > kept) channel.resize(static_cast<std::size_t>(kept));
  }
  auto audio = davud_mix::offline::fold_pre_fader(session, track_, std::move(channels_));
  // A copy, not a reference, because tracks are added, erased and inserted below while its fields
  // are still needed.
  const Track midi = session.tracks[*index];
  // Checked before anything is added to the session, so a missing or short channel cannot end up
  // as a source.
  const bool whole = !audio.empty() && audio.size() == midi.channels() &&
                     std::all_of(audio.begin(), audio.end(),
                                 [&](const std::vector<float>& c) { return static_cast<std::int64_t>(c.size()) == kept; });
  if (!whole) return std::unexpected(EngineError::failed(in_backquotes(name_) + " did not render whole"));

  const std::string name = davud_model::session::fit_with_suffix(name_, ".audio", davud_model::session::kMaxNameChars);
  davud_audio_io::AudioBuffer buffer;
  buffer.sample_rate = session.sample_rate.hz;
  buffer.channels = std::move(audio);
  const auto source = import::add_source(session, name, std::move(buffer), std::nullopt);
  if (!source) return std::unexpected(source.error());

  const TrackId made = session.add_track(TrackKind::Audio, midi.format, name);
  // add_track supplies the id and the defaults; the track is then lifted out, filled in and put
  // back beside the MIDI track. Its id stays the same, so `made` remains valid.
  Track audio_track = session.tracks[*session.track_index(made)];
  session.tracks.erase(*session.track_index(made));
  audio_track.mixer = carried_mixer(midi.mixer, audio_track.format);
  audio_track.automation.clear();
  for (const auto& lane : midi.automation) {
    // Plug-in lanes would have nothing to control, since carried_mixer empties the inserts.
    if (lane.param.kind != davud_model::automation::AutoParam::Kind::Plugin) audio_track.automation.push_back(lane);
  }
  audio_track.folder = midi.folder;
  audio_track.height = midi.height;
  audio_track.color = midi.color;
  audio_track.comments = midi.comments;
  // The clip starts at the first rendered frame, so the audio lines up with the notes it came
  // from.
  auto clip = davud_model::clip::Clip::audio(session.new_clip_id(), name, *source, 0, start_, std::max<std::int64_t>(kept, 1));
  if (audio_track.active_clipset < audio_track.clipsets.size()) {
    audio_track.clipsets[audio_track.active_clipset].clips.push_back(std::move(clip));
  }
  const std::size_t at = *session.track_index(track_) + 1;
  session.tracks.insert(at, std::move(audio_track));

  for (auto& group : session.groups) {
    const bool holds_midi = std::find(group.members.begin(), group.members.end(), track_) != group.members.end();
    const bool holds_new = std::find(group.members.begin(), group.members.end(), made) != group.members.end();
    // The new track joins each group the MIDI track is in, and the second test prevents a double
    // entry.
    if (holds_midi && !holds_new) group.members.push_back(made);
  }
  // The MIDI track stays in the session but no longer plays beside its audio. Being inactive, it
  // is also refused by make if asked for again.
  session.tracks.mut(*session.track_index(track_)).inactive = true;
  return made;
}

// Tracks are converted in the order given, each from the session as the one before left it. An
// error returns at once: tracks already placed are not taken out here, and the selection stays as
// it was.
std::expected<std::vector<davud_model::TrackId>, EngineError> midi_to_audio(
    Engine& engine, std::span<const davud_model::TrackId> tracks) {
  std::vector<davud_model::TrackId> made;
  for (const davud_model::TrackId id : tracks) {
    auto job = MidiToAudio::make(engine.session(), id);
    if (!job) return std::unexpected(std::move(job.error()));
    auto placed = std::move(*job).place(engine.session_mut());
    if (!placed) return std::unexpected(std::move(placed.error()));
    made.push_back(*placed);
  }
  engine.session_mut().edit.selected_tracks = made;
  return made;
}

}  // namespace davud_engine::io::to_audio
