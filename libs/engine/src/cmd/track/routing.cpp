// Routes from the short texts menus and requests use, VCA masters and the
// place of a track in the list.

#include "davud/engine/cmd/track/routing.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/track/structure.h"
#include "davud/engine/engine.h"
#include "davud/json/value_codec.h"
#include "davud/model/mixer.h"
#include "davud/model/session.h"
#include "davud/model/text.h"

namespace davud_engine::cmd::track {

namespace {

using davud_model::TrackId;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Route;
using davud_model::session::Session;
using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;

// Turns a short text into a Route and writes it to the input or output of the target tracks, links
// tracks to a VCA master, and repositions one track in the list. `input` and `output` share
// `route`, which picks its command id and parameter name from one flag. Control runs the same way
// throughout: read and check the parameters, return an error if they fail, and only then change
// the session. `route` keeps that order even where it adds a bus, so a refused request leaves no
// new bus behind.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The fixed words are tested before the bus names, so a bus that is itself called `Main` or `None`
// cannot be reached by its name here. Among busses the first match in session order wins. Whatever
// is left becomes a hardware route that keeps the caller's spelling, not the lowered copy.
Route resolve(const Session& session, const std::string& text) {
  const std::string low = lowered(text);
  if (low == "none" || low == "no input" || low == "no output") return Route{Route::None{}};
  if (low == "main" || low == "master" || low == "out 1-2") return Route{Route::Main{}};
  for (const auto& bus : session.busses) {
    if (davud_model::session::equals_ascii_nocase(bus.name, text)) return Route{Route::Bus{bus.id}};
  }
  return Route{Route::Hardware{text}};
}

}  // namespace

CommandResult route(Engine& engine, const nlohmann::ordered_json& params, bool input) {
  const std::string_view id = input ? "track.input" : "track.output";
  const std::string_view key = input ? "input" : "output";
  const auto targets = tracks_required(engine, id, params);
  if (!targets) return std::unexpected(targets.error());
  const auto text = str_param(params, key);
  if (!text) {
    std::string message = "`";
    message.append(key).append("` required");
    return std::unexpected(bad(id, std::move(message)));
  }
  const bool create_bus = bool_or(params, "create_bus", true);
  Session& session = engine.session_mut();
  Route chosen = resolve(session, *text);
  // A hardware result means that no fixed word and no bus matched. Such a text becomes the name of
  // a new bus unless `create_bus` is false or it begins with `in `, in any case: `Drums` makes a
  // bus, `In 3` stays a hardware route.
  const bool makes_bus =
      std::holds_alternative<Route::Hardware>(chosen.target) && create_bus && !lowered(*text).starts_with("in ");
  // The Master track sums the mix: its output into a bus would feed the mix it sums.
  if (!input && (makes_bus || std::holds_alternative<Route::Bus>(chosen.target)) &&
      std::any_of(targets->begin(), targets->end(), [&](TrackId t) {
        const auto* track = session.track(t);
        return track != nullptr && track->kind == TrackKind::Master;
      })) {
    return std::unexpected(bad(id, "the Master track cannot send its output to a bus"));
  }
  if (makes_bus) {
    const auto* first = session.track(targets->front());
    // The new bus takes its width from the first target when that is an Aux track; with any other
    // first target it is stereo.
    const ChannelFormat format =
        first != nullptr && first->kind == TrackKind::Aux ? first->format : ChannelFormat::stereo();
    chosen = Route{Route::Bus{session.add_bus(*text, format)}};
  }
  std::optional<ChannelFormat> width;
  // `contains` has to come before the `[]`, because reading a missing key of a const JSON object
  // is undefined. The comparison accepts the JSON boolean true, not 1 or "true".
  if (input && params.is_object() && params.contains("fit") && params["fit"] == true &&
      std::holds_alternative<Route::Hardware>(chosen.target) && text->starts_with("In ")) {
    width = input_width(*text);
  }
  for (const TrackId target : *targets) {
    const auto index = session.track_index(target);
    if (!index) continue;
    auto& t = session.tracks.mut(*index);
    if (!input) {
      t.mixer.output = chosen;
      continue;
    }
    t.mixer.input = chosen;
    // Fitting moves a track between mono and stereo and leaves wider formats alone. A stereo audio
    // track given `In 3` with `fit` becomes mono; a 5.1 track keeps its format and just gets the
    // new input. The pan is replaced together with the format, since its default depends on the
    // width.
    const bool narrow = t.format == ChannelFormat::mono() || t.format == ChannelFormat::stereo();
    const bool audio_or_aux = t.kind == TrackKind::Audio || t.kind == TrackKind::Aux;
    if (width && narrow && audio_or_aux && t.format != *width) {
      t.format = *width;
      t.mixer.pan = davud_model::mixer::Mixer::default_pan(*width);
    }
  }
  return Json{{std::string(key), davud_json::to_value(chosen, davud_json::KeyOrder::Sorted)}};
}

CommandResult input(Engine& engine, const nlohmann::ordered_json& params) { return route(engine, params, true); }
CommandResult output(Engine& engine, const nlohmann::ordered_json& params) { return route(engine, params, false); }

CommandResult vca(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.vca";
  const auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  std::optional<TrackId> master;
  // A missing `vca` and an explicit null are handled alike: `master` stays empty and the loop
  // below clears the assignment of the targets.
  if (params.is_object() && params.contains("vca") && !params["vca"].is_null()) {
    const auto named = track_param(engine, kId, params, "vca");
    if (!named) return std::unexpected(named.error());
    if (engine.session().track(**named)->kind != TrackKind::Vca) {
      return std::unexpected(bad(kId, "`vca` must be a VCA Master track"));
    }
    master = **named;
  }
  Session& session = engine.session_mut();
  for (const TrackId target : *targets) {
    if (const auto index = session.track_index(target)) {
      session.tracks.mut(*index).mixer.vca = master ? std::optional<std::uint64_t>(master->value) : std::nullopt;
    }
  }
  return Json{{"vca", master ? Json(master->value) : Json()}};
}

CommandResult move_track(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.move";
  const auto target = track_param(engine, kId, params, "track");
  if (!target) return std::unexpected(target.error());
  if (!*target) return std::unexpected(bad(kId, "`track` required"));
  // A negative position counts as 0, which also keeps the cast to unsigned below from wrapping.
  const std::int64_t to = std::max<std::int64_t>(i64_or(params, "to", 0), 0);
  Session& session = engine.session_mut();
  const std::size_t from = *session.track_index(**target);
  auto moving = session.tracks[from];
  session.tracks.erase(from);
  // The limit is the list's size after the track was taken out, so `to` is the index the track
  // ends up with. With A B C D, moving A to 2 leaves B C D and gives B C A D; moving it to 99 is
  // cut to 3 and puts it last.
  const std::size_t at = std::min(static_cast<std::uint64_t>(to), static_cast<std::uint64_t>(session.tracks.size()));
  session.tracks.insert(at, std::move(moving));
  return Json::object();
}

}  // namespace davud_engine::cmd::track
