#pragma once
// How notes reach the built-in instruments: every note, release, channel
// message and all-notes-off becomes an Event with a frame offset in the
// instrument's EventQueue; process sorts the queue and applies each event
// exactly at its frame while it renders, so a note starts on the sample the
// caller asked for. Also the state every instrument shares (rate, channels,
// output level) and the decibel rule of Level parameters.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "davud/dsp/util.h"

namespace davud_dsp::plugins::synth {

enum class EventTag : std::uint8_t { NoteOn, NoteOff, AllNotesOff, SustainPedal, PitchBend, ResetControllers };

// A tagged value: the tag and its payload (note and velocity, pedal state or
// a bend ratio); unused fields stay at their defaults.
struct EventKind {
  EventTag tag = EventTag::AllNotesOff;
  std::uint8_t note = 0;
  std::uint8_t velocity = 0;
  bool down = false;   // SustainPedal
  float ratio = 1.0f;  // PitchBend: frequency ratio, 1 = no bend

  static constexpr EventKind note_on(std::uint8_t note, std::uint8_t velocity) { return {EventTag::NoteOn, note, velocity}; }
  static constexpr EventKind note_off(std::uint8_t note) { return {EventTag::NoteOff, note}; }
  static constexpr EventKind all_notes_off() { return {EventTag::AllNotesOff}; }
  static constexpr EventKind sustain_pedal(bool down) { return {EventTag::SustainPedal, 0, 0, down}; }
  static constexpr EventKind pitch_bend(float ratio) { return {EventTag::PitchBend, 0, 0, false, ratio}; }
  static constexpr EventKind reset_controllers() { return {EventTag::ResetControllers}; }
  friend bool operator==(const EventKind&, const EventKind&) = default;
};

struct Event {
  EventKind kind;
  std::size_t offset = 0;  // frame within the next processed block
  friend bool operator==(const Event&, const Event&) = default;
};

inline constexpr std::size_t kEventCapacity = 512;
// What the owner logs for each dropped event (warning, off the audio thread).
inline constexpr std::string_view kEventLogTarget = "davud_dsp::plugins::synth";
inline constexpr std::string_view kQueueFullMessage = "instrument event queue full; dropping event";

// Pending events of one instrument. Room for 512 is reserved at creation, so
// push never allocates; a full queue drops the new event and counts it. The
// audio thread must not write a log, so the owner takes the count between
// blocks and logs one warning per dropped event.
class EventQueue {
 public:
  EventQueue() { events_.reserve(kEventCapacity); }

  // False when the queue was full and the event was dropped.
  bool push(std::size_t offset, EventKind kind);
  // Sorts in place by offset (stable) and returns the events.
  std::span<const Event> sorted();
  void clear() { events_.clear(); }
  std::size_t size() const { return events_.size(); }
  bool empty() const { return events_.empty(); }

  // Events dropped since the last call; the count restarts at 0.
  std::uint64_t take_dropped() {
    const std::uint64_t n = dropped_;
    dropped_ = 0;
    return n;
  }
  std::uint64_t dropped() const { return dropped_; }

 private:
  std::vector<Event> events_;
  std::uint64_t dropped_ = 0;
};

// Which channel messages an instrument understands.
enum class MidiFlavour : std::uint8_t { Synth, Piano };

// The event a three-byte channel message becomes, or nothing: pitch bend
// (synth only, +-2 semitones), controller 64 (pedal), 120 and 123 (all notes
// off) and 121 (reset controllers, synth only). The channel nibble is
// ignored; note messages are ignored (notes come through note_on/note_off).
std::optional<EventKind> translate_midi(MidiFlavour flavour, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

// Level parameters: -144 dB or below, or NaN, is 0; else 10^(min(dB, 200)/20).
float level_gain(float db);

// The state every built-in instrument keeps beside its voices.
struct InstrumentCore {
  EventQueue events;
  float sample_rate = kDefaultSampleRate;
  std::size_t channels = 0;
  Smoother level;

  // Sanitised rate and channel count, 20 ms level glide, queue emptied.
  // The owner then sets the level target and jumps the smoother.
  void prepare(float rate, std::size_t channel_count);
  // A new target from a Level value; a non-finite gain keeps the old one.
  void set_level_db(float db);
};

// One block of an instrument: the queued events are sorted, copied aside
// (at most 512) and the queue emptied; before each frame i every event with
// an offset of i or less is applied, and at the last frame every remaining
// one, whatever its offset. A block without frames applies every event at
// once. The frames between events are handed over whole: render(begin, end)
// renders the frames [begin, end), which no event splits, for instruments
// that work on a run of frames at once.
template <class Apply, class RenderSpan>
void run_spans(EventQueue& queue, std::size_t frames, Apply&& apply, RenderSpan&& render) {
  std::array<Event, kEventCapacity> due;
  const auto sorted = queue.sorted();
  const std::size_t count = sorted.size() < kEventCapacity ? sorted.size() : kEventCapacity;
  for (std::size_t e = 0; e < count; ++e) due[e] = sorted[e];
  queue.clear();
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < frames) {
    const bool last = i + 1 == frames;
    while (next < count && (last || due[next].offset <= i)) apply(due[next++].kind);
    // An event still due lies after i, and the last frame takes every one left.
    std::size_t end = frames;
    if (next < count) end = due[next].offset < frames - 1 ? due[next].offset : frames - 1;
    render(i, end);
    i = end;
  }
  while (next < count) apply(due[next++].kind);
}

// The same schedule, frame by frame: render(i) renders frame i.
template <class Apply, class Render>
void run_block(EventQueue& queue, std::size_t frames, Apply&& apply, Render&& render) {
  run_spans(queue, frames, apply, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) render(i);
  });
}

}  // namespace davud_dsp::plugins::synth
