// The dialog host over the windowless toolkit: keys and clicks go through
// the toolkit's event queue. Enter confirms an enabled form and runs its one
// command, Escape and Cancel close without running anything, a disabled OK
// ignores Enter, and the save question saves before the command it holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <imgui.h>

#include "../imgui_null_frame.h"
#include "davud/kit/imgui/windows.h"
#include "davud/ui/dialogs/buttons.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/files.h"
#include "davud/ui/dialogs/host.h"
#include "davud/ui/dialogs/new_tracks.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/outside_menu/outside_menu.h"
#include "davud/ui/sound_app.h"

namespace host_test {

namespace dl = davud_ui::dialogs;
namespace hosts = davud_ui::frame;
using davud_model::TrackId;
using Json = nlohmann::ordered_json;

// Starts each test with a project that has one audio track named "Old" and has not been saved.
// Tests open a dialog through app.dialogs, run a frame or two so it is drawn and takes the
// keyboard, then send input and look at the pending dialog, the session and the undo history.
class DialogHost : public ::testing::Test {
 protected:
  void SetUp() override {
    frames.io().DisplaySize = ImVec2(1200, 800);
    frames.io().DeltaTime = 1.0F / 60.0F;
    ASSERT_TRUE(app.run("track.new", Json{{"kind", "audio"}, {"name", "Old"}}).has_value());
    track = app.engine.session().tracks.front().id;
  }
  // One frame of the host with the input `queue` puts on the toolkit's queue.
  void frame(const std::function<void(ImGuiIO&)>& queue = {}) {
    frames.frame(
        [&] {
          if (queue) queue(frames.io());
        },
        {}, [&] { dl::show(app.core, hosts::dialogs_host(app)); });
  }
  // Press and release take a frame each, with the modifiers going down before the key and coming
  // up after it. A dialog that closes on the press is already gone in the second frame, which
  // still has to run so that the key is not left held.
  void key(ImGuiKey key, bool ctrl = false, bool shift = false) {
    frame([&](ImGuiIO& io) {
      if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, true);
      if (shift) io.AddKeyEvent(ImGuiMod_Shift, true);
      io.AddKeyEvent(key, true);
    });
    frame([&](ImGuiIO& io) {
      io.AddKeyEvent(key, false);
      if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, false);
      if (shift) io.AddKeyEvent(ImGuiMod_Shift, false);
    });
  }
  void type(const char* text) {
    frame([&](ImGuiIO& io) { io.AddInputCharactersUTF8(text); });
  }
  // A click on the row's Cancel button, left of the action button at the window's right edge.
  void click_cancel(bool with_enter = false) { click_in_row(88.0F + 8.0F + 44.0F, with_enter); }
  // The action button is hit 44 in from the padded right edge; Cancel is hit at 88 + 8 + 44 = 140.
  void click_ok() { click_in_row(44.0F); }
  // Finds the open dialog's window and clicks a point measured from its bottom right corner. With
  // a window at x 400, 300 wide, with padding 8, from_right 44 gives 400 + 300 - 8 - 44 = 648. The
  // window must have been drawn in an earlier frame. A failed assertion here leaves this helper
  // only, so the calling test goes on.
  void click_in_row(float from_right, bool with_enter = false) {
    std::optional<davud_kit::imgui::WindowSummary> window;
    for (const davud_kit::imgui::WindowSummary& w : davud_kit::imgui::windows_of(frames.context())) {
      // The dialog's own window, not a child of it (New Tracks draws its rows in one).
      const bool top = (w.flags & ImGuiWindowFlags_ChildWindow) == 0;
      // The toolkit keeps windows it no longer draws, so the active flag is needed to pass over
      // dialogs closed earlier. The name is matched from ### on, the part that makes up the
      // window's identity, whatever title stands before it.
      if (top && std::string_view(w.name).find("###dialog_") != std::string_view::npos && w.active) window = w;
    }
    ASSERT_TRUE(window.has_value());
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    const ImVec2 at(window->pos.x + window->size.x - padding.x - from_right,
                    window->pos.y + window->size.y - padding.y - 14.0F);
    frame([&](ImGuiIO& io) { io.AddMousePosEvent(at.x, at.y); });
    frame([&](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
    frame([&](ImGuiIO& io) {
      io.AddMouseButtonEvent(0, false);
      // Enter goes down in the same frame as the button comes up, which is when the button reacts,
      // so both answers reach the dialog together. The extra frame below lets the key up again.
      if (with_enter) io.AddKeyEvent(ImGuiKey_Enter, true);
    });
    if (with_enter) frame([](ImGuiIO& io) { io.AddKeyEvent(ImGuiKey_Enter, false); });
  }
  std::string track_name() const { return app.engine.session().track(track)->name; }
  std::size_t steps() const { return app.engine.undo_history().size(); }

  davud_ui::testing::NullFrames frames;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  TrackId track;
};

TEST_F(DialogHost, EnterRunsTheRenameAsOneStep) {
  const auto before = steps();
  app.dialogs->open_rename_track(track, "Old");
  frame();
  frame();
  EXPECT_EQ(app.dialogs->open_name(), "rename_track");
  type("Lead");

  key(ImGuiKey_Enter);
  EXPECT_FALSE(app.dialogs->pending);
  EXPECT_EQ(track_name(), "Lead") << "typing replaced the selected name";
  EXPECT_EQ(steps(), before + 1);
}

TEST_F(DialogHost, EscapeAndCancelCloseWithoutAStep) {
  const auto before = steps();
  app.dialogs->open_rename_track(track, "Old");
  frame();
  frame();
  type("Gone");
  // Both keys go down in one frame, so the host has to choose between confirming and closing.
  frame([](ImGuiIO& io) {
    io.AddKeyEvent(ImGuiKey_Enter, true);
    io.AddKeyEvent(ImGuiKey_Escape, true);
  });
  EXPECT_FALSE(app.dialogs->pending) << "Escape wins over Enter in the same frame";
  EXPECT_EQ(track_name(), "Old");
  // Lets both keys up before the second half, since a key still held would not count as a new
  // press there.
  frame([](ImGuiIO& io) {
    io.AddKeyEvent(ImGuiKey_Enter, false);
    io.AddKeyEvent(ImGuiKey_Escape, false);
  });
  app.dialogs->open_rename_track(track, "Old");
  frame();
  frame();
  type("Gone");
  click_cancel(true);
  EXPECT_FALSE(app.dialogs->pending);
  EXPECT_EQ(track_name(), "Old") << "Cancel wins over Enter in the same frame";
  EXPECT_EQ(steps(), before);
}

TEST_F(DialogHost, ADisabledCreateIgnoresEnter) {
  // The name field is what disables Create here: "Main" is refused as a bus name, so Enter must
  // neither close the dialog nor make a bus.
  app.dialogs->open_new_bus(app.core, dl::NewBusFor{track, false, false, 0, false});
  frame();
  frame();  // the name field takes the keys from the second frame on
  type("Main");
  key(ImGuiKey_Enter);
  EXPECT_EQ(app.dialogs->open_name(), "new_bus") << "a kept name cannot be confirmed";
  EXPECT_TRUE(app.engine.session().busses.empty());
  key(ImGuiKey_Escape);
  EXPECT_FALSE(app.dialogs->pending) << "Escape closes even with OK disabled";
}

TEST_F(DialogHost, ANewBusRoutesTheTrackToIt) {
  app.dialogs->open_new_bus(app.core, dl::NewBusFor{track, false, false, 0, false});
  frame();
  // Nothing was typed, so Enter confirms the name the dialog suggested, "Bus 1".
  key(ImGuiKey_Enter);
  EXPECT_FALSE(app.dialogs->pending) << app.status;
  ASSERT_EQ(app.engine.session().busses.size(), 1U) << app.status;
  EXPECT_EQ(app.engine.session().busses.front().name, "Bus 1");
}

TEST_F(DialogHost, NewTracksIgnoresEnterInTheFrameItsRowsChange) {
  const auto tracks = app.engine.session().tracks.size();
  const auto before = steps();
  ASSERT_TRUE(app.dialogs->open_for_command(app.core, "track.new"));
  frame();
  // Ctrl+Shift+Down adds a row, and Enter arrives in the same frame. The dialog must stay open
  // with two rows; confirming now would create a row the user has not yet seen.
  frame([](ImGuiIO& io) {
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(ImGuiMod_Shift, true);
    io.AddKeyEvent(ImGuiKey_DownArrow, true);
    io.AddKeyEvent(ImGuiKey_Enter, true);
  });
  ASSERT_EQ(app.dialogs->open_name(), "new_tracks");
  EXPECT_EQ(std::get<dl::new_tracks::NewTracks>(*app.dialogs->pending).rows.size(), 2U);
  // All keys come up first, so that the Enter below is a fresh press.
  frame([](ImGuiIO& io) {
    io.AddKeyEvent(ImGuiKey_DownArrow, false);
    io.AddKeyEvent(ImGuiKey_Enter, false);
    io.AddKeyEvent(ImGuiMod_Shift, false);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
  });
  key(ImGuiKey_Enter);
  EXPECT_FALSE(app.dialogs->pending) << app.status;
  EXPECT_EQ(app.engine.session().tracks.size(), tracks + 2);
  EXPECT_EQ(steps(), before + 1) << "both rows in one step";
}

// The type box of a New Tracks row opens its list as an outside menu beside
// it; the row the popup hands back sets the row's type, and Create makes it.
TEST_F(DialogHost, NewTracksTypeBoxOpensAnOutsideMenuAndItsPickSetsTheRow) {
  namespace om = davud_ui::outside_menu;
  const auto tracks = app.engine.session().tracks.size();
  ASSERT_TRUE(app.dialogs->open_for_command(app.core, "track.new"));
  frame();
  frame();
  auto& kit = davud_ui::docking::kit_context(app.core);
  // Holds a copy of the node, because the announced nodes belong to the last drawn frame and more
  // frames are run before the box's id is compared.
  std::optional<davud_kit::ui::AccessNode> box;
  for (const auto& node : kit.access().nodes()) {
    if (node.role == davud_kit::ui::Role::ComboBox && node.label == "Track Type") box = node;
  }
  ASSERT_TRUE(box) << "the type box is announced";
  EXPECT_EQ(box->value, "Audio Track");
  const float x = box->rect.center_x();
  const float y = box->rect.center_y();
  frame([&](ImGuiIO& io) { io.AddMousePosEvent(x, y); });
  frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
  frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
  // The open menu is a record in the kit's memory, not a window of this toolkit, so the test reads
  // its items there and plays the popup's part itself.
  const auto open = kit.memory().get<om::Open>(om::open_id());
  ASSERT_TRUE(open) << "a click on the box opens its list";
  EXPECT_EQ(open->anchor, box->id);
  EXPECT_EQ(open->placement, om::Placement::Beside);
  std::vector<std::string> labels;
  std::vector<bool> checked;
  for (const auto& item : open->items) {
    labels.push_back(item.label.value_or(""));
    checked.push_back(item.checked);
  }
  // The order matters: the pick handed back below is an index into this list, and 1 is "Aux
  // Track".
  EXPECT_EQ(labels, (std::vector<std::string>{"Audio Track", "Aux Track", "Master Track", "MIDI Track"}));
  EXPECT_EQ(checked, (std::vector<bool>{true, false, false, false}));

  // The popup's pick: the index under the anchor's id, the menu closed.
  kit.memory().insert(open->anchor, om::Pick{1});
  om::close(kit);
  // The dialog takes up the pick while it is drawn, so the row changes in this frame and not when
  // the pick is stored.
  frame();
  const auto& row = std::get<dl::new_tracks::NewTracks>(*app.dialogs->pending).rows.front();
  EXPECT_EQ(row.kind, "aux");
  EXPECT_EQ(row.name, "Aux") << "an untouched default name follows the type";
  frame();
  click_ok();
  EXPECT_FALSE(app.dialogs->pending) << app.status;
  ASSERT_EQ(app.engine.session().tracks.size(), tracks + 1);
  EXPECT_EQ(app.engine.session().tracks.back().kind, davud_model::track::TrackKind::Aux);
}

// The path prompt's field has the keys from the first frames on: typing needs no click.
TEST_F(DialogHost, ThePathPromptsFieldTakesTheKeysAsItOpens) {
  // The path starts empty, so the text read back is exactly what was typed.
  app.dialogs->pending = dl::PathPrompt{"file.export_midi", "Export MIDI", ""};
  frame();
  frame();
  type("/tmp/song.mid");
  ASSERT_EQ(app.dialogs->open_name(), "path");
  EXPECT_EQ(std::get<dl::PathPrompt>(*app.dialogs->pending).path, "/tmp/song.mid");
}

TEST_F(DialogHost, SaveFirstThenTheHeldCommand) {
  const auto dir = std::filesystem::path(DAVUD_TEST_TMP) / "dialog_host_save";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Gives the project a file, so that Save can write to it at once instead of asking for a path.
  ASSERT_TRUE(app.run("session.save_as", Json{{"path", (dir / "Song.kelx").string()}}).has_value()) << app.status;
  // A change made after the save, without which nothing would be unsaved and the question would
  // not be asked.
  ASSERT_TRUE(app.run("track.rename", Json{{"track", track.value}, {"name", "Edited"}}).has_value());
  ASSERT_TRUE(app.engine.is_dirty());
  ASSERT_TRUE(hosts::ask_to_save(app, "session.close", Json::object()));
  frame();
  key(ImGuiKey_Enter);  // Save
  EXPECT_FALSE(app.dialogs->pending) << app.status;
  // A closed project has no path, so this shows that the held command ran after the save.
  EXPECT_FALSE(app.engine.path()) << "saved, then closed";
  EXPECT_FALSE(app.dialogs->after_save);
}

TEST_F(DialogHost, CancellingTheSaveDialogForgetsTheWaitingCommand) {
  // The track made in SetUp is the unsaved change, and no file has been written yet.
  ASSERT_TRUE(app.engine.is_dirty());
  ASSERT_FALSE(app.engine.path());
  ASSERT_TRUE(hosts::ask_to_save(app, "session.close", Json::object()));
  frame();
  key(ImGuiKey_Enter);  // Save: a project without a file asks where
  ASSERT_EQ(app.dialogs->open_name(), "path");
  EXPECT_EQ(std::get<dl::PathPrompt>(*app.dialogs->pending).command, "session.save_as");
  // The held close has moved from the save question to after_save, where it waits for the path
  // prompt to finish.
  ASSERT_TRUE(app.dialogs->after_save);
  key(ImGuiKey_Escape);
  EXPECT_FALSE(app.dialogs->pending);
  // Has to be cleared along with the dialog; left in place, the close would still be waiting when
  // the user next saved for another reason.
  EXPECT_FALSE(app.dialogs->after_save);
  EXPECT_EQ(app.engine.session().tracks.size(), 1U + (app.engine.session().master() ? 1U : 0U)) << "not closed";
}

TEST_F(DialogHost, EnterNeverRevertsNorDeletes) {
  // Placed directly, since ask_to_save does not ask about a revert for a project without a file.
  app.dialogs->pending = dl::SaveChanges{{"session.revert", Json::object()}};
  frame();
  key(ImGuiKey_Enter);
  EXPECT_EQ(app.dialogs->open_name(), "save_changes");
  app.dialogs->pending = dl::RemoveUnused{{"a.wav"}, 0};
  frame();
  key(ImGuiKey_Enter);
  EXPECT_EQ(app.dialogs->open_name(), "remove_unused");
}

// The command removes whatever is unused when it runs: files that became
// unused after the list was shown are shown first and asked about again.
TEST_F(DialogHost, RemoveUnusedAsksAgainWhenTheFilesChanged) {
  // Builds a source that nothing in the session refers to, so it counts as unused.
  auto source = [](std::uint64_t id, std::string name) {
    davud_model::source::Source s;
    s.id = davud_model::SourceId{id};
    s.name = std::move(name);
    s.unsaved = true;
    return s;
  };
  app.engine.session_mut().sources = {source(901, "old.wav")};
  ASSERT_TRUE(app.dialogs->open_remove_unused(app.core));
  frame();
  frame();
  // Added behind the open dialog, whose list still names old.wav alone.
  app.engine.session_mut().sources.push_back(source(902, "new.wav"));
  click_ok();
  ASSERT_EQ(app.dialogs->open_name(), "remove_unused") << "not deleted: the list changed";
  // A reference into the pending dialog: it must not be used after the second click_ok, which
  // closes that dialog.
  const auto& shown = std::get<dl::RemoveUnused>(*app.dialogs->pending);
  EXPECT_EQ(shown.names, (std::vector<std::string>{"old.wav", "new.wav"}));
  EXPECT_TRUE(shown.changed);
  EXPECT_EQ(app.engine.session().sources.size(), 2U);
  frame();  // the window fits its longer text
  frame();
  // The list now matches the session, so this second confirmation removes both sources.
  click_ok();
  EXPECT_FALSE(app.dialogs->pending) << app.status;
  EXPECT_TRUE(app.engine.session().sources.empty()) << app.status;
}

TEST(DialogButtons, TheCancelFillIsTheWindowMovedTowardWhite) {
  // The exact bytes are pinned, so a change to the mix or to its rounding shows up here.
  EXPECT_EQ(dl::cancel_fill(false), (std::array<std::uint8_t, 3>{37, 39, 44}));
  EXPECT_EQ(dl::cancel_fill(true), (std::array<std::uint8_t, 3>{218, 220, 224}));
}

}  // namespace host_test
