// Offline processing of clips and the signal generator on tracks.

#include "davud/engine/cmd/clip/render_fx.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/audio-io/buffer.h"
#include "davud/dsp/offline/apply_plugin.h"
#include "davud/dsp/offline/level.h"
#include "davud/dsp/offline/resample.h"
#include "davud/dsp/offline/stretch.h"
#include "davud/dsp/plugin.h"
#include "davud/dsp/registry.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/import.h"
#include "davud/engine/io/render_consolidate.h"
#include "davud/engine/io/render_limit.h"
#include "davud/mix/offline_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"
#include "davud/model/text.h"

namespace davud_engine::cmd::render_fx {

namespace {

using Json = nlohmann::ordered_json;
using Channels = std::vector<std::vector<float>>;
using davud_model::clip::Clip;
using davud_model::session::Session;

// Turns clips into newly processed audio, or writes generated audio onto tracks. The entry point
// reads the process name and its settings, then takes one of two paths: a signal generator with no
// clips named fills a time range on tracks, and the rest works on clips. Both paths check lengths
// before making audio, run the process over plain float channels, add the result to the session as
// a new source and place a clip that plays it. Effects from the registry are reached through one
// shared function, which the generator path calls directly and the clip path uses as its fallback.
constexpr std::string_view kId = "render_fx.process";
constexpr std::int64_t kRenderSamples = davud_mix::offline::kRenderLimitSamples;
constexpr std::int64_t kLongest = std::int64_t{1} << 28;
constexpr std::int64_t kApplyBlock = 1024;

// Names that process() accepts and that mostly end up in apply(). The array size is fixed, so a
// new id needs the count raised with it; a count that is too high would leave empty names at the
// end, and listed() would match those.
constexpr std::array<std::string_view, 32> kBuiltIns = {
    "eq_1band",   "eq_7band",    "compressor", "expander_gate",     "de_esser",         "maximizer", "channel_strip",
    "room_reverb", "plate_reverb", "mod_delay", "auto_pan",         "chorus",           "flanger",   "phaser",
    "ring_mod",   "saturator",   "tape_machine", "lofi",            "rectifier",        "subharmonic", "pitch_shifter",
    "time_shift", "gain",        "trim",       "invert",            "dc_offset_removal", "signal_generator", "dither",
    "subtractive_synth", "deruro", "drum_synth", "sampler"};
// Names accepted for the clip path besides the registry ids. Some stand in both lists;
// dc_offset_removal has no branch of its own in run_process and so goes on to apply().
constexpr std::array<std::string_view, 10> kNamed = {"gain",       "invert",     "reverse",     "normalize",
                                                     "duplicate",  "varispeed",  "speed_ramp",  "pitch_shift",
                                                     "time_stretch", "dc_offset_removal"};

bool listed(std::span<const std::string_view> list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Gives an empty list when `params` is absent or not an object, so a process then runs on its
// defaults.
ProcessParams read_params(const Json& params) {
  ProcessParams out;
  if (!params.is_object() || !params.contains("params") || !params["params"].is_object()) return out;
  std::vector<std::pair<std::string, float>> sorted;
  for (const auto& [key, value] : params["params"].items()) {
    // Strings, booleans and non-finite numbers are dropped without an error. No NaN therefore gets
    // to the clamps in Settings, which could not bring it into range.
    if (!value.is_number() || !std::isfinite(value.get<double>())) continue;
    sorted.emplace_back(key, static_cast<float>(value.get<double>()));
  }
  // ordered_json keeps the caller's key order; sorting makes the order of the later set_param
  // calls the same however the command was written.
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return sorted;
}

// Keeps "not given" apart from zero, which run_process relies on when it looks for `db`.
std::optional<float> setting(const ProcessParams& settings, std::string_view name) {
  for (const auto& [key, value] : settings) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// The settings of the named processes.
struct Settings {
  double ratio = 1.0;
  double semitones = 0.0;
  double speed = 1.0;
  bool speed_up = false;
  bool extend = false;
  bool fades = true;
  std::uint32_t varispeed_rate = 0;

  // Brings the values into the ranges that limit() and run_process count on; with ratio and speed
  // held to 0.25 or more, the divisions by them cannot meet zero. Registry effects get the raw
  // list instead of these values.
  Settings(const ProcessParams& p, std::uint32_t rate) {
    ratio = std::clamp<double>(setting(p, "ratio").value_or(1.0F), 0.25, 4.0);
    semitones = std::clamp<double>(setting(p, "semitones").value_or(0.0F), -24.0, 24.0);
    speed = std::clamp<double>(setting(p, "speed").value_or(1.0F), 0.25, 4.0);
    // Switches arrive as numbers, and 0.5 or more means on.
    speed_up = setting(p, "change").value_or(0.0F) >= 0.5F;
    extend = setting(p, "selection").value_or(0.0F) >= 0.5F;
    fades = setting(p, "fades").value_or(1.0F) >= 0.5F;
    // The rate to resample to so that playback at the old rate has the wanted speed: 48000 at
    // speed 2 gives 24000, at speed 0.25 it gives 192000. The clamp keeps the value at 1 or more
    // and within 32 bits before the cast.
    varispeed_rate = static_cast<std::uint32_t>(
        std::clamp(std::round(static_cast<double>(rate) / speed), 1.0, 4294967295.0));
  }

  // The most input frames the process may take, so that its output stays within 2^28.
  std::optional<std::int64_t> limit(std::string_view process, std::uint32_t rate) const {
    const auto floor_of = [](double v) { return static_cast<std::int64_t>(std::floor(v)); };
    // Output grows with the ratio, so the bound shrinks by it: ratio 2 allows 134,217,728 input
    // frames.
    if (process == "time_stretch") return floor_of(static_cast<double>(kLongest) / ratio);
    // Twelve semitones up is a factor of 2 and halves the allowed input; twelve down doubles it.
    if (process == "pitch_shift") return floor_of(static_cast<double>(kLongest) / std::exp2(semitones / 12.0));
    if (process == "varispeed") {
      // Resampling changes the frame count by new rate over old rate. At speed 2 that is 24000 /
      // 48000 = 0.5, so twice 2^28 input frames would still fit.
      return floor_of(static_cast<double>(kLongest) / (static_cast<double>(varispeed_rate) / std::max<double>(rate, 1.0)));
    }
    // An extended ramp is allowed two thirds of the frames, 178,956,970, which leaves room for an
    // output half as long again.
    if (process == "speed_ramp") return extend ? kLongest * 2 / 3 : kLongest;
    // The other processes set no bound of their own, and process_clips then uses the render limit
    // alone.
    return std::nullopt;
  }
};

// The process over the clip's raw rendering.
std::expected<void, EngineError> run_process(std::string_view process, const ProcessParams& settings,
                                             const Settings& named, Channels& audio, std::uint32_t rate) {
  const auto rate_f = static_cast<float>(rate);
  // Only a gain with `db` is handled here, capped at 96 dB. Without `db` it matches no later
  // branch and runs as the registry effect of the same name.
  if (process == "gain" && setting(settings, "db")) {
    davud_dsp::offline::gain(audio, std::min(*setting(settings, "db"), 96.0F));
  } else if (process == "invert") {
    davud_dsp::offline::invert(audio);
  } else if (process == "reverse") {
    davud_dsp::offline::reverse(audio);
  } else if (process == "normalize") {
    davud_dsp::offline::normalize(audio, setting(settings, "target_db").value_or(-0.1F), false);
  } else if (process == "duplicate") {
    // The rendering as it is.
  } else if (process == "varispeed") {
    // The caller still labels the result with the old rate, and that is what changes the speed:
    // 48000 frames at speed 2 become about 24000 and last half as long.
    audio = davud_dsp::offline::resample(audio, rate, named.varispeed_rate);
  } else if (process == "speed_ramp") {
    audio = davud_dsp::offline::speed_ramp(audio, named.speed_up, named.extend, named.fades);
  } else if (process == "pitch_shift") {
    audio = davud_dsp::offline::pitch_shift(audio, static_cast<float>(named.semitones), rate_f);
  } else if (process == "time_stretch") {
    audio = davud_dsp::offline::time_stretch(audio, named.ratio, rate_f);
  } else {
    // Reached by the registry effects; process() has already refused names that are in neither
    // list.
    return apply(process, settings, audio, rate_f);
  }
  return {};
}

// The clip alone on its track, at unity level without fades, sounding even when muted.
Channels raw_render(const Session& session, davud_model::TrackId track, const Clip& clip) {
  Session copy = session;
  const auto index = copy.track_index(track);
  // No channels come back for an unknown track, and process_clips passes over such a clip.
  if (!index) return {};
  auto& owner = copy.tracks.mut(*index);
  Clip plain = clip;
  plain.gain_db = 0.0F;
  plain.gain_env.clear();
  plain.fade_in = davud_model::clip::Fade{0, davud_model::clip::FadeShape::EqualPower, 0.0F};
  plain.fade_out = plain.fade_in;
  plain.muted = false;
  if (owner.active_clipset < owner.clipsets.size()) {
    // The clip becomes the only one in the active clipset, so its neighbours cannot sound in the
    // rendering.
    owner.clipsets[owner.active_clipset].clips = davud_model::CowList<Clip>{std::move(plain)};
  }
  return davud_mix::offline::render_clips(copy, track, clip.start, clip.end());
}

// Takes the clips one after another: check the length, render, process, then swap the new clip in
// for the old one.
CommandResult process_clips(Engine& engine, const Json& params, const std::string& process,
                            const ProcessParams& settings) {
  const auto ids = clip_ids_param(engine, params);
  if (ids.empty()) return std::unexpected(bad(kId, "select audio clips first"));
  const std::uint32_t rate = engine.session().sample_rate.hz;
  const Settings named(settings, rate);
  std::size_t processed = 0;
  for (const davud_model::ClipId id : ids) {
    const auto found = engine.session().find_clip(id);
    // Ids without a clip and clips that are not audio are skipped and not counted, so the answer
    // may report 0 processed.
    if (!found || !found->clip->audio_source()) continue;
    // Taken by value because `found` points into the session, and the clip is still read after
    // that session is opened for writing.
    const Clip clip = *found->clip;
    const davud_model::TrackId track = found->track;
    const std::uint32_t channels = engine.session().track(track)->channels();
    std::int64_t limit = io::render::render_limit(channels);
    // The tighter of the two limits counts: the one for rendering this many channels and the one
    // the process sets on its input.
    if (const auto own = named.limit(process, rate)) limit = std::min(limit, *own);
    // Asked before the rendering, so an overlong clip costs no work. An expected without a value
    // means the clip was refused.
    if (auto refused = io::render::refuse_longer(engine.session(), kId, clip.name, "process", clip.length, limit);
        !refused) {
      return std::unexpected(std::move(refused.error()));
    }
    Channels audio = raw_render(engine.session(), track, clip);
    if (auto done = run_process(process, settings, named, audio, rate); !done) {
      return std::unexpected(std::move(done.error()));
    }
    // With nothing rendered, the old clip stays as it is.
    if (audio.empty() || audio.front().empty()) continue;
    const auto length = static_cast<std::int64_t>(audio.front().size());
    // A clip `Vox` put through time_stretch becomes `Vox-timestre`, fitted to the name limit.
    const std::string name = davud_model::session::fit_with_suffix(clip.name, fmt::format("-{}", short_name(process)),
                                                                   davud_model::session::kMaxNameChars);

    // Opened for writing only now, when the length check and the process have succeeded for this
    // clip.
    Session& session = engine.session_mut();
    davud_audio_io::AudioBuffer buffer;
    buffer.channels = std::move(audio);
    buffer.sample_rate = rate;
    const auto source = io::import::add_source(session, name, std::move(buffer), std::nullopt);
    if (!source) return std::unexpected(source.error());
    Clip made = clip;
    made.name = name;
    // The new source starts where the clip starts, so it is played from 0 and not from the old
    // offset.
    made.content = davud_model::clip::AudioContent{*source, 0};
    made.length = std::min(length, davud_model::clip::kPositionLimit);
    // Has to follow the new length: fades that fitted the old clip may be too long for a shortened
    // one.
    made.clamp_fades();
    // The rendering already contains the clip's stretch; keeping the factor would stretch the
    // audio again.
    made.stretch = 1.0;
    // Invert and duplicate keep the clip's level and envelope, which raw_render left out of the
    // audio. The others start at 0 dB with an empty envelope.
    if (process != "invert" && process != "duplicate") {
      made.gain_db = 0.0F;
      made.gain_env.clear();
    }
    if (const auto index = session.track_index(track)) {
      auto& owner = session.tracks.mut(*index);
      if (owner.active_clipset < owner.clipsets.size()) {
        // The new clip keeps the old id, so the old one must go before it is placed, or two clips
        // would share that id.
        owner.clipsets[owner.active_clipset].clips.retain([&](const Clip& c) { return c.id != id; });
      }
    }
    ::davud_engine::edit::place_clip(session, track, std::move(made));
    ++processed;
  }
  return Json{{"process", process}, {"processed", processed}};
}

// Works in two passes. The first checks the tracks and collects the targets, so a refusal for
// length or total size comes before the session is touched; the second makes the audio and places
// the clips. The caller passes only ranges with start before end.
CommandResult generate(Engine& engine, const Json& params, const std::string& process, const ProcessParams& settings,
                       std::int64_t start, std::int64_t end) {
  const auto tracks = tracks_param(engine, kId, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  const std::int64_t m = end - start;
  std::int64_t budget = kRenderSamples;
  std::vector<std::pair<davud_model::TrackId, std::uint32_t>> targets;
  for (const davud_model::TrackId id : *tracks) {
    const auto* track = engine.session().track(id);
    // Tracks that are not audio are passed over; it is an error only when no audio track is left.
    if (track == nullptr || track->kind != davud_model::track::TrackKind::Audio) continue;
    // At least one channel, so the buffers made later are not empty.
    const std::uint32_t channels = std::max<std::uint32_t>(track->channels(), 1);
    const std::int64_t limit = io::render::render_limit(channels);
    if (auto refused = io::render::refuse_longer(engine.session(), kId, track->name, "generate on", m, limit);
        !refused) {
      return std::unexpected(std::move(refused.error()));
    }
    const std::int64_t samples = static_cast<std::int64_t>(channels) * std::min(limit, m);
    // The budget is in samples over all tracks together: 48,000 frames on a stereo track take
    // 96,000 of it.
    if (samples > budget) return std::unexpected(bad(kId, "too much audio to generate in one command"));
    budget -= samples;
    targets.emplace_back(id, channels);
  }
  Json made = Json::array();
  for (const auto& [id, channels] : targets) {
    const std::string name = davud_model::session::fit_with_suffix(
        engine.session().track(id)->name, fmt::format("-{}", short_name(process)), davud_model::session::kMaxNameChars);
    // The same minimum as in the first pass, so the frames made are those the budget was charged
    // for.
    const auto frames = static_cast<std::size_t>(std::min(io::render::render_limit(channels), m));
    Channels audio(channels, std::vector<float>(frames, 0.0F));
    // The processor is run over silence, so what the new clip holds is what the processor itself
    // puts out.
    if (auto done = apply(process, settings, audio, static_cast<float>(engine.session().sample_rate.hz)); !done) {
      return std::unexpected(std::move(done.error()));
    }
    Session& session = engine.session_mut();
    davud_audio_io::AudioBuffer buffer;
    buffer.channels = std::move(audio);
    buffer.sample_rate = session.sample_rate.hz;
    const auto source = io::import::add_source(session, name, std::move(buffer), std::nullopt);
    if (!source) return std::unexpected(source.error());
    const davud_model::ClipId clip_id = session.new_clip_id();
    Clip clip = Clip::audio(clip_id, name, *source, 0, start, std::max<std::int64_t>(1, static_cast<std::int64_t>(frames)));
    ::davud_engine::edit::place_clip(session, id, std::move(clip));
    made.push_back(clip_id.value);
  }
  if (made.empty()) return std::unexpected(bad(kId, "select an audio track to generate on"));
  const std::size_t count = made.size();
  return Json{{"clips", std::move(made)}, {"process", process}, {"processed", count}};
}

}  // namespace

using Json = nlohmann::ordered_json;

// Joins up to four characters of each part between underscores and cuts the whole to eight:
// signal_generator gives `signgene`, dc_offset_removal gives `dcoffsre`.
std::string short_name(std::string_view process) {
  std::string out;
  std::size_t from = 0;
  // The last part sets `from` to one past the size, which ends the loop; the equal case lets an
  // empty last part through harmlessly.
  while (from <= process.size()) {
    const std::size_t cut = std::min(process.find('_', from), process.size());
    out += process.substr(from, std::min<std::size_t>(4, cut - from));
    from = cut + 1;
  }
  return out.substr(0, 8);
}

// Changes `channels` in place. The processor is created for this call alone, so no state is
// carried from one clip or track to the next.
std::expected<void, EngineError> apply(std::string_view id, const ProcessParams& settings,
                                       std::vector<std::vector<float>>& channels, float sample_rate) {
  auto processor = davud_dsp::create(id);
  if (!processor) return std::unexpected(bad(kId, fmt::format("cannot create `{}`", id)));
  processor->prepare(sample_rate, static_cast<std::size_t>(kApplyBlock),
                     std::max<std::size_t>(1, channels.size()));
  // Values go in as the command gave them, without the clamps of Settings, and in order of their
  // names.
  for (const auto& [name, value] : settings) processor->set_param(name, value);
  davud_dsp::offline::apply_plugin(channels, *processor, sample_rate);
  return {};
}

CommandResult process(Engine& engine, const Json& params) {
  std::optional<std::string> text = str_param(params, "process");
  // `plugin` is read only when `process` gives no text.
  if (!text) text = str_param(params, "plugin");
  if (!text) return std::unexpected(bad(kId, "`process` required"));
  const ProcessParams settings = read_params(params);
  // The presence of the key decides, even when its list is empty.
  const bool named_clips = params.is_object() && (params.contains("clips") || params.contains("clip"));
  if (*text == "signal_generator" && !named_clips) {
    const auto range = range_param(engine, kId, params);
    if (!range) return std::unexpected(std::move(range.error()));
    // An empty range does not end the command: the generator then runs over clips like another
    // effect.
    if (range->start < range->end) return generate(engine, params, *text, settings, range->start, range->end);
  } else if (!listed(kBuiltIns, *text) && !listed(kNamed, *text)) {
    // Hosted plug-ins get an answer of their own, so the caller learns that the format, not the
    // spelling, is the reason.
    if (text->starts_with("clap:") || text->starts_with("vst3:") || text->starts_with("au:")) {
      return std::unexpected(bad(
          kId, fmt::format("`{}` is a hosted plug-in; offline processing runs built-in effects only (engine.plugins)", *text)));
    }
    return std::unexpected(bad(kId, fmt::format("unknown process `{}`", *text)));
  }
  return process_clips(engine, params, *text, settings);
}

}  // namespace davud_engine::cmd::render_fx
