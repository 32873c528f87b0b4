// The NoteGrid's frame: the header, the empty state, the target clip, the
// view, and the drawing of keys, rows, grid lines, notes and cursors.

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/state/edit_scroll.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/panels/midi_editor/note_lookup.h"
#include "davud/ui/panels/midi_editor/state.h"
#include "davud/ui/shortcuts/handle.h"
#include "davud/ui/widgets/text.h"
#include "frame_steps.h"

namespace davud_ui::panels::midi_editor {

namespace colours {
using widgets::opaque;
using widgets::themed;
widgets::Rgba panel() { return themed(opaque(204, 206, 210), opaque(20, 21, 25)); }
widgets::Rgba header() { return themed(opaque(216, 218, 222), opaque(26, 28, 33)); }
widgets::Rgba title() { return themed(opaque(30, 32, 36), opaque(208, 212, 222)); }
widgets::Rgba secondary() { return themed(opaque(68, 70, 76), opaque(138, 144, 158)); }
widgets::Rgba accent() { return themed(opaque(62, 116, 180), opaque(120, 126, 255)); }
widgets::Rgba playhead() { return themed(opaque(210, 48, 42), opaque(170, 178, 255)); }
}  // namespace colours

namespace {

using davud_kit::layout::Rect;
using widgets::opaque;
using widgets::packed;
using widgets::Rgba;

constexpr Rgba kWhiteRow = opaque(40, 40, 42);
constexpr Rgba kBlackRow = opaque(30, 30, 32);
constexpr Rgba kWhiteKey = opaque(225, 225, 225);
constexpr Rgba kBlackKey = opaque(20, 20, 20);
constexpr Rgba kCLabel = opaque(40, 40, 40);
constexpr Rgba kOctaveLine = opaque(64, 64, 68);
constexpr Rgba kBarLine = opaque(80, 80, 86);
constexpr Rgba kGridLine = opaque(50, 50, 54);
constexpr Rgba kEditCursor = opaque(210, 210, 210);

ImVec2 v(float x, float y) { return ImVec2(x, y); }

bool black_key(int pitch) {
  // The remainder of a negative number is negative in C++, so 12 is added and the remainder taken
  // again: -1 becomes 11.
  const int c = ((pitch % 12) + 12) % 12;
  return c == 1 || c == 3 || c == 6 || c == 8 || c == 10;
}

// Adds the length to the start, giving the largest 64-bit value when the sum does not fit, since
// signed overflow is undefined.
std::int64_t saturated_end(std::int64_t start, std::int64_t length) {
  std::int64_t end = 0;
  if (__builtin_add_overflow(start, length, &end)) return std::numeric_limits<std::int64_t>::max();
  return end;
}

std::int64_t ticks_of(const davud_model::session::Session& session, std::int64_t samples) {
  return session.tempo.samples_to_ticks(samples, session.sample_rate.hz);
}

// The first selected MIDI or instrument track, for the empty state.
const davud_model::track::Track* selected_midi_track(const davud_model::session::Session& session) {
  for (const auto& track : session.tracks) {
    const bool midi = track.kind == davud_model::track::TrackKind::Midi ||
                      track.kind == davud_model::track::TrackKind::Instrument;
    const auto& chosen = session.edit.selected_tracks;
    if (midi && std::find(chosen.begin(), chosen.end(), track.id) != chosen.end()) return &track;
  }
  return nullptr;
}

// Plain Escape with nothing else holding the keys hands Delete back to the edit window.
bool escape_taken(const Host& host) {
  // Key repeat is off, so holding Escape acts once.
  if (!ImGui::IsKeyPressed(ImGuiKey_Escape, false)) return false;
  const ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl || io.KeyShift || io.KeyAlt || io.KeySuper) return false;
  if (host.dialog_pending() || host.core.state.audio_editor_clip.has_value()) return false;
  if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId) || io.WantTextInput) return false;
  shortcuts::set_roll_focus(host.core, false);
  // show returns as soon as the key is taken, without drawing the panel, so another frame is
  // needed to bring it back.
  host.core.repaint_wanted = true;
  return true;
}

// Stands in for the grid when there is no target clip. With a MIDI or instrument track selected, a
// click below the header makes a clip there and selects it; otherwise it is just a message.
void empty_state(const Host& host, davud_kit::ui::Context& kit, ImDrawList& painter, const Rect& panel) {
  const auto& session = host.core.engine.session();
  const auto* track = selected_midi_track(session);
  const std::string message = track != nullptr
                                  ? "Click to add a MIDI clip to " + track->name + " at the insertion point."
                                  : std::string("Select a MIDI clip (or a MIDI track) to edit its notes.");
  widgets::draw_text(painter, widgets::Family::Proportional, 13.0F, panel.center_x(), panel.center_y(),
                     widgets::Anchor::Center, colours::secondary(), message);
  if (track == nullptr) return;
  // The click area starts under the header.
  const Rect below{panel.left, panel.top + kHeaderHeight, panel.right, panel.bottom};
  const auto response = davud_kit::ui::interact(kit, below, davud_kit::ui::derive(0, "new_clip"),
                                                davud_kit::ui::Sense::clicks());
  if (!response.clicked) return;
  using Json = nlohmann::ordered_json;
  const davud_time::Range selection = session.edit.selection;
  // The edit selection supplies both ends of the new clip.
  const auto made = host.core.run("midi.new_clip",
                                  Json{{"track", track->id.value}, {"start", selection.start}, {"end", selection.end}});
  if (!made) return;
  // The clip's id is read back from the command's result, with null standing in when the result
  // has none.
  const Json clip = made->is_object() && made->contains("clip") ? (*made)["clip"] : Json(nullptr);
  (void)host.core.run("edit.select", Json{{"clips", Json::array({clip})}});
}

// The view's input of this frame while the pointer is over the grid or the lane.
std::optional<ViewInput> view_input(const Host& host, const Layout& layout) {
  const ImGuiIO& io = ImGui::GetIO();
  // ImGui marks a missing mouse with an invalid position, which has to be ruled out before the
  // coordinates are compared.
  if (!ImGui::IsMousePosValid(&io.MousePos) || !ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) {
    return std::nullopt;
  }
  const float x = io.MousePos.x;
  const float y = io.MousePos.y;
  if (x < layout.grid_left() || x > layout.grid_right() || y < layout.grid_top() || y > layout.lane_bottom()) {
    return std::nullopt;
  }
  constexpr float kLine = 40.0F;  // points per wheel notch
  ViewInput in;
  in.pointer_x = x;
  // Starts from the zoom delta of the synthetic input; the wheel multiplies it further below, so
  // both can act in one frame.
  in.zoom_factor = host.synthetic.zoom_delta();
  const float dy = io.MouseWheel * kLine;
  if (io.KeyCtrl || io.KeySuper) {
    // The exponential makes equal wheel turns in opposite directions cancel: exp(a) times exp(-a)
    // is 1. With Ctrl or Super held, the wheel zooms and leaves dx and dy alone.
    if (dy != 0.0F) in.zoom_factor *= std::exp(dy / edit_window::scroll::kZoomAsWheel);
  } else {
    in.dx = io.MouseWheelH * kLine;
    in.dy = dy;
  }
  return in;
}

widgets::Rgba track_colour_of(const davud_model::Rgb& rgb) {
  theme::TrackColour c{rgb[0], rgb[1], rgb[2]};
  // In the vivid theme the track colour gets the same treatment before the notes are shaded from
  // it.
  if (theme::is_vivid()) c = theme::vivid(c);
  return opaque(c.r, c.g, c.b);
}

// Paints the background rows and the keyboard at their left. Row 0 is pitch 127 and rows go down
// from there, so pitch 60 is row 67.
void draw_rows_and_keys(ImDrawList& p, const Frame& f) {
  const Layout& l = f.layout;
  p.PushClipRect(v(l.panel.left, l.grid_top()), v(l.grid_right(), l.grid_bottom()), true);
  const int first = static_cast<int>(std::floor(f.scroll_y / kRowHeight));
  // Two rows beyond the visible count cover those cut off at the top and bottom. Near the ends of
  // the range that goes past the last pitch, and the check below skips those rows.
  for (int r = first; r < first + l.rows() + 2; ++r) {
    const int pitch = 127 - r;
    if (pitch < 0 || pitch > 127) continue;
    const float top = l.row_top(pitch, f.scroll_y);
    const bool black = black_key(pitch);
    p.AddRectFilled(v(l.grid_left(), top), v(l.grid_right(), top + kRowHeight), packed(black ? kBlackRow : kWhiteRow));
    p.AddRectFilled(v(l.panel.left, top), v(l.panel.left + kKeyWidth, top + 8.0F), packed(black ? kBlackKey : kWhiteKey),
                    1.0F);
    // Multiples of 12 are the C notes. They get a label, right-aligned on the key, and a line
    // along the bottom of the row to separate the octaves.
    if (pitch % 12 == 0) {
      const std::string label = note_name(pitch);
      const float w = widgets::text_size(widgets::Family::Proportional, 8.0F, label).first;
      widgets::draw_text(p, widgets::Family::Proportional, 8.0F, l.panel.left + 43.0F - w, top + 4.0F,
                         widgets::Anchor::LeftCenter, kCLabel, label);
      p.AddLine(v(l.grid_left(), top + kRowHeight - 0.5F), v(l.grid_right(), top + kRowHeight - 0.5F),
                packed(kOctaveLine), 1.0F);
    }
  }
  p.PopClipRect();
}

// Draws the vertical lines at the grid step, or at bars alone when the steps would be too close
// together.
void draw_grid_lines(ImDrawList& p, const Frame& f) {
  const Layout& l = f.layout;
  p.PushClipRect(v(l.panel.left, l.grid_top()), v(l.grid_right(), l.grid_bottom()), true);
  // Steps must be more than 4 points apart to be drawn. A step of 240 ticks at 0.01 points per
  // tick is 2.4 points, so the lines fall back to bars.
  const bool every = static_cast<double>(f.step) * f.ppt > 4.0;
  const std::int64_t stride = every ? f.step : kTicksPerBar;
  // Lines left of the view are skipped without walking them.
  const std::int64_t first = std::max<std::int64_t>(0, static_cast<std::int64_t>(f.scroll_x) / stride - 1) * stride;
  // The start is one stride before the scroll position, never below 0: a scroll of 1000 with a
  // stride of 240 starts at 720. The loop includes the clip's end, so a line that falls exactly
  // there is drawn.
  for (std::int64_t t = first; t <= f.length_ticks; t += stride) {
    const float x = x_of(l, static_cast<double>(t), f.ppt, f.scroll_x);
    // Positions grow with t, so the first line past the right edge ends the loop, while one still
    // left of the grid is merely skipped.
    if (x > l.grid_right()) break;
    if (x < l.grid_left()) continue;
    const bool bar = t % kTicksPerBar == 0;
    p.AddLine(v(x, l.grid_top()), v(x, l.grid_bottom()), packed(bar ? kBarLine : kGridLine), 1.0F);
  }
  p.PopClipRect();
}

// Darkens a colour for softer notes: velocity 127 keeps it whole and 0 leaves 45 percent. At
// velocity 64 the factor is about 0.727, so a channel of 200 becomes 145.
Rgba shaded(Rgba c, std::uint8_t velocity) {
  const float k = 0.45F + 0.55F * static_cast<float>(velocity) / 127.0F;
  auto ch = [k](std::uint8_t x) {
    return static_cast<std::uint8_t>(std::min(255.0F, std::floor(static_cast<float>(x) * k)));
  };
  return opaque(ch(c.r), ch(c.g), ch(c.b));
}

// The notes a drag shows away from their own place, ascending: the grabbed
// one, and with it every selected one when a selected note is moved.
std::vector<std::size_t> dragged_notes(const NoteDrag& drag, const SelectedNotes& selected) {
  // A resize affects the grabbed note alone, even when others are selected.
  if (drag.resize || !selected.contains(drag.grabbed)) return {drag.grabbed};
  return selected.sorted();
}

// Paints the visible notes and previews a drag in progress. The drag's changes go to local copies
// of start, length and pitch, so the sequence stays as it was.
void draw_notes(const Host& host, ImDrawList& p, const Frame& f) {
  const Layout& l = f.layout;
  p.PushClipRect(v(l.grid_left(), l.grid_top()), v(l.grid_right(), l.grid_bottom()), true);
  const auto& drag = host.editor.drag;
  const auto& notes = f.sequence->notes;
  const SelectedNotes selection(host.editor.selected);
  const bool grabbed_selected = drag && selection.contains(drag->grabbed);
  const auto draw_one = [&](std::size_t i) {
    const auto& note = notes[i];
    std::int64_t s = note.start;
    std::int64_t n = note.length;
    int pitch = note.pitch;
    const bool selected = selection.contains(i);
    if (drag && !drag->resize && (i == drag->grabbed || (selected && grabbed_selected))) {
      // Each moved note is held on its own to tick 0 or later and to pitches 0 to 127, so pitch 5
      // moved down by 10 is shown at 0.
      s = std::max<std::int64_t>(0, s + drag->delta_ticks);
      pitch = static_cast<int>(std::clamp<std::int64_t>(pitch + drag->delta_semitones, 0, 127));
    } else if (drag && drag->resize && i == drag->grabbed) {
      n = resized_length(n, drag->delta_ticks, f.step);
    }
    const float left = x_of(l, static_cast<double>(s), f.ppt, f.scroll_x);
    // The sum is made in doubles, so a huge start and length cannot overflow an integer. A very
    // short note is widened to the minimum so that it stays visible.
    const float right = std::max(x_of(l, static_cast<double>(s) + static_cast<double>(n), f.ppt, f.scroll_x), left + kNoteMinWidth);
    const float top = l.row_top(pitch, f.scroll_y);
    // A note wholly outside the grid is dropped here; the span found below may still contain some,
    // such as notes above or below the visible pitches.
    if (right < l.grid_left() || left > l.grid_right() || top + kRowHeight < l.grid_top() || top > l.grid_bottom()) {
      return;
    }
    const Rgba fill = selected ? widgets::white : shaded(f.track_colour, note.velocity);
    p.AddRectFilled(v(left, top + 1.0F), v(right, top + 8.0F), packed(fill), 2.0F);
    p.AddRect(v(left + 0.5F, top + 1.5F), v(right - 0.5F, top + 7.5F), packed(widgets::black), 2.0F, 1.0F);
  };
  // Only the run of notes that can reach the grid, and the dragged ones
  // wherever they went, in index order so overlaps paint as before.
  const NoteOrder order = note_order(notes);
  // The longest length is passed along because a note that starts left of the grid can still reach
  // into it.
  const NoteSpan span = notes_reaching(
      notes, order.sorted_by_start, order.longest,
      [&](double t) { return x_of(l, t, f.ppt, f.scroll_x); }, l.grid_left(), l.grid_right(), kNoteMinWidth);
  // Dragged notes are looked up by their stored place in the span, yet may now show elsewhere, so
  // they are gathered separately.
  const std::vector<std::size_t> away = drag ? dragged_notes(*drag, selection) : std::vector<std::size_t>{};
  std::size_t i = span.first;
  auto next_away = away.begin();
  // Merges two ascending index lists without painting a note twice. With a span of 10 up to but
  // not including 14 and dragged notes 3, 12 and 20, the order is 3, 10, 11, 12, 13, 20.
  while (true) {
    // Skips dragged notes that the span already covers, and indices beyond the end of the notes,
    // which would otherwise be read out of range.
    while (next_away != away.end() && (*next_away >= notes.size() || (*next_away >= span.first && *next_away < span.last))) {
      ++next_away;
    }
    const bool from_span = i < span.last;
    if (!from_span && next_away == away.end()) break;
    if (from_span && (next_away == away.end() || i < *next_away)) {
      draw_one(i++);
    } else {
      draw_one(*next_away++);
    }
  }
  p.PopClipRect();
}

// Draws the edit cursor and the playhead over both the grid and the lane, each when it lies within
// the clip, ends included.
void draw_cursors(const Host& host, ImDrawList& p, const Frame& f) {
  const Layout& l = f.layout;
  const auto& session = host.core.engine.session();
  p.PushClipRect(v(l.grid_left(), l.grid_top()), v(l.grid_right(), l.lane_bottom()), true);
  const std::int64_t clip_end = saturated_end(f.clip.start, f.clip.length);
  auto line_at = [&](std::int64_t samples, Rgba colour, float width) {
    // Positions come in as samples on the session's timeline, while the grid counts ticks from the
    // clip's start, hence the subtraction after converting.
    const double t = static_cast<double>(ticks_of(session, samples) - f.start_ticks);
    const float x = x_of(l, t, f.ppt, f.scroll_x);
    p.AddLine(v(x, l.grid_top()), v(x, l.lane_bottom()), packed(colour), width);
  };
  const std::int64_t cursor = session.edit.selection.start;
  // The edit cursor also needs the clip's track to be selected.
  if (f.track_selected && f.clip.start <= cursor && cursor <= clip_end) line_at(cursor, kEditCursor, 1.0F);
  const auto& transport = host.core.engine.transport();
  const std::int64_t playhead = transport.playing ? transport.position : session.edit.playhead;
  if (f.clip.start <= playhead && playhead <= clip_end) {
    line_at(playhead, colours::playhead(), 1.5F);
    // Keeps frames coming so that the playhead moves; once it is outside the clip, this panel no
    // longer asks for them.
    if (transport.playing) host.core.repaint_wanted = true;
  }
  p.PopClipRect();
}

// Marks each articulation change in the clip with a faint line and a flag bearing its name.
void draw_flags(ImDrawList& p, const Frame& f) {
  if (f.articulations.empty()) return;
  const Layout& l = f.layout;
  p.PushClipRect(v(l.grid_left(), l.grid_top()), v(l.grid_right(), l.grid_bottom()), true);
  const Rgba accent = colours::accent();
  const Rgba faint = widgets::times(accent, 0.45F);
  for (const auto& event : f.sequence->ctrls) {
    if (!std::holds_alternative<davud_midi::sequence::Articulation>(event.kind)) continue;
    // The event's value is an index into the track's articulations, and one that has no entry
    // there is skipped before it is used.
    if (event.value < 0 || static_cast<std::size_t>(event.value) >= f.articulations.size()) continue;
    const float x = x_of(l, static_cast<double>(event.tick), f.ppt, f.scroll_x);
    if (x < l.panel.left + 47.0F || x > l.grid_right()) continue;
    const std::string& name = f.articulations[static_cast<std::size_t>(event.value)].name;
    const auto [w, h] = widgets::text_size(widgets::Family::Bold, 9.5F, name);
    p.AddLine(v(x, l.grid_top()), v(x, l.grid_bottom()), packed(faint), 1.0F);
    const float top = l.panel.top + 23.0F;
    p.AddRectFilled(v(x, top), v(x + w + 8.0F, top + h + 3.0F), packed(accent), 2.0F);
    widgets::draw_text(p, widgets::Family::Bold, 9.5F, x + 4.0F, l.panel.top + 24.5F, widgets::Anchor::LeftTop,
                       widgets::black, name);
  }
  p.PopClipRect();
}

}  // namespace

// Gives a note's rectangle with the same horizontal position and minimum width as draw_notes, so a
// widened short note can be hit where it is seen. It is as high as the whole row, slightly more
// than the painted bar.
davud_kit::layout::Rect hit_rect(const Frame& frame, std::int64_t start, std::int64_t length, int pitch) {
  const Layout& l = frame.layout;
  const float left = x_of(l, static_cast<double>(start), frame.ppt, frame.scroll_x);
  const float right =
      std::max(x_of(l, static_cast<double>(start) + static_cast<double>(length), frame.ppt, frame.scroll_x), left + kNoteMinWidth);
  const float top = l.row_top(pitch, frame.scroll_y);
  return {left, top, right, top + kRowHeight};
}

// Finds the note at a point, or nothing.
std::optional<std::size_t> note_under(const Frame& frame, float x, float y) {
  const auto& notes = frame.sequence->notes;
  const NoteOrder order = note_order(notes);
  const NoteSpan span = notes_reaching(
      notes, order.sorted_by_start, order.longest,
      [&](double t) { return x_of(frame.layout, t, frame.ppt, frame.scroll_x); }, x, x, kNoteMinWidth);
  // Goes backwards because notes are painted in index order: where two overlap, the later one lies
  // on top and should be the one found. The decrement inside the condition lets the unsigned index
  // stop correctly at a first of 0.
  for (std::size_t i = span.last; i-- > span.first;) {
    const auto r = hit_rect(frame, notes[i].start, notes[i].length, notes[i].pitch);
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return i;
  }
  return std::nullopt;
}

// The order is the stacking order: rows at the back, then grid lines, notes, cursors, and the
// flags on top.
void draw_grid(const Host& host, const Frame& frame) {
  ImDrawList& p = *ImGui::GetWindowDrawList();
  draw_rows_and_keys(p, frame);
  draw_grid_lines(p, frame);
  draw_notes(host, p, frame);
  draw_cursors(host, p, frame);
  draw_flags(p, frame);
}

// Runs one frame of the panel in the given area. It finds the target clip, fills the Frame that
// the drawing and input functions share, settles the view, draws, and then handles input.
void show(const Host& host, const davud_kit::layout::Rect& area) {
  if (escape_taken(host)) return;
  davud_kit::ui::Context& kit = docking::kit_context(host.core);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const Rect& panel = area;
  painter.AddRectFilled(v(panel.left, panel.top), v(panel.right, panel.bottom), packed(colours::panel()));
  painter.AddRectFilled(v(panel.left, panel.top), v(panel.right, panel.top + kHeaderHeight), packed(colours::header()));
  const float header_mid = panel.top + kHeaderHeight / 2.0F;
  widgets::draw_text(painter, widgets::Family::Bold, 11.5F, panel.left + 8.0F, header_mid, widgets::Anchor::LeftCenter,
                     colours::title(), i18n::tr("NOTEGRID"));

  // Recorded before the early returns below, so report knows the area even when there is no clip
  // to show.
  host.editor.drawn = panel;
  const auto target = target_clip(host.core);
  if (!target) {
    empty_state(host, kit, painter, panel);
    return;
  }
  const auto& session = host.core.engine.session();
  Frame f;
  f.layout = Layout{panel};
  const davud_model::clip::Clip* found = nullptr;
  for (const auto& track : session.tracks) {
    for (const auto& clip : track.clips()) {
      if (clip.id != *target) continue;
      found = &clip;
      f.track = track.id;
      f.track_found = true;
      f.mpe = track.mpe;
      f.articulations = track.articulations;
      f.track_colour = track_colour_of(track.color);
      const auto& chosen = session.edit.selected_tracks;
      f.track_selected = std::find(chosen.begin(), chosen.end(), track.id) != chosen.end();
      break;
    }
    if (found != nullptr) break;
  }
  // Without a matching clip, or with one that is not MIDI, the panel stays at its background and
  // header.
  if (found == nullptr) return;
  f.clip = *found;
  const auto* midi = std::get_if<davud_model::clip::MidiContent>(&f.clip.content);
  if (midi == nullptr) return;
  // The sequence is reached through the frame's own copy of the clip, so f.clip must not be
  // replaced while f.sequence is in use.
  f.sequence = &midi->sequence.get();
  const auto& notes = f.sequence->notes;

  const std::string info = f.clip.name + " · " + std::to_string(notes.size()) + " notes · " +
                           std::to_string(host.editor.selected.size()) +
                           " selected · Pencil: add · drag: move/select · arrows: move · Delete: remove";
  widgets::draw_text(painter, widgets::Family::Proportional, 11.0F, panel.left + 110.0F, header_mid,
                     widgets::Anchor::LeftCenter, colours::secondary(), info);
  midi_toolbar(host, Rect{panel.left, panel.top, panel.right, panel.top + kHeaderHeight}, *target);

  f.start_ticks = ticks_of(session, f.clip.start);
  // Both ends are converted from samples and then subtracted, because with tempo changes the same
  // number of samples can span different numbers of ticks. The minimum of 1 gives an empty clip a
  // length to scale by.
  f.length_ticks = std::max<std::int64_t>(ticks_of(session, saturated_end(f.clip.start, f.clip.length)) - f.start_ticks, 1);
  f.step = grid_step_ticks(session.edit.grid);

  auto& state = host.editor;
  // A different clip starts with a fresh view. The selection and drag hold indices into the
  // previous clip's notes, so they have to be cleared before anything below uses them.
  if (!state.clip || *state.clip != *target) {
    // Without notes the view centres on pitches 48 to 72. Otherwise the bounds start reversed, at
    // 127 and 0, so that the first note sets both.
    int lowest = 48;
    int highest = 72;
    if (!notes.empty()) {
      lowest = 127;
      highest = 0;
      for (const auto& note : notes) {
        lowest = std::min<int>(lowest, note.pitch);
        highest = std::max<int>(highest, note.pitch);
      }
    }
    state.scroll_y = centred_scroll_y(f.layout.rows(), lowest, highest);
    state.selected.clear();
    state.drag.reset();
    state.marquee.reset();
    state.zoom = 1.0F;
    state.scroll_x = 0.0F;
    // Stored last, as the mark that the reset was done for this clip; later frames then keep the
    // user's zoom and scroll.
    state.clip = *target;
  }
  // A zoom of 0 is read as 1. The settled values are written back to the state and copied to the
  // frame, so drawing and input in this frame agree on where things are.
  const View view = settle_view(View{state.zoom == 0.0F ? 1.0F : state.zoom, state.scroll_x, state.scroll_y}, f.layout,
                                f.length_ticks, view_input(host, f.layout));
  state.zoom = view.zoom;
  state.scroll_x = view.scroll_x;
  state.scroll_y = view.scroll_y;
  f.scroll_x = view.scroll_x;
  f.scroll_y = view.scroll_y;
  f.ppt = points_per_tick(view.zoom, f.layout.grid_width(), f.length_ticks);
  state.drawn_ppt = f.ppt;

  // Drawing comes before the input calls, so it shows the selection and drag as they stood when
  // the frame began.
  draw_grid(host, f);
  note_pointer(host, kit, f);
  piano_keys(host, kit, f);
  note_keys(host, f);
  lane(host, kit, f);
}

// Describes the panel's last drawn state as JSON, without changing it.
nlohmann::ordered_json report(const Host& host) {
  using Json = nlohmann::ordered_json;
  const auto& s = host.editor;
  Json out = Json::object();
  // The panel is drawn in the toolkit's points; its controls were noted in the window's.
  const ImVec2 corner = ImGui::GetCurrentContext() ? ImGui::GetMainViewport()->Pos : ImVec2(0.0F, 0.0F);
  // Null until the panel has been drawn once; afterwards left, top, right and bottom relative to
  // the window.
  out["area"] = s.drawn ? Json::array({s.drawn->left - corner.x, s.drawn->top - corner.y, s.drawn->right - corner.x,
                                       s.drawn->bottom - corner.y})
                        : Json(nullptr);
  out["clip"] = s.clip ? Json(s.clip->value) : Json(nullptr);
  out["ppt"] = s.drawn_ppt;
  out["scroll_x"] = s.scroll_x;
  out["scroll_y"] = s.scroll_y;
  out["selected"] = s.selected;
  out["zoom"] = s.zoom;
  const auto controls = [](const std::vector<DrawnControl>& drawn) {
    Json list = Json::array();
    for (const auto& [label, r] : drawn) {
      list.push_back(Json{{"label", label}, {"rect", Json::array({r.left, r.top, r.right, r.bottom})}});
    }
    return list;
  };
  out["toolbar"] = controls(s.toolbar_drawn);
  const auto& draft = s.articulations;
  // The draft's rows tell whether the Articulations window is open, so null here means it is
  // closed.
  out["articulations"] = draft.rows ? Json{{"controls", controls(draft.drawn)}, {"track", draft.track.value}}
                                    : Json(nullptr);
  return out;
}

// Draws the panel in the space left in the current ImGui window, taking at least 1 point each way
// so that the area is never empty or negative.
void show(const Host& host) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 room = ImGui::GetContentRegionAvail();
  const davud_kit::layout::Rect area{at.x, at.y, at.x + std::max(room.x, 1.0F), at.y + std::max(room.y, 1.0F)};
  show(host, area);
  // The area is the panel's content: the scroll area of a small panel measures it.
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(area.width(), area.height()));
}

}  // namespace davud_ui::panels::midi_editor
