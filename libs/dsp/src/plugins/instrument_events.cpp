/*
 * Collects timed events for an instrument block, translates MIDI controller and pitch bend
 * messages into them, and keeps the output level that goes with them. Events are pushed in any
 * order with their frame offset and put in order when sorted is called.
 */
#include "davud/dsp/plugins/instrument_events.h"

#include <algorithm>
#include <cmath>

namespace davud_dsp::plugins::synth {

// A full queue refuses the event and counts it in dropped_, so the list never grows past
// kEventCapacity.
bool EventQueue::push(std::size_t offset, EventKind kind) {
  if (events_.size() >= kEventCapacity) {
    ++dropped_;
    return false;
  }
  events_.push_back(Event{kind, offset});
  return true;
}

std::span<const Event> EventQueue::sorted() {
  sort_events(std::span<Event>(events_));
  return events_;
}

std::optional<EventKind> translate_midi(MidiFlavour flavour, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  const std::uint8_t type = status & 0xF0;
  if (type == 0xE0) {
    if (flavour != MidiFlavour::Synth) return std::nullopt;
    // Two 7-bit halves form 0 to 16383 with 8192 as the centre. The range is two semitones each
    // way: 0 gives -2 semitones, a frequency ratio of about 0.891, and 8192 gives exactly 1.
    const int v = (data2 & 0x7F) * 128 + (data1 & 0x7F);
    const double semitones = (v - 8192) / 8192.0 * 2.0;
    return EventKind::pitch_bend(static_cast<float>(std::exp2(semitones / 12.0)));
  }
  if (type != 0xB0) return std::nullopt;
  switch (data1) {
    case 64:
      return EventKind::sustain_pedal(data2 >= 64);
    case 120:
    case 123:
      return EventKind::all_notes_off();
    case 121:
      if (flavour == MidiFlavour::Synth) return EventKind::reset_controllers();
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

float level_gain(float db) {
  if (std::isnan(db) || db <= -144.0f) return 0.0f;
  // The cap at 200 dB limits the gain to 1e10, which a float can hold, even for an infinite
  // setting.
  return static_cast<float>(std::pow(10.0, std::min(static_cast<double>(db), 200.0) / 20.0));
}

void InstrumentCore::prepare(float rate, std::size_t channel_count) {
  sample_rate = sanitize_rate(rate);
  channels = sane_channels(channel_count);
  // 0.02 seconds expressed in samples, 960 at 48000 Hz.
  level.coefficient = one_pole_samples(0.02 * static_cast<double>(sample_rate));
  events.clear();
}

void InstrumentCore::set_level_db(float db) {
  const float gain = level_gain(db);
  if (std::isfinite(gain)) level.target = gain;
}

}  // namespace davud_dsp::plugins::synth
