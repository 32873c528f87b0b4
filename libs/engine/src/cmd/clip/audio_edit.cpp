// Sample-level editing of one audio clip through a rendering of it.

#include "davud/engine/cmd/clip/audio_edit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "davud/audio-io/buffer.h"
#include "davud/engine/cmd/mix/inserts.h"
#include "davud/engine/io/print_refusal.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/import.h"
#include "davud/engine/io/render_consolidate.h"
#include "davud/engine/io/render_limit.h"
#include "davud/engine/io/render_reads.h"
#include "davud/mix/offline_render.h"
#include "davud/mix/track_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::audio_edit {

namespace {

using Json = nlohmann::ordered_json;
using davud_model::clip::Clip;
using davud_model::session::Session;

// A JSON integer that fits the signed 64-bit range; none for anything else.
std::optional<std::int64_t> integer(const Json& params, std::string_view key) {
  if (!params.is_object()) return std::nullopt;
  const auto it = params.find(std::string(key));
  if (it == params.end()) return std::nullopt;
  // Must come before the signed test, which is also true for unsigned numbers. Values above the
  // signed maximum are refused because the cast would not keep them.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  // A number written with a fraction, even 3.0, is not an integer here and gives none.
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

// The first channel speaks for all. Code that touches samples still checks each channel's own
// size.
std::size_t frames_of(const Channels& audio) { return audio.empty() ? 0 : audio.front().size(); }

// Level, envelope, fades and timing as the new audio now holds them.
void reset_to_source(Clip& clip, davud_model::SourceId source, std::int64_t length) {
  clip.content = davud_model::clip::AudioContent{source, 0};
  clip.length = length;
  clip.gain_db = 0.0F;
  clip.gain_env.clear();
  clip.fade_in = davud_model::clip::Fade{};
  clip.fade_out = davud_model::clip::Fade{};
  clip.stretch = 1.0;
  clip.loop_id.reset();
  clip.retime.reset();
}

const davud_model::clip::Fade kResetFade{0, davud_model::clip::FadeShape::EqualPower, 0.0F};

// The start of the first clip of the track's active version at or after `from`.
std::optional<std::int64_t> next_start(const Session& session, davud_model::TrackId track, std::int64_t from) {
  const auto* owner = session.track(track);
  if (owner == nullptr) return std::nullopt;
  std::optional<std::int64_t> next;
  // Looks at every clip and keeps the smallest start, so it does not rely on the order of the
  // list.
  for (const Clip& c : owner->clips()) {
    if (c.start >= from && (!next || c.start < *next)) next = c.start;
  }
  return next;
}

// The fade over (s, t) of every channel: raised cosine without an exponent.
void fade(Channels& audio, std::int64_t s, std::int64_t t, bool fade_in, std::optional<float> exponent) {
  const auto span = static_cast<float>(t - s);
  for (std::int64_t n = 0; n < t - s; ++n) {
    // Counts from the silent edge. Over a span of 4, a fade-in gives 0, 1, 2, 3 and a fade-out 3,
    // 2, 1, 0.
    const float from_edge = fade_in ? static_cast<float>(n) : span - 1.0F - static_cast<float>(n);
    // The half sample takes the middle of each step: a span of 4 gives 0.125, 0.375, 0.625 and
    // 0.875, so both directions mirror each other exactly.
    const float x = std::min(1.0F, (from_edge + 0.5F) / span);
    const float g = exponent ? std::pow(x, *exponent)
                             : 0.5F - 0.5F * std::cos(std::numbers::pi_v<float> * x);
    const auto at = static_cast<std::size_t>(s + n);
    for (auto& channel : audio) {
      if (at < channel.size()) channel[at] *= g;
    }
  }
}

// What `apply` hands back to `edit_audio`: x and y become the new timeline selection, and the flag
// decides whether later clips shift by the change in length.
struct Outcome {
  std::int64_t x = 0;  // the affected range, clip-relative
  std::int64_t y = 0;
  bool moves_later = false;  // cut and paste move what follows the clip
};

// Changes `audio` in place over lo up to but not including hi, as worked out by `part`. An empty
// range means something different to each operation: cut refuses it, silence does nothing, gain
// and effect take the whole clip, a fade picks its own length and paste inserts at lo.
std::expected<Outcome, EngineError> apply(Engine& engine, std::string_view op, const Json& params,
                                          davud_model::TrackId track, const Clip& clip, Channels& audio,
                                          std::int64_t lo, std::int64_t hi) {
  constexpr std::string_view kId = "clip.edit_audio";
  const auto frames = static_cast<std::int64_t>(std::max<std::size_t>(frames_of(audio), 1));
  const Session& session = engine.session();
  if (op == "cut") {
    if (hi <= lo) return std::unexpected(bad(kId, "nothing selected to cut"));
    if (hi - lo >= frames) return std::unexpected(bad(kId, "a cut cannot take the whole clip"));
    for (auto& channel : audio) {
      const auto size = static_cast<std::int64_t>(channel.size());
      // Each bound is held to this channel's own size, so a shorter channel loses only what it
      // has.
      const auto from = std::min(lo, size), to = std::min(hi, size);
      channel.erase(channel.begin() + from, channel.begin() + to);
    }
    // The selection closes to a point where the piece was taken out.
    return Outcome{lo, lo, true};
  }
  if (op == "silence") {
    for (auto& channel : audio) {
      const auto size = static_cast<std::int64_t>(channel.size());
      // A channel that ends before the range is left alone, since the start iterator would lie
      // past its end.
      if (lo < std::min(hi, size)) std::fill(channel.begin() + lo, channel.begin() + std::min(hi, size), 0.0F);
    }
    return Outcome{lo, hi, false};
  }
  if (op == "gain") {
    // `params` is known to be an object here: `clip_param` has already found an integer in it.
    const auto it = params.find("db");
    if (it == params.end() || !it->is_number() || !std::isfinite(it->get<double>())) {
      return std::unexpected(bad(kId, "`db` (number) required"));
    }
    const auto db = static_cast<float>(std::clamp(it->get<double>(), -48.0, 24.0));
    // Decibels to an amplitude factor: 20 dB gives 10, and -6 dB about 0.5.
    const float factor = std::pow(10.0F, db / 20.0F);
    // The range actually used also goes back in the outcome, so after a gain without a selection
    // the whole clip is selected.
    const auto [a, b] = lo < hi ? std::pair{lo, hi} : std::pair<std::int64_t, std::int64_t>{0, frames};
    for (auto& channel : audio) {
      const auto end = std::min<std::int64_t>(b, static_cast<std::int64_t>(channel.size()));
      for (std::int64_t i = a; i < end; ++i) channel[static_cast<std::size_t>(i)] *= factor;
    }
    return Outcome{a, b, false};
  }
  if (op == "fade_in" || op == "fade_out") {
    const bool fade_in = op == "fade_in";
    std::optional<float> exponent;
    const auto bend = params.find("bend");
    if (bend != params.end() && bend->is_number()) {
      const double b = std::clamp(bend->get<double>(), -1.0, 1.0);
      // A bend of 1 gives the exponent 0.25, a quick rise; 0 gives 1, a straight line; -1 gives 4,
      // a slow start.
      exponent = static_cast<float>(std::exp2(-2.0 * b));
    }
    std::int64_t s = lo, t = hi;
    // A default length is picked when nothing is selected, or when the whole clip is selected and
    // no bend is given. With a bend, a whole-clip selection is faded from end to end.
    if (hi <= lo || (!exponent && lo == 0 && hi == frames)) {
      // A quarter of the clip or half a second, whichever is shorter, and at least one frame. At
      // 48000 Hz a clip of 480000 frames gets 24000, and one of 20000 gets 5000.
      const std::int64_t length =
          std::max<std::int64_t>(1, std::min<std::int64_t>(frames / 4, session.sample_rate.hz / 2));
      s = fade_in ? 0 : frames - length;
      t = fade_in ? length : frames;
    }
    fade(audio, s, t, fade_in, exponent);
    // Returns the range asked for, not the default length chosen above.
    return Outcome{lo, hi, false};
  }
  if (op == "paste") {
    const auto& copied = engine.audio_clipboard();
    if (!copied || copied->empty()) return std::unexpected(bad(kId, "nothing copied"));
    std::int64_t at = lo;
    if (const auto given = integer(params, "at")) {
      // `at` is a timeline position. For a clip from 1000 to 5000, 6000 is held to the clip's end
      // and becomes 4000; anything at or before 1000 becomes 0.
      const std::int64_t v = std::min(*given, clip.end()) - clip.start;
      at = (*given < clip.start || v < 1) ? 0 : v;
    }
    for (std::size_t i = 0; i < audio.size(); ++i) {
      // A channel the clipboard lacks receives its first channel, so mono pastes into both sides
      // of a stereo clip. Extra clipboard channels are not used.
      const auto& piece = i < copied->size() ? (*copied)[i] : copied->front();
      auto& channel = audio[i];
      const auto where = std::min<std::int64_t>(at, static_cast<std::int64_t>(channel.size()));
      channel.insert(channel.begin() + where, piece.begin(), piece.end());
    }
    return Outcome{at, at + static_cast<std::int64_t>(copied->front().size()), true};
  }
  if (op == "effect") {
    const auto slot = integer(params, "slot");
    if (!slot || *slot < 0) return std::unexpected(bad(kId, "`slot` required"));
    const auto tail = params.find("tail");
    const bool ring = tail != params.end() && tail->is_boolean() && tail->get<bool>();
    const auto [a, b] = lo < hi ? std::pair{lo, hi} : std::pair<std::int64_t, std::int64_t>{0, frames};
    // Runs before the track is changed, so a refusal leaves the insert and its automation in
    // place.
    if (auto done = effect(session, kId, track, clip, audio, a, b, static_cast<std::uint64_t>(*slot), ring); !done) {
      return std::unexpected(std::move(done.error()));
    }
    // The effect is in the audio now; left on the track it would sound twice.
    Session& writable = engine.session_mut();
    if (const auto index = writable.track_index(track)) {
      auto& owner = writable.tracks.mut(*index);
      // `effect` has already checked that this track has the slot and that it is filled.
      owner.mixer.inserts[static_cast<std::size_t>(*slot)].reset();
      // Lanes that steer the removed plugin go with it; all other lanes stay.
      owner.automation.retain([&](const davud_model::automation::AutomationLane& lane) {
        return !(lane.param.kind == davud_model::automation::AutoParam::Kind::Plugin && lane.param.index == *slot);
      });
    }
    return Outcome{a, b, false};
  }
  return std::unexpected(bad(kId, "`op` is cut, silence, gain, fade_in, fade_out, paste or effect"));
}

}  // namespace

using Json = nlohmann::ordered_json;
using davud_model::clip::Clip;
using davud_model::session::Session;

// Returns the clip as a copy, so callers can go on reading its old start and length after the
// session has changed. A negative id is refused before it is cast to unsigned.
std::expected<std::pair<davud_model::TrackId, Clip>, EngineError> clip_param(const Session& session,
                                                                            std::string_view command,
                                                                            const Json& params) {
  const auto id = integer(params, "clip");
  if (!id || *id < 0) return std::unexpected(bad(command, "`clip` required"));
  const auto found = session.find_clip(davud_model::ClipId{static_cast<std::uint64_t>(*id)});
  if (!found) return std::unexpected(bad(command, "no such clip"));
  if (!found->clip->audio_source()) return std::unexpected(bad(command, "not an audio clip"));
  return std::pair{found->track, *found->clip};
}

// Turns timeline positions into a range relative to the clip. A missing bound takes the clip's own
// edge, and bounds in the wrong order are swapped: for a clip at 1000 of length 500, start 1400
// and end 1100 give 100 and 400. A selection wholly outside the clip collapses to an empty range
// at one edge.
std::pair<std::int64_t, std::int64_t> part(const Json& params, std::int64_t clip_start, std::int64_t clip_length) {
  const std::int64_t clip_end = davud_time::sat_add(clip_start, clip_length);
  const std::int64_t start =
      std::clamp(integer(params, "start").value_or(clip_start), clip_start, clip_end);
  const std::int64_t end = std::clamp(integer(params, "end").value_or(clip_end), clip_start, clip_end);
  return {std::min(start, end) - clip_start, std::max(start, end) - clip_start};
}

// Builds a copy of the session in which the track's active version holds just this clip, so a
// render gives its sound without neighbours or mixer settings. With a slot, that one insert and
// its automation stay; without one, none do. The session passed in is not changed.
Session alone(const Session& session, davud_model::TrackId track, const Clip& clip, std::optional<std::uint64_t> slot) {
  Session copy = session;
  const auto index = copy.track_index(track);
  if (!index) return copy;
  auto& owner = copy.tracks.mut(*index);
  Clip sounding = clip;
  // The mute belongs to playback: the audio of a muted clip is still its audio.
  sounding.muted = false;
  if (owner.active_clipset < owner.clipsets.size()) {
    owner.clipsets[owner.active_clipset].clips = davud_model::CowList<Clip>{std::move(sounding)};
  }
  for (std::size_t s = 0; s < owner.mixer.inserts.size(); ++s) {
    if (!slot || s != *slot) owner.mixer.inserts[s].reset();
  }
  // Channel, trim and phase go back to neutral. They still apply when the track plays, so having
  // them in the rendered samples too would count them twice.
  owner.mixer.channel = davud_model::console::Channel{};
  owner.mixer.trim_db = 0.0F;
  owner.mixer.phase_invert = false;
  owner.inactive = false;
  // Without a slot this is false for each lane, so all automation goes.
  owner.automation.retain([&](const davud_model::automation::AutomationLane& lane) {
    return slot && lane.param.kind == davud_model::automation::AutoParam::Kind::Plugin && lane.param.index == *slot;
  });
  return copy;
}

// Renders the clip with its own level, envelope and fades but without the track's inserts.
// `copy_audio` and `edit_audio` both start from this result, and so may reset those values
// afterwards.
std::expected<Channels, EngineError> heard(const Session& session, std::string_view command,
                                           davud_model::TrackId track, const Clip& clip) {
  const auto* owner = session.track(track);
  const std::uint32_t channels = owner == nullptr ? 1 : owner->channels();
  // Asked before any rendering, so a clip that is too long is refused without the work.
  if (auto refused = io::render::refuse_longer(session, command, clip.name, "edit", clip.length,
                                               io::render::render_limit(channels));
      !refused) {
    return std::unexpected(std::move(refused.error()));
  }
  Session heard = alone(session, track, clip, std::nullopt);
  // The cached audio it reads is checked first: audio changed on disk is made again from its file.
  auto whole = io::render_reads::made_whole(heard, track, clip.start, clip.end());
  if (!whole) return std::unexpected(EngineError::failed(clip.name + " was not edited: " + whole.error()));
  // If the check had to remake audio it hands back a session to read instead; otherwise the one
  // built above is used.
  Channels audio = davud_mix::offline::render_clips(*whole ? **whole : heard, track, clip.start, clip.end());
  // On success there is thus at least one channel, and the first holds at least one frame.
  if (audio.empty() || audio.front().empty()) return std::unexpected(bad(command, "the clip has no audio"));
  return audio;
}

// Sends the range from a to b through one insert and writes the result into `audio`. Every refusal
// comes before the first write, so on an error `audio` is as the caller passed it.
std::expected<void, EngineError> effect(const Session& session, std::string_view command, davud_model::TrackId track,
                                        const Clip& clip, Channels& audio, std::int64_t a, std::int64_t b,
                                        std::uint64_t slot, bool tail) {
  const auto* owner = session.track(track);
  if (owner == nullptr || slot >= owner->mixer.inserts.size() || !owner->mixer.inserts[slot]) {
    return std::unexpected(bad(command, "empty slot"));
  }
  if (a >= b) return std::unexpected(bad(command, "nothing to process"));
  const std::string& plugin = owner->mixer.inserts[slot]->plugin;
  if (auto refused = io::refused_print(command, plugin, owner->name)) return std::unexpected(std::move(*refused));
  const std::int64_t rate = std::max<std::int64_t>(session.sample_rate.hz, 1);

  // What the effect hears: with a tail, silence after the range.
  Channels input = audio;
  // Ending the input at b means that whatever still sounds after it is the effect's ringing alone.
  // The clip's own audio after b stays in `audio`, and the ringing is added to it later.
  if (tail) {
    for (auto& channel : input) channel.resize(std::min<std::size_t>(channel.size(), static_cast<std::size_t>(b)));
  }
  // The temporary source goes into a copy, so the caller's session does not gain it.
  Session work = session;
  const auto input_frames = static_cast<std::int64_t>(frames_of(input));
  davud_audio_io::AudioBuffer buffer;
  buffer.channels = std::move(input);
  buffer.sample_rate = session.sample_rate.hz;
  const auto source = io::import::add_source(work, clip.name, std::move(buffer), std::nullopt);
  if (!source) return std::unexpected(source.error());
  Clip fed = clip;
  // The samples fed in already hold the clip's level and fades, so the clip that carries them must
  // apply none.
  reset_to_source(fed, *source, std::max<std::int64_t>(1, input_frames));
  fed.loop_id = clip.loop_id;
  fed.fade_in = kResetFade;
  fed.fade_out = kResetFade;
  work = alone(work, track, fed, slot);

  // With a tail the render runs up to eight seconds past the range.
  std::int64_t end = clip.start + b + (tail ? 8 * rate : 0);
  // Stops at the next clip on the track, so a clip that grows by its tail does not run into the
  // one after it.
  if (const auto next = next_start(session, track, clip.end())) end = std::min(end, *next);
  // Starts one second early so the effect has run in by the time the range begins. At 48000 Hz,
  // with the clip at 100000, a 2000 and b 6000, the render goes from 54000 to 106000 without a
  // tail: 52000 frames, of which 4000 remain once the first second is dropped.
  std::int64_t start = clip.start + a - rate;
  if (end < start) std::swap(start, end);
  std::vector<davud_mix::SlotTrouble> troubles;
  Channels rendered = davud_mix::offline::render_track_pre_fader(work, track, start, end, &troubles);
  if (auto refused = io::refused_print(command, plugin, owner->name)) return std::unexpected(std::move(*refused));
  // Trouble gathered during the render also refuses the result, before anything is written back.
  if (auto refused = io::refused_failed_print(command, owner->name, troubles)) return std::unexpected(std::move(*refused));
  for (auto& channel : rendered) {
    // From here on frame 0 of `rendered` matches frame a of `audio`.
    channel.erase(channel.begin(), channel.begin() + std::min<std::int64_t>(rate, static_cast<std::int64_t>(channel.size())));
  }

  const std::int64_t k = b - a;
  const auto j = static_cast<std::int64_t>(frames_of(rendered));
  std::int64_t ring = 0;
  if (tail && j > k) {
    // Searches backwards for the last frame where some channel is above about -80 dB. If none is
    // found after the range, the ring stays 0 and nothing is added.
    for (std::int64_t m = j - 1; m >= k; --m) {
      const bool sounds = std::any_of(rendered.begin(), rendered.end(), [&](const std::vector<float>& channel) {
        return static_cast<std::size_t>(m) < channel.size() && std::abs(channel[static_cast<std::size_t>(m)]) > 0.0001F;
      });
      if (sounds) {
        // Keeps 50 ms after the last audible frame, within what was rendered. At 48000 Hz with k
        // 4000 and the last sound at frame 9999, the ring is 10000 + 2400 - 4000 = 8400 frames.
        ring = std::min(j - k, m + 1 + static_cast<std::int64_t>(0.05 * static_cast<double>(rate)) - k);
        break;
      }
    }
  }
  const auto needed = static_cast<std::size_t>(b + ring);
  // Ringing past the end of the clip needs room, so each channel grows by the same number of
  // silent frames. `edit_audio` then takes the longer size as the clip's new length.
  if (frames_of(audio) < needed) {
    const std::size_t grow = needed - frames_of(audio);
    for (auto& channel : audio) channel.resize(channel.size() + grow, 0.0F);
  }
  // Only channels present on both sides are written; any further channel of the clip stays dry.
  for (std::size_t c = 0; c < std::min(rendered.size(), audio.size()); ++c) {
    const auto& wet = rendered[c];
    auto& dry = audio[c];
    const auto replaced = std::min<std::int64_t>(k, static_cast<std::int64_t>(wet.size()));
    for (std::int64_t i = 0; i < replaced && static_cast<std::size_t>(a + i) < dry.size(); ++i) {
      // Inside the range the processed sound replaces the old one.
      dry[static_cast<std::size_t>(a + i)] = wet[static_cast<std::size_t>(i)];
    }
    for (std::int64_t i = 0; i < ring && static_cast<std::size_t>(k + i) < wet.size(); ++i) {
      // After the range the ringing is added, because the clip's own audio goes on underneath it.
      if (static_cast<std::size_t>(b + i) < dry.size()) dry[static_cast<std::size_t>(b + i)] += wet[static_cast<std::size_t>(k + i)];
    }
  }
  return {};
}

// Uses the same exponent rule as the bent fades in `apply`. At t 0.5, a bend of 1 gives about
// 0.84, 0 gives 0.5 and -1 gives 0.0625.
float fade_curve(float t, float bend) {
  const float exponent = std::exp2(-2.0F * std::clamp(bend, -1.0F, 1.0F));
  return std::pow(std::clamp(t, 0.0F, 1.0F), exponent);
}

CommandResult copy_audio(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "clip.copy_audio";
  const Session& session = engine.session();
  auto target = clip_param(session, kId, params);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto& [track, clip] = *target;
  auto [lo, hi] = part(params, clip.start, clip.length);
  // With nothing selected inside the clip, the whole clip is copied.
  if (lo >= hi) std::tie(lo, hi) = std::pair<std::int64_t, std::int64_t>{0, clip.length};
  auto audio = heard(session, kId, track, clip);
  if (!audio) return std::unexpected(std::move(audio.error()));
  Channels copied;
  for (const auto& channel : *audio) {
    const auto size = static_cast<std::int64_t>(channel.size());
    if (size < lo) {
      // A channel that ends before the selection still gets an empty entry, so the later channels
      // keep their places.
      copied.emplace_back();
    } else {
      copied.emplace_back(channel.begin() + lo, channel.begin() + std::min(hi, size));
    }
  }
  // Counted before the move below, which leaves `copied` without its samples.
  const std::size_t frames = frames_of(copied);
  engine.audio_clipboard() = std::move(copied);
  return Json{{"frames", frames}};
}

// Renders the clip, lets `apply` work on the samples, stores them as a new source and points the
// clip at it. Track, neighbours and selection are then brought in line with the new length.
CommandResult edit_audio(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "clip.edit_audio";
  auto target = clip_param(engine.session(), kId, params);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto [track, clip] = std::move(*target);
  const auto op = str_param(params, "op");
  if (!op) return std::unexpected(bad(kId, "`op` required"));
  const auto [lo, hi] = part(params, clip.start, clip.length);
  auto heard_audio = heard(engine.session(), kId, track, clip);
  if (!heard_audio) return std::unexpected(std::move(heard_audio.error()));
  Channels audio = std::move(*heard_audio);
  // Taken before `apply` can change the size; the difference from the new length is how far later
  // clips move.
  const auto old_frames = static_cast<std::int64_t>(std::max<std::size_t>(frames_of(audio), 1));

  const auto outcome = apply(engine, *op, params, track, clip, audio, lo, hi);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  // At least 1, so that length - 1 is a valid upper bound for the snap point below.
  const auto length = static_cast<std::int64_t>(std::max<std::size_t>(frames_of(audio), 1));

  Session& session = engine.session_mut();
  davud_audio_io::AudioBuffer buffer;
  buffer.channels = std::move(audio);
  buffer.sample_rate = session.sample_rate.hz;
  // The source must exist before the clip can refer to it. If adding it fails, the clip still
  // plays its old audio.
  const auto source = io::import::add_source(session, clip.name, std::move(buffer), std::nullopt);
  if (!source) return std::unexpected(source.error());

  const auto index = session.track_index(track);
  if (index) {
    auto& owner = session.tracks.mut(*index);
    if (owner.active_clipset < owner.clipsets.size()) {
      auto& clips = owner.clipsets[owner.active_clipset].clips;
      // Taken from the copy, since the clip in the list gets its new length inside the loop.
      const std::int64_t old_end = clip.end();
      bool edited = false;
      for (std::size_t i = 0; i < clips.size(); ++i) {
        if (!edited && clips[i].id == clip.id) {
          edited = true;
          Clip& changed = clips.mut(i);
          reset_to_source(changed, *source, length);
          changed.snap_point = std::clamp<std::int64_t>(changed.snap_point, 0, length - 1);
        } else if (outcome->moves_later && clips[i].start >= old_end) {
          Clip& later = clips.mut(i);
          later.start = std::max<std::int64_t>(0, later.start + (length - old_frames));
        }
      }
      // Restores the order by start after the moves; clips with equal starts keep their order.
      clips.stable_sort([](const Clip& x, const Clip& y) { return x.start < y.start; });
    }
  }

  auto& edit = session.edit;
  edit.selected_tracks = {track};
  edit.selected_clips.clear();
  // The outcome is relative to the clip, so its start is added to get timeline positions for the
  // selection.
  const std::int64_t from = clip.start + std::max<std::int64_t>(outcome->x, 0);
  const std::int64_t to = clip.start + std::max<std::int64_t>(outcome->y, 0);
  edit.selection = davud_time::Range{std::min(from, to), std::max(from, to)};
  return Json{{"clip", clip.id.value}, {"length", length}, {"op", *op}};
}

}  // namespace davud_engine::cmd::audio_edit
