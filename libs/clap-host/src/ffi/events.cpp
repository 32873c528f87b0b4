/*
 * Translates between the host's own events and byte buffers and the C structures that CLAP
 * plug-ins read and write. to_raw() builds tagged records that the input list hands out by
 * pointer, and the output list collects parameter changes as pairs of id and value. The stream
 * functions do the same for saved state, reading from a byte source and appending to a byte
 * vector. The callbacks find their data through the ctx pointer, which must point at exactly the
 * type they cast it to, and they open a held section before touching it.
 */
#include "davud/clap_host/ffi/events.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "davud/plugin_guard/held_section.h"

namespace davud_clap_host::ffi::events {

namespace held_section = davud_plugin_guard::held_section;

namespace {

clap_event_header_t header_of(std::uint32_t size, std::uint32_t time, std::uint16_t type) {
  clap_event_header_t h{};
  h.size = size;
  h.time = time;
  h.space_id = CLAP_CORE_EVENT_SPACE_ID;
  h.type = type;
  h.flags = 0;
  return h;
}

clap_note_expression expression_id(Expression kind) {
  switch (kind) {
    case Expression::Tuning: return CLAP_NOTE_EXPRESSION_TUNING;
    case Expression::Pressure: return CLAP_NOTE_EXPRESSION_PRESSURE;
    case Expression::Brightness: return CLAP_NOTE_EXPRESSION_BRIGHTNESS;
    case Expression::Volume: return CLAP_NOTE_EXPRESSION_VOLUME;
  }
  // Reached just for a value outside the enumeration; the listed kinds have returned above.
  return CLAP_NOTE_EXPRESSION_VOLUME;
}

}  // namespace

// The tag says which member was filled in, and the header of that one is returned. The pointer
// leads into this object, so it is good only while the RawEvent stays where it is.
const clap_event_header_t* RawEvent::header() const {
  switch (tag) {
    case Tag::Note: return &note.header;
    case Tag::Param: return &param.header;
    case Tag::Midi: return &midi.header;
    case Tag::Expression: return &expression.header;
  }
  return &note.header;
}

// Converts one event for a block that starts at offset. With an offset of 256, an event at 300
// gets time 44, while one at 100 gets 0 instead of wrapping round to a huge unsigned number.
RawEvent to_raw(const Event& event, std::uint32_t offset) {
  const std::uint32_t time = event.time > offset ? event.time - offset : 0;
  RawEvent raw;
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, ParamValue>) {
          raw.tag = RawEvent::Tag::Param;
          raw.param = clap_event_param_value_t{};
          raw.param.header = header_of(sizeof(clap_event_param_value_t), time, CLAP_EVENT_PARAM_VALUE);
          raw.param.param_id = e.id;
          raw.param.cookie = nullptr;
          // In CLAP, -1 is a wildcard: with note, port, channel and key all left open, the value
          // applies to the whole plug-in and not to a single voice.
          raw.param.note_id = -1;
          raw.param.port_index = -1;
          raw.param.channel = -1;
          raw.param.key = -1;
          raw.param.value = e.value;
        } else if constexpr (std::is_same_v<T, NoteOn> || std::is_same_v<T, NoteOff>) {
          constexpr bool on = std::is_same_v<T, NoteOn>;
          raw.tag = RawEvent::Tag::Note;
          raw.note = clap_event_note_t{};
          raw.note.header =
              header_of(sizeof(clap_event_note_t), time, on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF);
          raw.note.note_id = -1;
          raw.note.port_index = 0;
          raw.note.channel = e.channel;
          raw.note.key = e.key;
          if constexpr (on) {
            raw.note.velocity = e.velocity;
          } else {
            // The host's note-off carries no velocity, so 0 is sent.
            raw.note.velocity = 0.0;
          }
        } else if constexpr (std::is_same_v<T, Midi>) {
          raw.tag = RawEvent::Tag::Midi;
          raw.midi = clap_event_midi_t{};
          raw.midi.header = header_of(sizeof(clap_event_midi_t), time, CLAP_EVENT_MIDI);
          raw.midi.port_index = 0;
          std::memcpy(raw.midi.data, e.data, 3);
        } else {
          raw.tag = RawEvent::Tag::Expression;
          raw.expression = clap_event_note_expression_t{};
          raw.expression.header =
              header_of(sizeof(clap_event_note_expression_t), time, CLAP_EVENT_NOTE_EXPRESSION);
          raw.expression.expression_id = expression_id(e.kind);
          raw.expression.note_id = -1;
          raw.expression.port_index = 0;
          raw.expression.channel = e.channel;
          // The expression is addressed by channel alone; the wildcard key makes it reach each
          // note sounding there.
          raw.expression.key = -1;
          raw.expression.value = e.value;
        }
      },
      event.kind);
  return raw;
}

// A list without data counts as empty. The size is capped at the largest 32-bit number, since a
// plain cast would wrap.
uint32_t in_events_size(const clap_input_events_t* list) {
  const held_section::Section held;
  if (list == nullptr || list->ctx == nullptr) return 0;
  const auto& events = *static_cast<const std::vector<RawEvent>*>(list->ctx);
  return static_cast<uint32_t>(std::min<std::size_t>(events.size(), std::numeric_limits<uint32_t>::max()));
}

// Returns a pointer into the vector itself, not a copy. The vector must not grow, shrink or be
// refilled while the plug-in may still be reading the event. An index past the end gives null.
const clap_event_header_t* in_events_get(const clap_input_events_t* list, uint32_t index) {
  const held_section::Section held;
  if (list == nullptr || list->ctx == nullptr) return nullptr;
  const auto& events = *static_cast<const std::vector<RawEvent>*>(list->ctx);
  if (index >= events.size()) return nullptr;
  return events[index].header();
}

// Keeps parameter values and drops other events. It answers true also for what it drops, so the
// plug-in is not told that the list is full and has no cause to push the same event again.
bool out_events_try_push(const clap_output_events_t* list, const clap_event_header_t* event) {
  const held_section::Section held;
  if (list == nullptr || list->ctx == nullptr || event == nullptr) return true;
  auto& changes = *static_cast<std::vector<std::pair<std::uint32_t, double>>*>(list->ctx);
  // The type is tested together with the size, because the cast below reads past the header and
  // needs the whole parameter structure to be there.
  if (event->space_id != CLAP_CORE_EVENT_SPACE_ID || event->type != CLAP_EVENT_PARAM_VALUE ||
      event->size < sizeof(clap_event_param_value_t)) {
    return true;
  }
  const auto* value = reinterpret_cast<const clap_event_param_value_t*>(event);
  // Infinite and NaN values are left out, and past kChangeRoom entries further changes are dropped
  // so that one plug-in cannot grow the list without limit.
  if (std::isfinite(value->value) && changes.size() < kChangeRoom) changes.emplace_back(value->param_id, value->value);
  return true;
}

// Copies what is left, up to the size asked for, and moves the position on. With 10 bytes and the
// position at 8, a request for 4 returns 2 and the next one returns 0, which is the end of the
// stream; -1 is kept for bad arguments.
int64_t istream_read(const clap_istream_t* stream, void* buffer, uint64_t size) {
  const held_section::Section held;
  if (stream == nullptr || stream->ctx == nullptr || buffer == nullptr) return -1;
  auto& source = *static_cast<InputBytes*>(stream->ctx);
  const std::size_t left = source.bytes.size() - std::min(source.position, source.bytes.size());
  const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(size, left));
  if (n > 0) std::memcpy(buffer, source.bytes.data() + source.position, n);
  source.position += n;
  return static_cast<int64_t>(n);
}

// The stream holds a bare pointer to the source, which must outlive each read made through it.
clap_istream_t input_stream(InputBytes& source) { return clap_istream_t{&source, &istream_read}; }

// Takes a write whole or not at all: one that would pass kStreamLimit returns -1 and leaves the
// sink as it was.
int64_t ostream_write(const clap_ostream_t* stream, const void* buffer, uint64_t size) {
  const held_section::Section held;
  if (stream == nullptr || stream->ctx == nullptr || buffer == nullptr) return -1;
  auto& sink = *static_cast<std::vector<std::uint8_t>*>(stream->ctx);
  // The size is tested alone first, because adding a number close to the 64-bit maximum to the
  // sink's length would wrap round and slip under the limit.
  if (size > kStreamLimit || sink.size() + size > kStreamLimit) return -1;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  sink.insert(sink.end(), bytes, bytes + size);
  return static_cast<int64_t>(size);
}

clap_ostream_t output_stream(std::vector<std::uint8_t>& sink) { return clap_ostream_t{&sink, &ostream_write}; }

}  // namespace davud_clap_host::ffi::events
