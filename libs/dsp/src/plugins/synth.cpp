#include "davud/dsp/plugins/synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include <immintrin.h>

#include "sin_exp2_lanes.h"
#include "tan_lanes.h"

namespace davud_dsp::plugins::synth {

namespace {

enum SynthParam : std::size_t {
  kOsc1Wave,
  kOsc2Wave,
  kOsc2Semitones,
  kOsc2Detune,
  kOscMix,
  kCutoff,
  kResonance,
  kFilterEnvAmount,
  kAmpAttack,
  kAmpDecay,
  kAmpSustain,
  kAmpRelease,
  kFilterAttack,
  kFilterDecay,
  kFilterSustain,
  kFilterRelease,
  kGlide,
  kVelocity,
  kLevel,
};

// 0..3 select saw, square, sine and triangle; anything else the saw.
Waveform synth_waveform(float value) {
  switch (static_cast<int>(std::lround(value))) {
    case 1:
      return Waveform::Square;
    case 2:
      return Waveform::Sine;
    case 3:
      return Waveform::Triangle;
    default:
      return Waveform::Saw;
  }
}

float note_frequency(std::uint8_t note) {
  return static_cast<float>(440.0 * std::exp2((std::min<int>(note, 127) - 69) / 12.0));
}

}  // namespace

const PluginInfo& synth_info() {
  static const PluginInfo info{
      "subtractive_synth",
      "Zuvaz Synth",
      "Zuvaz",
      {
          {"osc1_wave", "Osc 1", 0, 3, 0, Unit::Choice, Taper::Linear, {"Saw", "Square", "Sine", "Triangle"}},
          {"osc2_wave", "Osc 2", 0, 3, 0, Unit::Choice, Taper::Linear, {"Saw", "Square", "Sine", "Triangle"}},
          {"osc2_semitones", "Osc 2 Pitch", -24, 24, 0, Unit::Semitones, Taper::Linear, {}},
          {"osc2_detune", "Osc 2 Detune", -100, 100, 7, Unit::Cents, Taper::Linear, {}},
          {"osc_mix", "Osc Mix", 0, 100, 50, Unit::Percent, Taper::Linear, {}},
          {"cutoff", "Cutoff", 20, 20000, 2000, Unit::Hz, Taper::Log, {}},
          {"resonance", "Resonance", 0, 100, 20, Unit::Percent, Taper::Linear, {}},
          {"filter_env_amount", "Filter Env", -100, 100, 30, Unit::Percent, Taper::Linear, {}},
          {"amp_attack", "Amp Attack", 0.5f, 5000, 5, Unit::Ms, Taper::Log, {}},
          {"amp_decay", "Amp Decay", 1, 5000, 200, Unit::Ms, Taper::Log, {}},
          {"amp_sustain", "Amp Sustain", 0, 100, 70, Unit::Percent, Taper::Linear, {}},
          {"amp_release", "Amp Release", 1, 10000, 300, Unit::Ms, Taper::Log, {}},
          {"filter_attack", "Filter Attack", 0.5f, 5000, 5, Unit::Ms, Taper::Log, {}},
          {"filter_decay", "Filter Decay", 1, 5000, 300, Unit::Ms, Taper::Log, {}},
          {"filter_sustain", "Filter Sustain", 0, 100, 30, Unit::Percent, Taper::Linear, {}},
          {"filter_release", "Filter Release", 1, 10000, 300, Unit::Ms, Taper::Log, {}},
          {"glide", "Glide", 0, 1000, 0, Unit::Ms, Taper::Linear, {}},
          {"velocity", "Velocity Sens", 0, 100, 70, Unit::Percent, Taper::Linear, {}},
          {"level", "Level", -48, 6, -6, Unit::Db, Taper::Linear, {}},
      },
      Category::Instrument,
      true};
  return info;
}

SubtractiveSynth::SubtractiveSynth() : params_(synth_info().params) {
  core_.level = Smoother{0.5f, 0.5f, 0.0f};
  update();
}

void SubtractiveSynth::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  core_.prepare(sample_rate, channels);
  cutoff_.coefficient = core_.level.coefficient;
  update();
  reset();
}

void SubtractiveSynth::reset() {
  voices_.fill(SynthVoice{});
  core_.events.clear();
  glide_source_valid_ = false;
  core_.level.jump();
  cutoff_.jump();
  pedal_ = false;
  bend_ = 1.0f;
}

bool SubtractiveSynth::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update();
  return true;
}

void SubtractiveSynth::update() {
  const auto v = [this](std::size_t i) { return params_.value_at(i); };
  const float sr = core_.sample_rate;
  amp_settings_ = AdsrSettings::from(v(kAmpAttack), v(kAmpDecay), v(kAmpSustain), v(kAmpRelease), sr);
  filter_settings_ = AdsrSettings::from(v(kFilterAttack), v(kFilterDecay), v(kFilterSustain), v(kFilterRelease), sr);
  const float glide = v(kGlide);
  // A time constant of a third of the glide time: ~95 % of the way when it ends.
  glide_coefficient_ = glide >= 0.5f ? one_pole_samples(static_cast<double>(sr) * (glide / 3.0) * 0.001) : 0.0f;
  core_.set_level_db(v(kLevel));
  if (std::isfinite(v(kCutoff))) cutoff_.target = v(kCutoff);
  frame_.wave1 = synth_waveform(v(kOsc1Wave));
  frame_.wave2 = synth_waveform(v(kOsc2Wave));
  frame_.osc2_ratio = static_cast<float>(std::exp2((v(kOsc2Semitones) + v(kOsc2Detune) / 100.0) / 12.0));
  frame_.mix = v(kOscMix) / 100.0f;
  frame_.damping = 2.0f - 1.95f * v(kResonance) / 100.0f;
  frame_.env_depth = v(kFilterEnvAmount) / 100.0f * 6.0f;
}

std::size_t SubtractiveSynth::tail_samples() const {
  const double samples = static_cast<double>(params_.value_at(kAmpRelease)) * core_.sample_rate / 1000.0;
  return std::isfinite(samples) && samples > 0.0 ? static_cast<std::size_t>(samples) : 0;
}

void SubtractiveSynth::note_on(std::size_t offset, std::uint8_t note, std::uint8_t velocity) {
  core_.events.push(offset, EventKind::note_on(note, velocity));
}

void SubtractiveSynth::note_off(std::size_t offset, std::uint8_t note) { core_.events.push(offset, EventKind::note_off(note)); }

void SubtractiveSynth::midi(std::size_t offset, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  if (auto kind = translate_midi(MidiFlavour::Synth, status, data1, data2)) core_.events.push(offset, *kind);
}

void SubtractiveSynth::all_notes_off() { core_.events.push(0, EventKind::all_notes_off()); }

std::size_t SubtractiveSynth::pick_voice(std::uint8_t note) const {
  for (std::size_t i = 0; i < kVoices; ++i) {
    if (!voices_[i].amp_env.idle() && voices_[i].note == note) return i;
  }
  for (std::size_t i = 0; i < kVoices; ++i) {
    if (voices_[i].amp_env.idle()) return i;
  }
  // Released voices before held ones, then the quietest; ties to the lowest index.
  std::size_t best = 0;
  for (std::size_t i = 1; i < kVoices; ++i) {
    const SynthVoice& a = voices_[i];
    const SynthVoice& b = voices_[best];
    if (a.held != b.held ? !a.held : a.amp_env.level < b.amp_env.level) best = i;
  }
  return best;
}

void SubtractiveSynth::release_voice(SynthVoice& voice) {
  voice.amp_env.release();
  voice.filter_env.release();
}

void SubtractiveSynth::apply(const EventKind& event) {
  switch (event.tag) {
    case EventTag::NoteOn: {
      if (event.velocity == 0) {
        apply(EventKind::note_off(event.note));
        return;
      }
      const float f = note_frequency(event.note);
      SynthVoice& voice = voices_[pick_voice(event.note)];
      const float s = params_.value_at(kVelocity) / 100.0f;
      voice.velocity_gain = static_cast<float>(std::min<int>(event.velocity, 127)) * s / 127.0f + (1.0f - s);
      const bool gliding = glide_coefficient_ > 0.0f;
      const float start = gliding && glide_source_valid_ ? last_frequency_ : f;
      if (voice.amp_env.idle()) {
        voice.frequency = start;
        voice.filter_state = {0.0f, 0.0f};
        voice.osc1.phase = 0.0f;
        voice.osc1.pink = {};
        voice.osc2.phase = 0.37f;
      } else if (!gliding) {
        voice.frequency = f;
      }
      voice.target_frequency = f;
      voice.note = event.note;
      voice.amp_env.start();
      voice.filter_env.start();
      voice.held = true;
      voice.sustained = false;
      last_frequency_ = f;
      glide_source_valid_ = true;
      return;
    }
    case EventTag::NoteOff:
      for (SynthVoice& voice : voices_) {
        if (!voice.held || voice.note != event.note) continue;
        voice.held = false;
        if (pedal_) {
          voice.sustained = true;
        } else {
          release_voice(voice);
        }
      }
      return;
    case EventTag::AllNotesOff:
      for (SynthVoice& voice : voices_) {
        voice.held = false;
        voice.sustained = false;
        release_voice(voice);
      }
      return;
    case EventTag::SustainPedal:
      pedal_ = event.down;
      if (!event.down) {
        for (SynthVoice& voice : voices_) {
          if (!voice.sustained) continue;
          voice.sustained = false;
          release_voice(voice);
        }
      }
      return;
    case EventTag::PitchBend:
      bend_ = event.ratio;
      return;
    case EventTag::ResetControllers:
      apply(EventKind::sustain_pedal(false));
      bend_ = 1.0f;
      return;
  }
}

void SubtractiveSynth::prepare_voice(std::size_t v, std::size_t count) {
  SynthVoice& voice = voices_[v];
  const Waveform wave1 = frame_.wave1;
  const Waveform wave2 = frame_.wave2;
  const float r2 = frame_.osc2_ratio;
  const float mix = frame_.mix;
  const float k = frame_.damping;
  const float depth = frame_.env_depth;
  const float sr = core_.sample_rate;
  const float upper = 0.45f * sr;
  const float g = glide_coefficient_;
  ChunkScratch& c = scratch_;
  FilterTerms& terms = voice.filter_terms;
  // An idle voice has nothing to make (and no event comes inside a chunk).
  if (voice.amp_env.idle()) {
    c.frames[v] = 0;
    return;
  }
  // First the envelopes of the voice's frames, noting where its envelope
  // gain must be made anew; no event comes inside a chunk, so a voice that
  // falls idle stays so to its end. They step in locals, which the stores
  // to the scratch cannot touch, so that they stay in registers.
  std::size_t frames = 0;
  std::size_t gains = 0;
  Adsr amp_env = voice.amp_env;
  Adsr filter_env = voice.filter_env;
  const AdsrSettings amp_settings = amp_settings_;
  const AdsrSettings filter_settings = filter_settings_;
  float env_exponent = terms.env_exponent;
  bool any_resting = false;
  for (; frames < count && !amp_env.idle(); ++frames) {
    c.ampv[v][frames] = amp_env.step(amp_settings);
    const float fenv = filter_env.step(filter_settings);
    const float exponent = fenv * depth;
    // Only a sustaining or finished envelope holds still. In its other stages
    // the terms change nearly every frame, and a look-up whose hits come and
    // go (as an envelope nears its goal) would cost more than it saves.
    const bool resting = filter_env.stage == AdsrStage::Sustain || filter_env.stage == AdsrStage::Idle;
    c.resting[frames] = resting;
    any_resting |= resting;
    // == and not the bits: 2 to the -0 and to the +0 are both 1.
    if (!(resting && exponent == env_exponent)) {
      env_exponent = exponent;
      c.gain[gains++] = exponent;
    }
    c.gains_made[frames] = static_cast<std::uint8_t>(gains);
  }
  voice.amp_env = amp_env;
  voice.filter_env = filter_env;
  terms.env_exponent = env_exponent;
  c.frames[v] = static_cast<std::int32_t>(frames);
  if (frames == 0) return;
  sin_exp2_lanes::exp2_block(c.gain.data(), c.gain.data(), gains);
  // The pitch of those frames, then the oscillators. A voice that has
  // reached its pitch (or does not glide) stays there: target + g * 0 is
  // the target, so every frame takes the same steps.
  if (g > 0.0f && voice.frequency != voice.target_frequency) {
    for (std::size_t f = 0; f < frames; ++f) {
      voice.frequency = voice.target_frequency + g * (voice.frequency - voice.target_frequency);
      c.step1[f] = voice.frequency * bend_;
      c.step2[f] = voice.frequency * bend_ * r2;
    }
    // The divisions apart, where they go four at a time.
    for (std::size_t f = 0; f < frames; ++f) {
      c.step1[f] = c.step1[f] / sr;
      c.step2[f] = c.step2[f] / sr;
    }
  } else {
    voice.frequency = voice.target_frequency;
    const float step1 = voice.frequency * bend_ / sr;
    const float step2 = voice.frequency * bend_ * r2 / sr;
    std::fill_n(c.step1.begin(), frames, step1);
    std::fill_n(c.step2.begin(), frames, step2);
  }
  Osc::run_pair(voice.osc1, wave1, c.step1.data(), c.osc1.data(), voice.osc2, wave2, c.step2.data(), c.osc2.data(), frames);
  float* input = c.input[v].data();
  for (std::size_t f = 0; f < frames; ++f) input[f] = c.osc1[f] * (1.0f - mix) + c.osc2[f] * mix;
  // Then the cutoffs, noting where the filter terms must be made anew (the
  // last terms' keys kept in locals, which the stores cannot touch).
  const float old_gain = terms.env_gain;
  if (gains > 0) terms.env_gain = c.gain[gains - 1];
  std::size_t made = 0;
  float last_cutoff = terms.cutoff;
  float last_damping = terms.damping;
  float last_rate = terms.sample_rate;
  if (!any_resting) {
    // No frame holds still, so each made its own gain and makes its own
    // terms: the same rule without the look-ups, four frames at a time.
    for (std::size_t f = 0; f < frames; ++f) {
      const float fc = c.cutoff[f] * c.gain[f];
      c.tan_of[f] = std::isnan(fc) ? 20.0f : std::clamp(fc, 20.0f, upper);
    }
    made = frames;
    last_cutoff = c.tan_of[frames - 1];
    last_damping = k;
    last_rate = sr;
  }
  for (std::size_t f = 0; f < frames && any_resting; ++f) {
    const std::size_t j = c.gains_made[f];
    float fc = c.cutoff[f] * (j > 0 ? c.gain[j - 1] : old_gain);
    fc = std::isnan(fc) ? 20.0f : std::clamp(fc, 20.0f, upper);
    if (!(c.resting[f] && fc == last_cutoff && k == last_damping && sr == last_rate)) {
      c.tan_of[made++] = fc;
      last_cutoff = fc;
      last_damping = k;
      last_rate = sr;
    }
    c.terms_made[f] = static_cast<std::uint8_t>(made);
  }
  terms.cutoff = last_cutoff;
  terms.damping = last_damping;
  terms.sample_rate = last_rate;
  // The new terms all at once: straight into the voice's frames where every
  // frame made its own, else into a list that the frames then take from.
  for (std::size_t j = 0; j < made; ++j) c.tan_of[j] = std::numbers::pi_v<float> * c.tan_of[j] / sr;
  tan_lanes::tan_block(c.tan_of.data(), c.tan_of.data(), made);
  const bool every_frame = made == frames;
  float* a1s = every_frame ? c.a1v[v].data() : c.a1.data();
  float* a2s = every_frame ? c.a2v[v].data() : c.a2.data();
  float* a3s = every_frame ? c.a3v[v].data() : c.a3.data();
  for (std::size_t j = 0; j < made; ++j) {
    const float G = c.tan_of[j];
    a1s[j] = 1.0f / (1.0f + G * (G + k));
    a2s[j] = G * a1s[j];
    a3s[j] = G * a2s[j];
  }
  if (every_frame) {
    terms.a1 = a1s[frames - 1];
    terms.a2 = a2s[frames - 1];
    terms.a3 = a3s[frames - 1];
    return;
  }
  // Each frame's terms are those last made by then (the voice's old ones
  // before the chunk's first).
  float a1 = terms.a1;
  float a2 = terms.a2;
  float a3 = terms.a3;
  for (std::size_t f = 0; f < frames; ++f) {
    if (const std::size_t j = c.terms_made[f]; j > 0) {
      a1 = c.a1[j - 1];
      a2 = c.a2[j - 1];
      a3 = c.a3[j - 1];
    }
    c.a1v[v][f] = a1;
    c.a2v[v][f] = a2;
    c.a3v[v][f] = a3;
  }
  terms.a1 = a1;
  terms.a2 = a2;
  terms.a3 = a3;
}

void SubtractiveSynth::filter_voices() {
  using F4 = float __attribute__((vector_size(16)));
  using I4 = std::int32_t __attribute__((vector_size(16)));
  constexpr std::size_t kLanes = 4;
  static_assert(kVoices % kLanes == 0 && kChunk % kLanes == 0);
  ChunkScratch& c = scratch_;
  // Four frames of four voices, turned into one vector a frame whose lanes
  // are the voices.
  const auto frames_of = [](const VoiceChunks& values, std::size_t first, std::size_t f) {
    __m128 r0 = _mm_loadu_ps(&values[first][f]);
    __m128 r1 = _mm_loadu_ps(&values[first + 1][f]);
    __m128 r2 = _mm_loadu_ps(&values[first + 2][f]);
    __m128 r3 = _mm_loadu_ps(&values[first + 3][f]);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return std::array<F4, kLanes>{(F4)r0, (F4)r1, (F4)r2, (F4)r3};
  };
  const auto magnitude = [](F4 x) { return (F4)((I4)x & 0x7fffffff); };
  // A state that is not finite or has decayed below audibility restarts from zero.
  const auto flush = [&](F4 x) {
    const F4 m = magnitude(x);
    return (m >= 1e-25f && m <= std::numeric_limits<float>::max()) ? x : F4{};
  };
  for (std::size_t first = 0; first < kVoices; first += kLanes) {
    I4 frames;
    std::memcpy(&frames, &c.frames[first], sizeof frames);
    int longest = 0;
    for (std::size_t l = 0; l < kLanes; ++l) longest = std::max(longest, frames[l]);
    if (longest == 0) continue;
    F4 s1, s2, velocity_gain;
    for (std::size_t l = 0; l < kLanes; ++l) {
      s1[l] = voices_[first + l].filter_state[0];
      s2[l] = voices_[first + l].filter_state[1];
      velocity_gain[l] = voices_[first + l].velocity_gain;
    }
    for (std::size_t block = 0; block < static_cast<std::size_t>(longest); block += kLanes) {
      const auto inputs = frames_of(c.input, first, block);
      const auto a1s = frames_of(c.a1v, first, block);
      const auto a2s = frames_of(c.a2v, first, block);
      const auto a3s = frames_of(c.a3v, first, block);
      const auto amps = frames_of(c.ampv, first, block);
      for (std::size_t i = 0; i < kLanes && block + i < static_cast<std::size_t>(longest); ++i) {
        const std::size_t f = block + i;
        // Past its last frame a voice's lanes hold what an earlier chunk left:
        // zeros instead, which filter to nothing.
        const I4 active = static_cast<std::int32_t>(f) < frames;
        const auto take = [&](const std::array<F4, kLanes>& values) { return active ? values[i] : F4{}; };
        const F4 a1 = take(a1s);
        const F4 a2 = take(a2s);
        const F4 a3 = take(a3s);
        const F4 d = take(inputs) - s2;
        const F4 band = a1 * s1 + a2 * d;
        const F4 low = s2 + a2 * s1 + a3 * d;
        const I4 finite = magnitude(low) <= std::numeric_limits<float>::max();
        const I4 filtered = active & finite;
        // A voice whose output is not finite restarts from zero and adds nothing.
        s1 = filtered ? flush(2.0f * band - s1) : (active ? F4{} : s1);
        s2 = filtered ? flush(2.0f * low - s2) : (active ? F4{} : s2);
        const F4 out = filtered ? take(amps) * low * velocity_gain : F4{};
        // In voice order, as one voice after another would add them. Adding
        // +0 for a voice that adds nothing leaves the sum's bits: starting
        // from +0 it can never become -0.
        float sum = c.sum[f];
        for (std::size_t l = 0; l < kLanes; ++l) sum += out[l];
        c.sum[f] = sum;
      }
    }
    for (std::size_t l = 0; l < kLanes; ++l) {
      voices_[first + l].filter_state[0] = s1[l];
      voices_[first + l].filter_state[1] = s2[l];
    }
  }
}

void SubtractiveSynth::render_chunk(std::size_t count) {
  ChunkScratch& c = scratch_;
  for (std::size_t f = 0; f < count; ++f) {
    c.cutoff[f] = cutoff_.step();
    c.sum[f] = 0.0f;
  }
  for (std::size_t v = 0; v < kVoices; ++v) prepare_voice(v, count);
  filter_voices();
  for (std::size_t f = 0; f < count; ++f) c.sum[f] = c.sum[f] * 0.3f * core_.level.step();
}

void SubtractiveSynth::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), core_.channels);
  frames = frames_in(channels, core_.channels, frames);
  run_spans(
      core_.events, frames, [this](const EventKind& e) { apply(e); },
      [&](std::size_t begin, std::size_t end) {
        for (std::size_t at = begin; at < end; at += kChunk) {
          const std::size_t count = std::min(kChunk, end - at);
          render_chunk(count);
          for (std::size_t ch = 0; ch < n; ++ch) std::copy_n(scratch_.sum.begin(), count, channels[ch].begin() + static_cast<std::ptrdiff_t>(at));
        }
      });
}

}  // namespace davud_dsp::plugins::synth
