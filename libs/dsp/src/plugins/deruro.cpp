/*
 * Plays struck notes as sums of decaying sine partials, slightly stretched from exact harmonics,
 * in a fixed pool of voices. Notes and MIDI messages are queued as events; process() hands them to
 * apply() between spans of audio and mixes the active voices chunk by chunk. strike() settles a
 * note's pitch, brightness and decay when it starts, so a later tone change reaches new notes
 * only, while the release time is read afresh in each process() call. Voice state carries over
 * from one block to the next, and the steps and decay factors in it are tied to the sample rate in
 * force at the strike.
 */
#include "davud/dsp/plugins/deruro.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "sin_exp2_lanes.h"

namespace davud_dsp::plugins::deruro {

namespace {

enum DeruroParam : std::size_t { kLevel, kTone, kRelease };

constexpr float kPianoTwoPi = 2.0f * std::numbers::pi_v<float>;
// Close to ln(1000), so exp(-6.908 / (T * sr)) applied once a sample for T seconds leaves a
// thousandth of the level, which is -60 dB.
constexpr double kPianoSixtyDb = 6.908;

}  // namespace

const PluginInfo& deruro_info() {
  static const PluginInfo info{"deruro",
                               "Deruro",
                               "Deruro",
                               {
                                   {"level", "Level", -48, 6, -8, Unit::Db, Taper::Linear, {}},
                                   {"tone", "Tone", 0, 100, 55, Unit::Percent, Taper::Linear, {}},
                                   {"release", "Release", 30, 1500, 180, Unit::Ms, Taper::Log, {}},
                               },
                               Category::Instrument,
                               true};
  return info;
}

Deruro::Deruro() : params_(deruro_info().params) {
  core_.level = Smoother{0.4f, 0.4f, 0.0f};
  core_.set_level_db(params_.value_at(kLevel));
}

void Deruro::clear_voices() { voices_.fill(Voice{}); }

// Ends in reset(), so preparing again silences sounding voices, drops queued events and lifts the
// pedal.
void Deruro::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  core_.prepare(sample_rate, channels);
  core_.set_level_db(params_.value_at(kLevel));
  reset();
}

void Deruro::reset() {
  clear_voices();
  core_.events.clear();
  pedal_ = false;
  core_.level.jump();
}

// A refused value leaves the level alone. The level is set again whichever parameter changed; tone
// and release need nothing here because they are read where they are used.
bool Deruro::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  core_.set_level_db(params_.value_at(kLevel));
  return true;
}

// Counts the release time alone: 180 ms at 48000 Hz gives 8640 samples. A product that is not
// finite or not positive gives 0, which keeps it away from the cast to an unsigned integer.
std::size_t Deruro::tail_samples() const {
  const double samples = static_cast<double>(params_.value_at(kRelease)) * core_.sample_rate / 1000.0;
  return std::isfinite(samples) && samples > 0.0 ? static_cast<std::size_t>(samples) : 0;
}

void Deruro::note_on(std::size_t offset, std::uint8_t note, std::uint8_t velocity) {
  core_.events.push(offset, synth::EventKind::note_on(note, velocity));
}

void Deruro::note_off(std::size_t offset, std::uint8_t note) { core_.events.push(offset, synth::EventKind::note_off(note)); }

// Messages that translate_midi() gives no event for are dropped here.
void Deruro::midi(std::size_t offset, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  if (auto kind = synth::translate_midi(synth::MidiFlavour::Piano, status, data1, data2)) core_.events.push(offset, *kind);
}

// Queued at offset 0 instead of applied at once, so voices change only while process() runs.
void Deruro::all_notes_off() { core_.events.push(0, synth::EventKind::all_notes_off()); }

void Deruro::apply(const synth::EventKind& event) {
  using synth::EventTag;
  switch (event.tag) {
    case EventTag::NoteOn:
      // A note-on with velocity 0 means note-off in MIDI, so it falls through to the release code.
      if (event.velocity > 0) {
        strike(event.note, event.velocity);
        return;
      }
      [[fallthrough]];
    case EventTag::NoteOff:
      for (Voice& voice : voices_) {
        if (!voice.active || voice.note != event.note) continue;
        if (pedal_) {
          // With the pedal down the voice stays held and is only marked, so the damper does not
          // engage yet. A voice released before the pedal went down has held false and is not
          // caught again.
          if (voice.held) voice.sustained = true;
        } else {
          voice.held = false;
        }
      }
      return;
    case EventTag::AllNotesOff:
      // The pedal is lifted too; otherwise the next note-off would still be caught by it. The
      // voices are not cut but fade at the release rate.
      pedal_ = false;
      for (Voice& voice : voices_) {
        voice.held = false;
        voice.sustained = false;
      }
      return;
    case EventTag::SustainPedal:
      pedal_ = event.down;
      if (!event.down) {
        for (Voice& voice : voices_) {
          // A voice without the mark still has its key down, or is already released, so lifting
          // the pedal leaves it as it is.
          if (!voice.sustained) continue;
          voice.held = false;
          voice.sustained = false;
        }
      }
      return;
    case EventTag::PitchBend:
    case EventTag::ResetControllers:
      return;
  }
}

// Picks a voice in three passes: the one already sounding this note, then the first idle one, then
// the one struck longest ago. Reusing the note's own voice keeps a repeated key from filling the
// pool, and means one note has at most one active voice.
void Deruro::strike(std::uint8_t note, std::uint8_t velocity) {
  ++strike_counter_;
  std::size_t index = kVoices;
  for (std::size_t i = 0; i < kVoices && index == kVoices; ++i) {
    if (voices_[i].active && voices_[i].note == note) index = i;
  }
  for (std::size_t i = 0; i < kVoices && index == kVoices; ++i) {
    if (!voices_[i].active) index = i;
  }
  if (index == kVoices) {
    index = 0;
    for (std::size_t i = 1; i < kVoices; ++i) {
      // Ages are strike counter values, so the smallest belongs to the oldest strike.
      if (voices_[i].age < voices_[index].age) index = i;
    }
  }
  const double sr = core_.sample_rate;
  // Equal temperament around note 69 at 440 Hz: note 81 gives 880 Hz and note 57 gives 220 Hz.
  const double f0 = 440.0 * std::exp2((static_cast<double>(note) - 69.0) / 12.0);
  const double w = std::min(1.0, velocity / 127.0);
  const double tone = std::clamp(static_cast<double>(params_.value_at(kTone)) / 100.0, 0.0, 1.0);
  // The stretch grows with pitch up to a cap of 0.0028. At 261.6 Hz it is 0.00035, which puts
  // partial 4 at sqrt(1 + 0.00035 * 16), about 1.0028 times its harmonic place.
  const double b = std::min(std::pow(f0 / 261.6, 1.1), 8.0) * 0.00035;
  // Low notes ring longer: 7 s at 220 Hz, about 3.75 s at 880 Hz, held between 0.9 and 14 s.
  const double base_decay = std::clamp(7.0 * std::pow(220.0 / f0, 0.45), 0.9, 14.0);
  // The exponent of the partials' roll-off, lower being brighter. At tone 0 it is 2.3 for any
  // velocity; at tone 100 and full velocity it is 1.0, so velocity brightens a note only as far as
  // tone lets it.
  const double slope = 2.3 - 1.3 * (0.65 * w + 0.35) * tone;

  Voice& voice = voices_[index];
  voice = Voice{};
  voice.note = note;
  voice.active = true;
  voice.held = true;
  voice.age = strike_counter_;

  std::array<double, Voice::kPartials> weights{};
  double weight_sum = 0.0;
  for (std::size_t i = 0; i < Voice::kPartials; ++i) {
    const double k = static_cast<double>(i + 1);
    const double fk = k * f0 * std::sqrt(1.0 + b * k * k);
    // Frequencies rise with k, so the loop can stop here. The remaining weights keep their initial
    // 0, which becomes the amplitude 0 that render_voice() skips.
    if (fk > 0.45 * sr) break;  // this partial and every higher one stay silent
    // In turns per sample and at most 0.45, which keeps phase plus step below 2 as the fast path
    // in advance_phases() needs.
    voice.steps[i] = static_cast<float>(fk / sr);
    weights[i] = i == 0 ? 1.0 : std::pow(k, -slope);
    weight_sum += weights[i];
    // Higher partials die sooner: with a base of 7 s the second one gets 7 / 1.55, about 4.5 s.
    const double decay_time = std::max(base_decay / (1.0 + 0.55 * (k - 1.0)), 0.005);
    voice.decays[i] = static_cast<float>(std::exp(-kPianoSixtyDb / (decay_time * sr)));
  }
  // Dividing by the weight sum holds the amplitudes' total to 0.3 at full velocity, however many
  // partials sound. The floor of 0.02 gives velocities 1 to 11 the same loudness, and the floor of
  // 1 prevents a division by zero when even the first partial is too high to sound.
  const double g = std::max(std::pow(w, 1.6), 0.02) * 0.3 / std::max(weight_sum, 1.0);
  for (std::size_t i = 0; i < Voice::kPartials; ++i) voice.amplitudes[i] = static_cast<float>(weights[i] * g);

  // Note 60 sits in the middle. Note 84 gives 0.15, so the left gain is 0.85 and the right stays
  // at 1: one side is cut and the other is never raised.
  const float pan = static_cast<float>(std::clamp((static_cast<double>(note) - 60.0) / 48.0, -1.0, 1.0) * 0.3);
  voice.pan = {std::min(1.0f - pan, 1.0f), std::min(1.0f + pan, 1.0f)};
}

void Deruro::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), core_.channels);
  frames = frames_in(channels, core_.channels, frames);
  const double sr = core_.sample_rate;
  const double release_s = std::max(static_cast<double>(params_.value_at(kRelease)) / 1000.0, 0.005);
  // The two per-sample values shared by the voices in this block: the damper factor of a released
  // note, and a ramp step that reaches full level in 1.5 ms, 72 samples at 48000 Hz.
  const Decay decay{static_cast<float>(std::exp(-kPianoSixtyDb / (release_s * sr))), static_cast<float>(1.0 / (0.0015 * sr))};
  synth::run_spans(
      core_.events, frames, [this](const synth::EventKind& e) { apply(e); },
      [&](std::size_t begin, std::size_t end) {
        // The mix buffers hold kChunk frames, so a longer span is cut into pieces.
        for (std::size_t at = begin; at < end; at += kChunk) {
          const std::size_t count = std::min(kChunk, end - at);
          std::array<float, kChunk> left{};
          std::array<float, kChunk> right{};
          for (Voice& voice : voices_) {
            if (voice.active) render_voice(voice, count, decay, left, right);
          }
          for (std::size_t t = 0; t < count; ++t) {
            // Stepped once per frame, outside the channel loop; inside it the smoothing would run
            // faster with more channels.
            const float level = core_.level.step();
            if (n == 1) {
              // Mono takes the average of both sides. With more channels the even ones get the
              // left side and the odd ones the right.
              channels[0][at + t] = (left[t] + right[t]) * 0.5f * level;
            } else {
              for (std::size_t c = 0; c < n; ++c) channels[c][at + t] = (c % 2 == 0 ? left[t] : right[t]) * level;
            }
          }
        }
      });
}

// The phases of the run are known ahead (they depend on nothing else), so
// their sines are taken in one call; the partials are then summed frame by
// frame in their order with the same skip rule: a silent partial (amplitude
// 0) adds nothing and its phase stays where it is.
void Deruro::render_voice(Voice& voice, std::size_t count, const Decay& decay, std::array<float, kChunk>& left,
                          std::array<float, kChunk>& right) {
  constexpr std::size_t kP = Voice::kPartials;
  std::array<float, kChunk * kP> sines;
  std::array<float, kChunk * kP> phases_after;
  // Both paths fill sines with the angle before each step and phases_after with the phase after
  // it. The fallback overwrites whatever the fast path wrote and starts from voice.phases, which
  // that path leaves untouched.
  if (!advance_phases(voice, count, sines, phases_after)) {
    std::array<float, kP> phase = voice.phases;
    for (std::size_t t = 0; t < count; ++t) {
      for (std::size_t k = 0; k < kP; ++k) {
        sines[t * kP + k] = kPianoTwoPi * phase[k];
        const float p = phase[k] + voice.steps[k];
        phase[k] = p - std::floor(p);
        phases_after[t * kP + k] = phase[k];
      }
    }
  }
  // Works in place: the array holds angles before this call and their sines after it.
  sin_exp2_lanes::sin_block(sines.data(), sines.data(), count * kP);
  for (std::size_t t = 0; t < count; ++t) {
    float s = 0.0f;
    float loudest = 0.0f;
    for (std::size_t k = 0; k < kP; ++k) {
      float& amplitude = voice.amplitudes[k];
      if (!(amplitude > 0.0f)) continue;
      s += sines[t * kP + k] * amplitude;
      voice.phases[k] = phases_after[t * kP + k];
      // The damper multiplies on top of the partial's own decay, so a released note falls faster
      // than either factor alone would make it.
      amplitude *= voice.decays[k] * voice.damper;
      loudest = std::max(loudest, amplitude);
    }
    voice.ramp = std::min(voice.ramp + decay.ramp_step, 1.0f);
    // Set after this frame's decay, so the release starts to bite one frame later.
    if (!voice.held) voice.damper = decay.release;
    // Ends the voice once every partial is below 1e-5. With no audible partial at all, loudest
    // stays 0 and the voice ends on its first frame.
    if (loudest < 1e-5f) voice.active = false;
    left[t] += s * voice.ramp * voice.pan[0];
    right[t] += s * voice.ramp * voice.pan[1];
    // The last frame has been added by now; the rest of the chunk gets nothing from this voice.
    if (!voice.active) return;
  }
}

// Four partials a step. For p = phase + step in [0, 2) (where a phase below 1
// and a step below 1 put it) std::floor(p) is 0 or 1, and (p - that) + 0 has
// the bits of p - std::floor(p), the sign of a zero included; a lane outside
// that range hands the run back to std::floor.
bool Deruro::advance_phases(const Voice& voice, std::size_t count, std::array<float, kChunk * Voice::kPartials>& args,
                            std::array<float, kChunk * Voice::kPartials>& phases_after) {
  using F4 = float __attribute__((vector_size(16)));
  using M4 = std::int32_t __attribute__((vector_size(16)));
  constexpr std::size_t kP = Voice::kPartials;
  constexpr std::size_t kGroups = kP / 4;
  static_assert(kP % 4 == 0);
  std::array<F4, kGroups> phase;
  std::array<F4, kGroups> step;
  std::memcpy(phase.data(), voice.phases.data(), sizeof phase);
  std::memcpy(step.data(), voice.steps.data(), sizeof step);
  const F4 zero{};
  const F4 one = zero + 1.0f;
  const F4 two = zero + 2.0f;
  M4 outside{};
  for (std::size_t t = 0; t < count; ++t) {
    for (std::size_t h = 0; h < kGroups; ++h) {
      const F4 arg = kPianoTwoPi * phase[h];
      std::memcpy(&args[t * kP + 4 * h], &arg, sizeof arg);
      const F4 p = phase[h] + step[h];
      // The range test is negated as a whole, so a NaN counts as outside too. Marks are gathered
      // over the run and checked once at the end.
      outside |= ~((p >= zero) & (p < two));
      // For example, phase 0.9 and step 0.3 give 1.2, so 1 is taken off and 0.2 remains.
      const F4 whole = p >= one ? one : zero;
      phase[h] = (p - whole) + zero;
      std::memcpy(&phases_after[t * kP + 4 * h], &phase[h], sizeof phase[h]);
    }
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (outside[i] != 0) return false;
  }
  return true;
}

}  // namespace davud_dsp::plugins::deruro
