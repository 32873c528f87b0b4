// The Score Editor window: a grand staff with bar lines and the target
// clip's notes, recomputed from the session every frame.

#include "davud/ui/panels/score_editor.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "davud/model/session.h"
#include "davud/time/tempo.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/panels/midi_editor/note_lookup.h"
#include "davud/ui/app_core.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::panels::score_editor {

namespace {

using widgets::opaque;
using widgets::packed;
using widgets::Rgba;

// The page keeps these colours in both themes; only the heading drawn in content is themed.
constexpr Rgba kPaper = opaque(246, 243, 236);
constexpr Rgba kInk = opaque(20, 20, 24);
constexpr Rgba kBarNumber = opaque(120, 110, 100);
// How far a note's drawing reaches either side of its head's centre: the
// sharp on the left, the flags on the right, the ledger lines, with room.
constexpr float kNoteReach = 24.0F;
// How far a bar line and its number reach either side of the bar's tick.
constexpr float kBarReach = 64.0F;

using midi_editor::NoteSpan;

ImVec2 v(float x, float y) { return ImVec2(x, y); }

// The treble clef's glyph with its inked box centred on (x, y). Where no
// face of the font set holds it, nothing stands in for it.
void treble_clef(ImDrawList& p, float x, float y) {
  // The glyph's centre is measured from the text origin, so subtracting it turns the wanted centre
  // into the top left corner that AddText expects.
  const ClefGlyph glyph = treble_clef_glyph(kClefSize);
  if (!glyph.font) return;
  p.AddText(glyph.font, kClefSize, v(x - glyph.centre_x, y - glyph.centre_y), packed(kInk), kTrebleClef.data(),
            kTrebleClef.data() + kTrebleClef.size());
}

// y0 is the height of middle C, which is step 0, and a step up moves one kStepHeight up the
// screen. The treble lines lie on steps 2 to 10 and the bass lines on -2 to -10. Step 0 has no
// line here; ledger_steps adds it where a note needs it.
void staff(ImDrawList& p, float left, float right, float y0) {
  for (int s : {2, 4, 6, 8, 10, -2, -4, -6, -8, -10}) {
    const float y = y0 - kStepHeight * static_cast<float>(s);
    p.AddLine(v(left + 10.0F, y), v(right - 10.0F, y), packed(kInk), 1.0F);
  }
  treble_clef(p, left + 22.0F, y0 - 36.0F);
  // The bass clef is drawn by hand as a widening curl: 21 points whose angle runs from -2.6 to 1.2
  // radians while the radius grows from 7 to 14. The array size must match the loop's inclusive
  // bound of 20.
  std::array<ImVec2, 21> curl;
  for (int i = 0; i <= 20; ++i) {
    const float a = 0.19F * static_cast<float>(i) - 2.6F;
    const float r = 0.35F * static_cast<float>(i) + 7.0F;
    curl[static_cast<std::size_t>(i)] = v(left + 20.0F + 0.9F * r * std::cos(a), y0 + 28.0F + r * std::sin(a));
  }
  p.AddPolyline(curl.data(), static_cast<int>(curl.size()), packed(kInk), 2.2F);
  p.AddCircleFilled(v(left + 14.0F, y0 + 24.0F), 3.0F, packed(kInk));
  p.AddCircleFilled(v(left + 32.0F, y0 + 18.0F), 1.8F, packed(kInk));
  p.AddCircleFilled(v(left + 32.0F, y0 + 30.0F), 1.8F, packed(kInk));
  // This line's ends and the clef positions are plain points, not multiples of kStepHeight, so
  // changing that constant would move the staff lines away from them.
  p.AddLine(v(left + 10.0F, y0 - 60.0F), v(left + 10.0F, y0 + 60.0F), packed(kInk), 2.0F);
}

// Draws one note centred on x: ledger lines, head, sharp, then stem and flags. The widest part is
// the sharp, which reaches 17 points to the left; anything drawn further out than kNoteReach would
// vanish too early at the edge of the view.
void note(ImDrawList& p, float x, float y0, int pitch, std::int64_t length) {
  const Diatonic d = diatonic(pitch);
  const float y = y0 - kStepHeight * static_cast<float>(d.step);
  for (int s : ledger_steps(d.step)) {
    const float ly = y0 - kStepHeight * static_cast<float>(s);
    p.AddLine(v(x - 7.0F, ly), v(x + 7.0F, ly), packed(kInk), 1.0F);
  }
  const NoteShape shape = shape_of(length);
  if (shape.open_head) {
    p.AddEllipse(v(x, y), ImVec2(5.0F, 3.75F), packed(kInk), 0.0F, 0, 1.6F);
  } else {
    p.AddEllipseFilled(v(x, y), ImVec2(5.0F, 3.75F), packed(kInk));
  }
  if (d.sharp) {
    p.AddLine(v(x - 15.6F, y - 5.0F), v(x - 13.6F, y + 5.0F), packed(kInk), 1.1F);
    p.AddLine(v(x - 11.8F, y - 5.0F), v(x - 9.8F, y + 5.0F), packed(kInk), 1.1F);
    p.AddLine(v(x - 17.0F, y - 1.8F), v(x - 7.0F, y - 2.8F), packed(kInk), 1.1F);
    p.AddLine(v(x - 17.0F, y + 1.8F), v(x - 7.0F, y + 0.8F), packed(kInk), 1.1F);
  }
  // Whole notes end here; stem and flags belong to shorter ones.
  if (!shape.stem) return;
  const bool up = stem_up(d.step);
  // An upward stem stands on the right of the head and a downward one on the left, half a point
  // inside the head's radius of 5 so that they join.
  const float sx = up ? x + 4.5F : x - 4.5F;
  const float end = up ? y - 26.0F : y + 26.0F;
  p.AddLine(v(sx, y), v(sx, end), packed(kInk), 1.2F);
  const float toward_head = up ? 1.0F : -1.0F;
  for (int i = 0; i < shape.flags; ++i) {
    // The first flag starts at the stem's free end and the next one 6 points nearer the head,
    // whichever way the stem points.
    const float from = end + toward_head * 6.0F * static_cast<float>(i);
    p.AddLine(v(sx, from), v(sx + 8.0F, from + toward_head * 10.0F), packed(kInk), 1.6F);
  }
}

void notation(AppCore& core, const davud_model::clip::Clip& clip, const davud_midi::sequence::Sequence& sequence) {
  const auto& session = core.engine.session();
  const std::uint32_t rate = session.sample_rate.hz;
  std::int64_t end = 0;
  // A start plus length beyond 64 bits is held at the largest value, since signed overflow is
  // undefined.
  if (__builtin_add_overflow(clip.start, clip.length, &end)) end = std::numeric_limits<std::int64_t>::max();
  const std::int64_t start_tick = session.tempo.samples_to_ticks(clip.start, rate);
  // The tick length is the difference of two converted positions, because with tempo changes the
  // same number of samples covers different ticks at different places. At least 1 keeps an empty
  // clip usable.
  const std::int64_t length = std::max<std::int64_t>(session.tempo.samples_to_ticks(end, rate) - start_tick, 1);
  // Measured before the child begins, so a short clip still fills the space the window offers.
  const float width = std::max(120.0F + kPointsPerTick * static_cast<float>(length), ImGui::GetContentRegionAvail().x);
  ImGui::BeginChild("score_scroll", ImVec2(0.0F, kNotationHeight + ImGui::GetStyle().ScrollbarSize + 4.0F),
                    ImGuiChildFlags_None, ImGuiWindowFlags_HorizontalScrollbar);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Reserves the full width of the score, which is what gives the child something to scroll.
  ImGui::Dummy(ImVec2(width, kNotationHeight));
  ImDrawList& p = *ImGui::GetWindowDrawList();
  const float left = at.x;
  const float top = at.y;
  const float right = left + width;
  const float y0 = top + kMiddleC;
  // Passing true intersects with the child's own clip, so the clip rectangle read back below is
  // the part in view and not the whole score.
  p.PushClipRect(v(left, top), v(right, top + kNotationHeight), true);
  p.AddRectFilled(v(left, top), v(right, top + kNotationHeight), packed(kPaper), 4.0F);
  staff(p, left, right, y0);
  // Ticks count from the clip's start, and tick 0 sits 70 points in, clear of the clefs. The
  // mapping passed to notes_reaching repeats this formula and must change with it.
  auto x_of = [&](std::int64_t t) { return left + 70.0F + kPointsPerTick * static_cast<float>(t); };
  // Only what meets the scrolled view is drawn: a long clip is far wider.
  const float seen_left = p.GetClipRectMin().x;
  const float seen_right = p.GetClipRectMax().x;
  for (const BarLine& line : bar_lines(session.tempo, start_tick, length)) {
    if (x_of(line.at) - kBarReach > seen_right || x_of(line.at) + kBarReach < seen_left) continue;
    // The line stands 8 points before its tick so that it does not cut through a note head that
    // starts on the bar.
    const float x = x_of(line.at) - 8.0F;
    p.AddLine(v(x, y0 - 60.0F), v(x, y0 + 60.0F), packed(kInk), 1.0F);
    const std::string number = std::to_string(line.bar);
    const float h = widgets::text_size(widgets::Family::Proportional, 9.0F, number).second;
    widgets::draw_text(p, widgets::Family::Proportional, 9.0F, x_of(line.at) - 6.0F, y0 - 72.0F - h,
                       widgets::Anchor::LeftTop, kBarNumber, number);
  }
  const auto& notes = sequence.notes;
  const NoteSpan span = midi_editor::notes_reaching(
      notes, midi_editor::note_order(notes).sorted_by_start, 0,
      [&](double t) { return left + 70.0F + kPointsPerTick * static_cast<float>(t); }, seen_left, seen_right, kNoteReach);
  for (std::size_t i = span.first; i < span.last; ++i) {
    const float x = x_of(notes[i].start);
    // The span only narrows the search; this test decides for each note, so a span that is too
    // wide costs time but draws nothing extra.
    if (x + kNoteReach < seen_left || x - kNoteReach > seen_right) continue;
    note(p, x, y0, notes[i].pitch, notes[i].length);
  }
  p.PopClipRect();
  ImGui::EndChild();
}

void content(AppCore& core) {
  const auto target = midi_editor::target_clip(core);
  if (!target) {
    ImGui::TextUnformatted(std::string(i18n::tr("Select a MIDI clip or MIDI track.")).c_str());
    return;
  }
  const auto& session = core.engine.session();
  const davud_model::clip::Clip* found = nullptr;
  std::string track_name;
  for (const auto& track : session.tracks) {
    for (const auto& clip : track.clips()) {
      // The search runs on through the remaining tracks, but the null test keeps the first match.
      if (clip.id == *target && found == nullptr) {
        found = &clip;
        track_name = track.name;
      }
    }
  }
  if (found == nullptr) return;
  const davud_model::clip::Clip clip = *found;
  // The pointer leads into the local copy of the clip, which must therefore live until notation
  // returns. It is null when the clip holds another kind of content, and then nothing is drawn.
  const auto* midi = std::get_if<davud_model::clip::MidiContent>(&clip.content);
  if (midi == nullptr) return;
  const std::string heading = track_name + " - " + clip.name;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const auto [w, h] = widgets::text_size(widgets::Family::Bold, 13.0F, heading);
  widgets::draw_text(*ImGui::GetWindowDrawList(), widgets::Family::Bold, 13.0F, at.x, at.y, widgets::Anchor::LeftTop,
                     widgets::themed(opaque(24, 25, 28), opaque(228, 231, 238)), heading);
  ImGui::Dummy(ImVec2(w, h));
  notation(core, clip, midi->sequence.get());
  ImGui::TextUnformatted(
      std::string(i18n::tr("Notation view of the MIDI clip; edit notes in the NoteGrid or Event List.")).c_str());
}

}  // namespace

// Looks for the clef in the music family first and in ImGui's current font if that family is
// absent. The result is left empty when the chosen font lacks the glyph, and treble_clef then
// draws nothing.
ClefGlyph treble_clef_glyph(float size) {
  ImFont* font = fonts::family_in_atlas("music");
  if (font == nullptr) font = ImGui::GetFont();
  if (font == nullptr || !font->IsGlyphInFont(kTrebleClefCode)) return {};
  ImFontBaked* baked = font->GetFontBaked(size);
  const ImFontGlyph* glyph = baked != nullptr ? baked->FindGlyphNoFallback(kTrebleClefCode) : nullptr;
  if (glyph == nullptr || baked->Size <= 0.0F) return {};
  // The glyph box is in units of the baked size, which may differ from the size asked for. A box
  // from 2 to 14 baked at 24 and wanted at 48 has scale 2, so its centre is 16 and its width 24.
  const float scale = size / baked->Size;
  return {font, scale * (glyph->X0 + glyph->X1) / 2.0F, scale * (glyph->Y0 + glyph->Y1) / 2.0F,
          scale * (glyph->X1 - glyph->X0), scale * (glyph->Y1 - glyph->Y0)};
}

// Turns a MIDI pitch into a staff step counted from middle C. Pitch 61 is class 1 in octave 5, so
// 35 + 0 - 35 = 0 with a sharp; pitch 59 gives 28 + 6 - 35 = -1. Black keys take the step of the
// white key below, so flats never appear.
Diatonic diatonic(int pitch) {
  static constexpr std::array<Diatonic, 12> kInOctave{{{0, false}, {0, true}, {1, false}, {1, true}, {2, false},
                                                       {3, false}, {3, true}, {4, false}, {4, true}, {5, false},
                                                       {5, true}, {6, false}}};
  // The remainder of a negative number is negative in C++, so 12 is added before taking it again:
  // -1 becomes class 11, and the octave division below stays exact.
  const int cls = ((pitch % 12) + 12) % 12;
  const int octave = (pitch - cls) / 12;
  const Diatonic in = kInOctave[static_cast<std::size_t>(cls)];
  return {octave * 7 + in.step - 35, in.sharp};
}

std::vector<int> ledger_steps(int step) {
  std::vector<int> out;
  if (step >= 12) {
    for (int s = 12; s <= step; s += 2) out.push_back(s);
  } else if (step <= -12) {
    // An odd step lies between lines, so the first line is the next even step toward the staff:
    // -15 gives lines at -14 and -12.
    for (int s = step % 2 == 0 ? step : step + 1; s <= -12; s += 2) out.push_back(s);
  } else if (step == 0 || step == 1) {
    out.push_back(0);
  }
  return out;
}

// Each staff turns its stems at its own middle line, step 6 and step -6. Notes below it point up,
// those on or above it point down.
bool stem_up(int step) { return step >= 0 ? step < 6 : step < -6; }

// A quarter note is 960 ticks. The limits sit below or above the exact lengths, so loosely played
// notes keep their shape: 1700 ticks is 1.77 quarters and still looks like a half note. An eighth
// at 0.5 gets one flag, a sixteenth at 0.25 gets two, and anything shorter also gets two.
NoteShape shape_of(std::int64_t length) {
  const double quarters = static_cast<double>(length) / 960.0;
  NoteShape out;
  out.open_head = quarters >= 1.75;
  out.stem = quarters < 3.5;
  out.flags = !out.stem ? 0 : (quarters <= 0.3 ? 2 : (quarters <= 0.6 ? 1 : 0));
  return out;
}

std::vector<BarLine> bar_lines(const davud_time::tempo::TempoMap& tempo, std::int64_t clip_start_tick,
                               std::int64_t length) {
  std::vector<BarLine> out;
  std::int64_t q = 0;
  // Positions are relative to the clip's start, and the end itself is included so that a closing
  // line can appear. The cap bounds the work for very long clips.
  while (q <= length && out.size() < kMostBarLines) {
    const std::int64_t at = clip_start_tick + q;
    out.push_back({q, tempo.bar_beat_at_tick(at).bar});
    const auto meter = tempo.meter_at_tick(at);
    // A whole note is 3840 ticks, so 4/4 advances by 4 times 960 = 3840 and 6/8 by 6 times 480 =
    // 2880. Holding each factor at 1 or more prevents a division by zero and makes q grow on every
    // pass, without which the loop would only end at the cap.
    const std::int64_t per_beat = std::max<std::int64_t>(3840 / std::max<std::int64_t>(meter.denominator, 1), 1);
    q += per_beat * std::max<std::int64_t>(meter.numerator, 1);
  }
  return out;
}

void show(AppCore& core, davud_kit::ui::Context& kit) {
  if (!core.state.show_score) return;
  bool open = true;
  widgets::Window window = widgets::window_with_id(kit, "Score Editor", davud_kit::ui::derive(0, "Score Editor"))
                               .default_size({900.0F, 340.0F});
  window.open = &open;
  std::move(window).show(kit, [&] { content(core); });
  // The window writes to the local flag, and the stored setting is cleared only after drawing has
  // finished.
  if (!open) core.state.show_score = false;
}

}  // namespace davud_ui::panels::score_editor
