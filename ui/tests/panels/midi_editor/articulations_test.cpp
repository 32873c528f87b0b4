// The Articulations window driven like a user drives it, through the
// toolkit's event queue against a real engine: opened from the NoteGrid's
// toolbar, rows added, named, keyed and removed, and the list written back
// by "Done" as one named undo step; Cancel, the close button and a refused
// command leave the track as it was.

#include <algorithm>
#include <string>
#include <vector>

#include "../panel_frames.h"
#include "davud/model/session.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/panels/midi_editor/articulation_rows.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/panels/midi_editor/state.h"

namespace articulations_test {

namespace me = davud_ui::panels::midi_editor;
using Json = nlohmann::ordered_json;
using davud_model::track::Articulation;

constexpr davud_kit::layout::Rect kArea{10.0F, 10.0F, 702.0F, 460.0F};

class ArticulationsWindow : public panel_frames::PanelFrames {
 protected:
  ArticulationsWindow()
      : PanelFrames(
            [](davud_ui::SoundApp& app) {
              me::show(davud_ui::frame::midi_editor_host(app), kArea);
              me::articulations_window(davud_ui::frame::midi_editor_host(app),
                                       davud_ui::docking::kit_context(app.core));
            },
            ImVec2(720, 480)) {
    ok("track.new", {{"name", "Strings"}, {"kind", "midi"}});
    track_ = app_.engine.session().tracks.back().id.value;
    const auto& s = app_.engine.session();
    const std::int64_t end = s.tempo.tick_to_samples(15360, s.sample_rate.hz);
    const auto made = app_.run("midi.new_clip", Json{{"track", track_}, {"start", 0}, {"end", end}});
    EXPECT_TRUE(made.has_value());
    ok("edit.select", {{"clips", Json::array({(*made)["clip"].get<std::uint64_t>()})}});
    frames(2);
  }

  // The middle of a control the window (or the toolbar) drew last.
  std::optional<ImVec2> place(std::string_view label) const {
    for (const auto* drawn : {&app_.midi_editor->articulations.drawn, &app_.midi_editor->toolbar_drawn}) {
      for (const auto& [name, r] : *drawn) {
        if (name == label) return ImVec2(r.center_x(), r.center_y());
      }
    }
    return std::nullopt;
  }
  void press(std::string_view label) {
    const auto at = place(label);
    ASSERT_TRUE(at.has_value()) << label << " is not drawn";
    click(*at);
  }
  // Opened from the toolbar's menu, as a user opens it.
  void open() {
    press("Articulation");
    press("Edit Articulations...");
    frames(2);
  }
  bool is_open() const { return app_.midi_editor->articulations.rows.has_value(); }
  const std::vector<Articulation>& stored() const { return app_.engine.session().track({track_})->articulations; }
  std::vector<std::string> field_names() {
    std::vector<std::string> out;
    for (const auto& node : app_.gui_context->access().nodes()) {
      if (node.role == davud_kit::ui::Role::TextField && node.label.starts_with("Articulation ")) {
        out.push_back(node.label + "=" + node.value);
      }
    }
    return out;
  }
  void name_row(int row, std::string_view text) {
    press("Articulation " + std::to_string(row));
    key(ImGuiKey_A, true);
    type(text);
    frames(1);
  }

  std::uint64_t track_ = 0;
};

TEST_F(ArticulationsWindow, RowsAddedNamedAndKeyedAreOneNamedStepOnDone) {
  ok("midi.articulations", {{"track", track_}, {"set", Json::array({Json{{"name", "Legato"}, {"key", 127}}})}});
  frames(2);
  open();
  ASSERT_TRUE(is_open());
  EXPECT_EQ(field_names(), std::vector<std::string>{"Articulation 1=Legato"});
  // After the row at 127 the new row keeps 127; the blank rows go unsent.
  press("Add Articulation");
  press("Add Articulation");
  frames(1);
  ASSERT_EQ(app_.midi_editor->articulations.rows->size(), 3U);
  EXPECT_EQ((*app_.midi_editor->articulations.rows)[1].second, 127);
  name_row(2, "  Pizzicato ");
  name_row(3, "   ");
  // Dragging the first key 50 points to the left: 0.2 per point, ten keys down.
  const auto key_at = place("Key 1");
  ASSERT_TRUE(key_at.has_value());
  drag(*key_at, ImVec2(key_at->x - 50.0F, key_at->y), 10);
  const int dragged = (*app_.midi_editor->articulations.rows)[0].second;
  EXPECT_NEAR(dragged, 117, 2);
  EXPECT_EQ(stored(), (std::vector<Articulation>{{"Legato", 127}}));  // nothing written before Done
  const std::size_t before = steps();
  press("Done");
  frames(1);
  EXPECT_FALSE(is_open());
  EXPECT_EQ(stored(), (std::vector<Articulation>{{"Legato", static_cast<std::uint8_t>(dragged)}, {"Pizzicato", 127}}));
  ASSERT_EQ(steps(), before + 1);
  EXPECT_EQ(app_.engine.undo_history().back(), "Articulations");
  // One undo takes the whole list back.
  ok("edit.undo");
  EXPECT_EQ(stored(), (std::vector<Articulation>{{"Legato", 127}}));
}

TEST_F(ArticulationsWindow, RemovingTheSecondOfThreeRenumbersTheRest) {
  ok("midi.articulations",
     {{"track", track_},
      {"set", Json::array({Json{{"name", "Legato"}, {"key", 24}}, Json{{"name", "Staccato"}, {"key", 25}},
                           Json{{"name", "Tremolo"}, {"key", 26}}})}});
  frames(2);
  open();
  press("Remove 2");
  frames(1);
  EXPECT_EQ(field_names(), (std::vector<std::string>{"Articulation 1=Legato", "Articulation 2=Tremolo"}));
  const std::size_t before = steps();
  press("Done");
  EXPECT_EQ(stored(), (std::vector<Articulation>{{"Legato", 24}, {"Tremolo", 26}}));
  EXPECT_EQ(steps(), before + 1);
}

TEST_F(ArticulationsWindow, EmptyListStartsAtC0AndAllBlankRowsSendAnEmptySet) {
  ok("midi.articulations", {{"track", track_}, {"set", Json::array({Json{{"name", "Legato"}, {"key", 30}}})}});
  frames(2);
  open();
  press("Remove 1");
  press("Add Articulation");
  frames(1);
  ASSERT_EQ(app_.midi_editor->articulations.rows->size(), 1U);
  EXPECT_EQ((*app_.midi_editor->articulations.rows)[0].second, 24);
  press("Done");
  EXPECT_FALSE(is_open());
  EXPECT_TRUE(stored().empty());
}

// Cancel and the window's close button drop the edits; nothing is written.
TEST_F(ArticulationsWindow, CancelAndTheCloseButtonLeaveTheTrackAsItWas) {
  ok("midi.articulations", {{"track", track_}, {"set", Json::array({Json{{"name", "Legato"}, {"key", 30}}})}});
  frames(2);
  const std::size_t before = steps();
  for (const bool by_close_button : {false, true}) {
    open();
    ASSERT_TRUE(is_open());
    name_row(1, "Spiccato");
    press("Add Articulation");
    if (by_close_button) {
      // The tool window's own close button, found by its accessible name.
      std::optional<ImVec2> cross;
      for (const auto& node : app_.gui_context->access().nodes()) {
        if (node.role == davud_kit::ui::Role::Button && node.label == "Close") {
          cross = ImVec2(node.rect.center_x(), node.rect.center_y());
        }
      }
      ASSERT_TRUE(cross.has_value());
      click(*cross);
    } else {
      press("Cancel");
    }
    frames(1);
    EXPECT_FALSE(is_open()) << (by_close_button ? "close button" : "Cancel");
    EXPECT_EQ(stored(), (std::vector<Articulation>{{"Legato", 30}}));
    EXPECT_EQ(steps(), before);
  }
}

// A refused list keeps the window open with the user's rows and says why.
TEST_F(ArticulationsWindow, ARefusedListKeepsTheWindowOpenWithTheError) {
  ok("track.new", {{"name", "Drums"}, {"kind", "audio"}});
  auto& draft = app_.midi_editor->articulations;
  draft.track = app_.engine.session().tracks.back().id;
  draft.rows = me::ArticulationRows{{"Legato", 40}};
  frames(2);
  const std::size_t before = steps();
  press("Done");
  frames(1);
  ASSERT_TRUE(is_open());
  EXPECT_EQ(*draft.rows, (me::ArticulationRows{{"Legato", 40}}));
  EXPECT_FALSE(app_.status.empty());
  EXPECT_EQ(steps(), before);
  // A track that disappears closes the window without a word.
  app_.status.clear();
  ok("track.delete", {{"tracks", Json::array({draft.track.value})}});
  frames(2);
  EXPECT_FALSE(is_open());
  EXPECT_TRUE(app_.status.empty());
}

}  // namespace articulations_test
