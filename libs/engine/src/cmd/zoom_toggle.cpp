// Quick zoom: the first "view.zoom_toggle" remembers the zoom, the scroll and
// the heights of the selected tracks, zooms to the edit selection and shares
// the visible height among the selected tracks; the next one puts everything
// back. The remembered state lives in the edit state, so it is saved too.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/view_handlers.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "view_common.h"

namespace davud_engine::cmd {

namespace {

constexpr double kDefaultHeightPx = 600.0;

// The fitted height of each of `count` tracks sharing `height` pixels.
davud_model::track::TrackHeight shared_height(double height, std::size_t count) {
  const double each = height / static_cast<double>(std::max<std::size_t>(count, 1)) - 1.0;
  const double points = std::clamp(std::isnan(each) ? 16.0 : each, 16.0, 65'535.0);
  return davud_model::track::TrackHeight::fit(static_cast<std::uint16_t>(points));
}

}  // namespace

CommandResult view_zoom_toggle(Engine& engine, const nlohmann::ordered_json& params) {
  using davud_model::session::ZoomToggle;
  auto& session = engine.session_mut();
  auto& edit = session.edit;
  std::optional<ZoomToggle> stored = std::exchange(edit.zoom_toggle, std::nullopt);

  if (!stored) {
    ZoomToggle remembered{edit.zoom.samples_per_px, edit.zoom.scroll, {}};
    std::vector<std::size_t> resized;
    for (std::size_t i = 0; i < session.tracks.size(); ++i) {
      const auto& track = session.tracks[i];
      if (track.hidden) continue;
      if (std::find(edit.selected_tracks.begin(), edit.selected_tracks.end(), track.id) == edit.selected_tracks.end()) {
        continue;
      }
      remembered.heights.emplace_back(track.id, track.height);
      resized.push_back(i);
    }
    const auto h = view_common::number(params, "height_px");
    const auto height = shared_height(h && std::isfinite(*h) ? *h : kDefaultHeightPx, resized.size());
    for (const std::size_t i : resized) session.tracks.mut(i).height = height;
    edit.zoom_toggle = std::move(remembered);
    view_common::fit_range(edit.zoom, edit.selection, view_common::width_px(params));
    return nlohmann::ordered_json{{"on", true}};
  }

  edit.zoom.samples_per_px = view_common::clamp_zoom(stored->samples_per_px);
  edit.zoom.scroll = view_common::clamp_scroll(stored->scroll);
  for (const auto& [id, height] : stored->heights) {
    if (const auto index = session.track_index(id)) session.tracks.mut(*index).height = height;
  }
  return nlohmann::ordered_json{{"on", false}};
}

CommandResult view_zoom_toggle_cancel(Engine& engine, const nlohmann::ordered_json&) {
  auto& edit = engine.session_mut().edit;
  const bool canceled = edit.zoom_toggle.has_value();
  edit.zoom_toggle.reset();
  return nlohmann::ordered_json{{"canceled", canceled}, {"on", false}};
}

}  // namespace davud_engine::cmd
