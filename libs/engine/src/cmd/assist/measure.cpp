#include "davud/engine/cmd/assist/measure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <variant>
#include <vector>

#include "davud/dsp/meter/loudness.h"
#include "davud/dsp/registry.h"
#include "davud/engine/cmd/assist/progress.h"
#include "davud/engine/cmd/assist/role.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/mix/range_render.h"
#include "davud/mix/soloed.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::assist {

namespace {

constexpr std::size_t kBlock = 2048;

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<std::int64_t>::max()
                                                       : std::numeric_limits<std::int64_t>::min();
  return sum;
}

void widen(std::optional<Span>& span, const davud_model::track::Track& track) {
  if (track.active_clipset >= track.clipsets.size()) return;
  for (const auto& clip : track.clipsets[track.active_clipset].clips) {
    if (clip.muted) continue;
    const std::int64_t end = saturating_add(clip.start, clip.length);
    if (!span) {
      span = Span{clip.start, end};
    } else {
      span->start = std::min(span->start, clip.start);
      span->end = std::max(span->end, end);
    }
  }
}

// A stretch of clips ends once the mix has stayed below kQuiet (-180 dBFS)
// this long, and never sooner than kRingSeconds after its last clip: longer
// than any built-in delay or pre-delay, so that nothing is still to come.
constexpr double kRingSeconds = 2.0;
constexpr double kQuietSeconds = 3.0;
constexpr float kQuiet = 1e-9F;

// Built-in effects that follow a clock of their own (a modulating
// oscillator, a grain or decimation phase): what they make of a clip depends
// on how long they ran before it, so a render that starts at the clip would
// not hear it as the whole window's render does.
constexpr std::string_view kClocked[] = {"room_reverb", "plate_reverb", "mod_delay", "chorus", "flanger",
                                         "phaser",      "auto_pan",     "ring_mod",  "pitch_shifter", "lofi"};

// Whether the copy's mix must be read sample by sample over the whole
// window: a hosted plug-in (it may be anything), a signal generator or dither
// (they sound where no clip is), or an effect on a clock of its own.
bool read_whole(const davud_model::session::Session& copy) {
  for (const auto& track : copy.tracks) {
    for (const auto& slot : track.mixer.inserts) {
      if (!slot || !slot->active || slot->bypass) continue;
      const std::string_view id = slot->plugin;
      if (davud_dsp::plugin_info(id) == nullptr) return true;
      if (id == "signal_generator" || id == "dither") return true;
      if (std::find(std::begin(kClocked), std::end(kClocked), id) != std::end(kClocked)) return true;
      if (id == "tape_machine") {
        const auto wow = slot->params.find("wow");
        if (wow != slot->params.end() && wow->second > 0.0F) return true;
      }
    }
  }
  return false;
}

// The stretches of [start, end) that unmuted clips cover, in order, apart.
std::vector<Span> clip_stretches(const davud_model::session::Session& copy, std::int64_t start, std::int64_t end) {
  std::vector<Span> spans;
  for (const auto& track : copy.tracks) {
    if (track.active_clipset >= track.clipsets.size()) continue;
    for (const auto& clip : track.clipsets[track.active_clipset].clips) {
      if (clip.muted) continue;
      const std::int64_t clip_end = saturating_add(clip.start, clip.length);
      if (!(clip.start < end && start < clip_end)) continue;
      spans.push_back(Span{std::max(clip.start, start), std::min(clip_end, end)});
    }
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  std::vector<Span> merged;
  for (const Span& span : spans) {
    if (!merged.empty() && span.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, span.end);
    } else {
      merged.push_back(span);
    }
  }
  return merged;
}

// Feeds rendered blocks to one meter, made with the first block.
struct Metering {
  std::optional<davud_dsp::meter::LoudnessMeter> meter;
  std::vector<std::span<const float>> views;
  void add(const davud_model::session::Session& copy, const davud_mix::offline::Ready& block) {
    if (!meter) meter.emplace(static_cast<float>(copy.sample_rate.hz), std::max<std::size_t>(block.channels.size(), 1));
    views.clear();
    for (const auto& channel : block.channels) views.emplace_back(channel.data(), block.frames);
    meter->process(std::span<const std::span<const float>>(views), block.frames);
  }
};

bool quiet(const davud_mix::offline::Ready& block) {
  for (const auto& channel : block.channels)
    for (std::size_t i = 0; i < block.frames; ++i)
      if (!(std::fabs(channel[i]) < kQuiet)) return false;
  return true;
}

// Renders [from, end) until past `until` the mix has been quiet for
// `quiet_frames`, or to `end`; answers where it stopped.
std::int64_t render_stretch(const davud_model::session::Session& copy, std::int64_t from, std::int64_t end,
                            const std::vector<Span>& stretches, std::size_t& next, std::int64_t ring,
                            std::int64_t quiet_frames, Metering& metering) {
  davud_mix::offline::RangeRender render(copy, std::nullopt, from, end, kBlock);
  render.set_warning_log([](std::string_view, std::string_view) {});
  std::int64_t at = from;
  std::int64_t until = saturating_add(stretches[next].end, ring);
  std::int64_t quiet_since = at;
  while (auto block = render.next_block(copy)) {
    if (block->frames == 0) continue;
    metering.add(copy, *block);
    if (!quiet(*block)) quiet_since = saturating_add(at, static_cast<std::int64_t>(block->frames));
    at = saturating_add(at, static_cast<std::int64_t>(block->frames));
    // Clips that begin before the stretch has rung out belong to it.
    while (next + 1 < stretches.size() && stretches[next + 1].start <= at) {
      ++next;
      until = std::max(until, saturating_add(stretches[next].end, ring));
    }
    if (at >= until && at - quiet_since >= quiet_frames) break;
  }
  return at;
}

// Whether every sample a source holds is below kQuiet, read from the top
// level of its overview (a few blocks); false when it has none.
bool source_silent(const davud_model::source::SourceAudio& audio) {
  const auto& peaks = audio.peaks();
  if (peaks.empty()) return false;
  for (const auto& channel : peaks) {
    if (channel.levels.empty()) return false;
    for (const auto& block : channel.levels.back()) {
      if (block.min > block.max) continue;  // a block of no samples
      if (!(std::fabs(block.min) < kQuiet) || !(std::fabs(block.max) < kQuiet)) return false;
    }
  }
  return true;
}

bool measured_kind(const davud_model::track::Track& track) {
  using davud_model::track::TrackKind;
  return track.kind == TrackKind::Audio || track.kind == TrackKind::Midi || track.kind == TrackKind::Instrument;
}

}  // namespace

bool cannot_sound(const davud_model::session::Session& session) {
  // A generator, dither or a hosted plug-in may sound where no clip is.
  if (read_whole(session)) return false;
  for (const auto& track : session.tracks) {
    if (track.active_clipset >= track.clipsets.size()) continue;
    for (const auto& clip : track.clipsets[track.active_clipset].clips) {
      if (clip.muted) continue;
      // A MIDI clip may play an instrument; only the audio can be read ahead.
      const auto source = clip.audio_source();
      if (!source) {
        if (std::holds_alternative<davud_model::clip::MidiContent>(clip.content)) return false;
        continue;
      }
      const auto audio = session.pool.get(*source);
      if (!audio || !source_silent(*audio)) return false;
    }
  }
  return true;
}

std::optional<Span> clip_span(const davud_model::track::Track& track) {
  std::optional<Span> span;
  widen(span, track);
  return span;
}

std::optional<Span> mix_span(const davud_model::session::Session& session) {
  std::optional<Span> span;
  for (const auto& track : session.tracks) widen(span, track);
  return span;
}

Span window(const davud_model::session::Session& session, Span span, double seconds) {
  const double samples = std::round(seconds * static_cast<double>(session.sample_rate.hz));
  const double limit = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  const std::int64_t width = samples >= limit ? std::numeric_limits<std::int64_t>::max()
                                              : static_cast<std::int64_t>(samples);
  const std::int64_t end = std::min(saturating_add(span.start, width), span.end);
  return Span{std::min(span.start, end), std::max(span.start, end)};
}

Measurement measure(const davud_model::session::Session& session, std::optional<davud_model::TrackId> track,
                    bool unity, std::int64_t start, std::int64_t end) {
  if (!track) return measure_mix(session, start, end);
  davud_model::session::Session copy = davud_mix::solo::soloed(session, *track, unity);
  davud_mix::solo::keep_what_is_heard(copy);
  return measure_mix(copy, start, end);
}

Measurement measure_mix(const davud_model::session::Session& copy, std::int64_t start, std::int64_t end,
                        Reading reading) {
  Metering metering;
  std::int64_t rendered = 0;
  const auto rate = static_cast<double>(copy.sample_rate.hz);
  const auto ring = static_cast<std::int64_t>(std::llround(kRingSeconds * rate));
  const auto quiet_frames = static_cast<std::int64_t>(std::llround(kQuietSeconds * rate));
  const std::vector<Span> stretches = clip_stretches(copy, start, end);
  if (reading == Reading::Whole || stretches.empty()) {
    // Every sample of the window is rendered.
    davud_mix::offline::RangeRender render(copy, std::nullopt, start, end, kBlock);
    render.set_warning_log([](std::string_view, std::string_view) {});
    while (auto block = render.next_block(copy)) {
      if (block->frames != 0) metering.add(copy, *block);
      rendered += static_cast<std::int64_t>(block->frames);
    }
  } else if (read_whole(copy)) {
    // What such a mix makes of a clip depends on everything it ran through
    // before, so every sample from the window's start is rendered; but once
    // the last clip has rung out and the mix stays quiet, the silence after
    // changes no reading, however far the window reaches.
    const std::vector<Span> all{Span{stretches.front().start, stretches.back().end}};
    std::size_t only = 0;
    rendered = render_stretch(copy, start, end, all, only, ring, quiet_frames, metering) - start;
  } else {
    // Only where clips sound and ring out; the silence before the first
    // stretch and between stretches is measured as silence, unrendered.
    // (The silence after the last changes no reading.)
    std::int64_t at = start;
    for (std::size_t next = 0; next < stretches.size(); ++next) {
      const std::int64_t from = std::max(stretches[next].start, at);
      if (from > at) {
        // A meter made before any block has the render's channel count.
        if (!metering.meter) {
          metering.meter.emplace(static_cast<float>(rate),
                                 std::max<std::size_t>(davud_mix::offline::source_channels(copy, std::nullopt), 1));
        }
        metering.meter->process_silence(static_cast<std::size_t>(from - at));
      }
      at = render_stretch(copy, from, end, stretches, next, ring, quiet_frames, metering);
      rendered += at - from;
      if (at >= end) break;
    }
  }
  constexpr float kNone = -std::numeric_limits<float>::infinity();
  if (!metering.meter) return {kNone, kNone, rendered};
  return {metering.meter->integrated_lufs(), davud_dsp::meter::true_peak_dbtp(metering.meter->true_peak), rendered};
}

double round1(double x) {
  if (!std::isfinite(x)) return -144.0;
  return std::round(x * 10.0) / 10.0;
}

Report analyze_in(const davud_model::session::Session& session, Progress& progress) {
  struct Target {
    davud_model::TrackId id;
    std::string name;
    Span window;
  };
  std::vector<Target> targets;
  for (const auto& track : session.tracks) {
    if (!measured_kind(track) || track.inactive) continue;
    const auto span = clip_span(track);
    if (!span) continue;
    targets.push_back({track.id, track.name, window(session, *span, kTrackWindowSeconds)});
  }
  progress.begin(static_cast<std::uint64_t>(targets.size()) + 1);
  Json tracks = Json::array();
  for (const auto& target : targets) {
    if (!progress.start(target.name)) return std::unexpected(std::string(kCancelled));
    const Measurement m = measure(session, target.id, false, target.window.start, target.window.end);
    progress.advance();
    if (std::isfinite(m.lufs) && m.lufs > kSilentLufs) {
      Json entry = Json::object();
      entry["lufs"] = round1(m.lufs);
      entry["role"] = std::string(Role::of(target.name).name());
      entry["track"] = target.name;
      entry["true_peak_db"] = round1(m.true_peak_db);
      tracks.push_back(std::move(entry));
    }
  }
  if (!progress.start("the mix")) return std::unexpected(std::string(kCancelled));
  double lufs = -144.0;
  double peak = -144.0;
  if (const auto span = mix_span(session)) {
    const Span w = window(session, *span, kMixWindowSeconds);
    const Measurement m = measure(session, std::nullopt, false, w.start, w.end);
    lufs = round1(m.lufs);
    peak = round1(m.true_peak_db);
  }
  progress.finish();
  Json advice = Json::array();
  if (peak > -1.0) advice.push_back("The mix peaks above -1 dBTP: lower the master or run Smart Master.");
  if (lufs > -10.0) advice.push_back("The mix is very loud already; leave headroom before mastering.");
  Json report = Json::object();
  report["advice"] = std::move(advice);
  Json mix = Json::object();
  mix["lufs"] = lufs;
  mix["true_peak_db"] = peak;
  report["mix"] = std::move(mix);
  report["tracks"] = std::move(tracks);
  return report;
}

CommandResult analyze(Engine& engine, const Json&) {
  Progress progress;
  auto report = analyze_in(engine.session(), progress);
  if (!report) return std::unexpected(bad("assist.analyze", std::move(report.error())));
  return std::move(*report);
}

}  // namespace davud_engine::cmd::assist
