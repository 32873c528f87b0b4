#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "davud/dsp/offline/resample.h"
#include "davud/engine/io/import.h"
#include "davud/engine/io/render_name.h"
#include "davud/model/session.h"
#include "davud/model/source.h"

namespace davud_engine::io::import {

namespace import_source_detail {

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

std::optional<davud_audio_io::AudioBuffer> resampled(davud_audio_io::AudioBuffer audio, std::uint32_t from_rate,
                                                     std::uint32_t to_rate) {
  if (from_rate != 0 && to_rate != 0 && from_rate != to_rate) {
    for (const std::vector<float>& channel : audio.channels) {
      if (davud_dsp::offline::resampled_length(channel.size(), from_rate, to_rate) >
          davud_dsp::offline::kMaxResampleLength) {
        return std::nullopt;
      }
    }
    audio.channels = davud_dsp::offline::resample(audio.channels, from_rate, to_rate);
  }
  audio.sample_rate = to_rate;
  return audio;
}

std::expected<davud_model::SourceId, EngineError> add_source(davud_model::session::Session& session,
                                                             std::string_view name, davud_audio_io::AudioBuffer audio,
                                                             std::optional<std::string> path) {
  const std::uint32_t rate = session.sample_rate.hz;
  const std::uint32_t from = audio.sample_rate == 0 ? rate : audio.sample_rate;
  auto converted = resampled(std::move(audio), from, rate);
  if (!converted) {
    return std::unexpected(EngineError::failed(fmt::format("{}: too large to convert to {} Hz", name, rate)));
  }
  audio = std::move(*converted);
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
