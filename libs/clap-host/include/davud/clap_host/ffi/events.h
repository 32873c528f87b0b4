#pragma once
// The events a processor queues for a CLAP plug-in, their CLAP form, the
// event lists handed to the plug-in, and the byte streams of its state. The
// lists' and streams' callbacks are held sections (held_section.h), as the
// host's are.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include <clap/events.h>
#include <clap/stream.h>

namespace davud_clap_host::ffi::events {

inline constexpr std::size_t kEventRoom = 1024;
inline constexpr std::size_t kChangeRoom = 1024;
inline constexpr std::uint64_t kStreamLimit = 64ull * 1024 * 1024;

// The sizes the CLAP event records must have.
static_assert(sizeof(clap_event_param_value_t) == 56);
static_assert(sizeof(clap_event_note_t) == 40);
static_assert(sizeof(clap_event_midi_t) == 24);
static_assert(sizeof(clap_event_note_expression_t) == 40);
static_assert(sizeof(clap_event_transport_t) == 104);

struct ParamValue {
  std::uint32_t id = 0;
  double value = 0.0;
  friend bool operator==(const ParamValue&, const ParamValue&) = default;
};
struct NoteOn {
  std::uint8_t key = 0;
  std::uint8_t channel = 0;
  double velocity = 0.0;  // 0..1
  friend bool operator==(const NoteOn&, const NoteOn&) = default;
};
struct NoteOff {
  std::uint8_t key = 0;
  std::uint8_t channel = 0;
  friend bool operator==(const NoteOff&, const NoteOff&) = default;
};
struct Midi {
  std::uint8_t data[3] = {0, 0, 0};
  friend bool operator==(const Midi&, const Midi&) = default;
};
enum class Expression : std::uint8_t { Tuning, Pressure, Brightness, Volume };
struct NoteExpression {
  std::uint8_t channel = 0;
  Expression kind = Expression::Tuning;
  double value = 0.0;
  friend bool operator==(const NoteExpression&, const NoteExpression&) = default;
};

// One queued event; `time` counts samples from the start of the processor's block.
struct Event {
  std::uint32_t time = 0;
  std::variant<ParamValue, NoteOn, NoteOff, Midi, NoteExpression> kind;
  friend bool operator==(const Event&, const Event&) = default;
};

// One CLAP event, each member aligned for its own type.
struct RawEvent {
  enum class Tag : std::uint8_t { Note, Param, Midi, Expression };
  Tag tag = Tag::Note;
  union {
    clap_event_note_t note;
    clap_event_param_value_t param;
    clap_event_midi_t midi;
    clap_event_note_expression_t expression;
  };
  RawEvent() : note{} {}
  const clap_event_header_t* header() const;
};

// The CLAP form of an event, at its time minus `offset` (0 when negative).
RawEvent to_raw(const Event& event, std::uint32_t offset);

// Input list: context is a std::vector<RawEvent>.
uint32_t in_events_size(const clap_input_events_t* list);
const clap_event_header_t* in_events_get(const clap_input_events_t* list, uint32_t index);
// Output list: context is a std::vector<std::pair<uint32_t, double>> with its
// full room reserved; keeps finite core parameter values only, never grows.
bool out_events_try_push(const clap_output_events_t* list, const clap_event_header_t* event);

// A stream reading from bytes.
struct InputBytes {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
};
int64_t istream_read(const clap_istream_t* stream, void* buffer, uint64_t size);
clap_istream_t input_stream(InputBytes& source);

// A stream appending to bytes, refusing to grow past 64 MiB.
int64_t ostream_write(const clap_ostream_t* stream, const void* buffer, uint64_t size);
clap_ostream_t output_stream(std::vector<std::uint8_t>& sink);

}  // namespace davud_clap_host::ffi::events
