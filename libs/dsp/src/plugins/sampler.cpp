/*
 * Plays a shared sample source polyphonically, turning queued note events into voices that read
 * the sample at a pitch-dependent rate. The note methods push events with a frame offset, and
 * process() hands them to run_block(), which calls apply() for the events and a lambda that
 * renders single frames. update() condenses the parameters into settings_ and amp_settings_, which
 * both note starts and running voices read. A voice counts as free when its envelope is idle, and
 * replacing it with a default SamplerVoice is how it is ended at the end of the sample.
 */
#include "davud/dsp/plugins/sampler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace davud_dsp::plugins::sampler {

namespace {

// The order must match the parameter list in sampler_info(), because value_at() takes these
// positions as indices.
enum SamplerParam : std::size_t {
  kRootNote,
  kTranspose,
  kFineTune,
  kKeyTrack,
  kKeyLow,
  kKeyHigh,
  kVelLow,
  kVelHigh,
  kVelocity,
  kAttack,
  kDecay,
  kSustain,
  kRelease,
  kPlayMode,
  kStart,
  kLoopMode,
  kLoopStart,
  kLoopEnd,
  kLevel,
};

constexpr double kMaxRate = 256.0;

// NaN is caught first because clamp would pass it through; infinities end up at 0 or 1.
double unit_fraction(float percent) { return std::isnan(percent) ? 0.0 : std::clamp(percent / 100.0, 0.0, 1.0); }

// The nearest whole number within [low, high]; `low` when not finite.
std::uint8_t whole_in(float value, int low, int high) {
  // The inner clamp keeps lround and the cast to int within range for huge values, and the outer
  // one makes the result fit the byte.
  if (!std::isfinite(value)) return static_cast<std::uint8_t>(low);
  return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(std::clamp(value, -1000.0f, 1000.0f))), low, high));
}

template <class Samples>
float sample_at(const Samples& samples, std::size_t index) {
  // Reads past the end give silence, so interpolation near the last frame needs no bounds checks
  // of its own.
  return index < samples.size() ? samples[index] : 0.0f;
}

std::size_t saturating_next(std::size_t j, std::size_t step) {
  // Sticking at the maximum prevents a wrap to index 0, which would blend the start of the sample
  // into a read far beyond its end.
  return j > std::numeric_limits<std::size_t>::max() - step ? std::numeric_limits<std::size_t>::max() : j + step;
}

}  // namespace

namespace {

// Cubic interpolation between the samples around `position`, however they lie.
template <class Samples>
float interpolate_in(const Samples& samples, double position) {
  std::size_t j = 0;
  if (position > 0.0) {
    const double whole = std::floor(position);
    // Converting a double that does not fit std::size_t is undefined, so positions near 2^64 are
    // pinned to the largest index, where sample_at() returns 0.
    j = whole >= 1.8e19 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(whole);
  }
  const double t = position - static_cast<double>(j);
  const float x0 = sample_at(samples, j);
  // A whole position returns the stored sample unchanged, whatever its neighbours hold.
  if (t == 0.0) return std::isfinite(x0) ? x0 : 0.0f;
  // At the first frame there is no earlier sample, so the first one stands in for it.
  const double prev = sample_at(samples, j == 0 ? 0 : j - 1);
  const double next = sample_at(samples, saturating_next(j, 1));
  const double next2 = sample_at(samples, saturating_next(j, 2));
  // Cubic Hermite curve whose slope at each sample is half the difference of its neighbours, so
  // successive segments join smoothly. For samples 0, 0, 1, 0 and position 1.5, j is 1, t is 0.5
  // and the result is 0.5625.
  const double value =
      x0 + t * (0.5 * (next - prev) +
                t * ((prev - 2.5 * x0 + 2.0 * next - 0.5 * next2) + t * (0.5 * (next2 - prev) + 1.5 * (x0 - next))));
  return std::isfinite(value) ? static_cast<float>(value) : 0.0f;
}

}  // namespace

float interpolate(std::span<const float> samples, double position) { return interpolate_in(samples, position); }

float interpolate(SampleChannel samples, double position) {
  // Samples one after another keep the plain reads.
  if (samples.stride == 1) return interpolate_in(std::span<const float>(samples.data, samples.frames), position);
  return interpolate_in(samples, position);
}

const PluginInfo& sampler_info() {
  static const PluginInfo info{
      "sampler",
      "Ruri Sampler",
      "Ruri",
      {
          {"root_note", "Root Note", 0, 127, 60, Unit::None, Taper::Linear, {}},
          {"transpose", "Transpose", -48, 48, 0, Unit::Semitones, Taper::Linear, {}},
          {"fine_tune", "Fine Tune", -100, 100, 0, Unit::Cents, Taper::Linear, {}},
          {"key_track", "Key Tracking", 0, 1, 1, Unit::Toggle, Taper::Linear, {}},
          {"key_low", "Lowest Key", 0, 127, 0, Unit::None, Taper::Linear, {}},
          {"key_high", "Highest Key", 0, 127, 127, Unit::None, Taper::Linear, {}},
          {"vel_low", "Lowest Velocity", 1, 127, 1, Unit::None, Taper::Linear, {}},
          {"vel_high", "Highest Velocity", 1, 127, 127, Unit::None, Taper::Linear, {}},
          {"velocity", "Velocity Sens", 0, 100, 70, Unit::Percent, Taper::Linear, {}},
          {"attack", "Attack", 0.1f, 5000, 1, Unit::Ms, Taper::Log, {}},
          {"decay", "Decay", 1, 10000, 300, Unit::Ms, Taper::Log, {}},
          {"sustain", "Sustain", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
          {"release", "Release", 1, 10000, 150, Unit::Ms, Taper::Log, {}},
          {"play_mode", "Play Mode", 0, 1, 0, Unit::Choice, Taper::Linear, {"Gate", "One Shot"}},
          {"start", "Sample Start", 0, 100, 0, Unit::Percent, Taper::Linear, {}},
          {"loop_mode", "Loop", 0, 2, 0, Unit::Choice, Taper::Linear, {"Off", "Forward", "Ping-Pong"}},
          {"loop_start", "Loop Start", 0, 100, 0, Unit::Percent, Taper::Linear, {}},
          {"loop_end", "Loop End", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
          {"level", "Level", -48, 12, 0, Unit::Db, Taper::Linear, {}},
      },
      Category::Instrument,
      true};
  return info;
}

Sampler::Sampler() : params_(sampler_info().params) {
  core_.level = Smoother{1.0f, 1.0f, 0.0f};
  update();
}

// Rebuilds all derived settings from the parameters. Envelope times depend on core_.sample_rate,
// so prepare() has to set up core_ before calling this.
void Sampler::update() {
  const auto v = [this](std::size_t i) { return params_.value_at(i); };
  SamplerSettings s;
  const double a = unit_fraction(v(kLoopStart));
  const double b = unit_fraction(v(kLoopEnd));
  // Sorting the two ends lets the user set them in either order: a start of 80% and an end of 20%
  // loop the region from 0.2 to 0.8. The key and velocity ranges are treated the same way.
  s.loop_low = std::min(a, b);
  s.loop_high = std::max(a, b);
  s.root = whole_in(v(kRootNote), 0, 127);
  // Measured in semitones, with 100 cents to each: transpose 12 and fine tune -50 give 11.5.
  s.pitch_offset = static_cast<double>(v(kTranspose)) + v(kFineTune) / 100.0;
  s.start = unit_fraction(v(kStart));
  s.velocity_sensitivity = static_cast<float>(unit_fraction(v(kVelocity)));
  const std::uint8_t k1 = whole_in(v(kKeyLow), 0, 127);
  const std::uint8_t k2 = whole_in(v(kKeyHigh), 0, 127);
  s.key_low = std::min(k1, k2);
  s.key_high = std::max(k1, k2);
  // The lowest velocity is 1 because apply() treats a note-on with velocity 0 as a note-off.
  const std::uint8_t v1 = whole_in(v(kVelLow), 1, 127);
  const std::uint8_t v2 = whole_in(v(kVelHigh), 1, 127);
  s.velocity_low = std::min(v1, v2);
  s.velocity_high = std::max(v1, v2);
  switch (std::isfinite(v(kLoopMode)) ? std::lround(v(kLoopMode)) : 0) {
    case 1:
      s.loop_mode = LoopMode::Forward;
      break;
    case 2:
      s.loop_mode = LoopMode::PingPong;
      break;
    default:
      s.loop_mode = LoopMode::Off;
      break;
  }
  s.key_tracking = v(kKeyTrack) >= 0.5f;
  s.one_shot = std::isfinite(v(kPlayMode)) && std::lround(v(kPlayMode)) == 1;
  settings_ = s;
  amp_settings_ = synth::AdsrSettings::from(v(kAttack), v(kDecay), v(kSustain), v(kRelease), core_.sample_rate);
  core_.set_level_db(v(kLevel));
}

void Sampler::silence_voices() { voices_.fill(SamplerVoice{}); }

void Sampler::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  core_.prepare(sample_rate, channels);
  update();
  silence_voices();
  core_.level.jump();
}

void Sampler::reset() {
  silence_voices();
  core_.events.clear();
  core_.level.jump();
}

bool Sampler::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update();
  return true;
}

bool Sampler::set_sample(std::shared_ptr<const SampleSource> sample) {
  // Running voices hold positions measured in the old sample's frames, so they are ended before
  // the source and its length change.
  silence_voices();
  if (sample) {
    // A source without channels counts as empty, which makes start_note() refuse notes.
    frames_ = sample->num_channels() != 0 ? sample->frames() : 0;
    const float rate = sample->sample_rate();
    // source_rate_ must stay positive and finite because tail_samples() divides by it; an unusable
    // rate falls back to the output rate, meaning no rate conversion.
    source_rate_ = std::isfinite(rate) && rate > 0.0f ? std::min(rate, kMaxSampleRate) : core_.sample_rate;
  } else {
    frames_ = 0;
    source_rate_ = core_.sample_rate;
  }
  source_ = std::move(sample);
  return true;
}

std::size_t Sampler::tail_samples() const {
  double release = static_cast<double>(params_.value_at(kRelease)) * core_.sample_rate / 1000.0;
  if (!std::isfinite(release) || release <= 0.0) release = 0.0;
  double total = release;
  // One-shot voices ignore note-offs, so the sample's own duration is added to the release: 44100
  // frames at 44.1 kHz last 48000 frames at 48 kHz.
  if (settings_.one_shot) total += static_cast<double>(frames_) * core_.sample_rate / source_rate_;
  total = std::min(total, 1e9);
  return std::isfinite(total) && total > 0.0 ? static_cast<std::size_t>(total) : 0;
}

void Sampler::note_on(std::size_t offset, std::uint8_t note, std::uint8_t velocity) {
  core_.events.push(offset, synth::EventKind::note_on(note, velocity));
}

void Sampler::note_off(std::size_t offset, std::uint8_t note) { core_.events.push(offset, synth::EventKind::note_off(note)); }

void Sampler::all_notes_off() { core_.events.push(0, synth::EventKind::all_notes_off()); }

void Sampler::release_note(std::uint8_t note) {
  for (SamplerVoice& voice : voices_) {
    // One-shot voices are never marked as held, so they pass through here untouched and play on.
    if (!voice.held || voice.note != note) continue;
    voice.held = false;
    voice.env.release();
  }
}

// Filters the note, works out its playback rate, then claims a voice. Rejected notes return before
// anything is changed, so they neither release a sounding note nor take a voice.
void Sampler::start_note(std::uint8_t note, std::uint8_t velocity) {
  const SamplerSettings& s = settings_;
  note = std::min<std::uint8_t>(note, 127);
  velocity = std::min<std::uint8_t>(velocity, 127);
  if (velocity < s.velocity_low || velocity > s.velocity_high || note < s.key_low || note > s.key_high || frames_ == 0) return;
  const double d = s.key_tracking ? static_cast<double>(note) - s.root : 0.0;
  // Source frames to advance per output frame. Note 72 with root 60 and no offset gives 2, and a
  // 44.1 kHz source at 48 kHz output reduces that to 1.8375.
  const double ratio = std::exp2((d + s.pitch_offset) / 12.0) * source_rate_ / core_.sample_rate;
  if (!(std::isfinite(ratio) && ratio > 0.0)) return;
  // Outside one-shot mode a repeated key first releases its earlier voice. Doing this before the
  // voice search lets that voice be taken ahead of held ones when none is idle.
  if (!s.one_shot) release_note(note);

  std::size_t index = kVoices;
  for (std::size_t i = 0; i < kVoices && index == kVoices; ++i) {
    if (voices_[i].env.idle()) index = i;
  }
  if (index == kVoices) {
    // Released voices before held ones, then the quietest; ties to the lowest index.
    index = 0;
    for (std::size_t i = 1; i < kVoices; ++i) {
      const SamplerVoice& a = voices_[i];
      const SamplerVoice& b = voices_[index];
      if (a.held != b.held ? !a.held : a.env.level < b.env.level) index = i;
    }
  }
  const double frames = static_cast<double>(frames_);
  SamplerVoice& voice = voices_[index];
  // Scaling by frames - 1 keeps a start of 100% on the last frame instead of beyond the end.
  voice.position = s.start * std::max(frames - 1.0, 0.0);
  // Decided once per note: the region must span at least one frame and end after the starting
  // point. Otherwise the voice plays through to the sample's end.
  voice.looping = s.loop_mode != LoopMode::Off && (s.loop_high - s.loop_low) * frames >= 1.0 && s.loop_high * frames > voice.position;
  voice.rate = std::min(ratio, kMaxRate);
  voice.env.level = 0.0f;
  voice.env.stage = synth::AdsrStage::Attack;
  // Sensitivity blends between full gain and velocity / 127: at 0.7, velocity 64 gives about 0.65,
  // while velocity 127 always gives 1.
  voice.velocity_gain = static_cast<float>(velocity) * s.velocity_sensitivity / 127.0f + (1.0f - s.velocity_sensitivity);
  voice.note = note;
  voice.held = !s.one_shot;
  voice.forward = true;
}

void Sampler::apply(const synth::EventKind& event) {
  using synth::EventTag;
  switch (event.tag) {
    case EventTag::NoteOn:
      if (event.velocity == 0) {
        release_note(event.note);
      } else {
        start_note(event.note, event.velocity);
      }
      return;
    case EventTag::NoteOff:
      release_note(event.note);
      return;
    case EventTag::AllNotesOff:
      for (SamplerVoice& voice : voices_) {
        voice.held = false;
        voice.env.release();
      }
      return;
    default:
      return;
  }
}

void Sampler::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), core_.channels);
  frames = frames_in(channels, core_.channels, frames);
  // Voices add into the buffers, so whatever the host left in them is cleared first.
  for (std::size_t c = 0; c < n; ++c) std::fill_n(channels[c].begin(), frames, 0.0f);
  synth::run_block(
      core_.events, frames, [this](const synth::EventKind& e) { apply(e); },
      [&](std::size_t i) {
        // Stepped before the source check, so level changes keep gliding while no sample is
        // loaded.
        const float level = core_.level.step();
        if (!source_) return;
        const SampleSource& source = *source_;
        const std::size_t source_channels = source.num_channels();
        const double total = static_cast<double>(frames_);
        const double l0 = settings_.loop_low * total;
        const double l1 = settings_.loop_high * total;
        const double length = l1 - l0;
        // Recomputed from the current settings, so a loop switched off or shrunk below one frame
        // during a note lets its voice run on out of the region.
        const bool region = settings_.loop_mode != LoopMode::Off && length >= 1.0;
        for (SamplerVoice& voice : voices_) {
          if (voice.env.idle()) continue;
          const float gain = voice.env.step(amp_settings_) * voice.velocity_gain * level;
          for (std::size_t m = 0; m < n; ++m) {
            // A mono source feeds every output channel; otherwise channels pair up by index and an
            // output without a matching source channel stays silent.
            const auto samples = source.channel(source_channels == 1 ? 0 : m);
            if (!samples) continue;
            channels[m][i] += interpolate(*samples, voice.position) * gain;
          }
          voice.position += voice.forward ? voice.rate : -voice.rate;
          if (voice.looping && region) {
            if (settings_.loop_mode == LoopMode::PingPong) {
              // Distance from the end the voice is moving away from. It is negative while a voice
              // that started before the region is still approaching it, so nothing is folded yet.
              const double d = voice.forward ? voice.position - l0 : l1 - voice.position;
              if (length > 0.0 && std::isfinite(d) && d >= length) {
                // Folds an overshoot of any size back in one step. For a region from 100 to 200, a
                // forward voice at 203 has d = 103, k = 1 and r = 3, so it lands on 197 and turns
                // backward; at 305, k = 2 and r = 5 put it on 105, still moving forward.
                const double k = std::floor(d / length);
                const double r = d - k * length;
                const bool odd = std::fmod(k, 2.0) == 1.0;
                // An odd number of region lengths past the end turns the voice.
                const bool at_high = voice.forward == odd;
                voice.position = at_high ? l1 - r : l0 + r;
                if (odd) voice.forward = !voice.forward;
              }
            } else if (voice.position >= l1) {
              // fmod handles a rate larger than the region as well: with a region from 100 to 200,
              // position 203 wraps to 103.
              voice.position = l0 + std::fmod(voice.position - l0, length);
            }
          } else if (!(voice.position < total) || !std::isfinite(voice.position)) {
            voice = SamplerVoice{};
          }
          // Catches a voice that was moving backward when its ping-pong loop was switched off: it
          // stays below the sample's end and would otherwise run past the beginning.
          if (!std::isfinite(voice.position) || voice.position < 0.0) voice = SamplerVoice{};
        }
      });
}

}  // namespace davud_dsp::plugins::sampler
