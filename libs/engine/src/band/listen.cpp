// The tracks the band may listen to and their audio, bars and extent.

#include "davud/engine/band/listen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "davud/dsp/registry.h"
#include "davud/engine/band/band.h"
#include "davud/mix/offline_render.h"
#include "davud/model/session.h"

namespace davud_engine::band_listen {
namespace {

using davud_model::track::Track;
using davud_model::track::TrackKind;

// Lowers ASCII letters and the accented capitals that UTF-8 writes as 0xC3 and a second byte, so
// BATERÍA matches batería. The second byte 0x97 is the multiplication sign, not a letter, and
// stays. Other characters pass unchanged.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      auto next = static_cast<unsigned char>(out[i + 1]);
      if (next >= 0x80 && next <= 0x9E && next != 0x97) out[i + 1] = static_cast<char>(next + 0x20);
      ++i;
    }
  }
  return out;
}

// Longer words match anywhere in the text, so Kick In and Overheads both count. The two-letter
// names must be the whole text, since oh would otherwise be found in John.
bool has_drum_word(std::string_view text) {
  static constexpr std::array<std::string_view, 20> kWords = {
      "drum", "tarvi", "kick", "snare", "hat", "perc", "cymbal", "tom", "bateria", "batería",
      "batterie", "schlagzeug", "bumbo", "caixa", "overhead", "clap", "shaker", "conga", "ride", "crash"};
  const std::string low = lowered(text);
  if (low == "oh" || low == "bd" || low == "sd" || low == "hh") return true;
  return std::any_of(kWords.begin(), kWords.end(), [&](std::string_view w) { return low.find(w) != std::string::npos; });
}

// Leaves out inactive and muted tracks, tracks of other kinds and the tracks of the band's own
// musicians, so that the band never takes its own playing for the reference.
bool listenable(const Session& session, const Track& track) {
  if (track.inactive || track.mixer.mute) return false;
  if (track.kind != TrackKind::Audio && track.kind != TrackKind::Midi && track.kind != TrackKind::Instrument) return false;
  const auto& musicians = session.band.musicians;
  return std::none_of(musicians.begin(), musicians.end(), [&](const auto& m) { return m.track == track.id; });
}

// Stops at the integer limits, so a clip of enormous length ends at the largest position and does
// not wrap round to a negative one.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return out;
}

// Adds the track's clips, each channel at `gain` over the channel count, to
// `mix` (which starts at `start`), rendering only where they sound: the
// silence between clips adds nothing, so the sum is the whole range's.
void add_sounding(const Session& session, const Track& track, std::int64_t start, float gain,
                  std::vector<float>& mix) {
  const std::size_t channel_count = std::max<std::uint32_t>(track.channels(), 1);
  // The render limit is shared among the track's channels, so a stereo track is added for at most
  // half as many samples as a mono one; the mix stays silent beyond that.
  const auto reach = static_cast<std::size_t>(std::min<std::int64_t>(
      static_cast<std::int64_t>(mix.size()),
      davud_mix::offline::kRenderLimitSamples / static_cast<std::int64_t>(channel_count)));
  const auto end = saturating_add(start, static_cast<std::int64_t>(mix.size()));
  for (const auto& [from, to] : davud_mix::offline::sounding_spans(session, track.id, start, end)) {
    const auto channels = davud_mix::offline::render_clips(session, track.id, from, to);
    const float scale = gain / static_cast<float>(std::max<std::size_t>(channels.size(), 1));
    const auto offset = static_cast<std::size_t>(from - start);
    // Later spans are not looked at, which holds as long as they come in ascending order.
    if (offset >= reach) break;
    for (const auto& channel : channels) {
      // Cuts the channel at the cap, so nothing is written past the end of the mix.
      const std::size_t n = std::min(channel.size(), reach - offset);
      float* out = mix.data() + offset;
      for (std::size_t i = 0; i < n; ++i) out[i] += channel[i] * scale;
    }
  }
}

}  // namespace

// The tracks that can be offered as a reference, in session order. A track needs at least one
// clip, but muted clips count too.
std::vector<std::pair<davud_model::TrackId, std::string>> references(const Session& session) {
  std::vector<std::pair<davud_model::TrackId, std::string>> out;
  for (const Track& track : session.tracks)
    if (listenable(session, track) && !track.clips().empty()) out.emplace_back(track.id, track.name);
  return out;
}

// Without a reference this gives every listenable track, otherwise that one at most. A reference
// that is muted or belongs to a musician gives an empty list. The pointers lead into the session's
// tracks and must not outlive them.
std::vector<const Track*> chosen(const Session& session, std::optional<davud_model::TrackId> reference) {
  std::vector<const Track*> out;
  for (const Track& track : session.tracks) {
    if (!listenable(session, track)) continue;
    if (reference && track.id != *reference) continue;
    out.push_back(&track);
  }
  return out;
}

// Looks for drum words in the instrument's id, then in the display name of the built-in plugin
// with that id, and last in the track's name. One match is enough, so a melodic instrument on a
// track called Percussion counts as drums.
bool plays_drums(const Track& track) {
  if (track.instrument) {
    const std::string& id = track.instrument->plugin;
    if (id == "drum_synth" || has_drum_word(id)) return true;
    for (const davud_dsp::PluginInfo* info : davud_dsp::builtin_infos()) {
      if (info && info->id == id) {
        if (has_drum_word(info->name)) return true;
        break;
      }
    }
  }
  return has_drum_word(track.name);
}

// Mixes the audio tracks to mono from start up to, but not including, end. An empty result means
// that no track has an unmuted audio clip in the range, which differs from a buffer of silence.
// Tracks are summed without scaling down, so the mix can exceed 1.
std::optional<std::vector<float>> audio_of(const Session& session, const std::vector<const Track*>& tracks,
                                           std::int64_t start, std::int64_t end, bool with_drums) {
  std::int64_t length = 0;
  // A range too wide for the type gets the largest length, and a reversed one gets length 0.
  if (__builtin_sub_overflow(end, start, &length)) length = std::numeric_limits<std::int64_t>::max();
  if (length < 0) length = 0;
  std::optional<std::vector<float>> mix;
  for (const Track* track : tracks) {
    if (track->kind != TrackKind::Audio) continue;
    if (!with_drums && plays_drums(*track)) continue;
    // Both ends are tested as half-open ranges: a clip that ends exactly at start, or starts
    // exactly at end, does not contribute.
    const bool contributes = std::any_of(track->clips().begin(), track->clips().end(), [&](const auto& clip) {
      return !clip.muted && std::holds_alternative<davud_model::clip::AudioContent>(clip.content) && clip.start < end &&
             saturating_add(clip.start, clip.length) > start;
    });
    if (!contributes) continue;
    const float db = track->mixer.volume_db;
    const float gain = std::isnan(db) ? 0.0F : std::pow(10.0F, std::clamp(db, -60.0F, 12.0F) / 20.0F);
    // The buffer is made only for the first track that contributes, and this is what keeps the
    // result empty otherwise.
    if (!mix) mix = std::vector<float>(static_cast<std::size_t>(length), 0.0F);
    add_sounding(session, *track, start, gain, *mix);
  }
  return mix;
}

// Start and end in samples of count bars from bar first. Each bar ends where the next one starts,
// so the spans leave no gaps. An end that is not past its start is moved to one sample after it.
std::vector<std::pair<std::int64_t, std::int64_t>> bar_spans(const Session& session, std::int64_t first,
                                                             std::int64_t count) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  const std::uint32_t rate = session.sample_rate.hz;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t s = session.tempo.tick_to_samples(session.tempo.bar_start_tick(first + i), rate);
    const std::int64_t e = session.tempo.tick_to_samples(session.tempo.bar_start_tick(first + i + 1), rate);
    out.emplace_back(s, std::max(e, saturating_add(s, 1)));
  }
  return out;
}

// How many bars the unmuted clips fill, counted from the band's start bar, or from bar 1 if that
// is lower. The result lies between 1 and 512, and is 1 even when nothing is there.
std::uint32_t content_bars(const Session& session, std::optional<davud_model::TrackId> reference) {
  std::int64_t end = 0;
  bool any = false;
  for (const Track* track : chosen(session, reference))
    for (const auto& clip : track->clips()) {
      if (clip.muted) continue;
      const std::int64_t clip_end = saturating_add(clip.start, clip.length);
      end = any ? std::max(end, clip_end) : clip_end;
      any = true;
    }
  const std::int64_t first = std::max<std::int64_t>(session.band.start_bar, 1);
  const std::uint32_t rate = session.sample_rate.hz;
  auto start_of = [&](std::int64_t bar) { return session.tempo.tick_to_samples(session.tempo.bar_start_tick(bar), rate); };
  std::int64_t counted = 0;
  while (counted < 512 && start_of(first + counted) < end) ++counted;
  // With no bar or one bar there is none to drop, so the short-tail test below is left out.
  if (counted < 2) return 1;
  const std::int64_t s = start_of(first + counted - 1);
  const std::int64_t t = start_of(first + counted);
  // A last bar filled to less than a sixteenth is not counted, so a short tail does not add a bar.
  // In a bar of 96000 samples a tail of 5999 is dropped and one of 6000 is kept.
  if ((end - s) * 16 < t - s) return static_cast<std::uint32_t>(counted - 1);
  return static_cast<std::uint32_t>(counted);
}

}  // namespace davud_engine::band_listen
