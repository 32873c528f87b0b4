/*
 * Parses a file in one pass: read_smf checks the header, walks the chunks and hands each track
 * body to read_track, which turns its events into notes and controller events. Tempos, meters,
 * markers and keys from all tracks gather in one shared Globals and are sorted at the end. The
 * event budget is shared in the same way, so it limits the file and not one track. The first error
 * ends the read, and no partial result is returned.
 */
#include "davud/midi/smf_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>

#include "davud/time/saturating.h"
#include "lossy_utf8.h"

namespace davud_midi::smf {

namespace {

using davud_midi::sequence::Note;

constexpr std::string_view kHeaderTooShort = "header chunk shorter than 6 bytes";
constexpr std::string_view kDataWithoutStatus = "data byte without running status";
constexpr std::string_view kSystemStatusInTrack = "system real-time/common status in a track";
constexpr std::string_view kStatusWhereData = "status byte where a data byte was expected";
constexpr std::string_view kFormatAbove2 = "SMF format greater than 2";

// The caller must have checked that 4 bytes are there. Each byte is widened before the shift, as a
// byte promoted to int could overflow when moved up by 24.
std::uint32_t read_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint16_t read_be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::unexpected<MidiError> fail(auto error) { return std::unexpected(MidiError{std::move(error)}); }

// Open notes of one track: a first-in first-out queue per (channel, key),
// indexed directly, with entries in one shared pool, so pairing a note off
// costs constant time and the table is a fixed size whatever the file holds.
class OpenNotes {
 public:
  static constexpr std::size_t kSlots = 16 * 128;

  OpenNotes() {
    head_.fill(kNone);
    tail_.fill(kNone);
  }

  // Reuses a released entry before growing the pool, so the pool is no larger than the highest
  // number of notes open at once. Released entries are chained through the same `next` field as
  // the queues.
  void push(std::size_t slot, std::int64_t start, std::uint8_t velocity) {
    std::uint32_t index;
    if (free_ != kNone) {
      index = free_;
      free_ = pool_[index].next;
      pool_[index] = Entry{start, velocity, kNone};
    } else {
      index = static_cast<std::uint32_t>(pool_.size());
      pool_.push_back(Entry{start, velocity, kNone});
    }
    if (tail_[slot] == kNone) {
      head_[slot] = index;
    } else {
      pool_[tail_[slot]].next = index;
    }
    tail_[slot] = index;
  }

  // The oldest open note of the slot, removed; nothing when none is open.
  std::optional<std::pair<std::int64_t, std::uint8_t>> pop(std::size_t slot) {
    const std::uint32_t index = head_[slot];
    if (index == kNone) return std::nullopt;
    const Entry entry = pool_[index];
    head_[slot] = entry.next;
    // The tail must be cleared along with the head, or the next push would link its note behind a
    // released entry and pop would not find it.
    if (entry.next == kNone) tail_[slot] = kNone;
    pool_[index].next = free_;
    free_ = index;
    return std::pair{entry.start, entry.velocity};
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  struct Entry {
    std::int64_t start;
    std::uint8_t velocity;
    std::uint32_t next;
  };
  std::array<std::uint32_t, kSlots> head_;
  std::array<std::uint32_t, kSlots> tail_;
  std::vector<Entry> pool_;
  std::uint32_t free_ = kNone;
};

// Undoes the slot number channel * 128 + key: slot 188 is channel 1, key 60. A note closed on its
// own start tick gets length 1.
Note closed_note(std::size_t slot, std::int64_t start, std::uint8_t velocity, std::uint8_t release,
                 std::int64_t end) {
  return Note{
      .pitch = static_cast<std::uint8_t>(slot % 128),
      .velocity = velocity,
      .release_velocity = release,
      .channel = static_cast<std::uint8_t>(slot / 128),
      .start = start,
      .length = std::max<std::int64_t>(1, davud_time::sat_sub(end, start)),
  };
}

template <typename T>
void stable_sort_by_tick(std::vector<T>& list) {
  std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) { return a.tick < b.tick; });
}

}  // namespace

std::expected<SmfTrack, MidiError> read_track(std::span<const std::uint8_t> chunk, std::uint64_t base_offset,
                                              const TickConv& conversion, Globals& globals,
                                              std::uint64_t& event_budget) {
  using namespace davud_midi::sequence;
  const std::size_t size = chunk.size();
  std::size_t pos = 0;
  auto offset = [&](std::size_t p) { return base_offset + p; };

  // A variable-length quantity of at most 4 bytes.
  auto read_varlen = [&]() -> std::expected<std::uint32_t, MidiError> {
    const std::size_t first = pos;
    std::uint32_t value = 0;
    // Each byte adds 7 bits, and a clear high bit ends the number: 81 48 gives 1 * 128 + 72 = 200.
    // Four bytes make at most 28 bits, so the value cannot overflow.
    for (int i = 0; i < 4; ++i) {
      if (pos >= size) return fail(MidiError::UnexpectedEnd{offset(pos), 1});
      const std::uint8_t byte = chunk[pos++];
      value = (value << 7) | (byte & 0x7F);
      if ((byte & 0x80) == 0) return value;
    }
    return fail(MidiError::VarLenTooLong{offset(first)});
  };

  std::uint64_t source_tick = 0;
  std::int64_t tick = 0;
  std::uint8_t status = 0;
  bool running_status = false;
  std::optional<std::string> name;
  Sequence sequence;
  OpenNotes open;

  while (pos < size) {
    // Meta and system exclusive events count too, including those that leave nothing in the
    // result.
    if (event_budget == 0) return fail(MidiError::TooManyEvents{kMaxEvents});
    --event_budget;

    auto delta = read_varlen();
    if (!delta) return std::unexpected(delta.error());
    // The sum is kept in source ticks and converted afresh for each event, so rounding does not
    // add up. At 1000 ticks per quarter, 100 steps of one tick end at 96; adding up rounded steps
    // would end at 100.
    source_tick = source_tick > std::numeric_limits<std::uint64_t>::max() - *delta
                      ? std::numeric_limits<std::uint64_t>::max()
                      : source_tick + *delta;
    tick = conversion.convert(source_tick);

    if (pos >= size) return fail(MidiError::UnexpectedEnd{offset(pos), 1});
    const std::size_t message_start = pos;
    // With the high bit clear the byte is data for the previous channel message, so it is not
    // consumed here. System exclusive and meta events clear running_status, and a data byte right
    // after one is an error.
    if (chunk[pos] & 0x80) {
      status = chunk[pos++];
    } else if (!running_status) {
      return fail(MidiError::Invalid{offset(pos), kDataWithoutStatus});
    }

    if (status == 0xF0 || status == 0xF7) {
      running_status = false;
      auto length = read_varlen();
      if (!length) return std::unexpected(length.error());
      // Comparing with the bytes left, rather than adding to pos, cannot overflow, since pos does
      // not exceed size.
      if (*length > size - pos) return fail(MidiError::UnexpectedEnd{offset(pos), *length});
      pos += *length;
      continue;
    }

    if (status == 0xFF) {
      running_status = false;
      if (pos >= size) return fail(MidiError::UnexpectedEnd{offset(pos), 1});
      const std::uint8_t type = chunk[pos++];
      auto length = read_varlen();
      if (!length) return std::unexpected(length.error());
      if (*length > size - pos) return fail(MidiError::UnexpectedEnd{offset(pos), *length});
      const auto data = chunk.subspan(pos, *length);
      pos += *length;
      // This leaves the event loop, being outside the switch. The rest of the chunk is ignored,
      // but the tick of this event still counts as the end for notes left open.
      if (type == 0x2F) break;
      switch (type) {
        case 0x03:
          // The first name wins, even an empty one, which is why name is an optional and not a
          // plain string.
          if (!name) name = davud_midi::detail::decode_utf8_lossy(data);
          break;
        case 0x06:
          globals.markers.push_back(Marker{tick, davud_midi::detail::decode_utf8_lossy(data)});
          break;
        case 0x51:
          if (data.size() == 3) {
            const std::uint32_t micros = (std::uint32_t{data[0]} << 16) | (std::uint32_t{data[1]} << 8) | data[2];
            // Microseconds per quarter become quarters per minute: 500000 gives 120. Zero would
            // divide by zero and is passed over.
            if (micros != 0) globals.tempos.push_back(TempoChange{tick, 60'000'000.0 / micros});
          }
          break;
        case 0x58:
          // The second byte is a power of two: 6 and 3 mean 6/8. An exponent of 7 gives 128, the
          // largest that fits in 8 bits; 8 would turn into 0.
          if (data.size() >= 2 && data[0] != 0 && data[1] <= 7) {
            globals.meters.push_back(MeterChange{tick, data[0], static_cast<std::uint8_t>(1u << data[1])});
          }
          break;
        case 0x59:
          if (data.size() >= 2) {
            // The byte is signed, with flats negative: 0xFD is -3.
            const auto sharps = static_cast<std::int8_t>(data[0]);
            if (sharps >= -7 && sharps <= 7) globals.keys.push_back(KeySignature{tick, sharps, data[1] == 1});
          }
          break;
        default:
          break;  // text, lyrics, sequencer data and the rest carry nothing we keep
      }
      continue;
    }

    if (status >= 0xF0) return fail(MidiError::Invalid{offset(message_start), kSystemStatusInTrack});

    // Channel message.
    auto data_byte = [&]() -> std::expected<std::uint8_t, MidiError> {
      if (pos >= size) return fail(MidiError::UnexpectedEnd{offset(pos), 1});
      if (chunk[pos] & 0x80) return fail(MidiError::Invalid{offset(message_start), kStatusWhereData});
      return chunk[pos++];
    };
    const std::uint8_t kind = status & 0xF0;
    const std::uint8_t channel = status & 0x0F;
    auto first = data_byte();
    if (!first) return std::unexpected(first.error());
    std::uint8_t second = 0;
    // Program change and channel pressure carry one data byte, the other channel messages two.
    if (kind != 0xC0 && kind != 0xD0) {
      auto byte = data_byte();
      if (!byte) return std::unexpected(byte.error());
      second = *byte;
    }
    running_status = true;

    // data_byte admits values below 128 only, so the highest slot is 15 * 128 + 127 = 2047, the
    // last in the table.
    const std::size_t slot = std::size_t{channel} * 128 + *first;
    switch (kind) {
      case 0x90:
        // A note-on with velocity 0 falls through and closes a note, with release velocity 64
        // since it carries none of its own. A note off with no open note is dropped.
        if (second > 0) {
          open.push(slot, tick, second);
          break;
        }
        [[fallthrough]];
      case 0x80:
        if (auto opened = open.pop(slot)) {
          const std::uint8_t release = kind == 0x90 ? 64 : second;
          sequence.notes.push_back(closed_note(slot, opened->first, opened->second, release, tick));
        }
        break;
      case 0xA0:
        sequence.ctrls.push_back(CtrlEvent{tick, channel, PolyPressure{*first}, second});
        break;
      case 0xB0:
        sequence.ctrls.push_back(CtrlEvent{tick, channel, Cc{*first}, second});
        break;
      case 0xC0:
        sequence.ctrls.push_back(CtrlEvent{tick, channel, Program{}, *first});
        break;
      case 0xD0:
        sequence.ctrls.push_back(CtrlEvent{tick, channel, ChannelPressure{}, *first});
        break;
      default:  // 0xE0 pitch bend, centred on 0
        // The low 7 bits come first: 0 and 64 give 0 + 8192 - 8192 = 0, and the range is -8192 to
        // 8191.
        sequence.ctrls.push_back(CtrlEvent{tick, channel, PitchBend{}, *first + 128 * second - 8192});
        break;
    }
  }

  // Notes still open end at the last event read.
  for (std::size_t slot = 0; slot < OpenNotes::kSlots; ++slot) {
    while (auto opened = open.pop(slot)) {
      sequence.notes.push_back(closed_note(slot, opened->first, opened->second, 64, tick));
    }
  }
  // Notes were added as they closed, so until here they stand in order of their ends, not their
  // starts.
  sequence.sort();
  return SmfTrack{name.value_or(std::string{}), std::move(sequence)};
}

std::expected<Smf, MidiError> read_smf(std::span<const std::uint8_t> bytes) {
  const std::uint64_t size = bytes.size();
  if (size < 4 || std::memcmp(bytes.data(), "MThd", 4) != 0) return fail(MidiError::NotSmf{});
  if (size < 8) return fail(MidiError::UnexpectedEnd{4, 4});
  const std::uint64_t header_length = read_be32(bytes.data() + 4);
  if (header_length < 6) return fail(MidiError::Invalid{4, kHeaderTooShort});
  // The length is held in 64 bits, so adding 8 cannot wrap. A header longer than 6 bytes is
  // accepted and its extra bytes are skipped.
  if (header_length + 8 > size) return fail(MidiError::ChunkTooLong{4, header_length});

  Smf smf;
  smf.format = read_be16(bytes.data() + 8);
  if (smf.format > 2) return fail(MidiError::Unsupported{kFormatAbove2});
  // The track-count word is not trusted: the tracks are the chunks present.
  auto conversion = TickConv::from_division(read_be16(bytes.data() + 12));
  if (!conversion) return std::unexpected(conversion.error());

  Globals globals;
  std::uint64_t event_budget = kMaxEvents;
  std::uint64_t o = header_length + 8;
  while (o < size) {
    if (size - o < 4) return fail(MidiError::UnexpectedEnd{o, 4});
    if (size - o < 8) return fail(MidiError::UnexpectedEnd{o + 4, 4});
    const std::uint64_t length = read_be32(bytes.data() + o + 4);
    // The checks above ensure at least 8 bytes are left, so the subtraction cannot go below zero.
    if (length > size - o - 8) return fail(MidiError::ChunkTooLong{o, length});
    // Chunks of other types are stepped over by their length and do not count as tracks.
    if (std::memcmp(bytes.data() + o, "MTrk", 4) == 0) {
      if (smf.tracks.size() >= kMaxTracks) return fail(MidiError::TooManyTracks{kMaxTracks});
      auto track = read_track(bytes.subspan(o + 8, length), o + 8, *conversion, globals, event_budget);
      if (!track) return std::unexpected(std::move(track.error()));
      smf.tracks.push_back(std::move(*track));
    }
    o += 8 + length;
  }

  // A format-1 conductor track carries only the file-wide lists.
  if (smf.format == 1 && !smf.tracks.empty()) {
    const SmfTrack& first = smf.tracks.front();
    const bool empty = first.sequence.notes.empty() && first.sequence.ctrls.empty();
    const bool has_globals = !globals.tempos.empty() || !globals.meters.empty() || !globals.markers.empty() ||
                             !globals.keys.empty();
    // With two or more tracks, an empty first one is dropped. A sole empty track goes only if it
    // has no name and the file-wide lists hold something, so a named one survives.
    if (empty && (smf.tracks.size() >= 2 || (first.name.empty() && has_globals))) {
      smf.tracks.erase(smf.tracks.begin());
    }
  }

  // Tracks were read one after another, so the lists run in tick order just within each track. The
  // stable sort merges them and keeps track order for entries on the same tick.
  stable_sort_by_tick(globals.tempos);
  stable_sort_by_tick(globals.meters);
  stable_sort_by_tick(globals.markers);
  stable_sort_by_tick(globals.keys);
  smf.tempos = std::move(globals.tempos);
  smf.meters = std::move(globals.meters);
  smf.markers = std::move(globals.markers);
  smf.keys = std::move(globals.keys);
  return smf;
}

}  // namespace davud_midi::smf
