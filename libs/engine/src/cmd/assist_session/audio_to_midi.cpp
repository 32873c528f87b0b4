/*
 * Turns an audio clip into a MIDI clip on a new instrument track. audio_to_midi picks the clip,
 * mixes its sound to mono and passes it to notes_of, which averages it down to a lower rate, has
 * pitch_of read loudness and pitch from overlapping frames, and joins equal neighbouring readings
 * into notes. Note times stay in source samples until the command turns them into timeline samples
 * and then ticks. A missing clip, missing sound or lack of notes is reported before the session is
 * opened for change.
 */
#include "davud/engine/cmd/assist_session/audio_to_midi.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "davud/engine/cmd/assist_session/clip_audio.h"
#include "davud/engine/cmd/assist_session/routing.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/model/track.h"
#include "davud/model/text.h"

namespace davud_engine::cmd::assist_session {

namespace {

constexpr std::string_view kId = "assist.audio_to_midi";
constexpr std::string_view kSelect = "select the audio clip to read the notes of";
constexpr std::string_view kNoSound = "that clip has no sound to read";
constexpr std::string_view kNoNotes =
    "no notes were found: it reads one voice at a time (a vocal, a bass, a lead), not chords or drums";
// An RMS level, about 48 dB below full scale; quieter frames get no pitch.
constexpr double kSilence = 0.004;
// The correlation has to fall below this before a peak is looked for, since very short lags
// correlate strongly whatever the pitch.
constexpr double kFirstDip = 0.4;
// A frame whose best correlation stays under this is taken as unpitched.
constexpr double kVoiced = 0.8;
// An earlier peak with this share of the best one is taken as the period.
constexpr double kPeakShare = 0.92;
// Products such as 0.046 x 12000 land a hair under the whole number they mean.
constexpr double kEpsilon = 1e-9;

std::size_t floor_size(double x) { return x <= 0.0 ? 0 : static_cast<std::size_t>(std::floor(x + kEpsilon)); }

// The sum of a[i] * b[i] over n samples, in four running sums that the
// compiler can keep in vector lanes.
double dot(const float* a, const float* b, std::size_t n) {
  double lanes[4] = {0.0, 0.0, 0.0, 0.0};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (std::size_t k = 0; k < 4; ++k) lanes[k] += static_cast<double>(a[i + k]) * b[i + k];
  double sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
  for (; i < n; ++i) sum += static_cast<double>(a[i]) * b[i];
  return sum;
}

// Gives 40 to 127 for a peak between zero and the loudest frame; the square root lifts quiet
// notes. A quarter of the loudest level gives 40 + 87 x 0.5 = 83.5, cut to 83.
int velocity(float peak, float loudest) {
  const double v = 40.0 + 87.0 * std::sqrt(static_cast<double>(peak) / loudest);
  return static_cast<int>(std::clamp(v, 1.0, 127.0));
}

}  // namespace

// Works out the frame sizes for one source rate. At 48000 Hz the decimation is 4, the working rate
// 12000, the frame 552 samples, the hop 120 and the lags 12 to 218. The lags cover 1000 Hz down to
// 55 Hz, and the longest is held to half a frame so that two periods fit.
PitchAnalysis PitchAnalysis::of(double source_rate) {
  PitchAnalysis a;
  const double rate = std::max(source_rate, 1.0);
  // Rates under 6000 Hz would round to 0, and the next line divides by this.
  a.decimation = static_cast<std::size_t>(std::max<long long>(1, std::llround(rate / 12000.0)));
  a.rate = rate / static_cast<double>(a.decimation);
  a.frame = std::max<std::size_t>(128, floor_size(0.046 * a.rate));
  a.hop = std::max<std::size_t>(16, floor_size(0.01 * a.rate));
  a.lowest_lag = floor_size(a.rate / 1000.0);
  a.highest_lag = std::min(a.frame / 2, floor_size(a.rate / 55.0));
  return a;
}

// Finds the period by correlating the frame with itself at growing lags and taking the first
// strong peak after the first dip. The loudness is filled in even when no note is found, because
// notes_of scales velocities by the loudest frame of all.
PitchReading pitch_of(std::span<const float> x, double rate) {
  const std::size_t n = x.size();
  double energy = 0.0;
  for (const float v : x) energy += static_cast<double>(v) * v;
  PitchReading out;
  out.rms = static_cast<float>(std::sqrt(energy / static_cast<double>(std::max<std::size_t>(n, 1))));
  if (n < 64 || out.rms < kSilence) return out;
  const std::size_t highest = std::min(n / 2, floor_size(rate / 55.0));
  const std::size_t lowest = floor_size(rate / 1000.0);
  if (highest < 1) return out;
  // tail[j]: the energy of x[j..n), the second factor of r(j)'s norm.
  std::vector<double> r(highest + 1, 0.0);
  r[0] = 1.0;
  double tail = energy;
  for (std::size_t j = 1; j <= highest; ++j) {
    tail -= static_cast<double>(x[j - 1]) * x[j - 1];
    const double sum = dot(x.data(), x.data() + j, n - j);
    const double norm = energy * tail;
    // The repeated subtraction can leave tail at zero or just below when the rest of the frame is
    // silent, which would break the root or the division. The energy spans the whole frame while
    // the sum spans n - j samples, so a steady tone peaks near sqrt((n - j) / n), about 0.87 at a
    // quarter of the frame.
    r[j] = energy > 0.0 && tail > 0.0 ? sum / std::sqrt(norm) : 0.0;
  }
  std::size_t dip = 0;
  for (std::size_t j = 1; j <= highest; ++j) {
    if (r[j] < kFirstDip) {
      dip = j;
      break;
    }
  }
  // A curve that never dips shows no repeating period within the lags tried.
  if (dip == 0) return out;
  // Starting at 2 or later keeps r[0], which is 1 by definition, out of the peak comparison below.
  const std::size_t from = std::max({dip, lowest, std::size_t{2}});
  if (from >= highest) return out;
  double best = r[from];
  for (std::size_t j = from; j <= highest; ++j) best = std::max(best, r[j]);
  if (best < kVoiced) return out;
  // A tone also peaks at multiples of its period: 220 Hz at a rate of 12000 peaks near lags 54.5,
  // 109 and 164. Taking the first peak close to the best, not the best itself, avoids reading it
  // an octave or more too low. The loop stops before highest so that r[j + 1] exists.
  std::size_t lag = 0;
  for (std::size_t j = from; j < highest; ++j) {
    if (r[j] >= kPeakShare * best && r[j] >= r[j - 1] && r[j] >= r[j + 1]) {
      lag = j;
      break;
    }
  }
  if (lag == 0) return out;
  double period = static_cast<double>(lag);
  const double a = r[lag - 1];
  const double b = r[lag];
  const double c = r[lag + 1];
  const double d = a - 2.0 * b + c;
  // Fits a parabola through the peak and its neighbours to place the period between whole lags.
  // With 0.90, 0.95 and 0.94, d is -0.06 and the shift is 0.5 x -0.04 / -0.06 = +0.33, toward the
  // higher neighbour. A flat top has no curvature to divide by and keeps the whole lag.
  if (std::fabs(d) > 0.000000001) period += std::clamp(0.5 * (a - c) / d, -0.5, 0.5);
  const double note = 69.0 + 12.0 * std::log2(rate / period / 440.0);
  // Written as a negated test so that a NaN is refused too. A period of 54.55 at 12000 is 220 Hz
  // and gives note 57.
  if (!(note >= 0.0 && note <= 127.0)) return out;
  out.note = static_cast<int>(std::lround(note));
  return out;
}

std::vector<HeardNote> notes_of(std::span<const float> mono, double source_rate) {
  const auto a = PitchAnalysis::of(source_rate);
  std::vector<float> low;
  low.reserve(mono.size() / a.decimation + 1);
  // Averaging each group, not just picking one sample from it, softens high frequencies that would
  // fold down into the pitch range. The last group may be short and is divided by its own size.
  for (std::size_t i = 0; i < mono.size(); i += a.decimation) {
    const std::size_t end = std::min(mono.size(), i + a.decimation);
    double sum = 0.0;
    for (std::size_t k = i; k < end; ++k) sum += mono[k];
    low.push_back(static_cast<float>(sum / static_cast<double>(end - i)));
  }
  std::vector<PitchReading> frames;
  // Sizes are unsigned, so without this test a short recording would wrap the subtraction to a
  // huge count. A recording of exactly one frame gives no readings.
  if (low.size() > a.frame) {
    for (std::size_t start = 0; start < low.size() - a.frame; start += a.hop)
      frames.push_back(pitch_of(std::span<const float>(low).subspan(start, a.frame), a.rate));
  }
  // Starts above zero because velocity divides by it.
  float loudest = 0.000001F;
  for (const auto& f : frames) loudest = std::max(loudest, f.rms);

  std::vector<HeardNote> notes;
  // One hop measured in source samples: 120 x 4 = 480 at 48000 Hz, which is 10 ms.
  const auto step = static_cast<std::int64_t>(a.hop * a.decimation);
  struct Run {
    std::size_t start;
    int note;
    float peak;
  };
  std::optional<Run> open;
  // Ends the open run at frame end, which is not part of it. Runs shorter than kShortestNoteFrames
  // are dropped as slips of the pitch reading, and their time is not given to a neighbour.
  auto close = [&](std::size_t end) {
    if (open && end - open->start >= kShortestNoteFrames) {
      notes.push_back(HeardNote{static_cast<std::int64_t>(open->start) * step,
                                static_cast<std::int64_t>(end - open->start) * step, open->note,
                                velocity(open->peak, loudest)});
    }
    open.reset();
  };
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto& f = frames[i];
    // A different note or an unpitched frame ends the run, so a single stray reading splits a held
    // note in two.
    if (f.note && open && *f.note == open->note) {
      open->peak = std::max(open->peak, f.rms);
      continue;
    }
    close(i);
    if (f.note) open = Run{i, *f.note, f.rms};
  }
  // A note still sounding at the last frame has nothing after it to close it.
  close(frames.size());
  return notes;
}

CommandResult audio_to_midi(Engine& engine, const nlohmann::ordered_json& params) {
  const auto& current = engine.session();
  // The false leaves selected tracks out: the clip has to be named or selected itself.
  const auto chosen = choose_clip(current, clip_param(params), false);
  if (!chosen) return std::unexpected(bad(kId, std::string(kSelect)));
  const auto* sound = sound_of(current, *chosen->clip);
  if (sound == nullptr) return std::unexpected(bad(kId, std::string(kNoSound)));
  // A copy, because chosen->clip points into the session and the tracks are changed further down
  // while the clip's name, start and length are still needed.
  const davud_model::clip::Clip audio_clip = *chosen->clip;
  // A stretched clip plays its source slower or faster, and so lower or
  // higher, as the player does: the notes are read at the rate the source is
  // heard at, which gives their heard pitch and their place on the timeline.
  const double stretch = std::isfinite(audio_clip.stretch) && audio_clip.stretch > 0.0 ? audio_clip.stretch : 1.0;
  // With a stretch of 2, a 48000 Hz source is read as 24000 Hz, so its notes come out an octave
  // lower.
  const double source_rate = std::max<double>(sound->sample_rate(), 1.0) / stretch;
  const auto longest = static_cast<std::int64_t>(std::floor(kLongestReadSeconds * source_rate));
  // Source samples the clip covers: at a stretch of 2, 48000 timeline samples use 24000. Rounding
  // up keeps the last partial sample.
  const auto played = stretch == 1.0
                          ? audio_clip.length
                          : static_cast<std::int64_t>(std::ceil(static_cast<double>(audio_clip.length) / stretch));
  const auto offset = davud_model::clip::source_offset(audio_clip.content);
  const auto mono = mono_mix(*sound, offset > 0 ? offset : 0, std::min(longest, played));
  const auto heard = notes_of(mono, source_rate);
  if (heard.empty()) return std::unexpected(bad(kId, std::string(kNoNotes)));

  auto& session = engine.session_mut();
  const std::uint32_t rate = session.sample_rate.hz;
  // Maps source samples to the timeline by rate: 24000 samples at a source rate of 24000 are one
  // second, or 48000 samples in a 48000 Hz session, added to the clip's start.
  const auto position = [&](std::int64_t samples) {
    const double scaled = std::trunc(static_cast<double>(samples) * rate / source_rate);
    return audio_clip.start + static_cast<std::int64_t>(scaled);
  };
  // Notes are stored relative to the clip. Both ends of a note are converted at their real
  // timeline positions and only then reduced by origin, so the tempo found at those places is the
  // one applied.
  const std::int64_t origin = session.tempo.samples_to_ticks(audio_clip.start, rate);
  davud_midi::sequence::Sequence sequence;
  sequence.notes.reserve(heard.size());
  for (const auto& h : heard) {
    const std::int64_t start = session.tempo.samples_to_ticks(position(h.start), rate);
    const std::int64_t end = session.tempo.samples_to_ticks(position(h.start + h.length), rate);
    davud_midi::sequence::Note note;
    note.start = start - origin;
    // Rounding to ticks can bring both ends together, and a note has to keep some length.
    note.length = std::max<std::int64_t>(1, end - start);
    note.pitch = static_cast<std::uint8_t>(h.note);
    note.velocity = static_cast<std::uint8_t>(h.velocity);
    note.release_velocity = 64;
    note.channel = 0;
    sequence.notes.push_back(note);
  }
  sequence.sort();
  const std::string name =
      davud_model::session::fit_with_suffix(audio_clip.name, " MIDI", davud_model::session::kMaxNameChars);
  // The counter refuses an id only at its very end; a repeated id would
  // leave a session that cannot be stored.
  const auto made = session.try_add_track(davud_model::track::TrackKind::Instrument,
                                          davud_model::mixer::ChannelFormat::stereo(), name);
  const auto new_clip = made ? session.try_new_clip_id() : std::nullopt;
  if (!new_clip) return std::unexpected(bad(kId, "no ids are left for a new track and clip"));
  const davud_model::TrackId track = *made;
  const davud_model::ClipId clip_id = *new_clip;
  // Puts the new track right below the one it was read from. Ids are used from here on because the
  // move shifts track positions.
  move_after(session, track, chosen->track);
  auto clip = davud_model::clip::Clip::midi(clip_id, name, audio_clip.start, std::max<std::int64_t>(audio_clip.length, 1),
                                            std::move(sequence));
  davud_engine::edit::place_clip(session, track, std::move(clip));
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["clip"] = clip_id.value;
  out["notes"] = heard.size();
  out["track"] = track.value;
  return out;
}

}  // namespace davud_engine::cmd::assist_session
