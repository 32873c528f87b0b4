// Stem export: one mixdown per playing track, that track soloed. Each stem
// renders only the strips its solo lets be heard (and those that key or
// delay them), so a stem costs its own track and the buses it reaches, not
// the whole mix again; stems without other makers' plug-ins render side
// by side, each on a thread of its own.

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/bounce.h"
#include "davud/engine/io/export.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/render_name.h"
#include "davud/mix/instances.h"
#include "davud/mix/soloed.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_engine::io {

namespace {

using davud_model::session::Session;
using davud_model::track::Track;
using davud_model::track::TrackKind;

bool is_stem(const Track& track) {
  const bool plays = track.kind == TrackKind::Audio || track.kind == TrackKind::Midi ||
                     track.kind == TrackKind::Instrument;
  return plays && !track.inactive && !track.mixer.mute;
}

// The session with only `track` soloed, without the strips that solo
// silences: the render is the whole soloed session's, sample for sample.
Session stem_of(const Session& session, davud_model::TrackId track) {
  Session copy = davud_mix::solo::soloed(session, track, false);
  davud_mix::solo::keep_what_is_heard(copy);
  return copy;
}

// One stem to write: its soloed session and its file.
struct Stem {
  std::shared_ptr<const Session> copy;
  std::filesystem::path path;
};

// Stems rendered at once at most: each renders its few strips on a thread
// of its own, as the mix spreads its many strips over the pool.
constexpr std::size_t kStemsAtOnce = 8;

// How many stems from `at` render together: up to kStemsAtOnce and the
// machine's threads, and one alone when another maker's plug-in plays in
// it (such plug-ins are made and run one render at a time).
std::size_t wave_size(const std::vector<Stem>& stems, std::size_t at) {
  const std::size_t most = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kStemsAtOnce);
  std::size_t count = 0;
  while (at + count < stems.size() && count < most) {
    const bool hosted = !davud_mix::instances::instance_specs(*stems[at + count].copy).empty();
    if (hosted) return count == 0 ? 1 : count;
    ++count;
  }
  return count;
}

// Runs every job to its end, the first on the calling thread and each other
// on a thread of its own (on the calling thread too when none can start);
// the results in the jobs' order.
std::vector<std::expected<Bounced, EngineError>> run_together(std::vector<Bounce> jobs) {
  std::vector<std::expected<Bounced, EngineError>> results(jobs.size());
  {
    std::vector<std::jthread> workers;
    for (std::size_t i = 1; i < jobs.size(); ++i) {
      auto work = [&jobs, &results, i] { results[i] = Bounce::run(std::move(jobs[i])); };
      try {
        workers.emplace_back(work);
      } catch (const std::system_error&) {
        work();
      }
    }
    if (!jobs.empty()) results[0] = Bounce::run(std::move(jobs[0]));
  }
  return results;
}

// "<base>.<ext>", or "<base>-N.<ext>" from 2 on when an earlier stem of this
// call took that name: two tracks whose names sanitise alike keep both files.
std::string unique_stem_name(const std::string& base, const std::string& extension, std::set<std::string>& taken) {
  std::string name = base + "." + extension;
  for (std::uint32_t n = 2; taken.contains(name); ++n) name = base + "-" + std::to_string(n) + "." + extension;
  taken.insert(name);
  return name;
}

}  // namespace

std::string stem_extension(davud_audio_io::FileFormat format) {
  switch (format) {
    case davud_audio_io::FileFormat::Aiff: return "aif";
    case davud_audio_io::FileFormat::Flac: return "flac";
    default: return "wav";
  }
}

std::expected<std::vector<std::string>, EngineError> bounce_stems_with(
    const Engine& engine, const std::filesystem::path& folder, std::int64_t start, std::int64_t end,
    const davud_audio_io::EncodeOptions& options, bool fold_down, std::vector<std::string>* notes) {
  const Session& session = engine.session();
  const std::int64_t limit =
      std::llround(static_cast<double>(session.sample_rate.hz) * static_cast<double>(kBounceLimitSeconds));
  if (davud_time::sat_sub(end, start) > limit) {
    return std::unexpected(cmd::bad("file.bounce_stems", "bounces are limited to 4 hours"));
  }
  if (auto made = make_dir(folder); !made) return std::unexpected(made.error());

  const std::string session_name = render::sanitize_name(session.name);
  const std::string extension = stem_extension(options.format);
  std::set<std::string> taken;
  std::vector<Stem> stems;
  for (const Track& track : session.tracks) {
    if (!is_stem(track)) continue;
    auto copy = std::make_shared<const Session>(stem_of(session, track.id));
    stems.push_back(
        {std::move(copy), folder / unique_stem_name(session_name + " - " + render::sanitize_name(track.name), extension, taken)});
  }
  std::vector<std::string> written;
  for (std::size_t at = 0; at < stems.size();) {
    const std::size_t count = wave_size(stems, at);
    std::vector<Bounce> jobs;
    for (std::size_t i = at; i < at + count; ++i) {
      auto job = Bounce::make(stems[i].copy, stems[i].path, start, end, BounceFormat{BounceFormat::Pcm{options}},
                              BounceSource::main(), false, fold_down);
      if (!job) return std::unexpected(std::move(job.error()));
      jobs.push_back(std::move(*job));
    }
    for (auto& done : run_together(std::move(jobs))) {
      if (!done) return std::unexpected(std::move(done.error()));
      if (notes == nullptr) continue;
      // A bus's plug-in plays in every stem that reaches the bus: told once.
      for (auto& note : done->notes) {
        if (std::ranges::find(*notes, note) == notes->end()) notes->push_back(std::move(note));
      }
    }
    for (std::size_t i = at; i < at + count; ++i) written.push_back(stems[i].path.string());
    at += count;
  }
  return written;
}

}  // namespace davud_engine::io
