// Only what is in view is drawn: the run of start-sorted notes that can
// reach an x range, the selection lookup, and the NoteGrid, its velocity
// lane and the Score Editor handing on no more vertices for notes far out of
// view, yet drawing a dragged note that comes into view.

#include <functional>
#include <string>
#include <vector>

#include "../panel_frames.h"
#include "davud/model/session.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/panels/midi_editor/note_lookup.h"
#include "davud/ui/panels/midi_editor/state.h"
#include "davud/ui/panels/score_editor.h"

namespace drawn_in_view_test {

namespace me = davud_ui::panels::midi_editor;
using Json = nlohmann::ordered_json;
using davud_midi::sequence::Note;

std::vector<Note> notes_at(const std::vector<std::pair<std::int64_t, std::int64_t>>& start_length) {
  std::vector<Note> out;
  for (const auto& [start, length] : start_length) {
    Note n;
    n.start = start;
    n.length = length;
    out.push_back(n);
  }
  return out;
}

TEST(NotesReaching, TheRunThatCanMeetTheRange) {
  // Half a point per tick from x 10.
  const std::function<float(double)> x_at = [](double t) { return 10.0F + static_cast<float>(t * 0.5); };
  const auto sorted = notes_at({{0, 100}, {200, 40}, {400, 900}, {600, 10}, {1000, 10}, {1400, 10}});
  struct Case {
    const char* what;
    std::int64_t reach;
    float from_x;
    float to_x;
    float pad;
    me::NoteSpan want;
  };
  const std::vector<Case> cases = {
      {"the middle of the notes", 0, 300.0F, 510.0F, 0.0F, {3, 5}},
      {"a long note before the range reaches into it", 900, 600.0F, 700.0F, 0.0F, {2, 5}},
      {"the pad widens both ends", 0, 311.0F, 509.0F, 1.0F, {3, 5}},
      {"a start on the right edge counts", 0, 500.0F, 510.0F, 0.0F, {4, 5}},
      {"everything right of the notes", 900, 2000.0F, 3000.0F, 3.0F, {6, 6}},
      {"everything left of the notes", 900, -500.0F, 5.0F, 3.0F, {0, 0}},
      {"a point, as a hit test asks", 100, 60.0F, 60.0F, 0.0F, {0, 1}},
  };
  for (const Case& c : cases) {
    const me::NoteSpan got = me::notes_reaching(sorted, true, c.reach, x_at, c.from_x, c.to_x, c.pad);
    EXPECT_EQ(got.first, c.want.first) << c.what;
    EXPECT_EQ(got.last, c.want.last) << c.what;
  }
  EXPECT_EQ(me::notes_reaching({}, true, 10, x_at, 0.0F, 100.0F, 3.0F).last, 0U);
}

TEST(NotesReaching, OrderAndLongestNoteDecideTheLookBack) {
  const auto sorted = notes_at({{0, 100}, {200, 900}, {400, -5}});
  const me::NoteOrder order = me::note_order(sorted);
  EXPECT_TRUE(order.sorted_by_start);
  EXPECT_EQ(order.longest, 900);
  const auto unsorted = notes_at({{400, 10}, {0, 10}});
  EXPECT_FALSE(me::note_order(unsorted).sorted_by_start);
  EXPECT_EQ(me::note_order(notes_at({{0, -3}})).longest, 0);
  // Out of order, the whole list is walked (each note is checked on its own).
  const auto span = me::notes_reaching(unsorted, false, 10, [](double t) { return static_cast<float>(t); }, 1000.0F,
                                       2000.0F, 0.0F);
  EXPECT_EQ(span.first, 0U);
  EXPECT_EQ(span.last, 2U);
}

TEST(SelectedNotes, UnsortedAndRepeatedIndicesAreFound) {
  const me::SelectedNotes selected({9, 2, 9, 40000, 0});
  EXPECT_EQ(selected.sorted(), (std::vector<std::size_t>{0, 2, 9, 40000}));
  for (std::size_t i : {0U, 2U, 9U, 40000U}) EXPECT_TRUE(selected.contains(i)) << i;
  for (std::size_t i : {1U, 3U, 10U, 39999U}) EXPECT_FALSE(selected.contains(i)) << i;
  EXPECT_FALSE(me::SelectedNotes({}).contains(0));
}

// A 40-bar clip (153,600 ticks) on a MIDI track; `body` draws the window.
class LongClip : public panel_frames::PanelFrames {
 protected:
  explicit LongClip(std::function<void(davud_ui::SoundApp&)> body, ImVec2 size) : PanelFrames(std::move(body), size) {
    ok("track.new", {{"name", "Keys"}, {"kind", "midi"}});
    const std::uint64_t track = app_.engine.session().tracks.back().id.value;
    const auto& s = app_.engine.session();
    const std::int64_t end = s.tempo.tick_to_samples(kClipTicks, s.sample_rate.hz);
    const auto made = app_.run("midi.new_clip", Json{{"track", track}, {"start", 0}, {"end", end}});
    EXPECT_TRUE(made.has_value());
    clip_ = (*made)["clip"].get<std::uint64_t>();
    ok("edit.select", {{"clips", Json::array({clip_})}});
  }
  void add(int pitch, std::int64_t start, std::int64_t length = 240) {
    ok("midi.note_add", {{"clip", clip_}, {"pitch", pitch}, {"start_ticks", start}, {"length_ticks", length}});
  }
  // `count` notes from bar 30 on, far right of any view the tests open.
  void add_far(int count) {
    for (int i = 0; i < count; ++i) add(60 + i % 5, 115'200 + 240 * static_cast<std::int64_t>(i));
  }
  static int vertices() { return ImGui::GetDrawData()->TotalVtxCount; }

  static constexpr std::int64_t kClipTicks = 153'600;
  std::uint64_t clip_ = 0;
};

// The NoteGrid over the panel 10..702 x 10..460 (grid 58..698), zoomed in
// 64 times: 2,400 ticks in view, 0.2667 points a tick.
class NoteGridInView : public LongClip {
 protected:
  NoteGridInView()
      : LongClip([](davud_ui::SoundApp& app) { me::show(davud_ui::frame::midi_editor_host(app), kArea); },
                 ImVec2(720, 480)) {}
  void zoom_in() {
    frames(2);
    app_.midi_editor->zoom = 64.0F;
    app_.midi_editor->scroll_x = 0.0F;
    frames(2);
  }
  float x_at(double tick) const { return 58.0F + static_cast<float>(tick * app_.midi_editor->drawn_ppt); }
  float row_middle(int pitch) const { return 32.0F + 9.0F * static_cast<float>(127 - pitch) - app_.midi_editor->scroll_y + 4.5F; }

  static constexpr davud_kit::layout::Rect kArea{10.0F, 10.0F, 702.0F, 460.0F};
};

TEST_F(NoteGridInView, NotesAndVelocityStemsFarOutOfViewAddNothing) {
  add(60, 480);
  add_far(100);
  zoom_in();
  ASSERT_FLOAT_EQ(app_.midi_editor->zoom, 64.0F);
  // "101 notes" in the header becomes "201 notes": as many glyphs.
  const int before = vertices();
  add_far(100);
  frames(2);
  EXPECT_EQ(vertices(), before);
}

TEST_F(NoteGridInView, ADraggedNoteComingIntoViewIsDrawn) {
  add(60, 2160);  // in view
  add(60, 3120);  // right of the view
  zoom_in();
  app_.midi_editor->selected = {0, 1};
  frames(2);
  const int one_in_view = vertices();
  // Both dragged six sixteenths left (384 points): the second comes into view.
  const ImVec2 from(x_at(2160 + 120), row_middle(60));
  move(from.x, from.y);
  frame();
  frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
  for (int i = 1; i <= 8; ++i) {
    move(from.x - 48.0F * static_cast<float>(i), from.y);
    frame();
  }
  ASSERT_TRUE(app_.midi_editor->drag.has_value());
  EXPECT_LE(app_.midi_editor->drag->delta_ticks, -1200);
  EXPECT_GT(vertices(), one_in_view);
  frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
  frame();
  const auto found = app_.engine.session().find_clip(davud_model::ClipId{clip_});
  const auto& notes = std::get<davud_model::clip::MidiContent>(found->clip->content).sequence->notes;
  ASSERT_EQ(notes.size(), 2U);
  EXPECT_LT(notes[1].start, 2400);
}

TEST_F(NoteGridInView, AClickFindsTheNoteUnderItAmongMany) {
  add_far(200);
  add(72, 480, 960);
  zoom_in();
  click(ImVec2(x_at(480 + 900), row_middle(72)));
  const auto found = app_.engine.session().find_clip(davud_model::ClipId{clip_});
  const auto& notes = std::get<davud_model::clip::MidiContent>(found->clip->content).sequence->notes;
  ASSERT_EQ(notes[0].pitch, 72);
  EXPECT_EQ(app_.midi_editor->selected, std::vector<std::size_t>{0});
}

// The Score Editor's own window, 900 points wide: the first bars in view.
class ScoreInView : public LongClip {
 protected:
  ScoreInView()
      : LongClip([](davud_ui::SoundApp& app) { davud_ui::panels::score_editor::show(app.core, *app.gui_context); },
                 ImVec2(1000, 500)) {
    app_.state.show_score = true;
  }
};

TEST_F(ScoreInView, NotesFarOutOfViewAddNothingUntilScrolledTo) {
  add(60, 480);
  add_far(100);
  frames(3);
  ASSERT_TRUE(app_.state.show_score);
  const int before = vertices();
  add_far(100);
  frames(2);
  EXPECT_EQ(vertices(), before);
  // Scrolled to bar 30, the far notes are drawn.
  ImGuiWindow* scroll = child("score_scroll");
  ASSERT_NE(scroll, nullptr);
  ImGui::SetScrollX(scroll, 0.07F * 115'200.0F);
  frames(2);
  EXPECT_GT(vertices(), before);
}

}  // namespace drawn_in_view_test
