// The MIDI Keyboard window.

#include "davud/ui/panels/studio_windows/keyboard.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/panels/studio_windows/keyboard_sound.h"
#include "davud/ui/panels/studio_windows/studio_widgets.h"
#include "davud/ui/panels/windows/event_list.h"
#include "davud/ui/panels/studio_windows/host.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::panels::studio_windows {

namespace {

using widgets::Anchor;
using widgets::Family;
using widgets::packed;
using widgets::Rgba;

// Uses the place within the octave, counted from C = 0. Note 61 gives 1, a black key; note 64
// gives 4, a white one.
bool is_black(int note) {
  const int pc = note % 12;
  return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// Includes all four edges, so a point on the line between two white keys lies in both. key_at
// settles which of them is returned.
bool contains(const widgets::Rect& r, float x, float y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// The lower limit is 1 because a MIDI note-on with velocity 0 means note-off.
std::uint8_t rounded_velocity(double v) {
  return static_cast<std::uint8_t>(std::clamp<double>(std::round(v), 1.0, 127.0));
}

// The button that opens the sound menu; true when clicked.
bool sound_button(widgets::Kit& kit, const std::string& name, bool on_trial) {
  const std::string_view tag = on_trial ? i18n::tr("TRY") : i18n::tr("TRACK");
  const float tag_w = widgets::text_size(Family::Bold, 9.0F, tag).first + 12.0F;
  const float name_w = widgets::text_size(Family::Bold, 12.0F, name).first;
  // Fits the name and tag plus 44 for padding and the arrow, within 150 to 250. The clip rectangle
  // below cuts a longer name so that it does not run under the arrow.
  const float w = std::clamp(name_w + tag_w + 44.0F, 150.0F, 250.0F);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The item comes before the painting, so that this frame's hover state can choose the fill.
  // Hover and id refer to the last item and must be read before another one is added.
  const bool clicked = ImGui::InvisibleButton("keyboard_sound", ImVec2(w, 26.0F));
  const bool hovered = ImGui::IsItemHovered();
  const ImGuiID id = ImGui::GetItemID();
  if (hovered) {
    ImGui::SetTooltip("%s",
                      std::string(i18n::tr("The sound the keys play. Try any instrument without adding it to a track."))
                          .c_str());
  }
  const ImVec2 end(at.x + w, at.y + 26.0F);
  const float cy = at.y + 13.0F;
  ImDrawList& p = *ImGui::GetWindowDrawList();
  p.AddRectFilled(at, end, packed(hovered ? palette::button_hover() : palette::button()), 8.0F);
  p.AddRect(at, end, packed(palette::edge()), 8.0F, 1.0F);
  const ImVec2 tag_at(at.x + 5.0F, cy - 8.0F);
  const ImVec2 tag_end(tag_at.x + tag_w, tag_at.y + 16.0F);
  p.AddRectFilled(tag_at, tag_end, packed(on_trial ? palette::accent() : palette::green()), 5.0F);
  widgets::draw_text(p, Family::Bold, 9.0F, (tag_at.x + tag_end.x) / 2.0F, cy, Anchor::Center,
                     on_trial ? widgets::white : palette::tag_ink(), tag);
  p.PushClipRect(at, ImVec2(end.x - 20.0F, end.y), true);
  widgets::draw_text(p, Family::Bold, 12.0F, tag_end.x + 7.0F, cy, Anchor::LeftCenter, palette::text(), name);
  p.PopClipRect();
  const ImVec2 tip(end.x - 12.0F, cy + 2.5F);
  p.AddLine(ImVec2(end.x - 16.0F, cy - 2.0F), tip, packed(palette::secondary_text()), 1.5F);
  p.AddLine(ImVec2(end.x - 8.0F, cy - 2.0F), tip, packed(palette::secondary_text()), 1.5F);
  widgets::announce(kit, id, davud_kit::ui::Role::ComboBox, "Keyboard sound: " + name, {at.x, at.y, end.x, end.y},
                    name);
  return clicked;
}

// An invisible button that acts as a slider: while it is held, the pointer's x sets the velocity
// directly, even when the pointer has left the box. The bar is then painted from the new value.
void velocity_slider(widgets::Kit& kit, KeyboardState& state) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  constexpr float kW = 118.0F;
  ImGui::InvisibleButton("keyboard_velocity", ImVec2(kW, 26.0F));
  const ImGuiID id = ImGui::GetItemID();
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(i18n::tr("Velocity: how hard the keys are played")).c_str());
  if (ImGui::IsItemActive() && ImGui::IsMousePosValid()) {
    state.velocity = slider_velocity(ImGui::GetIO().MousePos.x, at.x, kW);
  }
  const ImVec2 end(at.x + kW, at.y + 26.0F);
  ImDrawList& p = *ImGui::GetWindowDrawList();
  p.AddRectFilled(at, end, packed(palette::button()), 8.0F);
  p.AddRect(at, end, packed(palette::edge()), 8.0F, 1.0F);
  // Mirrors the mapping of slider_velocity, with 8 free at each end and 126 steps between, less 3
  // for the inset. At velocity 64 this is 8 + 51 - 3, so the bar ends 56 from the left.
  const float bar_end = at.x + 8.0F + static_cast<float>(state.velocity - 1) * (kW - 16.0F) / 126.0F - 3.0F;
  if (bar_end > at.x + 3.0F) {
    p.AddRectFilled(ImVec2(at.x + 3.0F, at.y + 3.0F), ImVec2(bar_end, end.y - 3.0F), packed(palette::deep_accent()),
                    5.0F);
  }
  const std::string text = fmt::format("{} {}", i18n::tr("Velocity"), state.velocity);
  widgets::draw_text(p, Family::Proportional, 11.0F, (at.x + end.x) / 2.0F, (at.y + end.y) / 2.0F, Anchor::Center,
                     palette::text(), text);
  widgets::announce(kit, id, davud_kit::ui::Role::Slider, "Keyboard velocity", {at.x, at.y, end.x, end.y},
                    std::to_string(state.velocity));
}

}  // namespace

// Lays out three octaves and the C above them: 37 notes, of which 22 are white, hence the
// division. This fits when lowest is a C. White keys come first in the result and black ones last;
// painting and hit testing both depend on that order.
std::vector<PianoKey> key_rects(const widgets::Rect& area, std::uint8_t lowest) {
  if (lowest >= 128) return {};
  const float w = (area.right - area.left) / 22.0F;
  // Stops at 127, the highest MIDI note, so a high start gives fewer keys. The loop counts in int,
  // which avoids wrapping in a byte.
  const int highest = std::min(lowest + 36, 127);
  std::vector<PianoKey> whites;
  std::vector<PianoKey> blacks;
  float s = 0.0F;
  for (int n = lowest; n <= highest; ++n) {
    const auto note = static_cast<std::uint8_t>(n);
    if (is_black(n)) {
      // By now s is the right edge of the white key before it. The black key is 0.62 of a white
      // key wide and starts 0.31 before that edge, so it sits centred on the gap. It does not
      // advance s.
      const float left = area.left + s - 0.31F * w;
      blacks.push_back({{left, area.top, left + 0.62F * w, area.top + 0.62F * (area.bottom - area.top)}, note, true});
    } else {
      whites.push_back({{area.left + s, area.top, area.left + s + w, area.bottom}, note, false});
      s += w;
    }
  }
  whites.insert(whites.end(), blacks.begin(), blacks.end());
  return whites;
}

// Searches from the back, where the black keys are, because they lie over the white ones.
// Searching from the front would return the white key underneath. On an edge shared by two white
// keys, the right one is found.
std::optional<PianoKey> key_at(const std::vector<PianoKey>& keys, float x, float y) {
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    if (contains(it->rect, x, y)) return *it;
  }
  return std::nullopt;
}

// Numbers octaves so that note 60 is C3 and note 0 is C-2.
std::string c_name(std::uint8_t note) { return fmt::format("C{}", static_cast<int>(note) / 12 - 2); }

// Must agree with lowest_note and c_name. Octave 0 starts at note 48, which is C2, and ends 36
// notes higher at 84, which is C5.
std::string octave_text(int octave) { return fmt::format("C{} - C{}", octave + 2, octave + 5); }

// For the octaves -3 to 3 that keyboard allows, this gives 12 to 84, each of them a C. The upper
// limit of 91 is the highest start that still leaves room for 36 more notes.
std::uint8_t lowest_note(int octave) { return static_cast<std::uint8_t>(std::clamp(12 * octave + 48, 0, 91)); }

// The lower on the key the press, the harder the note: t is 0 at the top and 1 at the bottom. With
// the slider at 100, the top edge plays 55 and the bottom edge 100.
std::uint8_t press_velocity(float t, std::uint8_t set) {
  const double share = 0.55 + 0.45 * static_cast<double>(std::clamp(t, 0.0F, 1.0F));
  return rounded_velocity(share * set);
}

// Leaves 8 free at each side so that both ends are easy to reach. With a width of 118 the travel
// is 102: 8 from the left gives 1, the middle gives 64, and 110 or more gives 127.
std::uint8_t slider_velocity(float x, float left, float width) {
  const float t = std::clamp((x - left - 8.0F) / (width - 16.0F), 0.0F, 1.0F);
  return rounded_velocity(1.0 + 126.0 * static_cast<double>(t));
}

// Expects the order of key_rects, so that black keys are painted over white ones. A key is lit
// only when pressed is true; the remembered note alone is not enough.
void paint_keys(const std::vector<PianoKey>& keys, bool pressed, std::optional<std::uint8_t> note) {
  ImDrawList& p = *ImGui::GetWindowDrawList();
  // Kept during the loop because the last entry in keys is usually a black key, whose right edge
  // is not the end of the keyboard.
  float last_white_right = 0.0F;
  for (const PianoKey& key : keys) {
    const bool down = pressed && note == key.note;
    const widgets::Rect& r = key.rect;
    if (!key.black) {
      last_white_right = r.right;
      const ImVec2 a(r.left + 1.0F, r.top);
      const ImVec2 b(r.right - 1.0F, r.bottom);
      p.AddRectFilled(a, b, packed(down ? palette::accent() : widgets::opaque(214, 216, 224)), 6.0F,
                      ImDrawFlags_RoundCornersBottom);
      // Stops 10 short of the bottom, which leaves a strip of the darker shape underneath visible
      // as the front lip of the key.
      p.AddRectFilled(a, ImVec2(b.x, b.y - 10.0F), packed(down ? palette::highlight() : widgets::opaque(250, 250, 252)));
      if (key.note % 12 == 0) {
        widgets::draw_text(p, Family::Proportional, 9.5F, (r.left + r.right) / 2.0F, r.bottom - 13.0F, Anchor::Center,
                           down ? widgets::white : widgets::opaque(120, 124, 138), c_name(key.note));
      }
    } else {
      const widgets::Rect face{r.left + 0.5F, r.top, r.right - 0.5F, r.bottom};
      widgets::rounded_vgradient(p, face, 4.0F, down ? palette::deep_accent() : widgets::opaque(52, 54, 62),
                                 down ? palette::accent() : widgets::opaque(14, 15, 18));
      if (!down) {
        widgets::rounded_vgradient(p, {r.left + 2.5F, r.bottom - 8.0F, r.right - 2.5F, r.bottom - 2.0F}, 3.0F,
                                   widgets::opaque(70, 73, 84), widgets::opaque(38, 40, 48));
      }
    }
  }
  if (keys.empty()) return;
  // A shadow under the top edge, fading downwards.
  widgets::Mesh mesh;
  const widgets::Rect shadow{keys.front().rect.left, keys.front().rect.top, last_white_right,
                             keys.front().rect.top + 7.0F};
  widgets::quad(mesh, shadow, {0, 0, 0, 110}, {0, 0, 0, 110}, {0, 0, 0, 0}, {0, 0, 0, 0});
  widgets::add_mesh(p, mesh);
}

// Draws the window and handles its input in one pass. What must last between frames, such as
// octave, velocity and the note held down, lives in the host's keyboard state.
void keyboard(const Host& host, widgets::Kit& kit, float width) {
  KeyboardState& state = host.keyboard;
  // An item without height that gives the content its full width, however narrow the header row
  // turns out.
  ImGui::Dummy(ImVec2(width, 0.0F));
  const KeyboardPlaying playing = keyboard_playing(host);
  const std::string name = sound_name(host.core.engine.session(), playing);

  // Header row.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0F, ImGui::GetStyle().ItemSpacing.y));
  if (sound_button(kit, name, playing.on_trial())) ImGui::OpenPopup("keyboard_sound_menu");
  if (ImGui::BeginPopup("keyboard_sound_menu")) {
    sound_menu(host);
    ImGui::EndPopup();
  }
  ImGui::SameLine();
  // The change from the stepper is added and then limited, so at either end a further step has no
  // effect.
  state.octave = std::clamp(state.octave + stepper(kit, octave_text(state.octave), "Octave"), -3, 3);
  ImGui::SameLine();
  velocity_slider(kit, state);
  ImGui::SameLine();
  const bool has_target = windows::midi_target_clip(host.core.engine.session()).has_value();
  const std::string_view hover = has_target
                                     ? "Each key played is also written into the MIDI clip being edited, one step after the other."
                                     : "Select a MIDI clip to write the keys you play into it.";
  // The chip shows as on and reacts to clicks only while there is a clip to write to. The wish
  // itself is kept, so it shows as on again once a clip is selected.
  if (chip(kit, "Write to Clip", has_target && state.write, hover).clicked && has_target) state.write = !state.write;
  ImGui::PopStyleVar();

  ImGui::Dummy(ImVec2(0.0F, 8.0F));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("keyboard_keys", ImVec2(width, 178.0F));
  const ImGuiID keys_id = ImGui::GetItemID();
  // The item stays active while the button is held, even when the pointer leaves it. This is what
  // lets a drag slide from key to key.
  const bool held = ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left);
  const ImVec2 end(at.x + width, at.y + 178.0F);
  ImDrawList& p = *ImGui::GetWindowDrawList();
  p.AddRectFilled(at, end, packed(palette::keyboard_well()), 8.0F);
  const widgets::Rect area{at.x + 4.0F, at.y + 5.0F, end.x - 4.0F, end.y - 5.0F};
  const auto keys = key_rects(area, lowest_note(state.octave));
  bool pressed = false;
  if (held && ImGui::IsMousePosValid()) {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const auto key = key_at(keys, mouse.x, mouse.y);
    if (!key) {
      // Forgets the held key when the pointer slides off the keys, so coming back to the same key
      // plays it again.
      state.down = false;
    } else {
      pressed = true;
      // Plays a key once when it is entered, not on each frame it is held. A note starts if no key
      // was down or if the pointer has moved to another key.
      if (!(state.down && state.note == key->note)) {
        const float t = (mouse.y - key->rect.top) / (key->rect.bottom - key->rect.top);
        const std::uint8_t velocity = press_velocity(t, state.velocity);
        audition(host, note_target(playing), key->note, velocity, ImGui::GetTime());
        state.down = true;
        state.note = key->note;
        if (state.write) write_step(host.core, key->note, velocity);
      }
    }
  } else {
    state.down = false;
  }
  // Painted after the input, so a key lights up in the same frame in which it is pressed.
  paint_keys(keys, pressed, state.note);
  widgets::announce(kit, keys_id, davud_kit::ui::Role::Other, "Keyboard keys", {at.x, at.y, end.x, end.y});

  ImGui::Dummy(ImVec2(0.0F, 4.0F));
  const std::string_view status = playing.on_trial()
                                      ? i18n::tr("Playing an instrument on trial: nothing is added to the project.")
                                      : i18n::tr("Playing the instrument of the track.");
  const ImVec2 line = ImGui::GetCursorScreenPos();
  const auto [sw, sh] = widgets::text_size(Family::Proportional, 10.5F, status);
  widgets::draw_text(p, Family::Proportional, 10.5F, line.x, line.y, Anchor::LeftTop, palette::secondary_text(), status);
  // Reserves the room of the status line, which was painted without a layout item; otherwise the
  // window could cut it off.
  ImGui::Dummy(ImVec2(sw, sh));
}

}  // namespace davud_ui::panels::studio_windows
