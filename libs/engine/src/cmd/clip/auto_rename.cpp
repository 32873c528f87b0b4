// Naming schemes for the pieces that editing cuts from clips.

#include "davud/engine/cmd/clip/auto_rename.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/edit/silence.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::auto_rename {

// Gives a set of clips a shared naming scheme, or takes their scheme away. The target ids come
// from `clips` or from the selection, and they and the scheme parameters are checked before the
// mutable session is taken, so a refused command has written nothing. The scheme itself is stored
// once in `session.auto_names`, and the clips hold only its key. When the parameters describe no
// scheme, the key stays empty and writing it clears `auto_name`.
CommandResult auto_rename(Engine& engine, const nlohmann::ordered_json& params) {
  using Json = nlohmann::ordered_json;
  constexpr std::string_view kId = "clip.auto_rename";
  // Being a set, it folds duplicate ids together, so the `clips` count in the answer is of
  // distinct clips.
  std::set<std::uint64_t> ids;
  if (params.is_object() && params.contains("clips")) {
    const Json& given = params["clips"];
    // A signed value passes if it is not negative: 7 is accepted either way, -1 and 7.5 are
    // refused. An empty array passes here and is refused by the empty check below, without falling
    // back to the selection.
    const bool ids_only = given.is_array() && std::all_of(given.begin(), given.end(), [](const Json& v) {
      return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
    });
    if (!ids_only) return std::unexpected(bad(kId, "`clips` must be an array of ids"));
    for (const Json& v : given) ids.insert(v.get<std::uint64_t>());
  } else {
    for (const auto id : engine.session().edit.selected_clips) ids.insert(id.value);
  }
  if (ids.empty()) return std::unexpected(bad(kId, "select a clip in the Clip Library, or pass `clips`"));
  std::set<std::uint64_t> present;
  for (const auto& c : engine.session().all_clips()) present.insert(c.id.value);
  for (const std::uint64_t id : ids) {
    if (!present.contains(id)) return std::unexpected(bad(kId, fmt::format("no clip with id {}", id)));
  }
  const auto names = edit::strip_names(kId, params);
  // Two layers: an error ends the command here, while a success that holds nothing goes on and
  // leads to clearing.
  if (!names) return std::unexpected(std::move(names.error()));

  auto& session = engine.session_mut();
  std::optional<std::uint64_t> key;
  if (*names) {
    davud_model::session::AutoName scheme;
    scheme.name = (*names)->name;
    scheme.number = (*names)->number;
    scheme.zeros = (*names)->zeros;
    scheme.suffix = (*names)->suffix;
    scheme.id = new_scheme_id(session);
    key = session.alloc();
    session.auto_names[*key] = std::move(scheme);
  }
  for (std::size_t t = 0; t < session.tracks.size(); ++t) {
    const auto& track = session.tracks[t];
    for (std::size_t v = 0; v < track.clipsets.size(); ++v) {
      const auto& clips = track.clipsets[v].clips;
      for (std::size_t i = 0; i < clips.size(); ++i) {
        // Both sides are optionals, so when clearing, a clip without a scheme equals the empty key
        // and is skipped. `mut` is thus called only for clips whose value changes.
        if (!ids.contains(clips[i].id.value) || clips[i].auto_name == key) continue;
        session.tracks.mut(t).clipsets[v].clips.mut(i).auto_name = key;
      }
    }
  }
  return Json{{"clips", ids.size()}, {"named", key.has_value()}};
}

}  // namespace davud_engine::cmd::auto_rename
