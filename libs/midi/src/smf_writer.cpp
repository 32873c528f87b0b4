/*
 * Turns an Smf into the bytes of a standard MIDI file. write_smf emits the header, then passes a
 * list of timed WEvent messages for the conductor track and for each SmfTrack to write_track,
 * which sorts it and appends one chunk. The tick in a WEvent is absolute, and its order number
 * settles what comes first on a shared tick; deltas exist only inside write_track. Note ends go
 * through trim_overlaps before messages are built, so a note-off cannot cut a later note of the
 * same pitch and channel. Errors travel back as MidiError, and no partial file is returned.
 */
#include "davud/midi/smf_writer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <numeric>
#include <tuple>

#include "davud/time/saturating.h"

namespace davud_midi::smf {

namespace {

using davud_midi::sequence::CtrlEvent;
using davud_midi::sequence::Note;

constexpr std::uint64_t kMaxVarLen = 0x0FFF'FFFF;  // the largest 4-byte quantity

std::unexpected<MidiError> write_error(std::string message) {
  return std::unexpected(MidiError{MidiError::Write{std::move(message)}});
}

std::unexpected<MidiError> varlen_error(std::uint64_t value) {
  return write_error("value " + std::to_string(value) + " does not fit in a MIDI variable-length quantity");
}

// Splits the value into 7-bit groups, lowest first, then emits them highest first with the top bit
// set on all but the last. For example 200 gives groups 0x48 and 0x01 and is written as 81 48.
// Zero still gives one byte because the loop runs once. The value must not exceed kMaxVarLen, or
// the four groups overflow; callers check this first.
template <typename Bytes>
void append_varlen(Bytes& out, std::uint32_t value) {
  char groups[4];
  int count = 0;
  do {
    groups[count++] = static_cast<char>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 1) out.push_back(static_cast<typename Bytes::value_type>(groups[--count] | 0x80));
  out.push_back(static_cast<typename Bytes::value_type>(groups[0]));
}

void append_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint8_t limit_7bit(std::int64_t value) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 127)); }

// Data bytes must already be within 0..127, since a set top bit would make a reader take them for
// a status byte.
std::string channel_message(std::uint8_t status, std::uint8_t first) {
  return std::string{static_cast<char>(status), static_cast<char>(first)};
}

std::string channel_message(std::uint8_t status, std::uint8_t first, std::uint8_t second) {
  return std::string{static_cast<char>(status), static_cast<char>(first), static_cast<char>(second)};
}

// Both sorting and delta arithmetic use unsigned ticks, so the clamp must come before the cast: a
// negative tick cast directly would become a huge one.
std::uint64_t written_tick(std::int64_t tick) { return static_cast<std::uint64_t>(clamp_tick(tick)); }

std::string shortest_decimal(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// The bytes of a controller event, or nothing for kinds without a message.
std::string ctrl_message(const CtrlEvent& event) {
  using namespace davud_midi::sequence;
  const std::uint8_t channel = event.channel & 0x0F;
  const std::uint8_t value = limit_7bit(event.value);
  // The event's value is kept twice: value is already cut to 7 bits for the messages with one
  // value byte, while raw keeps the full range that pitch bend needs.
  struct Encode {
    std::uint8_t channel;
    std::uint8_t value;
    std::int32_t raw;
    std::string operator()(const Cc& cc) const {
      return channel_message(0xB0 | channel, std::min<std::uint8_t>(cc.number, 127), value);
    }
    std::string operator()(const PitchBend&) const {
      // The wheel is centred on 8192 and sent low 7 bits first, so raw 0 becomes the data bytes 00
      // 40. Widening to 64 bits before the addition keeps a large raw value from overflowing.
      const auto wheel = static_cast<std::uint16_t>(std::clamp<std::int64_t>(std::int64_t{raw} + 8192, 0, 16383));
      return channel_message(0xE0 | channel, wheel & 0x7F, static_cast<std::uint8_t>(wheel >> 7));
    }
    std::string operator()(const ChannelPressure&) const { return channel_message(0xD0 | channel, value); }
    std::string operator()(const PolyPressure& poly) const {
      return channel_message(0xA0 | channel, std::min<std::uint8_t>(poly.key, 127), value);
    }
    std::string operator()(const Program&) const { return channel_message(0xC0 | channel, value); }
    std::string operator()(const Articulation&) const { return {}; }
  };
  return std::visit(Encode{channel, value, event.value}, static_cast<const CtrlKind::variant&>(event.kind));
}

// Stops at the first invalid tempo, meter or marker. The order numbers 0 to 3 put tempo, meter,
// key and marker in that sequence when they share a tick.
std::expected<std::vector<WEvent>, MidiError> conductor_events(const Smf& smf) {
  std::vector<WEvent> events;
  events.reserve(smf.tempos.size() + smf.meters.size() + smf.keys.size() + smf.markers.size());
  for (const TempoChange& tempo : smf.tempos) {
    if (!std::isfinite(tempo.bpm) || !(tempo.bpm > 0)) {
      return write_error("invalid tempo " + shortest_decimal(tempo.bpm) + " bpm");
    }
    // The file stores microseconds per quarter note in three bytes: 120 bpm gives 500000, written
    // 07 A1 20. The upper clamp means tempos below about 3.58 bpm are all written as the slowest
    // value that fits.
    const std::int64_t micros = std::clamp<std::int64_t>(davud_time::round_to_i64(60'000'000.0 / tempo.bpm), 1, 0xFF'FFFF);
    const std::uint8_t data[3] = {static_cast<std::uint8_t>(micros >> 16), static_cast<std::uint8_t>(micros >> 8),
                                  static_cast<std::uint8_t>(micros)};
    events.push_back(WEvent{*meta(0x51, data), written_tick(tempo.tick), 0});
  }
  for (const MeterChange& meter : smf.meters) {
    // Only the exponent is stored, so a denominator of 8 is written as 3 and one such as 6 has no
    // encoding. Zero needs its own test because the bit trick would accept it.
    if (meter.denominator == 0 || (meter.denominator & (meter.denominator - 1)) != 0) {
      return write_error("meter denominator " + std::to_string(meter.denominator) + " is not a power of two");
    }
    const std::uint8_t data[4] = {meter.numerator, static_cast<std::uint8_t>(std::countr_zero(meter.denominator)),
                                  24, 8};
    events.push_back(WEvent{*meta(0x58, data), written_tick(meter.tick), 1});
  }
  for (const KeySignature& key : smf.keys) {
    // Flats are negative and keep their two's complement form in the byte, so -3 is written as FD.
    const std::uint8_t data[2] = {static_cast<std::uint8_t>(std::clamp<std::int8_t>(key.sharps, -7, 7)),
                                  static_cast<std::uint8_t>(key.minor ? 1 : 0)};
    events.push_back(WEvent{*meta(0x59, data), written_tick(key.tick), 2});
  }
  for (const Marker& marker : smf.markers) {
    auto bytes = meta(0x06, std::span(reinterpret_cast<const std::uint8_t*>(marker.text.data()), marker.text.size()));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    events.push_back(WEvent{std::move(*bytes), written_tick(marker.tick), 3});
  }
  return events;
}

// Builds the messages in list order, not time order; write_track sorts them later. Bytes wider
// than the format allows are limited here, and the source notes stay unchanged.
std::expected<std::vector<WEvent>, MidiError> track_events(const SmfTrack& track) {
  const auto& notes = track.sequence.notes;
  std::vector<WEvent> events;
  events.reserve(2 * notes.size() + track.sequence.ctrls.size() + 1);
  if (!track.name.empty()) {
    auto bytes = meta(0x03, std::span(reinterpret_cast<const std::uint8_t*>(track.name.data()), track.name.size()));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    events.push_back(WEvent{std::move(*bytes), 0, 0});
  }

  // Every note lasts at least one tick.
  std::vector<std::uint64_t> ends(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const Note& note = notes[i];
    ends[i] = std::max(written_tick(davud_time::sat_add(note.start, note.length)), written_tick(note.start) + 1);
  }
  // This must run before the note-offs are built, because it shortens the entries of ends that
  // they take their ticks from.
  const std::vector<bool> dropped = trim_overlaps(notes, ends);

  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (dropped[i]) continue;
    const Note& note = notes[i];
    const std::uint8_t channel = note.channel & 0x0F;
    const std::uint8_t pitch = std::min<std::uint8_t>(note.pitch, 127);
    // A note-on with velocity 0 counts as a note-off in MIDI, so the lowest velocity written is 1.
    const std::uint8_t velocity = std::clamp<std::uint8_t>(note.velocity, 1, 127);
    const std::uint8_t release = std::min<std::uint8_t>(note.release_velocity, 127);
    // On a shared tick the order numbers put note-offs (1) before controllers (2) and note-ons
    // (3). A repeated note is thus released before it is struck again, and a controller change
    // takes effect before the new note sounds.
    events.push_back(WEvent{channel_message(0x90 | channel, pitch, velocity), written_tick(note.start), 3});
    events.push_back(WEvent{channel_message(0x80 | channel, pitch, release), ends[i], 1});
  }
  for (const CtrlEvent& event : track.sequence.ctrls) {
    std::string bytes = ctrl_message(event);
    if (bytes.empty()) continue;  // articulations live in the track, not in the file
    events.push_back(WEvent{std::move(bytes), written_tick(event.tick), 2});
  }
  return events;
}

}  // namespace

// Fails only when the data is too long for a variable-length size, so callers with small fixed
// arrays dereference the result directly. The 6 reserved bytes cover FF, the type and up to four
// length bytes.
std::expected<std::string, MidiError> meta(std::uint8_t type, std::span<const std::uint8_t> data) {
  if (data.size() > kMaxVarLen) return varlen_error(data.size());
  std::string out;
  out.reserve(data.size() + 6);
  out.push_back(static_cast<char>(0xFF));
  out.push_back(static_cast<char>(type));
  append_varlen(out, static_cast<std::uint32_t>(data.size()));
  out.append(reinterpret_cast<const char*>(data.data()), data.size());
  return out;
}

// Sorts indices, not notes, so both the result and ends stay in the caller's order. Channel, pitch
// and start are compared as they will be written: two notes that differ only before limiting count
// as the same key. Afterwards no two kept notes of one key sound at once.
std::vector<bool> trim_overlaps(std::span<const sequence::Note> notes, std::span<std::uint64_t> ends) {
  std::vector<bool> dropped(notes.size(), false);
  std::vector<std::size_t> order(notes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto key = [&](std::size_t i) {
    const auto& note = notes[i];
    return std::tuple(note.channel & 0x0F, std::min<std::uint8_t>(note.pitch, 127), clamp_tick(note.start));
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto ka = key(a);
    const auto kb = key(b);
    if (ka != kb) return ka < kb;
    return ends[a] > ends[b];  // longest first
  });

  std::size_t current = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t i = order[k];
    if (k == 0) {
      current = i;
      continue;
    }
    const auto [channel, pitch, start] = key(i);
    const auto [current_channel, current_pitch, current_start] = key(current);
    if (channel != current_channel || pitch != current_pitch) {
      current = i;
    } else if (start == current_start) {
      // The sort put the longest of these first, so current already covers this note. It stays
      // current, and the dropped note's end is never used to cut anything.
      dropped[i] = true;
    } else {
      // With notes at 0..960 and 480..1440, the first now ends at 480. The later start is strictly
      // greater here, so the cut note keeps at least one tick.
      if (static_cast<std::uint64_t>(start) < ends[current]) ends[current] = static_cast<std::uint64_t>(start);
      current = i;
    }
  }
  return dropped;
}

// Sorts the caller's events in place. The chunk is built in a separate buffer because its size
// precedes its data, and because out must stay unchanged on failure.
std::expected<void, MidiError> write_track(std::vector<std::uint8_t>& out, std::vector<WEvent>& events) {
  std::stable_sort(events.begin(), events.end(),
                   [](const WEvent& a, const WEvent& b) { return std::tie(a.tick, a.order) < std::tie(b.tick, b.order); });

  std::vector<std::uint8_t> data;
  data.reserve(events.size() * 4 + 4);
  std::uint64_t previous_tick = 0;
  int running_status = -1;
  for (const WEvent& event : events) {
    // The sort guarantees ticks never decrease, so this unsigned subtraction cannot wrap.
    const std::uint64_t delta = event.tick - previous_tick;
    if (delta > kMaxVarLen) return varlen_error(delta);
    previous_tick = event.tick;
    append_varlen(data, static_cast<std::uint32_t>(delta));

    const auto* bytes = reinterpret_cast<const std::uint8_t*>(event.bytes.data());
    const bool channel_message = !event.bytes.empty() && bytes[0] >= 0x80 && bytes[0] <= 0xEF;
    if (!channel_message) {
      data.insert(data.end(), bytes, bytes + event.bytes.size());
      // Meta events cancel running status, so the next channel message must repeat its status
      // byte. The value -1 matches no byte.
      running_status = -1;
    } else if (bytes[0] == running_status) {
      // The status equals that of the previous message and is left out: after 90 3C 64, a second
      // note-on is just 40 64.
      data.insert(data.end(), bytes + 1, bytes + event.bytes.size());
    } else {
      data.insert(data.end(), bytes, bytes + event.bytes.size());
      running_status = bytes[0];
    }
  }
  // A delta of 0 followed by the end-of-track event, which must close the chunk and be counted in
  // its size.
  for (std::uint8_t byte : {0x00, 0xFF, 0x2F, 0x00}) data.push_back(byte);

  if (data.size() > 0xFFFF'FFFFull) return write_error("track larger than 4 GiB");
  out.insert(out.end(), {'M', 'T', 'r', 'k'});
  append_be32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return {};
}

std::expected<std::vector<std::uint8_t>, MidiError> write_smf(const Smf& smf) {
  const bool has_globals = !smf.tempos.empty() || !smf.meters.empty() || !smf.markers.empty() || !smf.keys.empty();
  // The conductor track comes first even when it has no events, so the first SmfTrack is always
  // the second chunk. Three tracks give a count of 4; a completely empty Smf gives a header with a
  // count of 0.
  const bool conductor = has_globals || !smf.tracks.empty();
  const std::uint64_t track_count = smf.tracks.size() + (conductor ? 1 : 0);
  if (track_count > 65535) return write_error("more than 65535 tracks");

  // The header declares format 1 and a division of 0x03C0, or 960 ticks per quarter note. Ticks
  // are written unscaled, so the Smf must already use that resolution.
  std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1,
                                   static_cast<std::uint8_t>(track_count >> 8), static_cast<std::uint8_t>(track_count),
                                   0x03, 0xC0};
  if (conductor) {
    auto events = conductor_events(smf);
    if (!events) return std::unexpected(std::move(events.error()));
    if (auto written = write_track(out, *events); !written) return std::unexpected(std::move(written.error()));
  }
  for (const SmfTrack& track : smf.tracks) {
    auto events = track_events(track);
    if (!events) return std::unexpected(std::move(events.error()));
    if (auto written = write_track(out, *events); !written) return std::unexpected(std::move(written.error()));
  }
  return out;
}

}  // namespace davud_midi::smf
