// Sampler commands.

#include "davud/engine/cmd/sampler/sampler.h"

#include <map>
#include <optional>
#include <string>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/audio-io/aiff.h"
#include "davud/audio-io/decode.h"
#include "davud/audio-io/media_file.h"
#include "davud/audio-io/wav.h"
#include "davud/dsp/registry.h"
#include "davud/engine/cmd/catalogue.h"
#include "davud/engine/cmd/instrument/instrument.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/predicates.h"
#include "davud/engine/engine.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/import.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::sampler {

namespace {

using Json = nlohmann::ordered_json;
// Both the registry key for the plugin and the value compared with a slot's plugin to tell whether
// a track already has it.
constexpr std::string_view kSampler = "sampler";

// Returns null for a missing key or when params is not an object. The pointer refers into params
// and is valid only as long as that is.
const Json* member(const Json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  const auto found = params.find(key);
  return found == params.end() ? nullptr : &*found;
}

// Checks the shape of the sequences: a lead byte, then the right number of continuation bytes.
// Empty text passes, so load tests for that separately.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
    // stray continuation byte such as 0x80 matches no case and gives 0.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the text is refused before the loop below could read past
    // it.
    if (n == 0 || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// The lowered text after the last dot: "Kick.WAV" gives "wav". A name without a dot, or whose only
// dot comes first as in ".wav", gives none.
std::optional<std::string> format_hint(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string hint(name.substr(dot + 1));
  for (char& c : hint) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return hint;
}

// The samples at the session's rate that `channels` x `frames` at `file_rate` become.
double converted_samples(double channels, double frames, std::uint32_t file_rate, std::uint32_t session_rate) {
  // Two channels of 441000 frames at 44100 Hz become 2 * 441000 * 48000 / 44100 = 960000 samples
  // in a 48000 Hz session. A file rate of 0 is taken as 1 to avoid dividing by zero.
  return channels * frames * static_cast<double>(session_rate) / static_cast<double>(file_rate == 0 ? 1 : file_rate);
}

EngineError too_long(std::string_view name) {
  return EngineError::failed(fmt::format("{}: too long for a sample (ten minutes of 192 kHz stereo at most)", name));
}

// The length a plain PCM file states in its header, so that an over-long file
// is refused before any of it is decoded. None for other files.
std::optional<davud_audio_io::AudioInfo> stated_pcm(std::span<const std::uint8_t> bytes) {
  std::optional<davud_audio_io::ParseResult> parsed;
  if (davud_audio_io::wav::is_wav(bytes)) parsed = davud_audio_io::wav::parse(bytes);
  if (davud_audio_io::aiff::is_aiff(bytes)) parsed = davud_audio_io::aiff::parse(bytes);
  // The outer test is for a file that is neither WAV nor AIFF, the inner one for a header that did
  // not parse. Both leave the decision to the decoder in load.
  if (!parsed || !*parsed) return std::nullopt;
  const auto* pcm = std::get_if<davud_audio_io::ParsedPcm>(&**parsed);
  if (pcm == nullptr) return std::nullopt;
  return pcm->info;
}

}  // namespace

// Resolves the request to one track, the first if several are given, and requires it to be an
// instrument track. Both load and clear call it before they touch the session, and rely on its
// result having a valid index.
std::expected<davud_model::TrackId, EngineError> instrument_track(const Engine& engine, std::string_view id,
                                                                  const nlohmann::ordered_json& params) {
  auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  const auto index = engine.session().track_index(tracks->front());
  if (!index || engine.session().tracks[*index].kind != davud_model::track::TrackKind::Instrument) {
    return std::unexpected(bad(id, "only instrument tracks have a sampler"));
  }
  return tracks->front();
}

// Checks the request, reads and decodes the file, and only then takes the session for writing, so
// a bad parameter or an unreadable file leaves the session as it was. Length is tested three
// times: from the header, during decoding and on the decoded audio.
CommandResult load(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "mix.sampler_load";
  const auto path = str_param(params, "path");
  if (!path) return std::unexpected(bad(id, "`path` required"));
  const auto track = instrument_track(engine, id, params);
  if (!track) return std::unexpected(track.error());
  const auto* info = davud_dsp::plugin_info(kSampler);
  if (info == nullptr) return std::unexpected(EngineError::internal(id, "the sampler is not built in"));
  // Values are clamped and held here until the sample has been added, then written to the slot.
  std::map<std::string, float> given;
  if (const Json* raw = member(params, "params")) {
    if (!raw->is_object()) return std::unexpected(bad(id, "`params` must be an object"));
    // Sorted by key so that, with several bad parameters, the one reported does not depend on the
    // order in the request.
    std::map<std::string, const Json*> sorted;
    for (const auto& [key, value] : raw->items()) sorted.emplace(key, &value);
    for (const auto& [key, value] : sorted) {
      const auto* param = info->param(key);
      if (param == nullptr) return std::unexpected(bad(id, fmt::format("the sampler has no parameter `{}`", key)));
      if (!value->is_number() || !std::isfinite(value->get<double>())) {
        return std::unexpected(bad(id, fmt::format("`{}` must be a number", key)));
      }
      given[key] = param->clamp(static_cast<float>(value->get<double>()));
    }
  }

  // The file: asked of the access guard, then read through the capped media read.
  if (auto allowed = file_access::check_read(*path); !allowed) {
    return std::unexpected(EngineError::io(allowed.error().message));
  }
  auto bytes = davud_audio_io::read_media_file(*path);
  if (!bytes) return std::unexpected(EngineError::io(fmt::format("{}: {}", *path, bytes.error().display())));
  const std::string last = std::filesystem::path(*path).filename().string();
  // The file name serves in messages, as the source of the format hint and, without its extension,
  // as the source's name. The replacement "Sample" has no dot and so gives no hint.
  const std::string name = valid_utf8(last) && !last.empty() ? last : "Sample";
  const auto hint = format_hint(name);
  const std::uint32_t session_rate = engine.session().sample_rate.hz;
  // A plain PCM file states its length: one over the limit is refused before decoding.
  if (const auto stated = stated_pcm(*bytes)) {
    if (converted_samples(stated->channels, static_cast<double>(stated->frames), stated->sample_rate, session_rate) >
        kMaxSampleSamples) {
      return std::unexpected(too_long(name));
    }
  }
  // Other formats are counted while they decode, which stops once the output passes the limit.
  const davud_audio_io::OutputLimit limit{static_cast<std::uint64_t>(kMaxSampleSamples), session_rate};
  auto decoded = davud_audio_io::decode(*bytes, hint ? std::optional<std::string_view>(*hint) : std::nullopt, limit);
  // The encoded bytes are no longer needed, and releasing them here keeps them from sitting in
  // memory beside the decoded audio.
  bytes->clear();
  bytes->shrink_to_fit();
  // Tested before the general failure below so that an over-long file gets its own message.
  if (!decoded && decoded.error().kind == davud_audio_io::AudioErrorKind::OverLimit) {
    return std::unexpected(too_long(name));
  }
  if (!decoded) return std::unexpected(EngineError::failed(fmt::format("{}: {}", name, decoded.error().display())));
  auto& audio = decoded->second;
  const std::size_t frames = audio.frames();
  if (audio.channels.empty() || frames == 0) return std::unexpected(EngineError::failed(fmt::format("{}: no audio", name)));
  // Gives each channel the same number of frames.
  for (auto& channel : audio.channels) channel.resize(frames);
  // The decoded audio is measured again, since a header's stated length need not match what was
  // decoded.
  if (converted_samples(static_cast<double>(audio.channels.size()), static_cast<double>(frames), audio.sample_rate,
                        session_rate) > kMaxSampleSamples) {
    return std::unexpected(too_long(name));
  }
  const std::size_t channels = audio.channels.size();
  const std::string source_name = std::filesystem::path(name).stem().string();

  auto& session = engine.session_mut();
  auto source = io::import::add_source(session, source_name, std::move(audio), *path);
  if (!source) return std::unexpected(source.error());
  // The track was found by instrument_track above, so the index is used without a check.
  const auto index = *session.track_index(*track);
  auto& slot = session.tracks.mut(index).instrument;
  // Another instrument, or none, is replaced by a fresh sampler slot. An existing sampler keeps
  // its parameters, and only those given in the request are overwritten below.
  if (!slot || slot->plugin != kSampler) slot = instrument::fresh_slot(*info);
  slot->sample = *source;
  for (const auto& [key, value] : given) slot->params[key] = value;
  // Frames, name and rate in the reply come from the stored source, not from the file.
  const auto* record = session.source(*source);
  return Json{{"channels", channels},
              {"frames", record->frames},
              {"name", record->name},
              {"sample_rate", record->sample_rate},
              {"source", source->value},
              {"track", track->value}};
}

CommandResult clear(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "mix.sampler_clear";
  const auto track = instrument_track(engine, id, params);
  if (!track) return std::unexpected(track.error());
  const auto index = *engine.session().track_index(*track);
  const auto& current = engine.session().tracks[index].instrument;
  if (!current || current->plugin != kSampler) {
    return std::unexpected(bad(id, "the track's instrument is not the sampler"));
  }
  // Copied before the reset, because current refers to the very slot that is emptied and the reply
  // still needs the id.
  std::optional<davud_model::SourceId> cleared = current->sample;
  // The session is taken for writing only if there is a sample to remove; otherwise the command
  // succeeds with "cleared" null.
  if (cleared) engine.session_mut().tracks.mut(index).instrument->sample.reset();
  return nlohmann::ordered_json{{"cleared", cleared ? nlohmann::ordered_json(cleared->value) : nlohmann::ordered_json(nullptr)},
                                {"track", track->value}};
}

namespace {

const CommandSpec kRows[] = {
    {.id = "mix.sampler_load", .label = "Load Sampler Sample",
     .params = "{track?, path, params?: {root_note, key_low, key_high, attack, loop_mode, …}}: an instrument track plays the file through the built-in Sampler (made its instrument if it is not already) → {track, source, name, frames, channels, sample_rate}",
     .enabled = &has_selection, .run = &load, .journaled = true, .undoable = true},
    {.id = "mix.sampler_clear", .label = "Clear Sampler Sample",
     .params = "{track?}: the track's Sampler stops playing its sample",
     .enabled = &has_selection, .run = &clear, .journaled = true, .undoable = true},
};

}  // namespace

// The rows have static storage, so the table stays valid after the call.
CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::sampler
