/*
 * Changes the channel format of the main output, the first entry in the session's outputs, and
 * carries the change through the session. The request is checked in full before anything is
 * modified. The output is then created or updated, and every Master track in another format is
 * switched to the new one. Tracks reach the output by its name, so when an automatic name changes
 * with the channel count, their routes are rewritten along with it.
 */
#include <charconv>
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/surround/surround.h"
#include "davud/engine/engine.h"
#include "davud/model/channel_format.h"
#include "davud/model/mixer.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::surround {

namespace {

using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Route;
using Json = nlohmann::ordered_json;

constexpr std::string_view kId = "setup.main_format";
constexpr std::string_view kAutoPrefix = "Out 1-";
constexpr std::uint32_t kMinChannels = 2;
constexpr std::uint32_t kMaxChannels = 16;

// "Out 1-" and an unsigned decimal number: a name the program gave, which
// follows the channel count; any other name is the user's and stays.
bool is_automatic_name(std::string_view name) {
  if (!name.starts_with(kAutoPrefix)) return false;
  std::string_view digits = name.substr(kAutoPrefix.size());
  // One leading plus is allowed, so "Out 1-+6" also counts as automatic, while a bare "Out 1-"
  // does not.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return false;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

CommandResult main_format(Engine& engine, const nlohmann::ordered_json& params) {
  const auto text = str_param(params, "format");
  if (!text) return std::unexpected(bad(kId, "`format` required"));
  const auto format = ChannelFormat::from_id(*text);
  if (!format) return std::unexpected(bad(kId, fmt::format("unknown format `{}`", *text)));
  const std::uint32_t channels = format->channels();
  if (channels < kMinChannels || channels > kMaxChannels) {
    return std::unexpected(bad(
        kId, fmt::format("the main output must have 2 to 16 channels (`{}` has {})", format->label(), channels)));
  }

  auto& session = engine.session_mut();
  const std::string automatic = fmt::format("{}{}", kAutoPrefix, channels);
  // Creating the entry here also guarantees that the reply can read the front output.
  if (session.outputs.empty()) {
    session.outputs.push_back({automatic, 0, *format});
  } else {
    auto& main = session.outputs.front();
    main.format = *format;
    // Going from stereo to 5.1 turns "Out 1-2" into "Out 1-6". An output called "Monitors" gets
    // the new format but keeps its name and routes.
    if (is_automatic_name(main.name) && main.name != automatic) {
      // Built while main.name still holds the old name, which is what the tracks' routes are
      // compared with.
      const Route old_route{Route::Hardware{main.name}};
      for (std::size_t i = 0; i < session.tracks.size(); ++i) {
        if (session.tracks[i].mixer.output != old_route) continue;
        session.tracks.mut(i).mixer.output = Route{Route::Hardware{automatic}};
      }
      main.name = automatic;
    }
  }
  for (std::size_t i = 0; i < session.tracks.size(); ++i) {
    const auto& track = session.tracks[i];
    // Masters already in the requested format are left out, so repeating the command does not
    // reset their pan.
    if (track.kind != davud_model::track::TrackKind::Master || track.format == *format) continue;
    auto& master = session.tracks.mut(i);
    master.format = *format;
    // The pan is replaced together with the format, so that it fits the new channel layout.
    master.mixer.pan = davud_model::mixer::Mixer::default_pan(*format);
  }
  return Json{{"format", std::string(format->label())}, {"channels", channels}, {"output", session.outputs.front().name}};
}

}  // namespace davud_engine::cmd::surround
