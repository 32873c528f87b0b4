// The studio windows driven through the toolkit's event queue: playing the
// on-screen keys (height sets velocity, a drag plays each key entered once),
// step writing into the edited clip, the velocity slider and octave stepper,
// the Automation window's rows and chips, and the window set ending a held
// note when the keyboard's window goes away.

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

#include "../panel_frames.h"
#include "../windows/window_nodes.h"
#include "davud/model/session.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/panels/studio_windows/automation.h"
#include "davud/ui/panels/studio_windows/keyboard.h"
#include "davud/ui/panels/studio_windows/keyboard_sound.h"
#include "davud/ui/panels/studio_windows/window_set.h"

namespace studio_gestures_test {

namespace sw = davud_ui::panels::studio_windows;
using Heard = std::tuple<std::uint64_t, int, int>;  // target, note, velocity

// Keeps every note the windows send to the player.
class Ears final : public davud_ui::AudioSide {
 public:
  // The list belongs to the fixture. The app owns this object once it is set as the player, and
  // the tests go on reading the notes through their own member.
  explicit Ears(std::vector<Heard>* heard) : heard_(heard) {}
  void stop() override {}
  void publish(const davud_engine::Engine&) override {}
  // The end of a note arrives here as well, as a call with velocity 0, so one key press leaves two
  // entries in the list.
  void audition(davud_model::TrackId track, std::uint8_t note, std::uint8_t velocity) override {
    heard_->emplace_back(track.value, note, velocity);
  }

 private:
  std::vector<Heard>* heard_;
};

class KeyboardFrames : public panel_frames::PanelFrames {
 protected:
  KeyboardFrames()
      : PanelFrames(
            [](davud_ui::SoundApp& app) {
              sw::keyboard(davud_ui::frame::studio_host(app), *app.gui_context, sw::kKeyboardWidth);
              // The tick is what ends a note after the pointer is up. This fixture draws the
              // keyboard on its own and so has to call it in each frame; WindowSetFrames draws the
              // whole set and needs no such call.
              sw::audition_tick(davud_ui::frame::studio_host(app), ImGui::GetTime(), ImGui::IsAnyMouseDown());
            },
            ImVec2(900, 320)) {
    app_.player = std::make_unique<Ears>(&heard_);
  }
  // The keys as the window lays them out this frame.
  std::vector<sw::PianoKey> keys() {
    const auto area = window_nodes::centre_of(*app_.gui_context, "Keyboard keys");
    for (const auto& node : app_.gui_context->access().nodes()) {
      if (node.label != "Keyboard keys") continue;
      // The announced node is larger than the area of the keys, by 4 at each side and 5 at the top
      // and bottom. These insets have to match the window's own layout, or the computed keys drift
      // away from the drawn ones and clicks near an edge hit a neighbour.
      const davud_ui::widgets::Rect r{node.rect.left + 4.0F, node.rect.top + 5.0F, node.rect.right - 4.0F,
                                      node.rect.bottom - 5.0F};
      return sw::key_rects(r, sw::lowest_note(app_.keyboard->octave));
    }
    (void)area;
    // The list is empty when the keys were not announced, and key() then reports a failure.
    return {};
  }
  // ADD_FAILURE marks the test as failed but lets it run on with a default key. The ASSERT macros
  // cannot be used here, because they return without a value.
  sw::PianoKey key(std::uint8_t note) {
    for (const auto& k : keys()) {
      if (k.note == note) return k;
    }
    ADD_FAILURE() << "no key " << int(note);
    return {};
  }
  std::vector<Heard> heard_;
};

TEST_F(KeyboardFrames, PressHeightSetsVelocityAndADragPlaysEachNewKeyOnce) {
  frames(2);
  const std::uint64_t trial = sw::trial_target().value;
  struct Case {
    const char* where;
    float share;  // of the white key's height below its top
    // With the velocity set to 100, a press plays 55 % at the top of the key and rises evenly to
    // 100 % at the bottom: a share of 0.6 gives 55 + 0.6 * 45 = 82, and 0.999 gives 99.955,
    // rounded to 100.
    int velocity;
  };
  // A white key below its black neighbours: its lower part.
  const Case cases[] = {{"near the bottom edge", 0.999F, 100}, {"below the black keys", 0.6F, 82}};
  for (const Case& c : cases) {
    heard_.clear();
    const auto e = key(52);  // E2: a white key
    const float y = e.rect.top + c.share * (e.rect.bottom - e.rect.top);
    // The click is at the middle of E's width. The black key beside it covers less than a third of
    // E from the left, so the white key is hit at either height.
    click(ImVec2((e.rect.left + e.rect.right) / 2.0F, y));
    ASSERT_FALSE(heard_.empty()) << c.where;
    EXPECT_EQ(heard_.front(), Heard(trial, 52, c.velocity)) << c.where;
    frames(20);  // the note ends on its own once the pointer is up
    EXPECT_EQ(heard_.back(), Heard(trial, 52, 0)) << c.where;
  }

  // Across C, D, E and back onto E: three notes, each begun once.
  heard_.clear();
  const auto c2 = key(48);
  const auto e2 = key(52);
  // This is close enough to the bottom edge to pass below C# and D#, which would otherwise show up
  // among the notes begun.
  const float y = c2.rect.bottom - 20.0F;
  drag(ImVec2(c2.rect.left + 5.0F, y), ImVec2(e2.rect.right - 5.0F, y), 12);
  std::vector<int> begun;
  for (const auto& [target, note, velocity] : heard_) {
    // Leaves out the ends of notes. A key that started again while the pointer moved within it
    // would appear twice in this list.
    if (velocity > 0) begun.push_back(note);
  }
  EXPECT_EQ(begun, (std::vector<int>{48, 50, 52}));
}

TEST_F(KeyboardFrames, SliderStepperAndTheClipSwitch) {
  frames(2);
  const auto slider = window_nodes::centre_of(*app_.gui_context, "Keyboard velocity");
  ASSERT_TRUE(slider);
  // The drag goes far past the slider's left end. The value stops at 1 and not at 0, since
  // velocity 0 would mean the end of a note.
  drag(*slider, ImVec2(slider->x - 200.0F, slider->y), 4);
  EXPECT_EQ(app_.keyboard->velocity, 1);
  drag(*slider, ImVec2(slider->x + 200.0F, slider->y), 4);
  EXPECT_EQ(app_.keyboard->velocity, 127);

  const auto up = window_nodes::centre_of(*app_.gui_context, "Octave up");
  const auto down = window_nodes::centre_of(*app_.gui_context, "Octave down");
  ASSERT_TRUE(up && down);
  for (int i = 0; i < 5; ++i) click(*up);
  EXPECT_EQ(app_.keyboard->octave, 3) << "stays at the top";
  EXPECT_EQ(keys().front().note, 84);
  // Six clicks lead from 3 down to -3 and the seventh changes nothing. The lowest note is 48 + 12
  // * octave, so the two ends are 84 and 12.
  for (int i = 0; i < 7; ++i) click(*down);
  EXPECT_EQ(app_.keyboard->octave, -3);
  EXPECT_EQ(keys().front().note, 12);

  // Without a clip to write into the switch stays off.
  const auto write = window_nodes::centre_of(*app_.gui_context, "Write to Clip");
  ASSERT_TRUE(write);
  click(*write);
  EXPECT_FALSE(app_.keyboard->write);
}

TEST_F(KeyboardFrames, StepWritingWritesEachPressIntoTheEditedClip) {
  ok("track.new", {{"kind", "instrument"}, {"name", "Keys"}});
  ok("edit.select", {{"tracks", {"Keys"}}});
  // Making the clip is enough for it to count as the one being edited: no other command opens it
  // before the switch is clicked below.
  const auto made = app_.run("midi.new_clip", {{"track", app_.engine.session().edit.selected_tracks.front().value},
                                               {"start", 0}, {"length", 48000 * 8}});
  ASSERT_TRUE(made.has_value());
  const davud_model::ClipId clip{(*made)["clip"].get<std::uint64_t>()};
  ok("transport.locate", {{"at", 0}});
  frames(2);
  click(*window_nodes::centre_of(*app_.gui_context, "Write to Clip"));
  ASSERT_TRUE(app_.keyboard->write);
  // Counted after the setup, so that the difference below comes from the key presses alone.
  const std::size_t before = steps();
  const auto g = key(55);
  const ImVec2 at((g.rect.left + g.rect.right) / 2.0F, g.rect.bottom - 4.0F);
  click(at);
  click(at);  // the same key again is a new press: one more step
  const auto b = key(59);
  click(ImVec2((b.rect.left + b.rect.right) / 2.0F, b.rect.bottom - 4.0F));
  EXPECT_EQ(steps(), before + 3);
  const auto found = app_.engine.session().find_clip(clip);
  ASSERT_TRUE(found && found->clip);
  const auto& notes = std::get<davud_model::clip::MidiContent>(found->clip->content).sequence->notes;
  std::vector<std::pair<int, std::int64_t>> written;
  for (const auto& n : notes) written.emplace_back(n.pitch, n.start);
  // The notes are put in order of time, so the check does not rest on how the sequence stores
  // them. Each press writes at the playhead and moves it on by an eighth, 480 ticks; from a clip
  // at 0 that gives 0, 480 and 960.
  std::sort(written.begin(), written.end(), [](const auto& x, const auto& y) { return x.second < y.second; });
  EXPECT_EQ(written, (std::vector<std::pair<int, std::int64_t>>{{55, 0}, {55, 480}, {59, 960}}));
}

class WindowSetFrames : public panel_frames::PanelFrames {
 protected:
  WindowSetFrames()
      : PanelFrames([](davud_ui::SoundApp& app) { sw::show(davud_ui::frame::studio_host(app), *app.gui_context); },
                    ImVec2(1000, 700)) {
    app_.player = std::make_unique<Ears>(&heard_);
  }
  std::vector<Heard> heard_;
};

TEST_F(WindowSetFrames, ClosingTheKeyboardWhileAKeyIsHeldEndsTheNoteOnce) {
  frames(3);
  EXPECT_TRUE(heard_.empty()) << "no window, nothing sent";
  app_.state.show_midi_keyboard = true;
  frames(3);
  const auto area = window_nodes::centre_of(*app_.gui_context, "Keyboard keys");
  ASSERT_TRUE(area);
  // The point is low on the keys, but which key lies there is left open: the checks below compare
  // the note that ends with the note that began, not with a fixed pitch.
  move(area->x, area->y + 60.0F);
  frame();
  // The button goes down and no release is queued, so the key is still held when the window is
  // closed.
  frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
  frame();
  ASSERT_TRUE(app_.keyboard->down);
  ASSERT_EQ(heard_.size(), 1U);
  app_.state.show_midi_keyboard = false;
  frame();
  ASSERT_EQ(heard_.size(), 2U);
  EXPECT_EQ(std::get<1>(heard_[1]), std::get<1>(heard_[0]));
  EXPECT_EQ(std::get<2>(heard_[1]), 0);
  // The button comes up after the note has already ended with the window. That late release must
  // not send a second end.
  frame();
  frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
  frames(3);
  EXPECT_EQ(heard_.size(), 2U) << "nothing more";
}

class AutomationFrames : public panel_frames::PanelFrames {
 protected:
  AutomationFrames()
      : PanelFrames([](davud_ui::SoundApp& app) { sw::automation(app.core, *app.gui_context); }, ImVec2(360, 600)) {}
};

TEST_F(AutomationFrames, RowsAndChipsChangeTheDocument) {
  ok("track.new", {{"kind", "audio"}, {"name", "Bass"}});
  ok("track.new", {{"kind", "audio"}, {"name", "Drums"}});
  // Bass stays unselected to show that a click on a mode changes just the selected track.
  ok("edit.select", {{"tracks", {"Drums"}}});
  frames(2);
  const std::size_t before = steps();
  const auto touch =
      window_nodes::centre_of(*app_.gui_context, "Touch: Records while you hold a control, then goes back.");
  ASSERT_TRUE(touch);
  click(*touch);
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(app_.engine.undo_history().back(), "Automation Mode");
  const auto& tracks = app_.engine.session().tracks;
  for (const auto& t : tracks) {
    if (t.name == "Drums") { EXPECT_EQ(t.mixer.automation_mode, davud_model::automation::AutomationMode::Touch); }
    if (t.name == "Bass") { EXPECT_EQ(t.mixer.automation_mode, davud_model::automation::AutomationMode::Read); }
  }
  // The marked row follows the document; the rows are one choice of several.
  bool marked = false;
  // Starts empty, so a missing row fails the role check instead of passing with some default.
  std::optional<davud_kit::ui::Role> role;
  for (const auto& node : app_.gui_context->access().nodes()) {
    if (node.label.starts_with("Touch:")) {
      marked = node.selected;
      role = node.role;
    }
  }
  EXPECT_TRUE(marked);
  EXPECT_EQ(role, davud_kit::ui::Role::RadioButton) << "a mode row is announced as a radio button";

  const auto volume = window_nodes::centre_of(*app_.gui_context, "Volume");
  ASSERT_TRUE(volume);
  click(*volume);
  // The choice is stored the other way round: the first click adds the off flag and the second
  // takes it away, so a document without the flag has volume switched on.
  EXPECT_TRUE(app_.engine.session().edit.flags.contains("automation.record.volume.off"));
  click(*volume);
  EXPECT_FALSE(app_.engine.session().edit.flags.contains("automation.record.volume.off"));
  EXPECT_EQ(steps(), before + 1) << "recording choices make no undo step";
}

}  // namespace studio_gestures_test
