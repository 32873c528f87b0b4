// Making MIDI clips: empty ones and recorded takes.

#include "davud/engine/cmd/midi/clips.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/midi/readers.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/grid.h"
#include "davud/time/tempo.h"

namespace davud_engine::cmd::midi {

namespace {

using davud_midi::sequence::CtrlEvent;
using davud_midi::sequence::Note;
using davud_midi::sequence::Sequence;
using davud_model::clip::Clip;

// Entries past these caps are left unread; the take itself still goes through.
constexpr std::size_t kMaxPlayed = 200'000;
constexpr std::size_t kMaxMoved = 400'000;
// The two limits serve as the stops of the saturating sums and as the starting values of the
// search for a take's bounds.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// A sum can overflow only when both operands have the same sign, so the sign of b alone tells
// which limit was passed: kMax + 1 stays kMax.
std::int64_t add_sat(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? kMax : kMin;
  return out;
}

// The signs are the other way round from add_sat: taking away a negative b is what runs past the
// upper limit.
std::int64_t sub_sat(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? kMax : kMin;
  return out;
}

// The track when it exists and holds MIDI.
const davud_model::track::Track* midi_track(const davud_model::session::Session& session, davud_model::TrackId id) {
  const auto* track = session.track(id);
  if (track == nullptr) return nullptr;
  const bool midi = track->kind == davud_model::track::TrackKind::Midi ||
                    track->kind == davud_model::track::TrackKind::Instrument;
  return midi ? track : nullptr;
}

// The clamp has to come before the narrowing: 300 with a range up to 127 gives 127, where a bare
// cast would wrap it to 44.
std::uint8_t byte_in(std::int64_t value, std::int64_t low, std::int64_t high) {
  return static_cast<std::uint8_t>(std::clamp(value, low, high));
}

// A note as played: sample positions of its note-on and note-off.
struct Played {
  // The start and length inside the note do not count here; record_take works both out anew from
  // the two sample positions.
  Note note;
  std::int64_t on = 0;
  std::int64_t off = 0;
};

// A controller message at a sample position.
struct Moved {
  // As with Played, the tick inside the event is overwritten once the start of the new clip is
  // known.
  CtrlEvent event;
  std::int64_t at = 0;
};

// An entry without a readable start, end or pitch is skipped, so one bad note does not cost the
// rest of the take.
std::vector<Played> played_notes(const nlohmann::ordered_json& list) {
  std::vector<Played> out;
  const std::size_t count = std::min(list.size(), kMaxPlayed);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& element = list[i];
    if (!element.is_object()) continue;
    const auto start = strict_int(element, "start");
    const auto end = strict_int(element, "end");
    const auto pitch = strict_int(element, "pitch");
    if (!start || !end || !pitch) continue;
    // The start is clamped before it is compared with the end. A note from -50 to 100 is kept as 0
    // to 100, while one that ends at 0 or earlier is dropped.
    const std::int64_t on = std::max<std::int64_t>(*start, 0);
    if (on >= *end) continue;
    Played p;
    p.on = on;
    p.off = *end;
    p.note.pitch = byte_in(*pitch, 0, 127);
    // The floor is 1 because a MIDI note-on with velocity 0 means note-off.
    p.note.velocity = byte_in(lenient(element, "velocity", 100), 1, 127);
    p.note.channel = byte_in(lenient(element, "channel", 0), 0, 15);
    p.note.release_velocity = 64;
    out.push_back(p);
  }
  return out;
}

// Brings a value into the seven bits of a MIDI data byte in two steps: first the clamp to 0..255,
// then the top bit is dropped. So 200 becomes 72, 300 becomes 127, and a missing or negative value
// becomes 0.
std::uint8_t data_byte(const nlohmann::ordered_json& element, std::string_view key) {
  const std::int64_t raw = std::clamp<std::int64_t>(strict_int(element, key).value_or(0), 0, 255);
  return static_cast<std::uint8_t>(raw & 0x7F);
}

std::vector<Moved> moved_controllers(const nlohmann::ordered_json& params) {
  std::vector<Moved> out;
  // Controllers are optional in a take, so a missing or odd `moved` yields an empty list and no
  // error.
  if (!params.contains("moved") || !params["moved"].is_array()) return out;
  const auto& list = params["moved"];
  const std::size_t count = std::min(list.size(), kMaxMoved);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& element = list[i];
    if (!element.is_object()) continue;
    const auto at = strict_int(element, "at");
    const auto status_read = strict_int(element, "status");
    if (!at || !status_read) continue;
    const auto status = static_cast<std::uint8_t>(std::clamp<std::int64_t>(*status_read, 0, 255));
    const std::uint8_t a = data_byte(element, "a");
    const std::uint8_t b = data_byte(element, "b");
    Moved m;
    m.at = std::max<std::int64_t>(*at, 0);
    // The low half of a status byte is the channel and the high half the kind of message: 0xB3 is
    // a controller change on channel 3, counted from 0.
    m.event.channel = static_cast<std::uint8_t>(status & 0x0F);
    switch (status & 0xF0) {
      case 0xA0:
        m.event.kind = davud_midi::sequence::PolyPressure{a};
        m.event.value = b;
        break;
      case 0xB0:
        m.event.kind = davud_midi::sequence::Cc{a};
        m.event.value = b;
        break;
      case 0xC0:
        m.event.kind = davud_midi::sequence::Program{};
        // Program changes and channel pressure carry a single data byte, so the value comes from
        // `a` and `b` is ignored.
        m.event.value = a;
        break;
      case 0xD0:
        m.event.kind = davud_midi::sequence::ChannelPressure{};
        m.event.value = a;
        break;
      case 0xE0:
        m.event.kind = davud_midi::sequence::PitchBend{};
        // A bend is 14 bits wide with `b` as the upper seven, and is stored around zero: a 0 and b
        // 64 give 0, both 0 give -8192, both 127 give 8191.
        m.event.value = static_cast<std::int32_t>(b) * 128 + a - 8192;
        break;
      default:
        // This continues the surrounding loop, so the push after the switch is skipped. Note
        // messages, system messages and status values below 0x80 end here.
        continue;
    }
    out.push_back(m);
  }
  return out;
}

// The clips of the active clip set, by index, that a take over [start, end)
// absorbs: every MIDI clip overlapping the stretch, the stretch widened by each
// one taken, until no further clip overlaps it. Widens start and end.
std::vector<std::size_t> absorbed_clips(const davud_model::track::Clipset& clipset, std::int64_t& start,
                                        std::int64_t& end) {
  std::vector<bool> taken(clipset.clips.size(), false);
  bool grew = true;
  // One pass is not enough, since a widened stretch can reach a clip already passed over. With a
  // take over 100..200 and clips at 0..50 and 40..120, the first pass takes the second clip and
  // moves start to 40; the next pass then takes the first clip, and a last one finds nothing. Each
  // repeat needs a newly taken clip, so the loop ends.
  while (grew) {
    grew = false;
    for (std::size_t i = 0; i < clipset.clips.size(); ++i) {
      if (taken[i]) continue;
      const Clip& clip = clipset.clips[i];
      if (!std::holds_alternative<davud_model::clip::MidiContent>(clip.content)) continue;
      // Both comparisons are strict: a clip that merely touches the stretch at either end is not
      // absorbed.
      if (!(clip.start < end && add_sat(clip.start, clip.length) > start)) continue;
      taken[i] = true;
      start = std::min(start, clip.start);
      end = std::max(end, add_sat(clip.start, clip.length));
      grew = true;
    }
  }
  std::vector<std::size_t> out;
  // The result is in clip order, whatever the order in which the clips were taken.
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (taken[i]) out.push_back(i);
  }
  return out;
}

Clip make_clip(davud_model::session::Session& session, const std::string& name, std::int64_t start, std::int64_t end,
               Sequence sequence) {
  const davud_model::ClipId id = session.new_clip_id();
  // A take of one controller message has equal start and end; the floor of 1 keeps its clip from
  // having no length.
  return Clip::midi(id, name, start, std::max<std::int64_t>(sub_sat(end, start), 1), std::move(sequence));
}

}  // namespace

CommandResult new_clip(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "midi.new_clip";
  const auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  const auto* track = midi_track(engine.session(), targets->front());
  if (track == nullptr) return std::unexpected(bad(kId, "not a MIDI or instrument track"));
  // The id and name are copied here so that nothing after session_mut reads through `track`.
  const davud_model::TrackId track_id = track->id;
  const std::string name = track->name;
  auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  davud_time::Range span = *range;
  // An empty range stands for a mere position, and the clip then fills the bar around it: from the
  // bar line at or before the position to the next line.
  if (span.empty()) {
    const auto& session = engine.session();
    const davud_time::grid::GridValue bar{davud_time::grid::Note{davud_time::grid::NoteValue::Bar, false, false}};
    const std::uint32_t rate = session.sample_rate.hz;
    const std::int64_t line = bar.line_at_or_before(span.start, rate, session.tempo, session.frame_rate);
    const std::int64_t next = bar.next_line(line, rate, session.tempo, session.frame_rate);
    span = davud_time::Range{std::min(line, next), std::max(line, next)};
  }
  auto& session = engine.session_mut();
  auto clip = make_clip(session, name, span.start, span.end, {});
  // The id is read before the clip is moved into place_clip.
  const auto id = clip.id;
  davud_engine::edit::place_clip(session, track_id, std::move(clip));
  return nlohmann::ordered_json{{"clip", id.value}, {"start", span.start}, {"end", span.end}};
}

CommandResult record_take(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "midi.record_take";
  const auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  const auto* track = midi_track(engine.session(), targets->front());
  if (track == nullptr) return std::unexpected(bad(kId, "not a MIDI or instrument track"));
  const davud_model::TrackId track_id = track->id;
  const std::string name = track->name;

  if (!params.is_object() || !params.contains("notes") || !params["notes"].is_array()) {
    return std::unexpected(bad(kId, "`notes` required"));
  }
  const std::vector<Played> played = played_notes(params["notes"]);
  const std::vector<Moved> moved = moved_controllers(params);
  // The check looks at what survived reading, so a list of unusable entries counts as nothing
  // played. Controller messages alone are enough for a take.
  if (played.empty() && moved.empty()) return std::unexpected(bad(kId, "no notes were played"));

  // The bounds start out reversed so that the first entry sets both. The check above guarantees at
  // least one entry, so neither limit is left standing.
  std::int64_t start = kMax;
  std::int64_t end = kMin;
  for (const auto& p : played) {
    start = std::min(start, p.on);
    end = std::max(end, p.off);
  }
  for (const auto& m : moved) {
    start = std::min(start, m.at);
    end = std::max(end, m.at);
  }
  // The stretch given only ever widens what was played.
  if (const auto given = strict_int(params, "start")) start = std::min(start, std::max<std::int64_t>(*given, 0));
  if (const auto given = strict_int(params, "end")) end = std::max(end, *given);
  const bool merge = bool_or(params, "merge", false);

  auto& session = engine.session_mut();
  const std::uint32_t rate = session.sample_rate.hz;
  const davud_time::tempo::TempoMap tempo = session.tempo;

  std::vector<Played> merged_notes;
  std::vector<Moved> merged_ctrls;
  if (merge) {
    // Without an active clip set there is nothing to merge, and the take is recorded on its own.
    if (const auto* clipset = session.track(track_id)->active()) {
      // The call also widens start and end to cover the absorbed clips, which is why the origin t0
      // is worked out after this block.
      for (const std::size_t i : absorbed_clips(*clipset, start, end)) {
        const Clip& clip = clipset->clips[i];
        // Ticks inside a clip count from its start. Adding the clip's own tick makes them
        // positions on the session's timeline, and going on to samples puts merged and played
        // material in one unit.
        const std::int64_t c = tempo.samples_to_ticks(clip.start, rate);
        const auto& seq = std::get<davud_model::clip::MidiContent>(clip.content).sequence.get();
        for (const auto& note : seq.notes) {
          const std::int64_t on_tick = add_sat(c, note.start);
          merged_notes.push_back(
              {note, tempo.tick_to_samples(on_tick, rate), tempo.tick_to_samples(add_sat(on_tick, note.length), rate)});
        }
        for (const auto& event : seq.ctrls) {
          // Controller events before the start of their clip are left out of the merge.
          if (event.tick < 0) continue;
          merged_ctrls.push_back({event, tempo.tick_to_samples(add_sat(c, event.tick), rate)});
        }
      }
    }
  }

  const std::int64_t t0 = tempo.samples_to_ticks(start, rate);
  const auto tick = [&](std::int64_t samples) { return tempo.samples_to_ticks(samples, rate); };
  const auto place_note = [&](Note note, std::int64_t on, std::int64_t off) {
    note.start = std::max<std::int64_t>(sub_sat(tick(on), t0), 0);
    // The length is measured from the clamped start, not from the raw note-on. With t0 at 960, a
    // note from tick 1200 to 1440 gets start 240 and length 1440 - (240 + 960) = 240. Two
    // positions that fall on the same tick still give length 1.
    note.length = std::max<std::int64_t>(sub_sat(tick(off), add_sat(note.start, t0)), 1);
    return note;
  };
  Sequence sequence;
  for (const auto& p : merged_notes) sequence.notes.push_back(place_note(p.note, p.on, p.off));
  for (const auto& m : merged_ctrls) {
    CtrlEvent event = m.event;
    event.tick = std::max<std::int64_t>(sub_sat(tick(m.at), t0), 0);
    sequence.ctrls.push_back(event);
  }
  for (const auto& p : played) sequence.notes.push_back(place_note(p.note, p.on, p.off));
  for (const auto& m : moved) {
    CtrlEvent event = m.event;
    event.tick = std::max<std::int64_t>(sub_sat(tick(m.at), t0), 0);
    sequence.ctrls.push_back(event);
  }
  // Merged and played events were appended one group after the other, so they have to be sorted
  // into a single order.
  sequence.sort();
  // The counts are taken now because the sequence is moved into the clip next.
  const std::size_t note_count = sequence.notes.size();
  const std::size_t ctrl_count = sequence.ctrls.size();

  auto clip = make_clip(session, name, start, end, std::move(sequence));
  const auto id = clip.id;
  davud_engine::edit::place_clip(session, track_id, std::move(clip));
  // `notes` and `moved` include what was merged in, `played` does not: 4 played notes over a clip
  // of 10 report 14 and 4.
  return nlohmann::ordered_json{{"clip", id.value}, {"start", start},          {"end", end},
                                {"notes", note_count}, {"played", played.size()}, {"moved", ctrl_count}};
}

}  // namespace davud_engine::cmd::midi
