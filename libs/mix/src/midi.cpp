/*
 * Turns a track's MIDI clips into note, controller and keyswitch calls on its instrument, one
 * audio block at a time, and hands the instrument its audio sample. drive_instrument is the step
 * that ties a block together: a pending chase first restores the controllers and articulation in
 * force at the position, then schedule_notes sends what falls inside the block. Both shift the
 * position by midi_offset and convert clip ticks to samples through the tempo map, so they agree
 * on where the block starts. The list of held pitches and the held keyswitch live in the strip and
 * carry sounding notes from one call to the next.
 */
#include "davud/mix/midi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <variant>

#include "davud/midi/sequence.h"
#include "davud/mix/clip_fx.h"
#include "davud/mix/covered_clips.h"
#include "davud/mix/strip.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_mix::midi {

namespace {

using davud_midi::sequence::CtrlEvent;
using davud_midi::sequence::Sequence;
using davud_model::clip::Clip;
using davud_model::session::Session;
using davud_model::track::Track;
using davud_time::sat_add;
using davud_time::sat_sub;

using Values = std::map<std::string, double>;

constexpr std::string_view kOffsetPrefix = "midi.offset.";
constexpr std::string_view kRtpPrefix = "rtp.";

// Chase table: controllers 0..127, then pitch bend, channel pressure, program.
constexpr std::size_t kChaseSlots = 131;
// Also the upper bound of the controller slots: chase_message treats a slot below this as a
// controller number.
constexpr std::size_t kPitchBendSlot = 128;
constexpr std::size_t kPressureSlot = 129;
constexpr std::size_t kProgramSlot = 130;
constexpr std::size_t kMidiChannels = 16;

// Channel pressure and program messages carry a single data byte, so their data2 stays 0.
struct Message {
  std::uint8_t status = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
};

// The edit-state map has no transparent comparator, and a key longer than
// the small-string buffer would allocate, so the search compares views.
Values::const_iterator first_not_below(const Values& values, std::string_view key) noexcept {
  // The search relies on the map's byte-wise string order matching that of string_view. Map
  // iterators step one at a time, so the walk is linear in the map's size even though the
  // comparisons are few.
  return std::lower_bound(values.begin(), values.end(), key,
                          [](const auto& entry, std::string_view k) { return std::string_view(entry.first) < k; });
}

// A text shorter than the prefix yields a shorter piece and so compares unequal, without a
// separate length check.
bool starts_with(std::string_view text, std::string_view prefix) noexcept {
  return text.substr(0, prefix.size()) == prefix;
}

// A decimal number with an optional leading "+"; none when it is not one or
// does not fit 64 bits.
std::optional<std::uint64_t> parse_track_number(std::string_view text) noexcept {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned overflow would wrap to a wrong track number.
    // With n at 1844674407370955161 a digit of 5 still fits and gives the 64-bit maximum, while a
    // 6 is refused.
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

// The value stored under exactly this key when it is there and finite.
std::optional<double> finite_value(const Values& values, std::string_view key) noexcept {
  const auto at = first_not_below(values, key);
  // The search returns the nearest key at or after the wanted one, so equality has to be checked
  // here. Without that, a missing setting would take its neighbour's value.
  if (at == values.end() || std::string_view(at->first) != key || !std::isfinite(at->second)) return std::nullopt;
  return at->second;
}

// The per-track real-time settings of the notes.
struct NoteSettings {
  // The defaults leave a note as written: nothing added to velocity or pitch, length times 1.0,
  // and no shift. The delay is in ticks, since it is added to event ticks before they are
  // converted to samples.
  int velocity = 0;
  int transpose = 0;
  double duration = 1.0;
  std::int64_t delay = 0;
};

// Builds a key such as "rtp.12.velocity" for track 12. If the key cannot be created or a piece
// cannot be written, the setting counts as absent.
std::optional<double> rtp_value(const Values& values, davud_model::TrackId track, std::string_view name) noexcept {
  auto key = clips::Key::create(kRtpPrefix);
  if (!key || !key->write_u64(track.value) || !key->write_str(".") || !key->write_str(name)) return std::nullopt;
  return finite_value(values, key->as_str());
}

NoteSettings note_settings(const Values& values, davud_model::TrackId track) noexcept {
  NoteSettings s;
  // Clamping comes before the cast because converting a double outside the integer's range is
  // undefined. finite_value has already turned away NaN, which clamp would let through.
  if (const auto v = rtp_value(values, track, "velocity")) s.velocity = static_cast<int>(std::clamp(*v, -127.0, 127.0));
  if (const auto v = rtp_value(values, track, "transpose")) {
    s.transpose = static_cast<int>(std::clamp(*v, -127.0, 127.0));
  }
  // Stored as a percentage and used as a factor: 50 gives 0.5, so a note of 480 ticks lasts 240.
  // The limits keep the factor between 0.01 and 10.
  if (const auto v = rtp_value(values, track, "duration")) s.duration = std::clamp(*v, 1.0, 1000.0) / 100.0;
  if (const auto v = rtp_value(values, track, "delay")) {
    s.delay = static_cast<std::int64_t>(std::clamp(*v, -10'000'000.0, 10'000'000.0));
  }
  return s;
}

// Takes 64 bits so that callers can add a transposition first and clamp the sum, with no overflow
// in between.
std::uint8_t clamp_byte(std::int64_t v) noexcept {
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 127));
}

// The channel message of a controller event; none for an articulation.
std::optional<Message> message_for(const davud_midi::sequence::CtrlKind& kind, std::int32_t value,
                                   std::uint8_t channel, int transpose) noexcept {
  namespace seq = davud_midi::sequence;
  // Widened so that adding the pitch bend centre cannot overflow for values near the 32-bit limit.
  const std::int64_t v = value;
  return std::visit(
      [&](const auto& k) -> std::optional<Message> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, seq::Cc>) {
          return Message{static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(k.number & 0x7F),
                         clamp_byte(v)};
        } else if constexpr (std::is_same_v<K, seq::PitchBend>) {
          // Bend values are signed around a centre of 8192 and travel as two 7-bit halves, low
          // half first. A value of 0 becomes 8192, sent as 0 and 64; -8192 becomes 0, and 8191
          // becomes 16383.
          const auto bend = std::clamp<std::int64_t>(v + 8192, 0, 16383);
          return Message{static_cast<std::uint8_t>(0xE0 | channel), static_cast<std::uint8_t>(bend & 0x7F),
                         static_cast<std::uint8_t>((bend >> 7) & 0x7F)};
        } else if constexpr (std::is_same_v<K, seq::ChannelPressure>) {
          return Message{static_cast<std::uint8_t>(0xD0 | channel), clamp_byte(v), 0};
        } else if constexpr (std::is_same_v<K, seq::PolyPressure>) {
          // The key moves with the transposition, as the notes do in schedule_clip_notes, so that
          // the pressure reaches the pitch that is really sounding.
          return Message{static_cast<std::uint8_t>(0xA0 | channel), clamp_byte(std::int64_t{k.key} + transpose),
                         clamp_byte(v)};
        } else if constexpr (std::is_same_v<K, seq::Program>) {
          return Message{static_cast<std::uint8_t>(0xC0 | channel), clamp_byte(v), 0};
        } else {
          return std::nullopt;
        }
      },
      static_cast<const seq::CtrlKind::variant&>(kind));
}

void send(davud_dsp::Plugin& instrument, std::size_t offset, const Message& m) {
  instrument.midi(offset, m.status, m.data1, m.data2);
}

bool is_articulation(const CtrlEvent& e) noexcept {
  return std::holds_alternative<davud_midi::sequence::Articulation>(e.kind);
}

// The key of the articulation an event selects; none when its index names none.
std::optional<std::uint8_t> articulation_key(const Track& track, std::int32_t index) noexcept {
  if (index < 0 || static_cast<std::size_t>(index) >= track.articulations.size()) return std::nullopt;
  return std::min<std::uint8_t>(track.articulations[static_cast<std::size_t>(index)].key, 127);
}

const Sequence* midi_of(const Clip& clip) noexcept {
  // Clips with other content yield null, which the scheduling and chasing loops use to skip them.
  // The pointer is borrowed from the clip, not owned.
  const auto* content = std::get_if<davud_model::clip::MidiContent>(&clip.content);
  return content == nullptr ? nullptr : &content->sequence.get();
}

// Positions of one clip's events on the timeline.
struct ClipTime {
  // Held by reference, so a ClipTime must not outlive the session's tempo map.
  const davud_time::tempo::TempoMap& tempo;
  std::uint32_t rate;
  std::int64_t start_tick;

  // Event ticks count from the clip's start. The sum is formed in ticks and converted once, so
  // tempo changes before the event are reckoned from the timeline's beginning: a clip at tick 960
  // with an event at 480 asks for tick 1440.
  std::int64_t at(std::int64_t tick) const noexcept { return tempo.tick_to_samples(sat_add(start_tick, tick), rate); }
};

void remember_note(std::vector<std::uint8_t>& held, std::uint8_t pitch) {
  // A pitch is listed once at most, however many notes share it, and a full list takes no more.
  if (std::find(held.begin(), held.end(), pitch) != held.end() || held.size() >= kMaxHeldNotes) return;
  // Reserving the full capacity with the first note keeps later additions from allocating during a
  // block.
  if (held.capacity() < kMaxHeldNotes) held.reserve(kMaxHeldNotes);
  held.push_back(pitch);
}

void forget_note(std::vector<std::uint8_t>& held, std::uint8_t pitch) noexcept {
  const auto it = std::find(held.begin(), held.end(), pitch);
  if (it != held.end()) held.erase(it);
}

std::size_t seconds_to_samples(double seconds, std::uint32_t rate) noexcept {
  // Rounds down: at 44100 Hz a lead of 4 ms is 176 samples, from 176.4, and a length of 2 ms is
  // 88.
  return static_cast<std::size_t>(seconds * static_cast<double>(rate));
}

// Where a project keeps covered clips: the track's clips and the index of the
// one scheduled, whose events sound only where no clip above it covers it.
struct Layering {
  const davud_model::clip::ClipList* clips = nullptr;  // none: every clip sounds whole
  // Must be the clip's place in the full list, skipped clips included, because coverage is looked
  // up by it.
  std::size_t index = 0;

  bool heard(std::int64_t at) const noexcept { return clips == nullptr || clips::heard_at(*clips, index, at); }
  // A note heard from `on` ends where a clip above begins to cover it.
  std::int64_t end_of(std::int64_t on, std::int64_t off) const noexcept {
    return clips == nullptr ? off : clips::cover_after(*clips, index, on, off);
  }
};

// What one scheduling call shares between its clips.
struct BlockWindow {
  std::int64_t from = 0;  // A: block start on the track's MIDI timeline
  std::int64_t to = 0;    // B
  std::size_t frames = 0;
  std::size_t lead = 0;    // keyswitch lead (4 ms)
  std::size_t length = 0;  // keyswitch length (2 ms)
};

// Out of line: inlined into schedule_notes, g++ 12 warns of a read of the
// sounding keyswitch that only follows its check.
[[gnu::noinline]] void schedule_keyswitches(const Track& track, const Sequence& seq, const ClipTime& time,
                                            std::int64_t clip_end, const BlockWindow& w, davud_dsp::Plugin& instrument,
                                            HeldKeyswitch& keyswitch, std::optional<std::uint8_t>& sounding) {
  // An articulation's key is pressed ahead of the event so that the instrument has switched by the
  // time its notes arrive. Events up to this far past the block's end can therefore need a key
  // press inside it.
  const auto lead = static_cast<std::int64_t>(w.lead);
  // Last tick worth looking at, relative to the clip's start. The extra sample and tick allow for
  // rounding between samples and ticks; the exact test on k below discards any surplus.
  const std::int64_t up =
      sat_add(sat_sub(time.tempo.samples_to_ticks(sat_add(sat_add(w.to, lead), 1), time.rate), time.start_tick), 1);
  for (const CtrlEvent& e : seq.ctrls) {
    if (!is_articulation(e) || e.tick < 0 || e.tick > up) continue;
    const std::int64_t s = time.at(e.tick);
    const std::int64_t k = sat_sub(s, lead);
    const auto key = articulation_key(track, e.value);
    // The press time k decides which block sends the key, while the event's own time s must lie
    // before the clip's end. For a block from 0 to 512 with a lead of 192, an event at 600 is
    // pressed at offset 408.
    if (!key || k < w.from || k >= w.to || s >= clip_end) continue;
    const auto o = static_cast<std::size_t>(k - w.from);
    keyswitch.held = false;
    // The previous key is let go at the same offset, before the new one goes down, so two
    // articulations do not sound together.
    if (sounding) instrument.note_off(o, *sounding);
    instrument.note_on(o, *key, kKeyswitchVelocity);
    // With a length of 96 and 512 frames, a press at 408 is released at 504 in this block. A press
    // at 458 would end at 554, so it is recorded as held for the next call to release.
    if (o + w.length >= w.frames) {
      keyswitch = {true, *key};
      sounding = *key;
    } else {
      instrument.note_off(o + w.length, *key);
      sounding.reset();
    }
  }
}

void schedule_clip_notes(const Track& track, const Sequence& seq, const ClipTime& time, std::int64_t clip_end,
                         const NoteSettings& settings, std::int64_t lo, std::int64_t hi, const BlockWindow& w,
                         const Layering& layering, davud_dsp::Plugin& instrument, std::vector<std::uint8_t>& held) {
  for (const auto& note : seq.notes) {
    // The floor of 0 keeps a negative delay from moving a note ahead of its clip: a start of 10
    // with a delay of -20 becomes 0.
    const std::int64_t st = std::max<std::int64_t>(sat_add(note.start, settings.delay), 0);
    // The lowest velocity is 1 because MIDI reads a note-on with velocity 0 as a note-off. A
    // velocity of 20 with a setting of -50 becomes 1, and 100 with 40 becomes 127.
    const auto velocity = static_cast<std::uint8_t>(std::clamp(int{note.velocity} + settings.velocity, 1, 127));
    const auto pitch = static_cast<std::uint8_t>(std::clamp(int{note.pitch} + settings.transpose, 0, 127));
    // At least one tick, so shortening by the duration factor cannot bring a note to zero length.
    const std::int64_t length =
        std::max<std::int64_t>(davud_time::trunc_to_i64(static_cast<double>(note.length) * settings.duration), 1);
    const std::int64_t et = sat_add(st, length);
    // Notes that began in an earlier block pass this test while their end is still ahead, because
    // their note-off may fall into this one.
    if (st > hi || et < lo) continue;
    const std::int64_t on = time.at(st);
    // Judged by the note's start even when only its end lies in this block, so a note whose start
    // was covered gets no stray note-off.
    if (on >= clip_end || !layering.heard(on)) continue;
    const std::int64_t off = layering.end_of(on, std::min(time.at(et), clip_end));
    const auto channel = static_cast<std::uint8_t>(note.channel & 15);
    // Start and end are tested separately: a short note sends both calls in one block, and a
    // longer one is spread over several. The upper edge is excluded so that adjoining blocks do
    // not both send the same start.
    if (on >= w.from && on < w.to) {
      const auto offset = static_cast<std::size_t>(on - w.from);
      if (track.mpe) {
        instrument.note_on_channel(offset, channel, pitch, velocity);
      } else {
        instrument.note_on(offset, pitch, velocity);
      }
      remember_note(held, pitch);
    }
    if (off >= w.from && off < w.to) {
      const auto offset = static_cast<std::size_t>(off - w.from);
      if (track.mpe) {
        instrument.note_off_channel(offset, channel, pitch);
      } else {
        instrument.note_off(offset, pitch);
      }
      forget_note(held, pitch);
    }
  }
}

void schedule_controllers(const Track& track, const Sequence& seq, const ClipTime& time, std::int64_t clip_end,
                          const NoteSettings& settings, std::int64_t lo, std::int64_t hi, const BlockWindow& w,
                          const Layering& layering, davud_dsp::Plugin& instrument) {
  for (const CtrlEvent& e : seq.ctrls) {
    // Articulations are left to schedule_keyswitches, which sends them as notes rather than
    // controllers.
    if (is_articulation(e) || e.tick < 0) continue;
    const std::int64_t t = std::max<std::int64_t>(sat_add(e.tick, settings.delay), 0);
    if (t < lo || t > hi) continue;
    const std::int64_t s = time.at(t);
    if (s >= clip_end || s < w.from || s >= w.to || !layering.heard(s)) continue;
    // Without MPE everything goes out on channel 0, matching the single table row that
    // chase_controllers uses.
    const auto channel = static_cast<std::uint8_t>(track.mpe ? (e.channel & 15) : 0);
    if (const auto m = message_for(e.kind, e.value, channel, settings.transpose)) {
      send(instrument, static_cast<std::size_t>(s - w.from), *m);
    }
  }
}

struct ChaseSlot {
  std::int64_t at = 0;
  std::int32_t value = 0;
  // Tells an empty slot from a real event at position 0 with value 0.
  bool set = false;
};

std::optional<std::size_t> chase_slot(const davud_midi::sequence::CtrlKind& kind) noexcept {
  namespace seq = davud_midi::sequence;
  // The mask matches the one in message_for and keeps the index below the pitch bend slot. Poly
  // pressure has no slot, since it belongs to a single key, and is not chased.
  if (const auto* cc = std::get_if<seq::Cc>(&kind)) return std::size_t{cc->number & 0x7Fu};
  if (std::holds_alternative<seq::PitchBend>(kind)) return kPitchBendSlot;
  if (std::holds_alternative<seq::ChannelPressure>(kind)) return kPressureSlot;
  if (std::holds_alternative<seq::Program>(kind)) return kProgramSlot;
  return std::nullopt;
}

Message chase_message(std::size_t slot, std::int32_t value, std::uint8_t channel) noexcept {
  namespace seq = davud_midi::sequence;
  std::optional<Message> m;
  if (slot < kPitchBendSlot) {
    m = message_for(seq::CtrlKind{seq::Cc{static_cast<std::uint8_t>(slot)}}, value, channel, 0);
  } else if (slot == kPitchBendSlot) {
    m = message_for(seq::CtrlKind{seq::PitchBend{}}, value, channel, 0);
  } else if (slot == kPressureSlot) {
    m = message_for(seq::CtrlKind{seq::ChannelPressure{}}, value, channel, 0);
  } else {
    m = message_for(seq::CtrlKind{seq::Program{}}, value, channel, 0);
  }
  // The value is present because message_for returns a message for all four kinds built above; a
  // new slot of another kind would have to keep this true.
  return *m;
}

}  // namespace

void schedule_notes(const davud_model::session::Session& session, const davud_model::track::Track& track,
                    std::int64_t position, std::size_t frames, davud_dsp::Plugin& instrument,
                    std::vector<std::uint8_t>& held_notes, HeldKeyswitch& keyswitch, bool chased) {
  // Expects consecutive calls to pass the same held_notes and keyswitch, since a note or key begun
  // in one block may be released in a later one. `chased` says that the held key was pressed at
  // the start of this very block, or was still held through the chase.
  const std::uint32_t rate = session.sample_rate.hz;
  BlockWindow w;
  w.frames = frames;
  w.lead = seconds_to_samples(kKeyswitchLeadSeconds, rate);
  w.length = seconds_to_samples(kKeyswitchLengthSeconds, rate);

  // A keyswitch that was sounding when the call began is released by the
  // next articulation too, whichever way it was released here.
  std::optional<std::uint8_t> sounding;
  if (keyswitch.held) sounding = keyswitch.key;
  // A key left over from an earlier block is released at once. One from the chase gets its full
  // length first, and if the block is no longer than that it stays held for the next call.
  if (!chased) {
    if (keyswitch.held) {
      keyswitch.held = false;
      instrument.note_off(0, keyswitch.key);
    }
  } else if (w.length < frames) {
    if (keyswitch.held) {
      keyswitch.held = false;
      instrument.note_off(w.length, keyswitch.key);
    }
  }

  // A positive offset makes the track sound later: at position 48000 with an offset of 480, the
  // block starts at 47520 on the clips' timeline, so an event placed there is heard 480 samples
  // late.
  w.from = sat_sub(position, midi_offset(session.edit.values, track.id));
  w.to = sat_add(w.from, static_cast<std::int64_t>(std::min<std::size_t>(frames, INT64_MAX)));
  const auto& clips = track.clips();
  const auto& tempo = session.tempo;
  const std::int64_t from_tick = tempo.samples_to_ticks(w.from, rate);
  const std::int64_t to_tick = tempo.samples_to_ticks(w.to, rate);
  // Read when the first sounding clip is met and then reused, which spares the map searches for
  // blocks without MIDI.
  std::optional<NoteSettings> settings;

  // A project that keeps covered clips plays only the top one where clips overlap.
  const bool layered = session.edit.layered_editing;
  // Advanced in the loop header, so clips passed over with `continue` still count and the index
  // stays in step with the list.
  std::size_t index = 0;
  for (auto it = clips.begin(); it != clips.end(); ++it, ++index) {
    const Clip& clip = *it;
    const Sequence* seq = midi_of(clip);
    if (clip.muted || seq == nullptr || clip.start >= w.to || clip.end() <= w.from) continue;
    if (!settings) settings = note_settings(session.edit.values, track.id);
    const Layering layering{layered ? &clips : nullptr, index};
    const ClipTime time{tempo, rate, tempo.samples_to_ticks(clip.start, rate)};
    // Coarse tick limits that skip distant events before the costlier tempo conversion. The tick
    // of slack on either side covers rounding, and the sample comparisons make the final choice.
    const std::int64_t lo = sat_sub(sat_sub(from_tick, time.start_tick), 1);
    const std::int64_t hi = sat_add(sat_sub(to_tick, time.start_tick), 1);
    const std::int64_t clip_end = clip.end();
    if (!track.articulations.empty()) {
      schedule_keyswitches(track, *seq, time, clip_end, w, instrument, keyswitch, sounding);
    }
    schedule_clip_notes(track, *seq, time, clip_end, *settings, lo, hi, w, layering, instrument, held_notes);
    schedule_controllers(track, *seq, time, clip_end, *settings, lo, hi, w, layering, instrument);
  }
}

void chase_controllers(const davud_model::session::Session& session, const davud_model::track::Track& track,
                       std::int64_t position, davud_dsp::Plugin& instrument, HeldKeyswitch& keyswitch) {
  // Controller 121 is Reset All Controllers. It has to go first, as it would otherwise undo the
  // values restored below.
  instrument.midi(0, 0xB0, 121, 0);
  const std::uint32_t rate = session.sample_rate.hz;
  const auto lead = static_cast<std::int64_t>(seconds_to_samples(kKeyswitchLeadSeconds, rate));
  const std::int64_t from = sat_sub(position, midi_offset(session.edit.values, track.id));
  // Looks past the position by the lead, because an articulation slightly ahead may already have
  // had its key press time.
  const std::int64_t reach = sat_add(sat_add(from, lead), 1);

  // A fixed table, so gathering the latest values allocates nothing.
  std::array<std::array<ChaseSlot, kChaseSlots>, kMidiChannels> table{};
  std::optional<ChaseSlot> articulation;
  const auto& tempo = session.tempo;
  for (const Clip& clip : track.clips()) {
    const Sequence* seq = midi_of(clip);
    if (clip.muted || seq == nullptr || clip.start >= reach) continue;
    const ClipTime time{tempo, rate, tempo.samples_to_ticks(clip.start, rate)};
    const std::int64_t clip_end = clip.end();
    // Events exactly at the position are left out, since schedule_notes sends them in the block
    // that starts there.
    const std::int64_t limit = std::min(clip_end, from);
    for (const CtrlEvent& e : seq->ctrls) {
      if (e.tick < 0) continue;
      const std::int64_t s = time.at(e.tick);
      if (is_articulation(e)) {
        // Takes the articulations whose press time has passed, the counterpart of the `k < w.from`
        // test in schedule_keyswitches. With a start of 48000 and a lead of 192, an event at 48100
        // is chased, while one at 48192 is pressed by the scheduler.
        if (sat_sub(s, lead) < from && s < clip_end && (!articulation || s >= articulation->at)) {
          articulation = ChaseSlot{s, e.value, true};
        }
        continue;
      }
      const auto slot = chase_slot(e.kind);
      if (!slot || s >= limit) continue;
      ChaseSlot& entry = table[track.mpe ? (e.channel & 15u) : 0u][*slot];
      // The latest event wins whatever order the clips come in; on equal positions the one visited
      // last replaces the other.
      if (!entry.set || s >= entry.at) entry = ChaseSlot{s, e.value, true};
    }
  }

  const std::size_t channels = track.mpe ? kMidiChannels : 1;
  for (std::size_t ch = 0; ch < channels; ++ch) {
    // Slot order puts the controllers before the program, so bank select (controllers 0 and 32) is
    // in place when the program change arrives.
    for (std::size_t slot = 0; slot < kChaseSlots; ++slot) {
      const ChaseSlot& entry = table[ch][slot];
      if (entry.set) send(instrument, 0, chase_message(slot, entry.value, static_cast<std::uint8_t>(ch)));
    }
  }

  if (!articulation) return;
  const auto key = articulation_key(track, articulation->value);
  if (!key) return;
  // Lets go of the old key before pressing the new one. The new key is left marked as held, and
  // schedule_notes releases it. When no articulation applies, the function has returned above and
  // the keyswitch is unchanged.
  if (keyswitch.held) instrument.note_off(0, keyswitch.key);
  instrument.note_on(0, *key, kKeyswitchVelocity);
  keyswitch = {true, *key};
}

std::int64_t midi_offset(const std::map<std::string, double>& values, davud_model::TrackId track) noexcept {
  // Sorted keys put all entries with the prefix side by side, so the walk starts at the first and
  // stops at the first key without it.
  for (auto at = first_not_below(values, kOffsetPrefix); at != values.end(); ++at) {
    const std::string_view key = at->first;
    if (!starts_with(key, kOffsetPrefix)) break;
    const auto number = parse_track_number(key.substr(kOffsetPrefix.size()));
    // Numbers are compared instead of text, so "midi.offset.7" and "midi.offset.+7" both name
    // track 7. If both exist the "+" form is used, as it sorts first.
    if (!number || *number != track.value) continue;
    return std::isfinite(at->second) ? davud_time::trunc_to_i64(at->second) : 0;
  }
  return 0;
}

void sync_sample(strip::Strip& strip, std::optional<davud_model::SourceId> sample,
                 const davud_model::session::Session& session) {
  davud_model::source::SharedAudio wanted = sample ? session.pool.get(*sample) : nullptr;
  // Compares the audio object, not its contents, so an unchanged sample does not reach the
  // instrument again.
  if (wanted == strip.sample) return;
  std::shared_ptr<const davud_dsp::SampleSource> source;
  if (wanted && strip.instrument && strip.instrument->instance) source = std::make_shared<PoolSample>(wanted);
  hand_sample(strip, wanted, source);
}

void hand_sample(strip::Strip& strip, davud_model::source::SharedAudio& audio,
                 std::shared_ptr<const davud_dsp::SampleSource>& source) {
  // The instrument must be told before the swaps below, as afterwards `audio` and `source` hold
  // the strip's former objects.
  if (strip.instrument && strip.instrument->instance) {
    // The strip keeps its own reference, so the instrument letting go of the
    // old view never frees it here.
    strip.instrument->instance->set_sample(audio ? source : nullptr);
  }
  // Swapping hands the old sample and view back through the caller's references, so the caller
  // decides where they are freed: sync_sample on return, MixEngine by sending them back in the
  // kit.
  std::swap(strip.sample, audio);
  std::swap(strip.sample_source, source);
}

void drive_instrument(const davud_model::session::Session& session, const davud_model::track::Track& track,
                      strip::Strip& strip, std::int64_t position, std::size_t frames) {
  // Returns with chase_pending untouched, so the chase still takes place once the strip has an
  // instrument instance.
  if (!strip.instrument || !strip.instrument->instance) return;
  davud_dsp::Plugin& instrument = *strip.instrument->instance;
  bool chased = false;
  if (strip.chase_pending) {
    // One request gives one chase; MixEngine::reset raises the flag again.
    strip.chase_pending = false;
    chase_controllers(session, track, position, instrument, strip.keyswitch);
    chased = strip.keyswitch.held;
  }
  schedule_notes(session, track, position, frames, instrument, strip.note_state, strip.keyswitch, chased);
}

float PoolSample::sample_rate() const { return audio_ ? static_cast<float>(audio_->sample_rate()) : 0.0F; }

std::size_t PoolSample::num_channels() const { return audio_ ? audio_->channel_count() : 0; }

std::optional<davud_dsp::SampleChannel> PoolSample::channel(std::size_t index) const {
  // Without audio the other queries answer zero and this one none, so a view on a missing sample
  // reads as empty.
  if (!audio_ || index >= audio_->channel_count()) return std::nullopt;
  // Planar or interleaved alike: the view says where the samples lie.
  const davud_audio_io::ChannelView view = audio_->view(index);
  return davud_dsp::SampleChannel(view.data, view.frames, view.stride);
}

std::size_t PoolSample::frames() const { return audio_ ? audio_->frames() : 0; }

}  // namespace davud_mix::midi
