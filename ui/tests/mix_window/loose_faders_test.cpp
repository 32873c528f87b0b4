// Loose faders: the list's toggling, where each window first opens, when
// they show, `window.track_fader`, and a loose fader dragged and closed
// through the toolkit's event queue.

#include <gtest/gtest.h>

#include "console_fixture.h"
#include "davud/ui/frame/hosts_mix_window.h"
#include "davud/ui/mix_window/loose_faders.h"
#include "davud/ui/surface/desk.h"
#include "davud/ui/widgets/faders.h"

namespace loose_faders_test {

using davud_kit::ui::Role;
using davud_model::TrackId;
using davud_ui::state::MainWindow;
using nlohmann::ordered_json;
namespace mw = davud_ui::mix_window;

// Toggling an id that is in the list takes it out, and one that is not goes to the end. So a, b,
// c, b leaves a, c, while c, a stays in the order of opening and is not sorted by id.
TEST(LooseFaderList, TogglingKeepsTheOthersInOrder) {
  const TrackId a{1}, b{2}, c{3};
  struct Case {
    std::vector<TrackId> toggles;
    std::vector<TrackId> expected;
  } cases[] = {
      {{a, a}, {}},
      {{a, b, c, b}, {a, c}},
      {{c, a}, {c, a}},
  };
  for (const auto& t : cases) {
    std::vector<TrackId> list;
    for (const auto id : t.toggles) mw::toggle_loose_fader(list, id);
    EXPECT_EQ(list, t.expected);
  }
  // The second argument is the window's place in the list, counted from 0. Two places further on
  // the window opens 224 points to the right, on average 112 for each, so that they do not cover
  // one another.
  const auto first = mw::loose_fader_place({800.0F, 500.0F}, 0);
  const auto third = mw::loose_fader_place({800.0F, 500.0F}, 2);
  EXPECT_FLOAT_EQ(first[0], 540.0F);
  EXPECT_FLOAT_EQ(first[1], 285.0F);
  EXPECT_FLOAT_EQ(third[0] - first[0], 224.0F);
}

class LooseFaders : public console_fixture::Console {};

TEST_F(LooseFaders, ShownUnlessTheConsoleFillsTheMainWindow) {
  const auto vox = add("Vox", "audio", "mono");
  struct Case {
    MainWindow window;
    bool separate;
    bool editor;
    bool shown;
  } cases[] = {
      {MainWindow::Edit, false, false, true}, {MainWindow::Mix, false, false, false},
      {MainWindow::Mix, true, false, true},   {MainWindow::Edit, false, true, false},
  };
  // With an empty list there is nothing to show, whatever the window. The track is put in the list
  // only after this check, so that the table tests the window state alone.
  EXPECT_FALSE(mw::loose_faders_shown(davud_ui::frame::mix_window_host(app_)));
  mw::toggle_loose_fader(davud_ui::frame::mix_window_host(app_), vox);
  for (const auto& c : cases) {
    app_.state.window = c.window;
    app_.state.mix_separate = c.separate;
    // An open audio editor hides the faders even in the edit window, where they would otherwise
    // show.
    app_.state.audio_editor_clip = c.editor ? std::optional<std::uint64_t>(1) : std::nullopt;
    EXPECT_EQ(mw::loose_faders_shown(davud_ui::frame::mix_window_host(app_)), c.shown);
  }
}

TEST_F(LooseFaders, CommandOpensADragMovesOnlyThisTrackAndCloseTakesItAway) {
  const auto vox = add("Vox", "audio", "mono");
  const auto gtr = add("Gtr", "audio", "mono");
  // The selection is emptied first because the command falls back on it when no `track` is given.
  // With neither, it must fail with the message below.
  ASSERT_TRUE(app_.run("edit.select", {{"tracks", ordered_json::array()}, {"exact", true}}).has_value());
  const auto none = app_.run("window.track_fader", ordered_json::object());
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), "window.track_fader: no such track (give `track`, or select one)");

  // Both tracks are selected on purpose: the drag further down must change Vox and leave Gtr at 0
  // dB in spite of that.
  ASSERT_TRUE(app_.run("edit.select", {{"tracks", {vox.value, gtr.value}}, {"exact", true}}).has_value());
  const auto opened = app_.run("window.track_fader", {{"track", vox.value}});
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ((*opened)["open"], true);
  app_.state.window = MainWindow::Edit;
  frame();
  frame();
  const auto close = find("Put back the fader of Vox", Role::Button);
  ASSERT_TRUE(close);
  // The loose window's fader: the one under its close cross's window.
  std::optional<davud_kit::ui::Rect> fader;
  // Several sliders may carry this name, so they are walked by index until none is left. With the
  // cross's right edge at 650, the one wanted starts at 550 or later and ends by 651; if more than
  // one fits, the last is kept.
  for (std::size_t i = 0; auto r = find("Vox level", Role::Slider, i); ++i) {
    if (r->right <= close->right + 1.0F && r->left >= close->right - 100.0F) fader = r;
  }
  ASSERT_TRUE(fader);
  const std::size_t before = steps();
  // The cap is placed for 0 dB, which is still the level of the new track. Were a level set before
  // this line, the drag would have to start from that level instead.
  drag(centre(davud_ui::widgets::fader_cap(*fader, 0.0F)), ImVec2(0.0F, 30.0F), 6);
  EXPECT_LT(track(vox).mixer.volume_db, -0.5F);
  EXPECT_FLOAT_EQ(track(gtr).mixer.volume_db, 0.0F);
  // Six moves make one step, so a single undo covers the whole drag.
  EXPECT_EQ(steps(), before + 1);

  click(centre(*find("Put back the fader of Vox", Role::Button)));
  frame();
  EXPECT_TRUE(app_.desk->loose_faders.empty());
}

TEST_F(LooseFaders, ADeletedTrackLosesItsWindow) {
  const auto vox = add("Vox", "audio", "mono");
  const auto gtr = add("Gtr", "audio", "mono");
  mw::toggle_loose_fader(davud_ui::frame::mix_window_host(app_), vox);
  mw::toggle_loose_fader(davud_ui::frame::mix_window_host(app_), gtr);
  ASSERT_TRUE(app_.run("track.delete", {{"tracks", {vox.value}}}).has_value());
  // The list is looked at after a frame has run, not straight after the command. Gtr must keep its
  // entry when Vox is taken out ahead of it.
  frame();
  EXPECT_EQ(app_.desk->loose_faders, std::vector<TrackId>{gtr});
}

}  // namespace loose_faders_test
