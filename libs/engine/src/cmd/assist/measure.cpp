#include "davud/engine/cmd/assist/measure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "davud/dsp/meter/loudness.h"
#include "davud/engine/cmd/assist/progress.h"
#include "davud/engine/cmd/assist/role.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/mix/range_render.h"
#include "davud/mix/soloed.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::assist {

namespace measure_detail {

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

bool measured_kind(const davud_model::track::Track& track) {
  using davud_model::track::TrackKind;
  return track.kind == TrackKind::Audio || track.kind == TrackKind::Midi || track.kind == TrackKind::Instrument;
}

}  // namespace measure_detail

std::optional<Span> clip_span(const davud_model::track::Track& track) {
  std::optional<Span> span;
  measure_detail::widen(span, track);
  return span;
}

std::optional<Span> mix_span(const davud_model::session::Session& session) {
  std::optional<Span> span;
  for (const auto& track : session.tracks) measure_detail::widen(span, track);
  return span;
}

Span window(const davud_model::session::Session& session, Span span, double seconds) {
  const double samples = std::round(seconds * static_cast<double>(session.sample_rate.hz));
  const double limit = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  const std::int64_t width = samples >= limit ? std::numeric_limits<std::int64_t>::max()
                                              : static_cast<std::int64_t>(samples);
  const std::int64_t end = std::min(measure_detail::saturating_add(span.start, width), span.end);
  return Span{std::min(span.start, end), std::max(span.start, end)};
}

Measurement measure(const davud_model::session::Session& session, std::optional<davud_model::TrackId> track,
                    bool unity, std::int64_t start, std::int64_t end) {
  if (!track) return measure_mix(session, start, end);
  davud_model::session::Session copy = davud_mix::solo::soloed(session, *track, unity);
  davud_mix::solo::keep_what_is_heard(copy);
  return measure_mix(copy, start, end);
}

Measurement measure_mix(const davud_model::session::Session& copy, std::int64_t start, std::int64_t end) {
  davud_mix::offline::RangeRender render(copy, std::nullopt, start, end, measure_detail::kBlock);
  render.set_warning_log([](std::string_view, std::string_view) {});
  std::optional<davud_dsp::meter::LoudnessMeter> meter;
  std::vector<std::span<const float>> views;
  while (auto block = render.next_block(copy)) {
    if (block->frames == 0) continue;
    if (!meter) {
      meter.emplace(static_cast<float>(copy.sample_rate.hz), std::max<std::size_t>(block->channels.size(), 1));
    }
    views.clear();
    for (const auto& channel : block->channels) views.emplace_back(channel.data(), block->frames);
    meter->process(std::span<const std::span<const float>>(views), block->frames);
  }
  constexpr float kNone = -std::numeric_limits<float>::infinity();
  if (!meter) return {kNone, kNone};
  return {meter->integrated_lufs(), davud_dsp::meter::true_peak_dbtp(meter->true_peak)};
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
    if (!measure_detail::measured_kind(track) || track.inactive) continue;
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
