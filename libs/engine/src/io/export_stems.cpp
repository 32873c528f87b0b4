// Stem export: one mixdown per playing track, that track soloed. Each stem
// renders only the strips its solo lets be heard (and those that key or
// delay them), so a stem costs its own track and the buses it reaches, not
// the whole mix again.

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/bounce.h"
#include "davud/engine/io/export.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/render_name.h"
#include "davud/mix/soloed.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_engine::io {

namespace export_stems_detail {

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

// "<base>.<ext>", or "<base>-N.<ext>" from 2 on when an earlier stem of this
// call took that name: two tracks whose names sanitise alike keep both files.
std::string unique_stem_name(const std::string& base, const std::string& extension, std::set<std::string>& taken) {
  std::string name = base + "." + extension;
  for (std::uint32_t n = 2; taken.contains(name); ++n) name = base + "-" + std::to_string(n) + "." + extension;
  taken.insert(name);
  return name;
}

}  // namespace export_stems_detail

std::string stem_extension(davud_audio_io::FileFormat format) {
  switch (format) {
    case davud_audio_io::FileFormat::Aiff: return "aif";
    case davud_audio_io::FileFormat::Flac: return "flac";
    default: return "wav";
  }
}

std::expected<std::vector<std::string>, EngineError> bounce_stems_with(
    const Engine& engine, const std::filesystem::path& folder, std::int64_t start, std::int64_t end,
    const davud_audio_io::EncodeOptions& options, bool fold_down) {
  using namespace export_stems_detail;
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
  std::vector<std::string> written;
  for (const Track& track : session.tracks) {
    if (!is_stem(track)) continue;
    auto copy = std::make_shared<const Session>(stem_of(session, track.id));
    const std::filesystem::path path =
        folder / unique_stem_name(session_name + " - " + render::sanitize_name(track.name), extension, taken);
    auto job = Bounce::make(std::move(copy), path, start, end, BounceFormat{BounceFormat::Pcm{options}},
                            BounceSource::main(), false, fold_down);
    if (!job) return std::unexpected(std::move(job.error()));
    auto done = Bounce::run(std::move(*job));
    if (!done) return std::unexpected(std::move(done.error()));
    written.push_back(path.string());
  }
  return written;
}

}  // namespace davud_engine::io
