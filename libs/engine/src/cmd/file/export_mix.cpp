// Mix, stem and clip export: the parameters read into export jobs.

#include "davud/engine/cmd/file/export_mix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/audio-io/format.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/export.h"
#include "davud/engine/io/guarded.h"
#include "davud/mix/offline_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::file {

namespace {

using Json = nlohmann::ordered_json;
using davud_audio_io::BitDepth;

constexpr std::string_view kMix = "file.bounce_mix";
constexpr std::string_view kStems = "file.bounce_stems";
constexpr std::string_view kClips = "file.export_clips";
constexpr std::uint32_t kDefaultMp3BitRate = 320;

// Changes A to Z only and leaves other bytes alone, so UTF-8 names stay intact, but accented
// letters still compare by case.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  // Text that is all white space gives an empty string, which callers treat like a missing name.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\n\r\f\v");
  return std::string(text.substr(first, last - first + 1));
}

// `bit_depth`: "16" is 16-bit, "32" or "32f" float, anything else 24-bit.
BitDepth depth_param(const Json& params) {
  if (!params.is_object() || !params.contains("bit_depth")) return BitDepth::Int24;
  const Json& value = params["bit_depth"];
  // dump() turns a JSON number into text, so 16 and "16" both match below. The number 16.0 becomes
  // "16.0", matches nothing and gives 24-bit.
  std::string text = value.is_string() ? value.get<std::string>() : value.dump();
  while (!text.empty() && text.front() == '"') text.erase(text.begin());
  while (!text.empty() && text.back() == '"') text.pop_back();
  if (text == "16") return BitDepth::Int16;
  if (text == "32" || text == "32f") return BitDepth::Float32;
  return BitDepth::Int24;
}

// The range asked for, or the whole project (0 to the last clip end, at least 1 sample).
std::expected<davud_time::Range, EngineError> export_range(const Engine& engine, std::string_view id,
                                                           const Json& params) {
  auto range = range_param(engine, id, params);
  if (!range) return std::unexpected(std::move(range.error()));
  // An empty range counts as no range, so start 500 with end 500 exports the whole project.
  if (range->start < range->end) return *range;
  return davud_time::Range{0, std::max<std::int64_t>(engine.session().content_end(), 1)};
}

// A positive whole number given as a number or a text of digits.
std::optional<std::uint32_t> whole_param(const Json& params, std::string_view key) {
  // Two kinds of failure are kept apart: nullopt means the key is absent or of a type not handled
  // here, and the caller's default applies. A value that is present but unusable gives 0, which
  // value_or does not replace, so a bad request is not quietly swapped for the default.
  if (!params.is_object() || !params.contains(key)) return std::nullopt;
  const Json& value = params[std::string(key)];
  if (value.is_number_unsigned() || value.is_number_integer()) {
    // An unsigned value beyond the signed 64-bit range turns negative here and so ends as 0.
    const auto n = value.get<std::int64_t>();
    if (n >= 0 && n <= UINT32_MAX) return static_cast<std::uint32_t>(n);
    return 0;
  }
  if (value.is_number_float()) {
    const double n = value.get<double>();
    // Fractions are rounded, so 192.6 gives 193. The finite and range tests come first because
    // llround has no defined result for a value it cannot represent.
    return std::isfinite(n) && n >= 0 && n <= UINT32_MAX ? static_cast<std::uint32_t>(std::llround(n)) : 0;
  }
  if (value.is_string()) {
    const std::string text = trimmed(value.get<std::string>());
    // Nine digits reach at most 999999999, which fits in 32 bits, so stoul below can neither throw
    // nor be cut short. " 320 " gives 320; "-5" and "320k" give 0.
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return 0;
    }
    return static_cast<std::uint32_t>(std::stoul(text));
  }
  return std::nullopt;
}

// MP3 settings: `bitrate` (default 320 kbit/s) and `sample_rate` (default
// the session's rate when MP3 has it, else 48 kHz); values MP3 cannot take
// reach the encoder, which refuses them with its own message.
io::BounceFormat::Mp3 mp3_param(const Engine& engine, const Json& params) {
  io::BounceFormat::Mp3 mp3;
  mp3.bit_rate = whole_param(params, "bitrate").value_or(kDefaultMp3BitRate);
  const std::uint32_t session_rate = engine.session().sample_rate.hz;
  const std::uint32_t fallback = session_rate == 44'100 || session_rate == 48'000 ? session_rate : 48'000;
  mp3.sample_rate = whole_param(params, "sample_rate").value_or(fallback);
  return mp3;
}

std::string supported_list() {
  std::string list;
  for (const auto extension : davud_audio_io::writable_extensions()) {
    if (!list.empty()) list += ", ";
    list += extension;
  }
  return list;
}

// A number, or null when it is not finite.
Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

}  // namespace

// The outer result tells a bad request from a good one and the bool inside is the answer. Callers
// must therefore test for an error first and then dereference: `!fold_down` does not mean that no
// fold-down was asked for.
std::expected<bool, EngineError> fold_down_param(const nlohmann::ordered_json& params, std::string_view id) {
  const auto text = str_param(params, "fold_down");
  if (!text) return false;
  const std::string value = trimmed(*text);
  if (ascii_lower(value) == "stereo") return true;
  if (value.empty() || value == "none") return false;
  return std::unexpected(bad(id, fmt::format("unknown fold_down `{}` (use \"stereo\")", value)));
}

// Picks the bus to render by name, ignoring ASCII case and outer white space. A missing or blank
// name means the main output.
std::expected<io::BounceSource, EngineError> bounce_bus(const Engine& engine, const nlohmann::ordered_json& params) {
  const auto text = str_param(params, "source");
  if (!text) return io::BounceSource::main();
  const std::string name = trimmed(*text);
  const std::string lower = ascii_lower(name);
  // Tested before the session's busses, so a bus that is itself named "Main" cannot be reached by
  // name.
  if (name.empty() || lower == "main") return io::BounceSource::main();
  for (const auto& bus : engine.session().busses) {
    // With names that differ only in case, the first bus in session order wins.
    if (ascii_lower(bus.name) == lower) return io::BounceSource::of_bus(bus.id);
  }
  return std::unexpected(bad(kMix, "unknown bus `" + name + "`"));
}

// Turns the parameters into a job without rendering anything; bounce runs it. The first bad
// parameter ends the reading, so the order of the checks decides which error is reported.
std::expected<io::Bounce, EngineError> bounce_job(Engine& engine, const nlohmann::ordered_json& params) {
  const auto path = str_param(params, "path");
  if (!path) return std::unexpected(bad(kMix, "`path` required"));
  const auto range = export_range(engine, kMix, params);
  if (!range) return std::unexpected(range.error());

  std::string format_name = str_param(params, "format").value_or("");
  // A text `format` wins over the file name. Otherwise the extension decides, and a path without
  // one means WAV: "mix.MP3" gives mp3 and "mix" gives wav.
  if (!params.is_object() || !params.contains("format") || !params["format"].is_string()) {
    format_name = ascii_lower(io::extension_of(std::filesystem::path(*path).filename()).value_or("wav"));
  }
  io::BounceFormat format;
  // MP3 is split off before the writable extensions are looked up, and takes a bit rate and sample
  // rate; `bit_depth` and `dither` are read only for the other formats.
  if (ascii_lower(format_name) == "mp3") {
    format.kind = mp3_param(engine, params);
  } else {
    const auto file_format = davud_audio_io::from_write_extension(format_name);
    if (!file_format) {
      return std::unexpected(
          bad(kMix, fmt::format("cannot write `{}` files (supported: {})", format_name, supported_list())));
    }
    davud_audio_io::EncodeOptions options;
    options.format = *file_format;
    options.bit_depth = depth_param(params);
    options.dither = bool_or(params, "dither", true);
    format.kind = io::BounceFormat::Pcm{options};
  }
  const bool normalize = bool_or(params, "normalize", false);
  const auto fold_down = fold_down_param(params, kMix);
  if (!fold_down) return std::unexpected(fold_down.error());
  const auto source = bounce_bus(engine, params);
  if (!source) return std::unexpected(source.error());
  // The job is given a snapshot of the engine rather than the engine itself.
  return io::Bounce::make(engine.snapshot(), *path, range->start, range->end, format, *source, normalize, *fold_down);
}

CommandResult bounce(Engine& engine, const nlohmann::ordered_json& params) {
  auto job = bounce_job(engine, params);
  if (!job) return std::unexpected(std::move(job.error()));
  // Length and path are read now because the job is moved into run() below. 96000 samples at 48000
  // Hz make 2 seconds.
  const double seconds = static_cast<double>(job->length()) / static_cast<double>(engine.session().sample_rate.hz);
  const std::string path = job->path().string();
  const auto done = io::Bounce::run(std::move(*job));
  if (!done) return std::unexpected(done.error());
  Json result = Json::object();
  result["bytes"] = done->bytes;
  // JSON has no infinity or NaN, so a level that is not finite is reported as null.
  result["lufs"] = finite_or_null(done->lufs);
  result["notes"] = done->notes;
  result["path"] = path;
  result["peak_db"] = finite_or_null(done->peak_db);
  result["seconds"] = finite_or_null(seconds);
  result["true_peak_db"] = finite_or_null(done->true_peak_db);
  return result;
}

CommandResult bounce_stems(Engine& engine, const nlohmann::ordered_json& params) {
  const auto dir = str_param(params, "dir");
  if (!dir) return std::unexpected(bad(kStems, "`dir` required"));
  const auto range = export_range(engine, kStems, params);
  if (!range) return std::unexpected(range.error());
  davud_audio_io::EncodeOptions options;
  if (const auto name = str_param(params, "format")) {
    // An unknown format name falls back to WAV here, whereas bounce_job refuses it.
    options.format = davud_audio_io::from_write_extension(*name).value_or(davud_audio_io::FileFormat::Wav);
  }
  options.bit_depth = depth_param(params);
  const auto fold_down = fold_down_param(params, kStems);
  if (!fold_down) return std::unexpected(fold_down.error());
  options.dither = bool_or(params, "dither", true);
  // Filled by bounce_stems_with through the pointer and returned beside the file list.
  std::vector<std::string> notes;
  const auto written = io::bounce_stems_with(engine, *dir, range->start, range->end, options, *fold_down, &notes);
  if (!written) return std::unexpected(written.error());
  Json files = Json::array();
  for (const auto& file : *written) files.push_back(file);
  return Json{{"files", std::move(files)}, {"notes", std::move(notes)}};
}

// Checks the length of all the clips before any is written, so one clip that is too long stops the
// export with no files made.
CommandResult export_clips(Engine& engine, const nlohmann::ordered_json& params) {
  const auto dir = str_param(params, "dir");
  if (!dir) return std::unexpected(bad(kClips, "`dir` required"));
  const auto clips = clip_ids_param(engine, params);
  if (clips.empty()) return std::unexpected(bad(kClips, "no clips selected"));
  const auto& session = engine.session();
  // The floor of 1 keeps the seconds in the message below from being a division by zero.
  const double rate = std::max<double>(session.sample_rate.hz, 1.0);
  for (const auto id : clips) {
    const auto found = session.find_clip(id);
    // Ids that find no clip are passed over by the length check but stay in the list given to
    // io::export_clips.
    if (!found || found->clip == nullptr) continue;
    const auto* track = session.track(found->track);
    // A clip whose track is not found counts as mono, and the floor of 1 protects the division on
    // the next line.
    const std::int64_t channels = std::max<std::int64_t>(track != nullptr ? track->format.channels() : 1, 1);
    // The render limit counts samples over all channels, so a clip on a stereo track may be half
    // as long as one on a mono track.
    const std::int64_t limit = davud_mix::offline::kRenderLimitSamples / channels;
    if (found->clip->length > limit) {
      return std::unexpected(bad(kClips, fmt::format("`{}` is too long to export (at most {:.0f} s)", found->clip->name,
                                                     static_cast<double>(limit) / rate)));
    }
  }
  const auto written = io::export_clips(engine, clips, *dir);
  if (!written) return std::unexpected(written.error());
  return Json{{"dir", *dir}, {"written", *written}};
}

}  // namespace davud_engine::cmd::file
