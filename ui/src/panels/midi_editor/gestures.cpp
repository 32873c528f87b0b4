// The NoteGrid's pointer gestures on the grid and the piano keys, and its keys.

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "davud/model/session.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/panels/midi_editor/state.h"
#include "davud/ui/widgets/region.h"
#include "frame_steps.h"

namespace davud_ui::panels::midi_editor {

namespace {

using Json = nlohmann::ordered_json;
using davud_kit::layout::Rect;

// All four edges count as inside, matching the hit test of the notes.
bool inside_grid(const Layout& l, float x, float y) {
  return x >= l.grid_left() && x <= l.grid_right() && y >= l.grid_top() && y <= l.grid_bottom();
}

// Builds the JSON list the note commands take, in the order of the selection; an empty list gives
// an empty array, not null.
Json index_list(const std::vector<std::size_t>& list) {
  Json out = Json::array();
  for (const auto i : list) out.push_back(i);
  return out;
}

// The non-negative whole numbers under "indices" of a command's result; empty otherwise.
std::vector<std::size_t> indices_of(const std::expected<Json, std::string>& result) {
  std::vector<std::size_t> out;
  // The tests run left to right and stop at the first that fails, so the result is opened only
  // once it is known to hold an object with an array. A failed command therefore yields an empty
  // list, and a caller that assigns it to the selection ends up with nothing selected.
  if (!result || !result->is_object() || !result->contains("indices") || !(*result)["indices"].is_array()) return out;
  for (const auto& v : (*result)["indices"]) {
    // The library keeps signed and unsigned integers apart, so both kinds are accepted. A signed 3
    // passes through the second branch, while -1, 2.5 or a string is skipped without rejecting the
    // rest.
    if (v.is_number_unsigned()) {
      out.push_back(v.get<std::size_t>());
    } else if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
      out.push_back(static_cast<std::size_t>(v.get<std::int64_t>()));
    }
  }
  return out;
}

// Keeps the list free of duplicates and in the order of picking. Adding a note that is already
// there changes nothing, so Shift-clicking a selected note leaves it selected.
void add_once(std::vector<std::size_t>& list, std::size_t i) {
  if (std::find(list.begin(), list.end(), i) == list.end()) list.push_back(i);
}

// A byte can hold up to 255 but a MIDI velocity ends at 127, so 200 is heard as 127.
std::uint8_t heard_velocity(std::uint8_t velocity) { return std::min<std::uint8_t>(velocity, 127); }

void select_in_band(const Host& host, const Frame& f, ImVec2 a, ImVec2 b) {
  // The band can be pulled in any direction, so its corners are sorted before they are compared.
  const float left = std::min(a.x, b.x), right = std::max(a.x, b.x);
  const float top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
  std::vector<std::size_t> picked;
  const auto& notes = f.sequence->notes;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const auto& n = notes[i];
    const float x0 = x_of(f.layout, static_cast<double>(n.start), f.ppt, f.scroll_x);
    const float x1 = x_of(f.layout, static_cast<double>(n.start) + static_cast<double>(n.length), f.ppt, f.scroll_x);
    const float y0 = f.layout.row_top(n.pitch, f.scroll_y);
    const float y1 = y0 + kRowHeight;
    // Overlap is enough, and touching edges count: a band from x 100 to 200 picks a note that
    // begins at exactly 200, provided their rows meet too.
    if (x0 <= right && x1 >= left && y0 <= bottom && y1 >= top) picked.push_back(i);
  }
  // The band replaces the old selection, so one that meets no note clears it.
  host.editor.selected = std::move(picked);
}

void click_empty(const Host& host, const Frame& f, float x, float y, bool pencil) {
  auto& state = host.editor;
  const std::int64_t tick = tick_at(f.layout, x, f.ppt, f.scroll_x);
  if (pencil) {
    const int pitch = pitch_at(f.layout, y, f.scroll_y);
    // Rounds down to the start of the grid cell under the pointer: with a step of 240, tick 500
    // becomes 500 - 20 = 480.
    const std::int64_t start = tick - tick % f.step;
    (void)host.core.run("midi.note_add", Json{{"clip", f.clip.id.value},
                                              {"pitch", pitch},
                                              {"start_ticks", start},
                                              {"length_ticks", f.step},
                                              {"velocity", 100}});
    // The selection holds positions in the note list, not lasting note ids, so it is dropped once
    // the list may have changed.
    state.selected.clear();
    audition(host, f.track, pitch, 100, ImGui::GetTime());
    return;
  }
  state.selected.clear();
  const auto& session = host.core.engine.session();
  // The clicked tick counts from the clip's start, so the clip's own start is added before
  // converting to samples: tick 480 in a clip at 1920 is converted as 2400.
  const std::int64_t at = session.tempo.tick_to_samples(tick + f.start_ticks, session.sample_rate.hz);
  (void)host.core.run("edit.select", Json{{"tracks", Json::array({f.track.value})}, {"start", at}});
  // Read back from the session after the selection command has run, so the transport goes to the
  // start the session now holds rather than to the computed position.
  const std::int64_t cursor = host.core.engine.session().edit.selection.start;
  (void)host.core.run("transport.locate", Json{{"at", cursor}});
}

}  // namespace

// Runs the grid's gestures for one frame. The drag and the rubber band live in the editor state
// between frames, and drag start sets one or the other. The blocks depend on their order: a drag
// that starts is updated in the same frame, and the release is handled after the last update.
void note_pointer(const Host& host, davud_kit::ui::Context& kit, const Frame& f) {
  auto& state = host.editor;
  const Layout& l = f.layout;
  const Rect grid{l.grid_left(), l.grid_top(), l.grid_right(), l.grid_bottom()};
  const auto response = davud_kit::ui::interact(kit, grid, davud_kit::ui::derive(0, "roll", f.clip.id.value),
                                                davud_kit::ui::Sense::clicks_and_drags());
  const ImGuiIO& io = ImGui::GetIO();
  const bool pointer_valid = ImGui::IsMousePosValid(&io.MousePos);
  const float px = io.MousePos.x;
  const float py = io.MousePos.y;
  const bool pencil = host.core.engine.session().edit.tool == davud_model::session::Tool::Pencil;
  const auto& notes = f.sequence->notes;

  // Hover: the text cursor over empty grid, unless drawing with the Pencil.
  if (!pencil && !state.drag && !state.marquee && response.hovered && pointer_valid && inside_grid(l, px, py) &&
      !note_under(f, px, py)) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  }
  // Press: the note under the pointer sounds.
  if (response.held && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && pointer_valid && inside_grid(l, px, py)) {
    if (const auto hit = note_under(f, px, py)) {
      audition(host, f.track, notes[*hit].pitch, heard_velocity(notes[*hit].velocity), ImGui::GetTime());
    }
  }
  // Drag start: on a note it grabs it, elsewhere it starts a rubber band.
  if (response.drag_started) {
    std::optional<ImVec2> at;
    // By the time a drag is recognised the pointer may have left the spot that was pressed, so the
    // press position decides what was grabbed; the current position is only a fallback.
    if (response.press_origin) {
      at = ImVec2(response.press_origin->first, response.press_origin->second);
    } else if (pointer_valid) {
      at = io.MousePos;
    }
    if (at) {
      const auto hit = inside_grid(l, at->x, at->y) ? note_under(f, at->x, at->y) : std::nullopt;
      if (hit) {
        // Grabbing an unselected note makes it the whole selection, while grabbing a selected one
        // keeps the group so that it moves together.
        if (std::find(state.selected.begin(), state.selected.end(), *hit) == state.selected.end()) {
          state.selected = {*hit};
        }
        const auto r = hit_rect(f, notes[*hit].start, notes[*hit].length, notes[*hit].pitch);
        // A press in the last 5 points of the hit rectangle resizes instead of moving: with a
        // right edge at 200, x 196 resizes and 195 moves.
        state.drag = NoteDrag{*hit, {at->x, at->y}, 0, 0, at->x > r.right - 5.0F};
      } else {
        state.marquee = std::pair{at->x, at->y};
      }
    }
  }
  // Rubber band.
  if (state.marquee && pointer_valid) {
    ImDrawList& p = *ImGui::GetWindowDrawList();
    const ImVec2 a(state.marquee->first, state.marquee->second);
    const ImVec2 b = io.MousePos;
    p.PushClipRect(ImVec2(l.panel.left, l.panel.top), ImVec2(l.panel.right, l.panel.bottom), true);
    const ImVec2 lo(std::min(a.x, b.x), std::min(a.y, b.y));
    const ImVec2 hi(std::max(a.x, b.x), std::max(a.y, b.y));
    p.AddRectFilled(lo, hi, widgets::packed(widgets::Rgba{19, 27, 40, 40}));
    p.AddRect(ImVec2(lo.x + 0.5F, lo.y + 0.5F), ImVec2(hi.x - 0.5F, hi.y - 0.5F),
              widgets::packed(widgets::opaque(120, 170, 255)), 0.0F, 1.0F);
    p.PopClipRect();
    // Notes are picked on release only; until then the old selection stands.
    if (response.drag_stopped) {
      select_in_band(host, f, a, b);
      state.marquee.reset();
    }
  }
  // Drag: whole grid steps across, semitones up and down.
  if (response.dragged && state.drag && pointer_valid) {
    auto& drag = *state.drag;
    // Measured from the press position each frame, so rounding does not build up. At 0.1 points
    // per tick and a step of 240, 40 points are 400 ticks or 1.67 steps, which rounds to 2 steps,
    // 480 ticks. The distance is snapped, not the note's position.
    const double steps = f.ppt > 0.0 ? (px - drag.origin.first) / f.ppt / static_cast<double>(f.step) : 0.0;
    drag.delta_ticks = static_cast<std::int64_t>(std::llround(steps)) * f.step;
    // Screen y grows downwards, hence the minus sign: 1.6 rows up gives +2 semitones.
    drag.delta_semitones = -static_cast<std::int64_t>(std::lround((py - drag.origin.second) / kRowHeight));
    // The grabbed index outlives the frame it was taken in, so it is checked against the current
    // note list before use.
    if (!drag.resize && drag.grabbed < notes.size()) {
      const auto& n = notes[drag.grabbed];
      // Limits only the pitch that is heard: pitch 120 moved by 10 sounds as 127, while the stored
      // offset stays 10.
      const int pitch = static_cast<int>(std::clamp<std::int64_t>(n.pitch + drag.delta_semitones, 0, 127));
      audition(host, f.track, pitch, heard_velocity(n.velocity), ImGui::GetTime());
    }
  }
  // Drag end: one command for the whole gesture.
  if (response.drag_stopped && state.drag) {
    // Copied out first, because the reset destroys the stored drag.
    const NoteDrag drag = *state.drag;
    state.drag.reset();
    // A resize changes the grabbed note alone, even when others are selected, and ignores vertical
    // movement.
    if (drag.resize) {
      if (drag.grabbed < notes.size()) {
        const std::int64_t length = resized_length(notes[drag.grabbed].length, drag.delta_ticks, f.step);
        (void)host.core.run("midi.note_edit",
                            Json{{"clip", f.clip.id.value}, {"index", drag.grabbed}, {"length_ticks", length}});
      }
    } else if (drag.delta_ticks != 0 || drag.delta_semitones != 0) {
      const auto moved = host.core.run("midi.notes_move", Json{{"clip", f.clip.id.value},
                                                               {"indices", index_list(state.selected)},
                                                               {"ticks", drag.delta_ticks},
                                                               {"semitones", drag.delta_semitones}});
      // The command's returned indices become the selection, so it follows the moved notes; if the
      // command fails, the selection becomes empty.
      state.selected = indices_of(moved);
    }
  }
  // Click: select a note, or add one with the Pencil, or place the cursor.
  if (response.clicked && pointer_valid && inside_grid(l, px, py)) {
    if (const auto hit = note_under(f, px, py)) {
      if (io.KeyShift) {
        add_once(state.selected, *hit);
      } else {
        state.selected = {*hit};
      }
    } else {
      click_empty(host, f, px, py, pencil);
    }
  }
}

void piano_keys(const Host& host, davud_kit::ui::Context& kit, const Frame& f) {
  const Layout& l = f.layout;
  const davud_kit::layout::Rect keys{l.panel.left, l.grid_top(), l.panel.left + kKeyColumn, l.grid_bottom()};
  const auto id = davud_kit::ui::derive(0, "piano_keys");
  const auto response = davud_kit::ui::interact(kit, keys, id, davud_kit::ui::Sense::clicks_and_drags());
  widgets::announce(kit, id, davud_kit::ui::Role::Other, "Piano keys", keys);
  if (response.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const ImGuiIO& io = ImGui::GetIO();
  if (response.held && ImGui::IsMousePosValid(&io.MousePos)) {
    // Holding the button and sliding plays along the keys, even when the pointer leaves the
    // column. The clamp keeps y within the grid's rows, one point short of the bottom edge.
    const float y = std::clamp(io.MousePos.y, l.grid_top(), l.grid_bottom() - 1.0F);
    audition(host, f.track, pitch_at(l, y, f.scroll_y), 100, ImGui::GetTime());
  }
  const auto& sounding = host.editor.audition;
  // The sounding note comes from the shared editor state, so a key can light up without being
  // pressed here, but only for this frame's track.
  if (sounding && sounding->track == f.track) {
    ImDrawList& p = *ImGui::GetWindowDrawList();
    p.PushClipRect(ImVec2(l.panel.left, l.grid_top()), ImVec2(l.panel.left + kKeyColumn, l.grid_bottom()), true);
    const float top = l.row_top(sounding->pitch, f.scroll_y);
    p.AddRectFilled(ImVec2(l.panel.left, top), ImVec2(l.panel.left + kKeyWidth, top + 8.0F),
                    widgets::packed(colours::accent()), 1.0F);
    p.PopClipRect();
  }
}

void note_keys(const Host& host, const Frame& f) {
  auto& state = host.editor;
  const ImGuiIO& io = ImGui::GetIO();
  const Layout& l = f.layout;
  const bool over = ImGui::IsMousePosValid(&io.MousePos) && inside_grid(l, io.MousePos.x, io.MousePos.y);
  // The rectangle and the frame number are recorded on every call, even with the pointer
  // elsewhere, because takes_select_all relies on both.
  state.grid_drawn = Rect{l.grid_left(), l.grid_top(), l.grid_right(), l.grid_bottom()};
  state.grid_frame = ImGui::GetFrameCount();
  // Select all and the arrows need the pointer over the grid and no text field taking input.
  if (over && !io.WantTextInput) {
    if ((io.KeyCtrl || io.KeySuper) && !io.KeyAlt && !io.KeyShift && ImGui::IsKeyPressed(ImGuiKey_A, false)) {
      state.selected.clear();
      for (std::size_t i = 0; i < f.sequence->notes.size(); ++i) state.selected.push_back(i);
    }
    if (!io.KeyAlt && !io.KeyCtrl && !io.KeySuper) {
      const bool right = ImGui::IsKeyPressed(ImGuiKey_RightArrow, true);
      const bool left = ImGui::IsKeyPressed(ImGuiKey_LeftArrow, true);
      const bool up = ImGui::IsKeyPressed(ImGuiKey_UpArrow, true);
      const bool down = ImGui::IsKeyPressed(ImGuiKey_DownArrow, true);
      std::int64_t ticks = 0;
      // Shift turns off sideways movement and makes up and down move by an octave. With both keys
      // of a pair pressed, right wins over left and up over down.
      if (!io.KeyShift) ticks = right ? f.step : (left ? -f.step : 0);
      std::int64_t semitones = up ? 1 : (down ? -1 : 0);
      if (io.KeyShift) semitones *= 12;
      // Shift with only left or right leaves nothing to move, so no command runs.
      if ((up || down || ticks != 0) && !state.selected.empty()) {
        const auto moved = host.core.run("midi.notes_move", Json{{"clip", f.clip.id.value},
                                                                 {"indices", index_list(state.selected)},
                                                                 {"ticks", ticks},
                                                                 {"semitones", semitones}});
        state.selected = indices_of(moved);
      }
    }
  }
  const bool erase = ImGui::IsKeyPressed(ImGuiKey_Delete, false) || ImGui::IsKeyPressed(ImGuiKey_Backspace, false);
  // Unlike the arrows, deleting does not need the pointer over the grid; the host decides whether
  // the key belongs here.
  if (erase && !io.WantTextInput && host.roll_takes_delete()) {
    (void)host.core.run("midi.note_delete", Json{{"clip", f.clip.id.value}, {"indices", index_list(state.selected)}});
    // The old positions may name other notes after a deletion, so they are dropped whatever the
    // command returned.
    state.selected.clear();
  }
}

bool takes_select_all(const Host& host, float x, float y, int frame) {
  const auto& state = host.editor;
  // Accepts a grid recorded in this frame or the one before, so the caller may ask before the grid
  // is drawn again. A grid recorded in frame 100 counts in 100 and 101 and is stale from 102.
  if (!host.core.state.show_midi_editor || !state.grid_drawn || state.grid_frame + 1 < frame) return false;
  const auto& grid = *state.grid_drawn;
  return x >= grid.left && x <= grid.right && y >= grid.top && y <= grid.bottom;
}

}  // namespace davud_ui::panels::midi_editor
