/*
 * Turns paths into names, brings audio to a wanted rate and registers it as a source of a session.
 * The stem, the extension and the display name are all cut from the one result of `file_name_of`,
 * so they agree on what a path's last component is. Audio given to `add_source` is converted, held
 * by the decoded store and then passed to `add_source_audio`, which enters it in the session's
 * source list and its pool under one id. `at_rate` puts a size limit in front of the same
 * conversion.
 */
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
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/import.h"

#include "davud/audio-io/decode.h"
#include "davud/engine/io/render_name.h"
#include "davud/model/session.h"
#include "davud/model/source.h"

namespace davud_engine::io::import {

namespace {

// Compares exact strings with the session's sources only; files on disk are not looked at.
bool path_taken(const davud_model::session::Session& session, const std::string& path) {
  return std::any_of(session.sources.begin(), session.sources.end(),
                     [&](const davud_model::source::Source& s) { return s.path == path; });
}

// The first free "Audio Files/<name>.wav", else "<name>-<n>.wav" with the
// smallest free n from 2.
std::string unique_path(const davud_model::session::Session& session, std::string_view name) {
  // If "Audio Files/kick.wav" and "Audio Files/kick-2.wav" are taken, the loop below ends at
  // "Audio Files/kick-3.wav".
  const std::string base = "Audio Files/" + render::sanitize_name(name);
  std::string path = base + ".wav";
  for (std::uint64_t n = 2; path_taken(session, path); ++n) path = fmt::format("{}-{}.wav", base, n);
  return path;
}

}  // namespace

std::optional<std::string> file_name_of(std::string_view path) {
  // Trailing separators and "." components name the folder they end.
  std::string_view rest = path;
  // Each round strips slashes, then at most one "." component: "a/b/./" becomes "a/b/.", then
  // "a/b/", then "a/b", which gives "b".
  for (;;) {
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    // The slash is part of the test so that a name merely ending in a dot, such as "song.", keeps
    // it.
    if (rest == "." || (rest.size() >= 2 && rest.substr(rest.size() - 2) == "/.")) {
      rest.remove_suffix(1);
      continue;
    }
    break;
  }
  const std::size_t slash = rest.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  // "/", "." and the empty path leave nothing here, and ".." names no file of its own.
  if (last.empty() || last == "..") return std::nullopt;
  return std::string(last);
}

std::string import_display_name(const std::filesystem::path& path) {
  auto name = file_name_of(path.string());
  if (!name || !utf8(std::filesystem::path(), *name)) return "Audio";
  return *name;
}

// Only the last dot splits, so "take.1.wav" gives "take.1". A leading dot does not count: ".wav"
// is a whole name with no extension.
std::optional<std::string> file_stem_of(std::string_view path) {
  auto name = file_name_of(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name->substr(0, dot);
}

// Returned without its dot and in the case it was written; "song." gives an empty extension, not
// none.
std::optional<std::string> file_extension_of(std::string_view path) {
  auto name = file_name_of(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

std::optional<davud_audio_io::AudioBuffer> resampled(davud_audio_io::AudioBuffer audio, std::uint32_t from_rate,
                                                     std::uint32_t to_rate) {
  if (from_rate != 0 && to_rate != 0 && from_rate != to_rate) {
    for (const std::vector<float>& channel : audio.channels) {
      // Checked for each channel before the conversion starts, so an oversized result is refused
      // before any of it is made.
      if (davud_dsp::offline::resampled_length(channel.size(), from_rate, to_rate) >
          davud_dsp::offline::kMaxResampleLength) {
        return std::nullopt;
      }
    }
    audio.channels = davud_dsp::offline::resample(audio.channels, from_rate, to_rate);
  }
  // Set even where nothing was converted: audio with a `from_rate` of 0 keeps its samples and is
  // simply labelled `to_rate`.
  audio.sample_rate = to_rate;
  return audio;
}

std::optional<davud_audio_io::AudioBuffer> at_rate(davud_audio_io::AudioBuffer buffer, std::uint32_t rate,
                                                   std::uint64_t sample_limit) {
  // An unknown rate counts as 1 Hz here, so at 48000 each frame is stretched to about 48000, and
  // the limit is judged on that length. `add_source` instead takes a rate of 0 as the session's.
  const std::uint32_t from = buffer.sample_rate == 0 ? 1 : buffer.sample_rate;
  // Counted as the decoding counts it (a rate of 0 converts nothing).
  if (rate != 0 &&
      davud_audio_io::OutputLimit{sample_limit, rate}.passed_by(buffer.channels.size(), buffer.frames(), from)) {
    return std::nullopt;
  }
  if (rate == from) return buffer;
  return resampled(std::move(buffer), from, rate);
}

// `audio` must already be at the session's rate, since the source is labelled with that rate and
// nothing is converted. A `path` passed in is used as it stands; only a generated one is checked
// against the other sources.
davud_model::SourceId add_source_audio(davud_model::session::Session& session, std::string_view name,
                                       SharedSourceAudio audio, std::optional<std::string> path,
                                       davud_audio_io::FileFormat format) {
  davud_model::source::Source source;
  source.id = davud_model::SourceId{session.alloc()};
  source.name = file_stem_of(name).value_or(std::string(name));
  source.path = path ? std::move(*path) : unique_path(session, source.name);
  // Capped because the field has 16 bits: 65536 channels would otherwise wrap to 0.
  source.channels = static_cast<std::uint16_t>(std::min<std::size_t>(audio->channel_count(), 65'535));
  source.frames = audio->frames();
  source.sample_rate = session.sample_rate.hz;
  source.format = format;
  source.unsaved = true;
  // Appended at the end, where `place_import` picks it up with `back()`.
  session.sources.push_back(source);
  session.pool.insert(source.id, std::move(audio));
  return source.id;
}

std::expected<davud_model::SourceId, EngineError> add_source(davud_model::session::Session& session,
                                                             std::string_view name, davud_audio_io::AudioBuffer audio,
                                                             std::optional<std::string> path,
                                                             davud_audio_io::FileFormat format) {
  const std::uint32_t rate = session.sample_rate.hz;
  // Audio without a rate is taken to be at the session's already, so it passes through
  // unconverted.
  const std::uint32_t from = audio.sample_rate == 0 ? rate : audio.sample_rate;
  auto converted = resampled(std::move(audio), from, rate);
  if (!converted) {
    return std::unexpected(EngineError::failed(fmt::format("{}: too large to convert to {} Hz", name, rate)));
  }
  return add_source_audio(session, name, decoded_store::hold(std::move(*converted)), std::move(path), format);
}

}  // namespace davud_engine::io::import
