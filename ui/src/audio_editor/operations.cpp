/*
 * Carries out the editor's selection, clipboard and cut commands on the open clip. Each operation
 * looks the clip up again, narrows the session's selection to it, and sends a named command with
 * JSON parameters to the engine. A failed edit, copy or paste puts its error in core.status. Mouse
 * selection works across frames through an anchor kept in the View, so the caller has to keep that
 * view between calls.
 */
#include "davud/ui/audio_editor/operations.h"

#include "davud/ui/app_core.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

namespace davud_ui::audio_editor {

namespace {

using Json = nlohmann::ordered_json;

// Distance in points on either side of a selection edge within which the pointer takes hold of it.
constexpr float kSelectionEdgeReach = 4.0F;

bool track_selected(const davud_model::session::EditState& edit, davud_model::TrackId track) {
  return std::ranges::find(edit.selected_tracks, track) != edit.selected_tracks.end();
}

// A rate of zero counts as 48 kHz, so turning samples into seconds never divides by zero.
double sample_rate(const AppCore& core) {
  const auto hz = core.engine.session().sample_rate.hz;
  return hz == 0 ? 48'000.0 : static_cast<double>(hz);
}

// Tolerates a result that is no object, lacks the key or holds something other than a number. The
// copy message then reads 0.000 s instead of failing.
double number_or_zero(const Json& value, std::string_view key) {
  if (!value.is_object()) return 0.0;
  const auto found = value.find(std::string(key));
  if (found == value.end() || !found->is_number()) return 0.0;
  return found->get<double>();
}

// Equal start and end place a cursor: selection_on_clip sees no range in it, while paste_position
// still reads its start.
Json select_params(davud_model::TrackId track, std::int64_t start, std::int64_t end) {
  return Json{{"tracks", Json::array({track.value})}, {"start", start}, {"end", end}, {"exact", true}};
}

// Leaves a running playback alone, and skips the command when the position would not change, as
// happens often while dragging.
void locate(AppCore& core, std::int64_t at) {
  const auto& transport = core.engine.transport();
  if (transport.playing || transport.position == at) return;
  (void)core.run("transport.locate", Json{{"at", at}});
}

}  // namespace

// Gives the overlap of selection and clip. For a clip of 1000 to 5000, a selection of 0 to 3000
// yields 1000 to 3000, and one of 0 to 1000 yields nothing because the two only touch. A selection
// that does not include the clip's track counts as none.
std::optional<davud_time::Range> selection_on_clip(const davud_model::session::EditState& edit, davud_model::TrackId track,
                                                   ClipSpan span) {
  if (!(edit.selection.start < edit.selection.end) || !track_selected(edit, track)) {
    return std::nullopt;
  }
  const davud_time::Range range{std::max(edit.selection.start, span.start), std::min(span.end, edit.selection.end)};
  if (!(range.start < range.end)) return std::nullopt;
  return range;
}

// Uses the start of the selection even when it is an empty cursor. For a clip of 1000 to 5000, a
// cursor at 9000 is pulled back to 5000, which appends at the clip's end.
std::int64_t paste_position(const davud_model::session::EditState& edit, davud_model::TrackId track, ClipSpan span) {
  if (!track_selected(edit, track)) return span.start;
  return clamp_to(edit.selection.start, span);
}

// Returns true when the command succeeded. On failure the error is already in core.status, so
// callers write their own message on success alone.
bool edit(AppCore& core, std::string_view op, const nlohmann::ordered_json& extra) {
  const auto open = open_clip(core);
  if (!open) return false;
  Json params{{"clip", open->clip.id.value}, {"op", std::string(op)}};
  if (auto range = selection_on_clip(core.engine.session().edit, open->track, span_of(open->clip))) {
    params["start"] = range->start;
    params["end"] = range->end;
  }
  if (extra.is_object()) {
    // Comes after the selection's range, so a start or end given by the caller wins.
    for (const auto& [key, value] : extra.items()) params[key] = value;
  }
  auto done = core.run("clip.edit_audio", params);
  if (!done) {
    core.status = done.error();
    return false;
  }
  return true;
}

void select_all(AppCore& core) {
  const auto open = open_clip(core);
  if (!open) return;
  const ClipSpan span = span_of(open->clip);
  (void)core.run("edit.select", select_params(open->track, span.start, span.end));
}

void copy(AppCore& core) {
  const auto open = open_clip(core);
  if (!open) return;
  Json params{{"clip", open->clip.id.value}};
  if (auto range = selection_on_clip(core.engine.session().edit, open->track, span_of(open->clip))) {
    params["start"] = range->start;
    params["end"] = range->end;
  }
  auto done = core.run("clip.copy_audio", params);
  if (!done) {
    core.status = done.error();
    return;
  }
  // The length comes from the engine's answer, not from the selection: 24000 frames at 48 kHz read
  // "Copied 0.500 s".
  const double frames = number_or_zero(*done, "frames");
  core.status = fmt::format("Copied {:.3f} s", frames / sample_rate(core));
}

// Returns false when there is nothing to cut. A cut that was tried and failed still returns true,
// with the error in core.status.
bool cut_selection(AppCore& core) {
  const auto open = open_clip(core);
  if (!open) return false;
  const auto range = selection_on_clip(core.engine.session().edit, open->track, span_of(open->clip));
  if (!range) return false;
  if (!edit(core, "cut", nlohmann::ordered_json::object())) return true;
  // Uses the range fetched before the edit, since the session has changed by now.
  core.status = fmt::format("Cut {:.3f} s",
                            static_cast<double>(range->end - range->start) / sample_rate(core));
  auto& noticed = core.state.cut_noticed;
  if (std::ranges::find(noticed, open->clip.id.value) == noticed.end()) {
    noticed.push_back(open->clip.id.value);
    // The warning is queued on the first cut of a clip and not again for later ones. NaN marks a
    // countdown that has not begun; cut_notice() in the window replaces it with the time of the
    // first frame that shows it.
    core.state.cut_notice = std::pair{open->clip.id.value, std::numeric_limits<double>::quiet_NaN()};
  }
  return true;
}

void paste(AppCore& core) {
  const auto open = open_clip(core);
  if (!open || !core.engine.audio_clipboard()) return;
  const std::int64_t at = paste_position(core.engine.session().edit, open->track, span_of(open->clip));
  auto done = core.run("clip.edit_audio", Json{{"clip", open->clip.id.value}, {"op", "paste"}, {"at", at}});
  core.status = done ? std::string("Pasted") : done.error();
}

// The nearer edge wins and a tie goes to the end. With edges at 100 and 104, x = 102 picks End;
// with edges at 100 and 106 it picks Start.
Edge edge_at(float x, float start_x, float end_x) noexcept {
  const float to_end = std::abs(x - end_x);
  const float to_start = std::abs(x - start_x);
  if (to_end <= kSelectionEdgeReach && to_end <= to_start) return Edge::End;
  if (to_start <= kSelectionEdgeReach) return Edge::Start;
  return Edge::None;
}

bool select_by_hand(AppCore& core, const Pointer& pointer, const OpenClip& open, View& view, float left) {
  const ClipSpan span = span_of(open.clip);
  const auto current = selection_on_clip(core.engine.session().edit, open.track, span);
  auto sample = [&](float x) { return clamp_to(sample_at(view, left, x), span); };
  auto edge = [&](float x) {
    if (!current) return Edge::None;
    return edge_at(x, x_of(view, left, current->start), x_of(view, left, current->end));
  };

  // Worked out before this frame changes the selection, so the returned flag describes the edges
  // as they were on entry.
  const bool on_edge = pointer.hovered && pointer.latest_x && edge(*pointer.latest_x) != Edge::None;

  if (pointer.pressed_now && pointer.held && pointer.press_x) {
    // Pressing on an edge anchors the opposite one, so the drag moves the edge under the pointer.
    // Elsewhere the press itself becomes the anchor. Reading current is fine in the first two
    // cases, because edge() answers None when there is no selection.
    switch (edge(*pointer.press_x)) {
      case Edge::End:
        view.anchor = current->start;
        break;
      case Edge::Start:
        view.anchor = current->end;
        break;
      case Edge::None:
        view.anchor = sample(*pointer.press_x);
        locate(core, *view.anchor);
        break;
    }
  }

  if (pointer.primary_down) {
    // Nothing is selected until the pointer has left the press position, so a press without
    // movement keeps the selection.
    if (pointer.held && view.anchor && pointer.press_x && pointer.latest_x && *pointer.press_x != *pointer.latest_x) {
      const std::int64_t c = sample(*pointer.latest_x);
      // The drag may cross its anchor: an anchor at 3000 with the pointer at 1200 selects 1200 to
      // 3000.
      const std::int64_t from = std::min(c, *view.anchor);
      (void)core.run("edit.select", select_params(open.track, from, std::max(c, *view.anchor)));
      locate(core, from);
    }
  } else {
    // Ends the gesture, so the next press has to set its own anchor.
    view.anchor.reset();
  }

  if (pointer.clicked && pointer.click_x) {
    // A click collapses the selection to a cursor at that sample.
    const std::int64_t p = sample(*pointer.click_x);
    (void)core.run("edit.select", select_params(open.track, p, p));
    if (!core.engine.transport().playing) (void)core.run("transport.locate", nlohmann::ordered_json{{"at", p}});
  }
  return on_edge;
}

}  // namespace davud_ui::audio_editor
