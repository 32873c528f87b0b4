// The caption's sections and snapshots menu and the group box's menu: their
// rules as tables, and each menu driven through the toolkit's event queue
// against a real engine, one command per click.

#include <gtest/gtest.h>

#include <algorithm>

#include "console_fixture.h"
#include "davud/engine/engine.h"
#include "davud/ui/mix_window/console_menus.h"

namespace console_menus_test {

using davud_kit::ui::Role;
using davud_model::TrackId;
using nlohmann::ordered_json;
namespace mw = davud_ui::mix_window;

// Feeds the group rules a real session without any user interface. The helpers build tracks and
// groups by engine command, and the tests hand that session to the rule functions and compare what
// comes back. ConsoleMenus, further down, takes the other path: it clicks through drawn menus and
// then reads the session, so the fresh group's name and the deletion of a two-member group are
// checked from both ends.
class GroupRules : public ::testing::Test {
 protected:
  // The id is read from the back of the track list, which relies on the command appending its new
  // track last.
  TrackId add(const char* name, const char* kind = "audio") {
    EXPECT_TRUE(engine_.execute("track.new", {{"name", name}, {"kind", kind}, {"format", "mono"}}).has_value());
    return engine_.session().tracks.back().id;
  }
  // Members go to the command as raw id numbers in the order given. The returned id is that of the
  // last group in the session, so it must be read before another group is made.
  std::uint64_t group(const char* name, std::vector<TrackId> members) {
    ordered_json ids = ordered_json::array();
    for (const auto id : members) ids.push_back(id.value);
    const auto made = engine_.execute("track.group", {{"name", name}, {"tracks", ids}});
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().message);
    return engine_.session().groups.back().id;
  }
  davud_engine::Engine engine_;
};

TEST_F(GroupRules, FreshGroupTakesTheFirstFreeNumberAndTheSelection) {
  const auto a = add("A");
  const auto b = add("B");
  const auto c = add("C");
  const auto d = add("D");
  // With a master in the session, the candidate list below also proves that the master is left
  // out.
  ASSERT_TRUE(engine_.ensure_master());
  (void)group("Group 1", {a, b});
  (void)group("Group 3", {c, d});
  // The group is being made for A, so of the selected A, C and D only C and D count as others.
  // They come first in the list, B follows, and selected_count is 2.
  ASSERT_TRUE(engine_.execute("edit.select", {{"tracks", {a.value, c.value, d.value}}, {"exact", true}}).has_value());
  const auto candidates = mw::group_candidates(engine_.session(), a);
  // The other selected tracks first, then the rest; never the master or this track.
  EXPECT_EQ(candidates.tracks, (std::vector<TrackId>{c, d, b}));
  EXPECT_EQ(candidates.selected_count, 2U);
  // Groups 1 and 3 are taken, so the lowest free number is 2. The ticked tracks are the leading
  // selected_count candidates, here C and D.
  const auto fresh = mw::fresh_group(engine_.session(), candidates);
  EXPECT_EQ(fresh.name, "Group 2");
  EXPECT_EQ(fresh.ticked, (std::vector<TrackId>{c, d}));
}

TEST_F(GroupRules, LeavingATwoMemberGroupDeletesIt) {
  const auto a = add("A");
  const auto b = add("B");
  const auto c = add("C");
  // Without A, "Pair" would hold B alone, so the whole group goes. "Three" still has B and C, so
  // it is modified, and the command carries the complete remaining member list rather than the
  // track to drop.
  const auto pair = group("Pair", {a, b});
  const auto three = group("Three", {a, b, c});
  struct Case {
    std::uint64_t group;
    const char* command;
    ordered_json params;
  } cases[] = {
      {pair, "track.ungroup", {{"group", pair}}},
      {three, "track.group_modify", {{"group", three}, {"tracks", {b.value, c.value}}}},
  };
  for (const auto& c : cases) {
    // leave_group only describes a command. Nothing is executed, so both groups still exist when
    // the second case runs.
    const auto command = mw::leave_group(engine_.session(), c.group, a);
    EXPECT_EQ(command.id, c.command);
    EXPECT_EQ(command.params, c.params);
  }
}

// The name is taken from the command's result. A result without a name, or with one that is not a
// string such as 4, puts nothing in place of %N and keeps the text around it, spaces included.
TEST(SnapshotMessages, SavedNamesTheSnapshot) {
  EXPECT_EQ(mw::saved_message("Saved %N", {{"name", "Snapshot 3"}}), "Saved Snapshot 3");
  EXPECT_EQ(mw::saved_message("Saved %N", ordered_json::array()), "Saved ");
  EXPECT_EQ(mw::saved_message("%N gespeichert", {{"name", 4}}), " gespeichert");
}

class ConsoleMenus : public console_fixture::Console {
 protected:
  // Press and release go in separate frames, after one frame that lets the pointer arrive. The
  // last frame draws the menu, so callers can look up its rows at once.
  void right_click(ImVec2 at) {
    move(at.x, at.y);
    frame();
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(1, true); });
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(1, false); });
    frame();
  }
  // Looks in the application's list of shown sections, not at what was drawn. It therefore tells
  // whether a section is switched on for the console as a whole.
  bool shows(std::string_view key) {
    const auto& views = app_.state.mix_views;
    return std::find(views.begin(), views.end(), key) != views.end();
  }
  ImVec2 caption(std::string_view title) {
    const auto r = find(std::string(title) + " section", Role::Button);
    EXPECT_TRUE(r) << title;
    return r ? centre(*r) : ImVec2();
  }
};

TEST_F(ConsoleMenus, SectionRowsToggleEveryStripsSections) {
  (void)add("Vox", "audio", "mono");
  frame();
  ASSERT_TRUE(shows("inserts_ae"));
  right_click(caption("MODULES"));
  const auto modules = find("MODULES", Role::CheckBox);
  ASSERT_TRUE(modules);
  click(centre(*modules));
  frame();
  EXPECT_FALSE(shows("inserts_ae"));
  // The menu stays open: the row now shows unchecked and a second click brings it back.
  const auto again = find("MODULES", Role::CheckBox);
  ASSERT_TRUE(again);
  click(centre(*again));
  frame();
  EXPECT_TRUE(shows("inserts_ae"));
}

TEST_F(ConsoleMenus, SnapshotSavedRecalledAndDeleted) {
  const auto vox = add("Vox", "audio", "mono");
  frame();
  right_click(caption("MODULES"));
  // Counted with the menu already open, so the one step expected below is the save alone.
  const std::size_t before = steps();
  const auto save = find("Save Console Snapshot", Role::Button);
  ASSERT_TRUE(save);
  click(centre(*save));
  frame();
  ASSERT_EQ(app_.engine.session().mix_snapshots.size(), 1U);
  const std::string name = app_.engine.session().mix_snapshots[0].name;
  EXPECT_EQ(app_.status, "Saved " + name);
  EXPECT_EQ(steps(), before + 1);

  // The snapshot was taken with the fader at 0 dB. Moving it to -12 dB first means that reading 0
  // dB after the recall can only come from the snapshot.
  ASSERT_TRUE(app_.run("mix.volume", {{"track", vox.value}, {"db", -12.0}}).has_value());
  frame();
  right_click(caption("MODULES"));
  const auto recall = find(name, Role::Button);
  ASSERT_TRUE(recall);
  click(centre(*recall));
  frame();
  EXPECT_FLOAT_EQ(track(vox).mixer.volume_db, 0.0F);

  right_click(caption("MODULES"));
  // find gives only a rectangle, so the nodes are searched directly to read whether the recalled
  // snapshot's row is marked as selected.
  const auto shown = app_.gui_context->access().nodes();
  const auto selected = std::find_if(shown.begin(), shown.end(), [&](const auto& n) { return n.label == name; });
  ASSERT_NE(selected, shown.end());
  EXPECT_TRUE(selected->selected);
  const auto remove = find("Delete Snapshot", Role::Button);
  ASSERT_TRUE(remove);
  // The pointer only rests on this row. Its submenu, with one entry per snapshot name, is there
  // after two frames without a click.
  move(centre(*remove).x, centre(*remove).y);
  frame();
  frame();
  const auto doomed = find("Delete " + name, Role::Button);
  ASSERT_TRUE(doomed);
  click(centre(*doomed));
  frame();
  EXPECT_TRUE(app_.engine.session().mix_snapshots.empty());
}

TEST_F(ConsoleMenus, GroupMadeFromTheBoxAndLeftAgain) {
  const auto vox = add("Vox", "audio", "mono");
  const auto gtr = add("Gtr", "audio", "mono");
  // Both tracks are selected beforehand, so Gtr is already ticked when the new group is offered
  // from Vox's box and no tick has to be clicked.
  ASSERT_TRUE(app_.run("edit.select", {{"tracks", {vox.value, gtr.value}}, {"exact", true}}).has_value());
  frame();
  const auto box = find("Group for Vox", Role::ComboBox);
  ASSERT_TRUE(box);
  click(centre(*box));
  frame();
  const auto entry = find("New Group", Role::Button);
  ASSERT_TRUE(entry);
  // Hovering opens the submenu here too. The step count is read after that, so it covers only the
  // creation.
  move(centre(*entry).x, centre(*entry).y);
  frame();
  frame();
  const auto create = find("Create Group", Role::Button);
  ASSERT_TRUE(create);
  const std::size_t before = steps();
  click(centre(*create));
  frame();
  ASSERT_EQ(app_.engine.session().groups.size(), 1U);
  EXPECT_EQ(app_.engine.session().groups[0].name, "Group 1");
  EXPECT_EQ(app_.engine.session().groups[0].members, (std::vector<TrackId>{vox, gtr}));
  EXPECT_EQ(steps(), before + 1);
  frame();
  EXPECT_TRUE(find("Group for Vox", Role::ComboBox));

  click(centre(*find("Group for Vox", Role::ComboBox)));
  frame();
  // Vox leaves a group of two, which deletes the group instead of leaving Gtr in it alone.
  const auto leave = find("Remove from \xE2\x80\x9CGroup 1\xE2\x80\x9D", Role::Button);
  ASSERT_TRUE(leave);
  click(centre(*leave));
  frame();
  EXPECT_TRUE(app_.engine.session().groups.empty());
}

}  // namespace console_menus_test
