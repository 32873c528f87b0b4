// Hearing the bars: pitch-class and bass weights and loudness per bar, from
// the chosen tracks' MIDI notes and the analysis of their audio.

#include <algorithm>
#include <cmath>
#include <limits>

#include "davud/dsp/note_reading.h"
#include "davud/engine/band/listen.h"
#include "davud/model/session.h"

namespace davud_engine::band_listen {
namespace {

using davud_model::track::Track;

// Decibels to linear gain within the given limits. A level that is not a number counts as 0 dB,
// which is gain 1.
float gain_of(float db, float low, float high) {
  const float v = std::isnan(db) ? 0.0F : std::clamp(db, low, high);
  return std::pow(10.0F, v / 20.0F);
}

// A sum can overflow only when both parts have the same sign, so the sign of b tells which limit
// was passed.
std::int64_t sat_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return out;
}

float positive(std::int64_t difference) { return difference > 0 ? static_cast<float>(difference) : 0.0F; }

// Spreads one note, sounding from h to e with weight w, over the bars it touches, each by the
// fraction of the bar it fills. A note from 750 to 1250 at weight 0.8 fills a quarter of the bar 0
// to 1000 and adds 0.2 to its pitch class there.
void hear_note(const davud_midi::sequence::Note& note, std::int64_t h, std::int64_t e, float w,
               const std::vector<std::pair<std::int64_t, std::int64_t>>& spans, std::vector<BarHeard>& bars) {
  const std::size_t p = note.pitch % 12;
  const bool bass = note.pitch < 52;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const auto [s, t] = spans[i];
    // Spans shorter than two samples count as length 1, so the divisions below are defined.
    const float len = t - s < 2 ? 1.0F : static_cast<float>(t - s);
    const float f = positive(std::min(t, e) - std::max(s, h)) / len;
    if (f <= 0.0F) continue;
    BarHeard& bar = bars[i];
    bar.whole[p] += f * w;
    // Energy follows the square of the weight: a note of weight 1 held for the whole bar adds
    // 0.02, one of weight 0.5 adds 0.005.
    bar.energy += f * w * 0.02F * w;
    // Both halves are divided by the length of the whole bar, so their shares add up to f rather
    // than to 1 each.
    const std::int64_t mid = s + (t - s) / 2;
    const float f1 = positive(std::min(mid, e) - std::max(s, h)) / len;
    const float f2 = positive(std::min(t, e) - std::max(mid, h)) / len;
    if (!bass) {
      if (f1 * w > 0.0F) bar.first_half[p] += f1 * w;
      if (f2 * w > 0.0F) bar.second_half[p] += f2 * w;
      // Pitches from 52 up leave here and never reach the bass weights.
      continue;
    }
    bar.bass[p] += f * w;
    if (e > s) {
      // The bar's first quarter, again as a share of the whole bar: a bass note held throughout
      // adds a quarter of its weight here.
      const std::int64_t q = s + (t - s) / 4;
      if (h < q) bar.bass_start[p] += positive(std::min(q, e) - std::max(s, h)) / len * w;
    }
    if (f1 * w > 0.0F) {
      bar.first_half[p] += f1 * w;
      bar.bass_first_half[p] += f1 * w;
    }
    if (f2 * w > 0.0F) {
      bar.second_half[p] += f2 * w;
      bar.bass_second_half[p] += f2 * w;
    }
  }
}

// Hears the notes of the track's unmuted MIDI clips. Each note is placed in ticks and then turned
// into samples, so its start and end both follow the session's tempo map.
void hear_midi(const Session& session, const Track& track,
               const std::vector<std::pair<std::int64_t, std::int64_t>>& spans, std::vector<BarHeard>& bars) {
  const float track_gain = gain_of(track.mixer.volume_db, -60.0F, 12.0F);
  const std::uint32_t rate = session.sample_rate.hz;
  for (const auto& clip : track.clips()) {
    if (clip.muted) continue;
    const auto* midi = std::get_if<davud_model::clip::MidiContent>(&clip.content);
    if (!midi) continue;
    const float a = gain_of(clip.gain_db, -60.0F, 24.0F) * track_gain;
    // Notes count their ticks from the clip's start, but the clip is placed in samples, so its
    // start is rounded to a tick first.
    const std::int64_t clip_tick = static_cast<std::int64_t>(std::llround(session.tempo.samples_to_ticks_f(clip.start, rate)));
    const std::int64_t clip_end = sat_add(clip.start, clip.length);
    for (const auto& note : midi->sequence->notes) {
      // Channels count from 0 here, so this is the General MIDI drum channel, whose note numbers
      // choose drums and not pitches.
      if (note.channel == 9) continue;
      const std::int64_t start_tick = sat_add(clip_tick, note.start);
      const std::int64_t end_tick = sat_add(start_tick, note.length);
      const std::int64_t h = session.tempo.tick_to_samples(start_tick, rate);
      // A note that runs past its clip's end is cut there, and one that starts after it adds
      // nothing, since hear_note skips empty overlaps.
      const std::int64_t e = std::min(session.tempo.tick_to_samples(end_tick, rate), clip_end);
      hear_note(note, h, e, static_cast<float>(note.velocity) / 127.0F * a, spans, bars);
    }
  }
}

float total(const std::array<float, 12>& values) {
  float sum = 0.0F;
  for (float v : values) sum += v;
  return sum;
}

// Scales the twelve values to add up to weight before adding them, so only their proportions
// matter. An empty set adds nothing, which avoids dividing by zero.
void add_share(PitchWeights& into, const std::array<float, 12>& from, float weight) {
  const float sum = total(from);
  if (sum <= 0.0F) return;
  for (std::size_t k = 0; k < 12; ++k) into[k] += from[k] / sum * weight;
}

// Adds the pitch content read from the audio to each bar. Spans count in samples on the timeline
// while the audio starts at r0, so windows are shifted by r0 and given in seconds.
void hear_harmony(const std::vector<float>& audio, std::uint32_t rate, std::int64_t r0,
                  const std::vector<std::pair<std::int64_t, std::int64_t>>& spans, std::vector<BarHeard>& bars) {
  const float hz = static_cast<float>(rate);
  const auto notes = davud_dsp::spectrum::read_notes(audio, hz);
  auto window = [&](std::int64_t from, std::int64_t to) {
    return notes.between(static_cast<float>(from - r0) / hz, static_cast<float>(to - r0) / hz);
  };
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const auto [s, t] = spans[i];
    const auto whole = window(s, t);
    if (total(whole.chroma) <= 0.0F) continue;
    BarHeard& bar = bars[i];
    // The root turns energy back into an amplitude, which then weighs the whole bar: an energy of
    // 0.0625 gives 1.
    const float u = 4.0F * std::sqrt(whole.energy);
    add_share(bar.whole, whole.chroma, u);
    add_share(bar.bass, whole.bass, u);
    // The factor 0.25 here and 0.5 for the halves are the parts of the bar covered, matching how
    // hear_note weighs a held note.
    add_share(bar.bass_start, window(s, s + (t - s) / 4).bass, u * 0.25F);
    const std::int64_t mid = s + (t - s) / 2;
    const auto first = window(s, mid);
    const auto second = window(mid, t);
    add_share(bar.first_half, first.chroma, u * 0.5F);
    add_share(bar.bass_first_half, first.bass, u * 0.5F);
    add_share(bar.second_half, second.chroma, u * 0.5F);
    add_share(bar.bass_second_half, second.bass, u * 0.5F);
  }
}

}  // namespace

// Adds to bars in three passes: the notes of tracks without drums, the loudness of all audio, and
// the harmony of audio without drums. The bars need an entry for each span, and nothing is reset,
// so they should come in empty.
void hear(const Session& session, const std::vector<const Track*>& tracks,
          const std::vector<std::pair<std::int64_t, std::int64_t>>& spans, std::vector<BarHeard>& bars) {
  for (const Track* track : tracks)
    if (!plays_drums(*track)) hear_midi(session, *track, spans, bars);
  if (spans.empty()) return;
  // One range is rendered for all bars, from the start of the first to the end of the last, so the
  // spans must be in time order.
  const std::int64_t r0 = std::min(spans.front().first, spans.back().second);
  const std::int64_t r1 = std::max(spans.front().first, spans.back().second);
  if (auto x = audio_of(session, tracks, r0, r1, true)) {
    const auto length = static_cast<std::int64_t>(x->size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const std::int64_t from = std::clamp<std::int64_t>(spans[i].first - r0, 0, length);
      const std::int64_t to = std::clamp<std::int64_t>(spans[i].second - r0, 0, length);
      double sum = 0.0;
      for (std::int64_t j = from; j < to; ++j) sum += static_cast<double>((*x)[j]) * (*x)[j];
      // The mean square of the bar's samples, added to whatever energy its MIDI notes gave. The
      // divisor is at least 1 for a bar that has no audio.
      bars[i].energy += static_cast<float>(sum / static_cast<double>(std::max<std::int64_t>(to - from, 1)));
    }
  }
  if (auto y = audio_of(session, tracks, r0, r1, false)) hear_harmony(*y, session.sample_rate.hz, r0, spans, bars);
}

// The energy that counts as loud: the value nine tenths up the sorted bars. With 20 bars that is
// index 18, the second loudest; with 10 or fewer it is the loudest. The floor keeps it usable as a
// divisor.
float loud_bars(const std::vector<BarHeard>& bars) {
  // The bars before the first sound and after the last are left out: a
  // recording placed far into the project must not make its silent lead-in
  // the measure of loud, which would hear every bar as loud.
  const auto sounds = [](const BarHeard& bar) { return bar.energy > 0.0F; };
  const auto first = std::find_if(bars.begin(), bars.end(), sounds);
  // The base of the reverse iterator lies one past the last sounding bar. If none sounds, first is
  // the end and last the beginning, which the next check catches.
  const auto last = std::find_if(bars.rbegin(), bars.rend(), sounds).base();
  if (first >= last) return 1e-12F;
  std::vector<float> energies;
  energies.reserve(static_cast<std::size_t>(last - first));
  for (auto bar = first; bar != last; ++bar) energies.push_back(bar->energy);
  // A plain less-than gives no valid order once a value is not a number, which std::sort requires;
  // strong_order ranks every float.
  std::sort(energies.begin(), energies.end(), [](float a, float b) { return std::strong_order(a, b) < 0; });
  const std::size_t n = energies.size();
  return std::max(energies[std::min(n - 1, 9 * n / 10)], 1e-12F);
}

// Maps each bar's level to 0 to 1, where 30 dB below the reference is 0, 15 dB below is 0.5 and
// the reference or louder is 1, then smooths it over the neighbours. The reference must be above
// zero, as the result of loud_bars is.
std::vector<float> energy_curve(const std::vector<BarHeard>& bars, float reference) {
  std::vector<float> x;
  x.reserve(bars.size());
  for (const auto& bar : bars)
    x.push_back(std::clamp((10.0F * std::log10(std::max(bar.energy, 1e-12F) / reference) + 30.0F) / 30.0F, 0.0F, 1.0F));
  std::vector<float> out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    // The first and last bars stand in for their missing neighbours, so the ends are not pulled
    // towards 0.
    const float before = x[i == 0 ? 0 : i - 1];
    const float after = x[i + 1 < x.size() ? i + 1 : i];
    out[i] = std::clamp(0.25F * before + 0.5F * x[i] + 0.25F * after, 0.0F, 1.0F);
  }
  return out;
}

}  // namespace davud_engine::band_listen
