/*
 * Turns the path text of a menu item into work and checks each stage: the path finds a command id,
 * path and id together give the parameters, and a pick acts on a SoundApp. The outcome is read
 * from the session, the undo list, app.status or app.state. The same paths are also asked for
 * their enabled and checked flags, which needs no pick. Picks within one test build on each other,
 * since they share that test's app.
 */
#include "davud/ui/menus/invoke.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/frame/hosts_menus.h"
#include "davud/ui/menus/effects.h"
#include "davud/ui/menus/item_state.h"
#include "davud/ui/menus/tree.h"
#include "davud/ui/share/links.h"
#include "davud/ui/sound_app.h"

namespace invoke_test {

namespace menus = davud_ui::menus;
namespace hosts = davud_ui::frame;
using davud_ui::SoundApp;
using Json = nlohmann::ordered_json;

// GoogleTest builds a new fixture object for each test, so the app and the aliases start fresh
// every time and no test sees another's tracks or status.
class MenuPick : public testing::Test {
 protected:
  // Called for its effect alone, with the result dropped, before the test body makes its first
  // pick. The members, aliases included, are already constructed by then.
  void SetUp() override { (void)menus::effects_nodes(); }
  // A failed ASSERT in here leaves only this helper, not the calling test, which then goes on
  // without the track.
  void add_track(const char* name) {
    ASSERT_TRUE(app.run("track.new", Json{{"kind", "audio"}, {"name", name}}).has_value());
  }
  // The pick of an item, as the menu bar makes it.
  void pick(std::string_view id, std::string_view path) {
    // The id is passed as given and is not checked against the path, so a test can pair a path
    // with some other command.
    menus::invoke_menu(app.core, hosts::pick_host(app), id, path);
  }
  menus::ItemState state(std::string_view path) {
    // The command is looked up from the path first. A path that has no command is still asked for
    // its state, with nullopt as the id.
    const auto id = menus::command_for_path(path, aliases);
    // The view passed as the id points into the local string above, which lives until the call
    // returns.
    return menus::item_state(app.core, hosts::item_sources(app), path,
                             id ? std::optional<std::string_view>(*id) : std::nullopt);
  }
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  std::vector<menus::Alias> aliases = menus::ui_aliases();
};

TEST_F(MenuPick, PathsFindTheirCommands) {
  struct Case {
    std::string_view path;
    std::optional<std::string> id;
  };
  // Some paths carry data in their last part: any file under "Recent Projects" leads to
  // ui.open_recent, and the effect leaf here leads to ui.fx_add. "Scan Plug-ins..." sits under
  // Effects too, but keeps a command of its own.
  const std::vector<Case> cases = {
      {"Effects > VST3 > Scan Plug-ins...", "ui.fx_scan_vst3"},
      {"File > Recent Projects > ", "ui.open_recent"},
      {"File > Recent Projects > /a/b.davud", "ui.open_recent"},
      {"Effects > EQ > Zazu EQ", "ui.fx_add"},
      {"Edit > Undo", "edit.undo"},
      {"Window > Console", "window.mix"},
      {"View > Console Sections > Full", "view.mix_section"},
      {"Render > Other > Reverse", "render_fx.process"},
      {"Studio > Settings...", "window.settings"},
      {"Assist > Smart Master > Club (-8 LUFS)", "window.assist_master_club"},
      {"View > Track Size > 3", "track.height"},
      {"Nowhere > Nothing", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(menus::command_for_path(c.path, aliases), c.id) << c.path;
  // A catalogue line's own command wins over an alias of the same path.
  const std::vector<menus::Alias> other = {{"Edit > Undo", "window.mix"}};
  EXPECT_EQ(menus::command_for_path("Edit > Undo", other), "edit.undo");
}

TEST(MenuParams, ThePathImpliesTheParameters) {
  struct Case {
    std::string_view path;
    std::string_view command;
    Json params;
  };
  // The command alone does not say which item was picked, so the last part of the path supplies
  // the value. Ratings "3" and "+7" give 3 and 7, while "256", "+" and "1a" give 0; "1a" is not
  // read as 1. The word "Console" is dropped from a console's name even when it stands there
  // twice, and an unknown scrolling mode falls back to "page". The X-OR item adds a second
  // parameter beside the mode.
  const std::vector<Case> cases = {
      {"View > Rulers > Bars & Beats", "view.ruler", {{"ruler", "bars_beats"}}},
      {"View > Main Time Display > Time", "view.main_counter", {{"format", "min_secs"}}},
      {"Clip > Rating > 3", "clip.rating", {{"rating", 3}}},
      {"Clip > Rating > +7", "clip.rating", {{"rating", 7}}},
      {"Clip > Rating > 256", "clip.rating", {{"rating", 0}}},
      {"Clip > Rating > +", "clip.rating", {{"rating", 0}}},
      {"Clip > Rating > 1a", "clip.rating", {{"rating", 0}}},
      {"Studio > Mixing Console > Console Kestra", "mix.console", {{"console", "kestra"}}},
      {"Studio > Mixing Console > Console Console Zenk6", "mix.console", {{"console", "zenk6"}}},
      {"View > Console Sections > Modules 1-5", "view.mix_section", {{"section", "inserts_ae"}}},
      {"Options > Scrolling > No Scrolling", "options.scrolling", {{"mode", "none"}}},
      {"Options > Scrolling > Whatever", "options.scrolling", {{"mode", "page"}}},
      {"Options > Solo > AFL", "options.solo_mode", {{"mode", "afl"}}},
      {"Options > Solo > X-OR (Cancels Previous Solo)", "options.solo_mode", {{"mode", "sip"}, {"xor", true}}},
      {"Render > Other > Flip Polarity", "render_fx.process", {{"process", "invert"}}},
      {"Render > Harmonic > Grit Crusher", "render_fx.process", {{"process", "lofi"}}},
      {"Render > Nothing", "render_fx.process", {{"process", ""}}},
      {"Track > Change Channel Format > Stereo", "track.change_width", {{"format", "Stereo"}}},
      {"Edit > Undo", "edit.undo", Json::object()},
  };
  // Json is an ordered_json, whose objects compare in key order, so an expected value must list
  // its keys in the order the code writes them: "mode" before "xor".
  for (const auto& c : cases) EXPECT_EQ(menus::params_for(c.path, c.command), c.params) << c.path;
}

TEST_F(MenuPick, TrackSizeSizesEveryTrackInOneStep) {
  // With no tracks there is nothing to size: the pick leaves no undo step, and the item is
  // disabled.
  pick("track.height", "View > Track Size > 3");
  EXPECT_TRUE(app.engine.undo_list().empty());
  EXPECT_FALSE(state("View > Track Size > 3").enabled);

  add_track("One");
  add_track("Two");
  // Adding the two tracks may leave steps of its own, so the pick is measured from here. Two
  // tracks sized must add one step, not two.
  const auto steps = app.engine.undo_list().size();
  EXPECT_FALSE(state("View > Track Size > 3").checked);
  pick("track.height", "View > Track Size > 3");
  ASSERT_EQ(app.engine.undo_list().size(), steps + 1);
  EXPECT_EQ(app.engine.undo_list().back().label, "Track Height");
  for (const auto& track : app.engine.session().tracks) {
    EXPECT_EQ(track.height, davud_model::track::TrackHeight::size(3)) << track.name;
  }
  // ItemState lists enabled first, then checked. Both tracks now have size 3, so that item carries
  // the check mark and size 4 does not.
  EXPECT_EQ(state("View > Track Size > 3"), (menus::ItemState{true, true}));
  EXPECT_EQ(state("View > Track Size > 4"), (menus::ItemState{true, false}));
}

TEST_F(MenuPick, WindowItemsRunTheirOwnCommandOpen) {
  app.state.show_settings = false;
  // The id names undo but the path names the settings window, and the window opens: for window
  // items the path decides what runs.
  pick("edit.undo", "Studio > Settings...");
  EXPECT_TRUE(app.state.show_settings);
  pick("window.settings", "Studio > Settings...");
  EXPECT_TRUE(app.state.show_settings);  // opened, never toggled shut
}

TEST_F(MenuPick, RecentItemsOpenTheirFileOrSayWhy) {
  // Cleared first, so that any message from the pick would show. An entry that names no file does
  // nothing and is disabled.
  app.status.clear();
  pick("ui.open_recent", "File > Recent Projects > ");
  EXPECT_EQ(app.status, "");
  EXPECT_FALSE(state("File > Recent Projects > ").enabled);
  // The entry is enabled although its file cannot be opened; the failure shows only at the pick,
  // as a status message.
  EXPECT_TRUE(state("File > Recent Projects > /nowhere/gone.davud").enabled);
  pick("ui.open_recent", "File > Recent Projects > /nowhere/gone.davud");
  // rfind with position 0 can match only at the start, which makes this a prefix test. The reason
  // after the colon is left open.
  EXPECT_EQ(app.status.rfind("Could not open /nowhere/gone.davud: ", 0), 0U) << app.status;
}

// "Share Link..." is not an engine command, yet its item is there to be picked
// (the window opens even before any export), except while a job keeps the menus busy.
TEST_F(MenuPick, ShareLinkIsEnabledAndOpensTheWindow) {
  EXPECT_EQ(state("File > Share Link..."), (menus::ItemState{true, false}));
  pick("ui.share_link", "File > Share Link...");
  // An ASSERT, because the next line reads through the pointer.
  ASSERT_NE(app.shares, nullptr);
  EXPECT_TRUE(app.shares->open);
  // Open preferences count as busy, so the item that was enabled above is now disabled.
  app.state.show_preferences = true;
  EXPECT_FALSE(state("File > Share Link...").enabled);
}

TEST_F(MenuPick, AnEffectsLeafPutsTheEffectOnAnAudioTrack) {
  pick("ui.fx_add", "Effects > EQ > Zazu EQ");
  // With no track to put the effect on, the pick changes nothing but the status, which tells the
  // user what to do first.
  EXPECT_EQ(app.status, "Add a track first, then pick the effect again.");
  add_track("Voice");
  pick("ui.fx_add", "Effects > EQ > Zazu EQ");
  pick("ui.fx_add", "Effects > Dynamics > Zova Vuro");
  // Each pick takes the next free insert: the first effect lands in slot 0 and the second in slot
  // 1 of the only track.
  const auto& inserts = app.engine.session().tracks.front().mixer.inserts;
  ASSERT_TRUE(inserts[0].has_value());
  ASSERT_TRUE(inserts[1].has_value());
  // An unknown leaf does nothing.
  const auto steps = app.engine.undo_list().size();
  pick("ui.fx_add", "Effects > EQ > No Such EQ");
  EXPECT_EQ(app.engine.undo_list().size(), steps);
}

TEST_F(MenuPick, RenderItemsChooseTheEffectWindowsProcessor) {
  pick("render_fx.process", "Render > Other > Reverse");
  EXPECT_EQ(app.state.render_fx, "reverse");
  // An item that matches no processor replaces the earlier choice; "reverse" does not stay
  // selected.
  pick("render_fx.process", "Render > Unknown");
  EXPECT_EQ(app.state.render_fx, "");
}

TEST_F(MenuPick, ItemStatesFollowTheSessionAndTheSettings) {
  // Two tracks are needed because the cases below index tracks 0 and 1, and some of them make the
  // two differ.
  add_track("Voice");
  add_track("Drums");
  struct Case {
    const char* what;
    std::function<void(SoundApp&)> set;
    std::string_view path;
    menus::ItemState expected;
  };
  // Gives a reference into the live session, so that a case can change it in place. The cases
  // capture this helper by reference and are run inside the same test body.
  const auto edit = [](SoundApp& a) -> davud_model::session::EditState& { return a.engine.session_mut().edit; };
  // Each case makes one small change to a clean app and names one item; the expected pair is
  // enabled, then checked. The two flags are independent: with the preferences open, "Rulers >
  // Time" gives {false, true}, since the item cannot be picked but its ruler is still shown. "all
  // sections" covers the timeline sections but not the clip names, which have their own flag.
  const std::vector<Case> cases = {
      {"no command", [](SoundApp&) {}, "Nowhere > Nothing", {false, false}},
      {"undo after edits", [](SoundApp&) {}, "Edit > Undo", {true, false}},
      {"ruler shown", [](SoundApp&) {}, "View > Rulers > Time", {true, true}},
      {"ruler hidden", [&](SoundApp& a) { edit(a).rulers = {"bars_beats"}; }, "View > Rulers > Time", {true, false}},
      {"busy keeps the check mark", [](SoundApp& a) { a.state.show_preferences = true; }, "View > Rulers > Time",
       {false, true}},
      {"busy disables windows too", [](SoundApp& a) { a.state.show_preferences = true; }, "Window > Console",
       {false, false}},
      {"main counter", [](SoundApp&) {}, "View > Main Time Display > Time", {true, true}},
      {"main counter other", [](SoundApp&) {}, "View > Main Time Display > Bars & Beats", {true, false}},
      {"all sections on", [&](SoundApp& a) { edit(a).flags = {"edit_view.all"}; }, "View > Timeline Sections > Preamps",
       {true, true}},
      {"all sections leave clip names", [&](SoundApp& a) { edit(a).flags = {"edit_view.all"}; }, "View > Clip > Name",
       {true, false}},
      {"clip names on", [](SoundApp&) {}, "View > Clip > Name", {true, true}},
      {"console section", [](SoundApp& a) { a.state.mix_views = {"vu"}; }, "View > Console Sections > VU Meters",
       {true, true}},
      {"console section off", [](SoundApp& a) { a.state.mix_views = {"vu"}; }, "View > Console Sections > Full",
       {true, false}},
      {"window flag", [](SoundApp& a) { a.state.show_loudness = true; }, "Window > Loudness", {true, true}},
      {"timeline is the main window", [](SoundApp&) {}, "Window > Timeline", {true, true}},
      {"console is not", [](SoundApp&) {}, "Window > Console", {true, false}},
      {"settings window", [](SoundApp&) {}, "Studio > Settings...", {true, false}},
      {"no track selected", [](SoundApp&) {}, "Track > Deactivate", {true, false}},
      {"one selected track active",
       [&](SoundApp& a) {
         // Both tracks are selected but only track 0 is inactive. The check mark needs every
         // selected track to be inactive, so it stays off.
         auto& session = a.engine.session_mut();
         session.edit.selected_tracks = {session.tracks[0].id, session.tracks[1].id};
         session.tracks.mut(0).inactive = true;
       },
       "Track > Deactivate", {true, false}},
      {"every selected track inactive",
       [&](SoundApp& a) {
         // Only track 1 is selected, and it is inactive, so the mark is on. Track 0 is active and
         // does not count, because it is not selected.
         auto& session = a.engine.session_mut();
         session.edit.selected_tracks = {session.tracks[1].id};
         session.tracks.mut(1).inactive = true;
       },
       "Track > Deactivate", {true, true}},
      {"one track of another size",
       [](SoundApp& a) {
         // Sizes 3 and 5 differ, so the item for size 3 is not checked although one track has that
         // size.
         auto& tracks = a.engine.session_mut().tracks;
         tracks.mut(0).height = davud_model::track::TrackHeight::size(3);
         tracks.mut(1).height = davud_model::track::TrackHeight::size(5);
       },
       "View > Track Size > 3", {true, false}},
      {"close refused while recording", [](SoundApp& a) { a.engine.transport().recording = true; },
       "File > Close Project", {false, false}},
      {"placeholder", [](SoundApp&) {}, "File > Recent Projects > ", {false, false}},
      {"effects always", [](SoundApp&) {}, "Effects > EQ > Zazu EQ", {true, false}},
  };
  // A full copy taken after the two tracks were added, so restoring it brings them back unchanged.
  const auto saved = app.engine.session();
  for (const auto& c : cases) {
    // Everything a case may touch is reset before the next one is set up. The recording flag and
    // the UI state are not part of the saved session, so they need their own lines; without them,
    // a case that opens the preferences would leave all the later ones busy.
    app.engine.session_mut() = saved;
    app.engine.transport().recording = false;
    app.state = davud_ui::UiState::make_default();
    c.set(app);
    EXPECT_EQ(state(c.path), c.expected) << c.what;
  }
}

// "Assign to VCA" picked with three tracks selected puts them under the
// project's one VCA track and says so; with no VCA track, or with two to
// choose from, it assigns nothing, takes no track off its VCA, and says why.
TEST(MenuPickVca, AssignToVcaDoesWhatItSaysOrSaysWhyNot) {
  struct Case {
    int vcas;
    bool assigned;
    std::string status;
  };
  const Case cases[] = {
      {0, false, "Assign to VCA: there is no VCA track: make one with Track \u203a New..."},
      {1, true, "3 track(s) assigned to VCA 1"},
      {2, false, "Assign to VCA: the project has 2 VCA tracks: which one to take is not known"},
  };
  for (const auto& c : cases) {
    // A new app for each case, so the number of VCA tracks is exactly c.vcas.
    SoundApp app{davud_engine::Engine{}, nullptr, {}};
    std::vector<std::uint64_t> picked;
    for (const char* name : {"A", "B", "C"}) {
      const auto made = app.run("track.new", Json{{"kind", "audio"}, {"name", name}});
      ASSERT_TRUE(made.has_value());
    }
    for (int i = 0; i < c.vcas; ++i) {
      // Numbered from 1, which is where the "VCA 1" in the expected status comes from.
      const auto made = app.run("track.new", Json{{"kind", "vca"}, {"name", "VCA " + std::to_string(i + 1)}});
      ASSERT_TRUE(made.has_value()) << made.error();
    }
    auto& session = app.engine.session_mut();
    // The selection is rebuilt by hand from the audio tracks, so it does not depend on what
    // track.new leaves selected and never includes a VCA track.
    session.edit.selected_tracks.clear();
    std::optional<std::uint64_t> first_vca;
    for (const auto& track : session.tracks) {
      if (track.kind == davud_model::track::TrackKind::Audio) session.edit.selected_tracks.push_back(track.id);
      // Keeps the first VCA track in session order. With one VCA it is the expected target; with
      // two it is only the place where track A starts out.
      if (track.kind == davud_model::track::TrackKind::Vca && !first_vca) first_vca = track.id.value;
    }
    ASSERT_EQ(session.edit.selected_tracks.size(), 3U);
    // A track already under a VCA stays there when nothing is assigned.
    const std::optional<std::uint64_t> before = c.vcas > 0 ? first_vca : std::nullopt;
    // Track 0 is the one the checks below know as "A". With one VCA it is already where the pick
    // would put it, and B and C join it. With two, nothing is assigned and it must still be under
    // the first.
    if (before) session.tracks.mut(0).mixer.vca = before;
    menus::invoke_menu(app.core, hosts::pick_host(app), "track.vca", "");
    EXPECT_EQ(app.status, c.status) << c.vcas;
    for (const auto& track : app.engine.session().tracks) {
      // VCA tracks are in the session as well, but only the audio tracks were selected.
      if (track.kind != davud_model::track::TrackKind::Audio) continue;
      if (c.assigned) {
        EXPECT_EQ(track.mixer.vca, first_vca) << c.vcas << " " << track.name;
      } else if (track.name == "A" && before) {
        EXPECT_EQ(track.mixer.vca, before) << c.vcas << ": taken off its VCA";
      } else {
        // Reached by B and C when there are two VCA tracks, and by all three audio tracks when
        // there is none.
        EXPECT_FALSE(track.mixer.vca.has_value()) << c.vcas << " " << track.name;
      }
    }
  }
}

}  // namespace invoke_test
