// Audio as MIDI and its row.

#include "davud/engine/cmd/event/audio_midi.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/dsp/pitch_detect/yin.h"
#include "davud/engine/cmd/catalogue.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/predicates.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/strip.h"
#include "davud/mix/offline_render.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::audio_midi {

namespace {

// Tracks the pitch of audio on the first chosen track and leaves the notes as one MIDI clip on the
// clipboard; the session itself is only read. The range is bounded to the track, rendered, mixed
// to mono and searched for notes, whose sample positions are then converted to ticks through the
// tempo map. The clipboard is assigned last, so a refused request keeps its former content. The
// table row makes the command available under its id.
constexpr std::string_view kId = "edit.copy_audio_as_midi";
constexpr std::string_view kSelectiveCopy[] = {"Edit", "Selective Copy"};

constexpr CommandSpec kRows[] = {
    {.id = kId, .label = "Audio as MIDI", .menu = kSelectiveCopy,
     .params = "{track?, start?, end?}: monophonic pitch tracking of the selected audio",
     .enabled = &has_range, .run = &audio_as_midi, .journaled = true},
};

// The channels summed frame by frame and divided by their count.
std::vector<float> mono_mix(const std::vector<std::vector<float>>& channels) {
  // Without this return, `front()` below would be called on an empty list.
  if (channels.empty()) return {};
  std::vector<float> mix(channels.front().size(), 0.0F);
  for (const auto& channel : channels) {
    // The first channel sets the length: longer channels are cut to it, and shorter ones add
    // nothing past their end but still count in the divisor. Samples of 0.5 and 0.1 give 0.3.
    const std::size_t n = std::min(channel.size(), mix.size());
    for (std::size_t i = 0; i < n; ++i) mix[i] += channel[i];
  }
  const auto count = static_cast<float>(channels.size());
  for (float& value : mix) value /= count;
  return mix;
}

}  // namespace

CommandResult audio_as_midi(Engine& engine, const nlohmann::ordered_json& params) {
  const auto tracks = tracks_required(engine, kId, params);
  if (!tracks) return std::unexpected(tracks.error());
  if (tracks->empty()) return std::unexpected(bad(kId, "no track"));
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  if (range->start >= range->end) return std::unexpected(bad(kId, "select some audio first"));
  const auto& session = engine.session();
  // Further tracks in the selection are ignored.
  const auto* track = session.track(tracks->front());
  if (track == nullptr || track->kind != davud_model::track::TrackKind::Audio) {
    return std::unexpected(bad(kId, "select audio on an audio track"));
  }

  const auto [start, end] = io::strip::bounded_to_track(session, track->id, range->start, range->end);
  const auto mix = mono_mix(davud_mix::offline::render_clips(session, track->id, start, end));
  const auto found =
      davud_dsp::pitch_detect::audio_to_notes(mix, static_cast<float>(session.sample_rate.hz));

  const auto& map = session.tempo;
  const std::uint32_t rate = session.sample_rate.hz;
  const std::int64_t origin = map.samples_to_ticks(start, rate);
  davud_midi::sequence::Sequence sequence;
  for (const auto& detected : found) {
    // Detected positions count from the start of the mix, so the range start is added back. They
    // are unsigned and are limited to the signed maximum before the cast, which could otherwise
    // turn them negative.
    const auto offset = [&](std::uint64_t at) {
      return davud_time::sat_add(start, static_cast<std::int64_t>(std::min<std::uint64_t>(at, davud_time::kInt64Max)));
    };
    const std::int64_t s = map.samples_to_ticks(offset(detected.start), rate);
    const std::int64_t e = map.samples_to_ticks(offset(detected.end), rate);
    davud_midi::sequence::Note note;
    // Both edges are converted as absolute timeline positions and the origin is subtracted
    // afterwards, because the ticks in a stretch of samples depend on the tempo at that place.
    note.start = std::max<std::int64_t>(davud_time::sat_sub(s, origin), 0);
    // A note whose edges round to the same tick still gets a length of 1.
    note.length = std::max<std::int64_t>(davud_time::sat_sub(e, s), 1);
    note.pitch = detected.note;
    note.velocity = detected.velocity;
    note.release_velocity = 64;
    note.channel = 0;
    sequence.notes.push_back(note);
  }
  sequence.sort();
  // Counted now because the sequence is moved into the clip below.
  const std::size_t notes = sequence.notes.size();
  const std::int64_t length = davud_time::sat_sub(end, start);

  Clipboard clipboard = Clipboard::of_range(session, start, end);
  // The clip starts at 0 since clipboard positions are relative to the copied range. It is placed
  // even when no notes were found.
  clipboard.clips = {{davud_model::clip::Clip::midi(davud_model::ClipId{0}, "Audio as MIDI", 0,
                                                    std::max<std::int64_t>(length, 1), std::move(sequence))}};
  clipboard.lanes = {{}};
  engine.clipboard() = std::move(clipboard);
  return nlohmann::ordered_json{{"length", length}, {"notes", notes}};
}

CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::audio_midi
