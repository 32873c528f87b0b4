/*
 * Prepares the text and the command parameters for the toolbar's articulation menu.
 * articulation_params aims at the selected notes if there are any, and otherwise at the edit
 * cursor, which cursor_ticks_in converts to ticks from the clip's start.
 */
#include "davud/ui/panels/midi_editor/toolbar_rules.h"

#include <algorithm>
#include <limits>

#include "davud/model/session.h"
#include "davud/ui/panels/midi_editor/view.h"

namespace davud_ui::panels::midi_editor {

std::string articulation_label(const davud_model::track::Articulation& articulation) {
  return articulation.name + "   " + note_name(articulation.key);
}

std::int64_t cursor_ticks_in(const davud_model::session::Session& session, const davud_model::clip::Clip& clip) {
  std::int64_t end = 0;
  if (__builtin_add_overflow(clip.start, clip.length, &end)) end = std::numeric_limits<std::int64_t>::max();
  // A cursor outside the clip is moved to its nearer edge, so one before the clip gives tick 0.
  const std::int64_t at = std::clamp(session.edit.selection.start, clip.start, end);
  const std::uint32_t rate = session.sample_rate.hz;
  // Both positions are converted from the song's start and then subtracted. Converting only the
  // distance would go wrong where the tempo is not the same throughout.
  const std::int64_t ticks = session.tempo.samples_to_ticks(at, rate) - session.tempo.samples_to_ticks(clip.start, rate);
  return std::max<std::int64_t>(ticks, 0);
}

nlohmann::ordered_json articulation_params(const davud_model::session::Session& session,
                                           const davud_model::clip::Clip& clip, std::uint64_t clip_id,
                                           std::optional<std::size_t> articulation,
                                           const std::vector<std::size_t>& selected) {
  using Json = nlohmann::ordered_json;
  // A null articulation stands for the menu's "None From Here".
  Json params{{"clip", clip_id}, {"articulation", articulation ? Json(*articulation) : Json(nullptr)}};
  if (!selected.empty()) {
    Json list = Json::array();
    for (const auto i : selected) list.push_back(i);
    params["indices"] = std::move(list);
  } else {
    params["at_ticks"] = cursor_ticks_in(session, clip);
  }
  return params;
}

}  // namespace davud_ui::panels::midi_editor
