/*
 * Turns note numbers into synthesised drum hits and mixes them to one signal that is copied to the
 * output channels. Note-ons are queued; process() cuts the block into stretches at event frames,
 * applies the events due and renders each stretch. trigger() gives a hit a voice and sets its
 * envelopes and filters, so parameter changes other than level affect later hits only. Claps
 * render one at a time, while other hits are loaded into groups of eight lanes and stored back. A
 * voice is in use exactly while its kind is set, and its noise state outlives the hit.
 */
#include "davud/dsp/plugins/drums.h"

#include <algorithm>
#include <cmath>

#include "drum_lanes.h"

namespace davud_dsp::plugins::drums {

namespace {

enum DrumParam : std::size_t {
  kLevel,
  kKickTune,
  kKickDecay,
  kSnareTune,
  kSnareSnappy,
  kSnareDecay,
  kHatDecay,
  kOpenHatDecay,
  kTomTune,
  kTomDecay,
  kCymbalDecay,
};

// Used for the clap; equal to the end level of the lane code, so hits of every family end at the
// same height.
constexpr float kEndLevel = 1e-4f;
// Divided by the sample rate in load_lane(), so these act as frequencies in Hz.
constexpr std::array<float, 6> kMetalRatios{263.0f, 400.0f, 421.0f, 474.0f, 587.0f, 845.0f};
// In turns, spaced apart so that the six square waves do not all flip together at the start of a
// hit.
constexpr std::array<float, 6> kMetalStartPhases{0.0f, 0.13f, 0.26f, 0.39f, 0.52f, 0.65f};

// The one-voice form of lane_noise(): the same shifts and scaling, so a voice's noise follows the
// same sequence in either code. The result lies in [-1, 1), and a state of 0 would stay 0.
float drum_noise(std::uint32_t& state) {
  std::uint32_t x = state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state = x;
  return static_cast<float>(x >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

// Gives each voice its own seed, 48879 for voice 0 and 49856 for voice 1, so that simultaneous
// hits do not share the same noise.
std::uint32_t initial_noise(std::size_t voice) { return 48879u + 977u * static_cast<std::uint32_t>(voice); }

// 12 semitones give 2, -12 give 0.5 and 0 gives 1.
float semitone_ratio(float semitones) { return static_cast<float>(std::exp2(semitones / 12.0)); }

}  // namespace

const PluginInfo& drum_info() {
  static const PluginInfo info{"drum_synth",
                               "Zara Drums",
                               "Zara",
                               {
                                   {"level", "Level", -48, 6, -6, Unit::Db, Taper::Linear, {}},
                                   {"kick_tune", "Kick Tune", -12, 12, 0, Unit::Semitones, Taper::Linear, {}},
                                   {"kick_decay", "Kick Decay", 50, 2000, 450, Unit::Ms, Taper::Log, {}},
                                   {"snare_tune", "Snare Tune", -12, 12, 0, Unit::Semitones, Taper::Linear, {}},
                                   {"snare_snappy", "Snare Snappy", 0, 100, 60, Unit::Percent, Taper::Linear, {}},
                                   {"snare_decay", "Snare Decay", 50, 1000, 220, Unit::Ms, Taper::Log, {}},
                                   {"hat_decay", "Closed Hat Decay", 20, 500, 80, Unit::Ms, Taper::Log, {}},
                                   {"open_hat_decay", "Open Hat Decay", 100, 3000, 600, Unit::Ms, Taper::Log, {}},
                                   {"tom_tune", "Tom Tune", -12, 12, 0, Unit::Semitones, Taper::Linear, {}},
                                   {"tom_decay", "Tom Decay", 50, 2000, 500, Unit::Ms, Taper::Log, {}},
                                   {"cymbal_decay", "Cymbal Decay", 200, 6000, 2000, Unit::Ms, Taper::Log, {}},
                               },
                               Category::Instrument,
                               true};
  return info;
}

// Several notes can share a drum. Toms alone carry a base frequency, which trigger() reads for no
// other kind. An unmapped note gives an empty result, and apply() then ignores it.
std::optional<DrumMapping> drum_for_note(std::uint8_t note) {
  switch (note) {
    case 35:
    case 36:
      return DrumMapping{DrumKind::Kick};
    case 38:
    case 40:
      return DrumMapping{DrumKind::Snare};
    case 37:
    case 39:
      return DrumMapping{DrumKind::Clap};
    case 42:
    case 44:
      return DrumMapping{DrumKind::ClosedHat};
    case 46:
      return DrumMapping{DrumKind::OpenHat};
    case 41:
    case 43:
      return DrumMapping{DrumKind::Tom, 82.0f};
    case 45:
      return DrumMapping{DrumKind::Tom, 110.0f};
    case 47:
    case 48:
      return DrumMapping{DrumKind::Tom, 147.0f};
    case 50:
      return DrumMapping{DrumKind::Tom, 196.0f};
    case 49:
    case 57:
      return DrumMapping{DrumKind::Crash};
    case 51:
    case 59:
      return DrumMapping{DrumKind::Ride};
    default:
      return std::nullopt;
  }
}

DrumSynth::DrumSynth() : params_(drum_info().params) {
  for (std::size_t k = 0; k < kVoices; ++k) voices_[k].noise = initial_noise(k);
  core_.level = Smoother{0.5f, 0.5f, 0.0f};
  core_.set_level_db(params_.value_at(kLevel));
}

// Ends in reset(), so hits still ringing are dropped along with events not yet rendered.
void DrumSynth::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  core_.prepare(sample_rate, channels);
  core_.set_level_db(params_.value_at(kLevel));
  reset();
}

// Clearing the kind is enough to free a voice, because rendering and voice choice both test it.
// The noise state stays and carries on in the next hit.
void DrumSynth::free_voices() {
  for (DrumVoice& voice : voices_) voice.kind.reset();
}

void DrumSynth::reset() {
  free_voices();
  core_.events.clear();
  core_.level.jump();
}

// The level takes effect from here, whereas the other settings wait for the next hit. A refused
// value changes nothing.
bool DrumSynth::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  core_.set_level_db(params_.value_at(kLevel));
  return true;
}

// The longest hit the current settings can ring for. Every decay time
// counts, not only the kick's and the cymbals': an open hat or a tom can
// ring longer than both, and a render that stopped at a shorter tail would
// cut it off. The clap's tail lasts 250 ms after its 22 ms of bursts.
std::size_t DrumSynth::tail_samples() const {
  // The floor is the clap's 250 + 22 ms, which no parameter controls.
  double ms = 272.0;
  for (const std::size_t i : {kKickDecay, kSnareDecay, kHatDecay, kOpenHatDecay, kTomDecay, kCymbalDecay}) {
    ms = std::max(ms, static_cast<double>(params_.value_at(i)));
  }
  const double samples = ms * core_.sample_rate / 1000.0;
  // With the default settings the cymbals are longest: 2000 ms at 48000 Hz makes 96000 samples.
  return std::isfinite(samples) && samples > 0.0 ? static_cast<std::size_t>(samples) : 0;
}

void DrumSynth::note_on(std::size_t offset, std::uint8_t note, std::uint8_t velocity) {
  core_.events.push(offset, synth::EventKind::note_on(note, velocity));
}

void DrumSynth::all_notes_off() { core_.events.push(0, synth::EventKind::all_notes_off()); }

float DrumSynth::coef(double seconds) const {
  const double samples = seconds * core_.sample_rate;
  if (!std::isfinite(samples)) return 0.001f;
  return static_cast<float>(std::exp(-6.9077554 / std::max(1.0, std::max(0.0, samples))));
}

void DrumSynth::apply(const synth::EventKind& event) {
  if (event.tag == synth::EventTag::AllNotesOff) {
    const float fade = coef(0.03);
    for (DrumVoice& voice : voices_) {
      // The smaller factor wins, so a hit already dying faster than the 30 ms fade is not
      // prolonged by it. The same holds for the choke below.
      voice.amp_coefficient = std::min(voice.amp_coefficient, fade);
      voice.second_coefficient = std::min(voice.second_coefficient, fade);
    }
    return;
  }
  // Note-offs are ignored: a hit rings for as long as its envelopes last, however long the key is
  // down.
  if (event.tag != synth::EventTag::NoteOn || event.velocity == 0) return;
  const auto mapping = drum_for_note(event.note);
  if (!mapping) return;
  // A closed hat silences ringing open hats within about 15 ms, as the two share one pair of
  // cymbals on a real kit. Fading instead of freeing the voice avoids a click.
  if (mapping->kind == DrumKind::ClosedHat) {
    const float choke = coef(0.015);
    for (DrumVoice& voice : voices_) {
      if (voice.kind != DrumKind::OpenHat) continue;
      voice.amp_coefficient = std::min(voice.amp_coefficient, choke);
      voice.second_coefficient = std::min(voice.second_coefficient, choke);
    }
  }
  trigger(mapping->kind, mapping->base_frequency, event.velocity);
}

// Takes the first free voice or, with none free, the one triggered longest ago. Unlike a keyboard
// voice, a repeated drum does not reuse its own voice, so quick hits overlap.
void DrumSynth::trigger(DrumKind kind, float base_frequency, std::uint8_t velocity) {
  ++trigger_counter_;
  std::size_t index = kVoices;
  for (std::size_t i = 0; i < kVoices && index == kVoices; ++i) {
    if (!voices_[i].kind) index = i;
  }
  if (index == kVoices) {
    index = 0;
    for (std::size_t i = 1; i < kVoices; ++i) {
      if (voices_[i].age < voices_[index].age) index = i;
    }
  }
  DrumVoice& voice = voices_[index];
  // The noise state is taken out before the voice is wiped and put back advanced by one step. A 0
  // is replaced because the generator could not leave it.
  std::uint32_t noise = voice.noise;
  drum_noise(noise);
  if (noise == 0) noise = 0x9E3779B9u;

  voice = DrumVoice{};
  voice.noise = noise;
  voice.kind = kind;
  voice.velocity_gain = static_cast<float>(std::min<int>(velocity, 127)) / 127.0f;
  voice.age = trigger_counter_;
  // Starting values shared by the kinds; the clap overrides the first one below.
  voice.amp = 1.0f;
  voice.pitch_env = 1.0f;

  const auto v = [this](std::size_t i) { return params_.value_at(i); };
  const float sr = core_.sample_rate;
  const auto design = [sr](Biquad& filter, Shape shape, float freq, float q) { filter.design(shape, freq, q, 0.0f, sr); };
  switch (kind) {
    // A sine falling from 170 to 48 Hz at tune 0, plus a short burst of low-passed noise as the
    // beater's click. Tune scales both ends, so -12 gives 85 to 24 Hz.
    case DrumKind::Kick: {
      const float t = semitone_ratio(v(kKickTune));
      voice.start_frequency = 170.0f * t;
      voice.end_frequency = 48.0f * t;
      voice.sweep_coefficient = coef(0.12);
      voice.amp_coefficient = coef(v(kKickDecay) / 1000.0);
      voice.second = 0.5f;
      voice.second_coefficient = coef(0.006);
      design(voice.filter1, Shape::LowPass, 3000.0f, 0.7f);
      break;
    }
    case DrumKind::Snare: {
      const float t = semitone_ratio(v(kSnareTune));
      voice.start_frequency = 260.0f * t;
      voice.end_frequency = 185.0f * t;
      voice.sweep_coefficient = coef(0.04);
      // The tone fades in 0.6 of the noise's time: with a decay of 220 ms the tone gets 132 ms and
      // the noise the full 220.
      voice.amp_coefficient = coef(0.6 * v(kSnareDecay) / 1000.0);
      // The offset keeps some noise at snappy 0, where the level is 0.3; the default 60 gives 0.9.
      voice.second = v(kSnareSnappy) / 100.0f + 0.3f;
      voice.second_coefficient = coef(v(kSnareDecay) / 1000.0);
      design(voice.filter1, Shape::HighPass, 1200.0f, 0.7f);
      design(voice.filter2, Shape::LowPass, 9000.0f, 0.7f);
      break;
    }
    case DrumKind::Clap:
      voice.amp_coefficient = coef(0.025);
      // Starts at 0 because render_clap() raises it to 1 at the start of each burst, the first
      // sample included.
      voice.amp = 0.0f;
      voice.second = 1.0f;
      voice.second_coefficient = coef(0.25);
      design(voice.filter1, Shape::BandPass, 1150.0f, 1.6f);
      break;
    case DrumKind::ClosedHat:
    case DrumKind::OpenHat:
    case DrumKind::Crash:
    case DrumKind::Ride: {
      float decay = 0.0f;
      float freq = 0.0f;
      switch (kind) {
        case DrumKind::ClosedHat:
          decay = v(kHatDecay) / 1000.0f, voice.second = 0.6f, freq = 7000.0f;
          break;
        case DrumKind::OpenHat:
          decay = v(kOpenHatDecay) / 1000.0f, voice.second = 0.6f, freq = 6500.0f;
          break;
        case DrumKind::Crash:
          decay = v(kCymbalDecay) / 1000.0f, voice.second = 0.9f, freq = 4500.0f;
          break;
        default:
          // The ride takes 0.6 of the shared cymbal decay, so 2000 ms becomes 1.2 s, with far less
          // noise in it than the crash.
          decay = 0.6f * v(kCymbalDecay) / 1000.0f, voice.second = 0.25f, freq = 5500.0f;
          break;
      }
      voice.amp_coefficient = coef(decay);
      // The second level of these hits is a fixed noise share, so this factor enters only the test
      // for their end.
      voice.second_coefficient = voice.amp_coefficient;
      voice.metal_phases = kMetalStartPhases;
      design(voice.filter1, Shape::HighPass, freq, 0.7f);
      // The same high-pass twice in a row gives a steeper cut than one.
      design(voice.filter2, Shape::HighPass, freq, 0.7f);
      break;
    }
    // The pitch starts 1.6 times too high and falls to the drum's own: a base of 82 Hz starts at
    // 131.2 Hz.
    case DrumKind::Tom: {
      const float t = semitone_ratio(v(kTomTune));
      voice.start_frequency = 1.6f * base_frequency * t;
      voice.end_frequency = base_frequency * t;
      voice.sweep_coefficient = coef(0.18);
      voice.amp_coefficient = coef(v(kTomDecay) / 1000.0);
      voice.second = 0.15f;
      voice.second_coefficient = coef(0.01);
      design(voice.filter1, Shape::LowPass, 4000.0f, 0.7f);
      break;
    }
  }
}

// Lengths in frames. At 44100 Hz a clap burst is 485 frames and the shortest life of the other
// hits 2205. A burst is at least one frame, since render_clap() takes a remainder by it.
DrumSynth::RenderConstants DrumSynth::render_constants() const {
  const float sr = core_.sample_rate;
  const double q_raw = std::floor(0.011 * static_cast<double>(sr));
  RenderConstants k;
  k.clap_burst = std::isfinite(q_raw) ? std::max<std::uint64_t>(1, static_cast<std::uint64_t>(q_raw)) : 1;
  k.min_frames = static_cast<std::uint64_t>(0.05 * static_cast<double>(sr));
  return k;
}

namespace {

bool is_metallic(DrumKind kind) {
  return kind == DrumKind::ClosedHat || kind == DrumKind::OpenHat || kind == DrumKind::Crash || kind == DrumKind::Ride;
}

void load_filter(lanes::LaneFilter& lanes, std::size_t l, const Biquad& filter) {
  const Coeffs& c = filter.coeffs();
  lanes.b0[l] = c.b0, lanes.b1[l] = c.b1, lanes.b2[l] = c.b2, lanes.a1[l] = c.a1, lanes.a2[l] = c.a2;
  lanes.s1[l] = filter.s1(), lanes.s2[l] = filter.s2();
}

// One voice into lane `l`, with the first sample index of the stretch at
// which it has lived `min_frames`.
void load_lane(lanes::LaneGroup& g, std::size_t l, const DrumVoice& v, std::uint64_t min_frames, float sample_rate) {
  g.noise[l] = v.noise;
  g.amp[l] = v.amp, g.amp_coefficient[l] = v.amp_coefficient;
  g.second[l] = v.second, g.second_coefficient[l] = v.second_coefficient;
  g.velocity_gain[l] = v.velocity_gain;
  g.pitch_env[l] = v.pitch_env, g.sweep_coefficient[l] = v.sweep_coefficient;
  g.start_frequency[l] = v.start_frequency, g.end_frequency[l] = v.end_frequency, g.phase[l] = v.phase;
  g.snare[l] = v.kind == DrumKind::Snare ? -1 : 0;
  // Hats run the same cluster 1.9 times higher than crash and ride, so the 263 Hz square becomes
  // about 500 Hz.
  const float r = (v.kind == DrumKind::ClosedHat || v.kind == DrumKind::OpenHat) ? 1.9f : 1.0f;
  for (std::size_t o = 0; o < lanes::kMetalOscillators; ++o) {
    g.metal_phase[o][l] = v.metal_phases[o];
    g.metal_step[o][l] = kMetalRatios[o] * r / sample_rate;
  }
  // Sample index i is the voice's frame number v.frames + i + 1, so a new hit with a minimum of
  // 2205 gets 2204, and one that has played 2000 frames gets 204. The comparison comes first
  // because the subtraction is unsigned.
  const std::uint64_t left = min_frames > v.frames + 1 ? min_frames - v.frames - 1 : 0;
  // Capped so that it fits the signed lane type.
  g.old_from[l] = static_cast<std::int32_t>(std::min<std::uint64_t>(left, 1u << 30));
  // All bits set, as the lane code uses it as a mask. Lanes that are not loaded keep the default 0
  // and give zeros.
  g.alive[l] = -1;
  load_filter(g.filter1, l, v.filter1);
  load_filter(g.filter2, l, v.filter2);
}

// Writes back just the state that the voice's family advances. The frame count grows by the whole
// stretch even when the hit ended inside it, which does no harm because the voice is then freed.
void store_lane(const lanes::LaneGroup& g, std::size_t l, DrumVoice& v, std::size_t count) {
  v.noise = g.noise[l];
  v.amp = g.amp[l];
  v.frames += count;
  v.filter1.set_state(g.filter1.s1[l], g.filter1.s2[l]);
  if (is_metallic(*v.kind)) {
    for (std::size_t o = 0; o < lanes::kMetalOscillators; ++o) v.metal_phases[o] = g.metal_phase[o][l];
    v.filter2.set_state(g.filter2.s1[l], g.filter2.s2[l]);
  } else {
    v.second = g.second[l];
    v.pitch_env = g.pitch_env[l];
    v.phase = g.phase[l];
    // Kicks and toms run the second filter only as a lane's spare work.
    if (v.kind == DrumKind::Snare) v.filter2.set_state(g.filter2.s1[l], g.filter2.s2[l]);
  }
  // Has to come last, since the lines above still read the kind.
  if (!g.alive[l]) v.kind.reset();
}

}  // namespace

// Renders `count` samples of a clap into `out` (times its velocity gain),
// zeros after it ends. The voice is worked on as a local copy: stores
// through `out` could otherwise alias its fields and force them through
// memory on every sample.
void DrumSynth::render_clap(DrumVoice& target, const RenderConstants& k, float* out, std::size_t count) {
  DrumVoice voice = target;
  const std::uint64_t q = k.clap_burst;
  std::size_t i = 0;
  while (i < count) {
    float burst = 0.0f;
    if (voice.frames < 3 * q) {
      // Restarts the burst envelope at frames 0, q and 2q. With q = 485 that is 0, 485 and 970,
      // and the bursts stop at 1455.
      if (voice.frames % q == 0) voice.amp = 1.0f;
      burst = voice.amp;
    }
    // The tail sets in with the third burst, and the louder of the two is used rather than their
    // sum.
    const float tail = voice.frames >= 2 * q ? 0.6f * voice.second : 0.0f;
    const float y = voice.filter1.process(drum_noise(voice.noise));
    const float sample = std::max(burst, tail) * y * 2.0f;
    // The envelopes decay exponentially; flushed to zero below 1e-25, they
    // never reach the subnormal range, where every multiply would stall.
    voice.amp = flush(voice.amp * voice.amp_coefficient);
    // Held at its starting level until the tail begins; decaying earlier would make the tail set
    // in quieter.
    if (voice.frames >= 2 * q) voice.second = flush(voice.second * voice.second_coefficient);
    ++voice.frames;
    out[i++] = sample * voice.velocity_gain;
    if (voice.frames >= 3 * q && voice.second <= kEndLevel) {
      voice.kind.reset();
      break;
    }
  }
  std::fill(out + i, out + count, 0.0f);
  // Also carries the cleared kind back, which frees the voice when the clap has ended.
  target = voice;
}

// Every sounding voice's samples for one stretch into its row of
// `contributions_`: claps one by one, the other hits eight at a time by
// family. Returns which voices were sounding.
std::array<bool, DrumSynth::kVoices> DrumSynth::render_stretch(const RenderConstants& k, std::size_t count) {
  std::array<bool, kVoices> sounding{};
  // Left uninitialised; the counts say how many entries are valid.
  std::array<std::size_t, kVoices> pitched, metallic;
  std::size_t pitched_count = 0, metallic_count = 0;
  for (std::size_t v = 0; v < kVoices; ++v) {
    DrumVoice& voice = voices_[v];
    if (!voice.kind) continue;
    sounding[v] = true;
    if (*voice.kind == DrumKind::Clap) {
      render_clap(voice, k, contributions_[v].data(), count);
    } else if (is_metallic(*voice.kind)) {
      metallic[metallic_count++] = v;
    } else {
      pitched[pitched_count++] = v;
    }
  }
  const float sr = core_.sample_rate;
  // Unused lanes need somewhere to write, and they can share one row because nobody reads it.
  std::array<float, kChunk> spare;
  const auto run = [&](const std::array<std::size_t, kVoices>& list, std::size_t size, bool metal) {
    // Ten hits make one group of eight and one of two; an empty list runs no group.
    for (std::size_t first = 0; first < size; first += lanes::kLanes) {
      const std::size_t used = std::min(lanes::kLanes, size - first);
      lanes::LaneGroup group;
      std::array<float*, lanes::kLanes> rows;
      rows.fill(spare.data());
      for (std::size_t l = 0; l < used; ++l) {
        load_lane(group, l, voices_[list[first + l]], k.min_frames, sr);
        rows[l] = contributions_[list[first + l]].data();
      }
      if (metal) {
        lanes::render_metallic(group, count, rows.data());
      } else {
        lanes::render_pitched(group, sr, count, rows.data());
      }
      for (std::size_t l = 0; l < used; ++l) store_lane(group, l, voices_[list[first + l]], count);
    }
  };
  run(pitched, pitched_count, false);
  run(metallic, metallic_count, true);
  return sounding;
}

// Events take effect at their frame, as in synth::run_block; between two
// event frames the voices render one after another over the whole stretch,
// adding into the mix in voice order, which gives every sample the same sum.
void DrumSynth::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), core_.channels);
  frames = frames_in(channels, core_.channels, frames);
  std::array<synth::Event, synth::kEventCapacity> due;
  const auto sorted = core_.events.sorted();
  const std::size_t count = std::min(sorted.size(), synth::kEventCapacity);
  // The due events are copied and the queue is emptied before rendering, so each is applied once
  // and the next block starts with an empty queue.
  for (std::size_t e = 0; e < count; ++e) due[e] = sorted[e];
  core_.events.clear();
  const RenderConstants k = render_constants();
  std::array<float, kChunk> sum;
  std::size_t next = 0;
  // A block of 0 frames skips this loop, and the loop after it still applies the events.
  for (std::size_t start = 0; start < frames;) {
    // On the block's last frame the events left are applied whatever their offset, so none waits
    // for the next block.
    const bool last = start + 1 == frames;
    while (next < count && (last || due[next].offset <= start)) apply(due[next++].kind);
    // The stretch runs up to the next event's frame, and stops one short of
    // the block's last frame while events are left (they all land there).
    std::size_t end = std::min(frames, start + kChunk);
    // With 256 frames, an event at 100 ends the stretch at 100, and one at 300 ends it at 255,
    // where the last-frame rule applies it. The end is at least start + 1, so the loop always
    // moves on.
    if (next < count) end = std::min(end, std::max(start + 1, std::min(due[next].offset, frames - 1)));
    const std::size_t length = end - start;
    std::fill_n(sum.begin(), length, 0.0f);
    const std::array<bool, kVoices> sounding = render_stretch(k, length);
    for (std::size_t v = 0; v < kVoices; ++v) {
      // Tests the returned flags and not the voice's kind: a hit that ended in this stretch has
      // lost its kind already, but its row still holds its final samples.
      if (!sounding[v]) continue;
      const float* row = contributions_[v].data();
      for (std::size_t i = 0; i < length; ++i) sum[i] += row[i];
    }
    for (std::size_t i = 0; i < length; ++i) {
      // One level step per frame, shared by the channels, so the smoothing speed does not depend
      // on their number.
      const float level = core_.level.step();
      const float out = sum[i] * 0.5f * level;
      for (std::size_t c = 0; c < n; ++c) channels[c][start + i] = out;
    }
    start = end;
  }
  while (next < count) apply(due[next++].kind);
}

}  // namespace davud_dsp::plugins::drums
