#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "davud/dsp/warp.h"
#include "davud/engine/io/import.h"
#include "davud/engine/io/render_name.h"
#include "davud/model/session.h"
#include "davud/model/source.h"

namespace davud_engine::io::import {

namespace import_source_detail {

// Brings the audio to `rate` by reading it at the rate ratio.
davud_audio_io::AudioBuffer converted(davud_audio_io::AudioBuffer audio, std::uint32_t rate) {
  if (audio.sample_rate == 0 || rate == 0 || audio.sample_rate == rate) {
    audio.sample_rate = rate;
    return audio;
  }
  const double frames = std::round(static_cast<double>(audio.frames()) * rate / audio.sample_rate);
  const auto target = static_cast<std::int64_t>(std::min(frames, static_cast<double>(davud_dsp::warp::kMaxWarpFrames)));
  davud_audio_io::AudioBuffer out;
  out.channels = davud_dsp::warp::time_warp_with(audio.channels, {}, target, {}, static_cast<float>(rate), false);
  out.sample_rate = rate;
  return out;
}

bool path_taken(const davud_model::session::Session& session, const std::string& path) {
  return std::any_of(session.sources.begin(), session.sources.end(),
                     [&](const davud_model::source::Source& s) { return s.path == path; });
}

std::string unique_path(const davud_model::session::Session& session, std::string_view name) {
  const std::string base = "Audio Files/" + render::sanitize_name(name);
  std::string path = base + ".wav";
  for (std::uint64_t n = 2; path_taken(session, path); ++n) path = fmt::format("{}-{}.wav", base, n);
  return path;
}

}  // namespace import_source_detail

davud_model::SourceId add_source(davud_model::session::Session& session, std::string_view name,
                                 davud_audio_io::AudioBuffer audio, std::optional<std::string> path) {
  audio = import_source_detail::converted(std::move(audio), session.sample_rate.hz);
  davud_model::source::Source source;
  source.id = davud_model::SourceId{session.alloc()};
  source.name = std::string(name);
  source.path = path ? std::move(*path) : import_source_detail::unique_path(session, name);
  source.channels = static_cast<std::uint16_t>(std::min<std::size_t>(audio.channels.size(), 65'535));
  source.frames = audio.frames();
  source.sample_rate = audio.sample_rate;
  source.unsaved = true;
  session.sources.push_back(source);
  session.pool.insert(source.id, std::make_shared<const davud_model::source::SourceAudio>(std::move(audio)));
  return source.id;
}

}  // namespace davud_engine::io::import
