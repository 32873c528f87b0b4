// Console snapshots through Engine::execute: saving, recalling, stepping,
// renaming, deleting and listing, and which snapshot the Console stands on.

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "davud/engine/cmd/catalogue.h"
#include "davud/engine/cmd/snapshots/snapshots.h"
#include "table_fixture.h"

namespace mix_snapshots_test {

using namespace table_fixture;
namespace snapshots = davud_engine::cmd::snapshots;

// Saves, recalls, steps through, renames, deletes and lists snapshots of the mixer on a small
// session of three tracks, mostly through the engine's commands. The helpers read and write the
// session directly, so a test can move a fader without adding an undo step and then see what a
// command makes of it. A snapshot is addressed by its position or its name, and positions follow
// the order of saving. Which snapshot is current is found by comparing the mix with the stored
// ones, so moving a fader is enough to leave it.
class MixSnapshots : public TableTest {
 protected:
  MixSnapshots() : TableTest(snapshots::specs()) {}
  void fader(std::size_t t, float db) { track_mut(t).mixer.volume_db = db; }
  float fader(std::size_t t) const { return track_at(t).mixer.volume_db; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& s : engine.session().mix_snapshots) out.push_back(s.name);
    return out;
  }
  std::optional<std::size_t> current() const { return snapshots::current(engine.session()); }
};

TEST_F(MixSnapshots, RowsCarryTheirTexts) {
  struct Row {
    std::string_view id, label;
    std::vector<std::string> menu;
    bool needs_snapshots, journaled;
  };
  const std::vector<std::string> studio{"Studio"};
  // Rows are compared by position, so this order must match that of `specs()`. `journaled` stands
  // for the undoable flag too, since the two agree in each row.
  const Row rows[] = {
      {"mix.snapshot_save", "Save Console Snapshot", studio, false, true},
      {"mix.snapshot_recall", "Recall Console Snapshot", {}, true, true},
      {"mix.snapshot_next", "Next Console Snapshot", studio, true, true},
      {"mix.snapshot_previous", "Previous Console Snapshot", studio, true, true},
      {"mix.snapshot_rename", "Rename Console Snapshot", {}, true, true},
      {"mix.snapshot_delete", "Delete Console Snapshot", {}, true, true},
      {"mix.snapshots", "Console Snapshots", {}, false, false},
  };
  const auto table = snapshots::specs();
  // Fatal, because the loop indexes `rows` by the table's size.
  ASSERT_EQ(table.size(), std::size(rows));
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(rows[i].id);
    // The fresh session holds no snapshots, so the commands that need one must give their reason
    // here.
    const auto info = table[i].info(engine);
    EXPECT_EQ(info.id, rows[i].id);
    EXPECT_EQ(info.label, rows[i].label);
    EXPECT_EQ(info.menu, rows[i].menu);
    EXPECT_EQ(table[i].journaled, rows[i].journaled);
    EXPECT_EQ(table[i].undoable, rows[i].journaled);
    EXPECT_EQ(info.disabled_reason.value_or(""), rows[i].needs_snapshots ? "no Console snapshot has been saved yet" : "");
    // The program's table carries these rows.
    const auto* found = davud_engine::cmd::find_command(rows[i].id);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->run, table[i].run);
  }
  EXPECT_EQ(table[4].params, "{name | index, to}");
}

TEST_F(MixSnapshots, SaveNames) {
  struct Case {
    Json name;
    std::string stored;
  };
  // A null here means that `name` is left out. A number counts as left out too and gets the
  // default name. The ideographic space is trimmed like an ASCII one, and 300 characters are cut
  // to 256.
  const Case cases[] = {
      {Json(), "Snapshot 1"},          {Json(7), "Snapshot 1"},        {"  Verse\u3000", "Verse"},
      {std::string(300, 'x'), std::string(256, 'x')},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty list; otherwise the second default would be `Snapshot 2` and
    // the index would grow.
    reset();
    Json params = Json::object();
    if (!c.name.is_null()) params["name"] = c.name;
    EXPECT_EQ(run("mix.snapshot_save", params), (Json{{"index", 0}, {"name", c.stored}, {"tracks", 3}}));
  }
  // A string that is blank or holds a control character is refused, unlike a number, which falls
  // back to the default. The bytes C2 85 are the UTF-8 form of the control character U+0085.
  for (const std::string name : {"   ", "a\tb", "bell\x07", "c1 \xC2\x85x"}) {
    EXPECT_EQ(fail("mix.snapshot_save", {{"name", name}}), bad("mix.snapshot_save", "a snapshot needs a name")) << name;
  }
}

TEST_F(MixSnapshots, DefaultNameTakesTheFirstFreeNumber) {
  run("mix.snapshot_save", {{"name", "Snapshot 1"}});
  run("mix.snapshot_save", {{"name", "Snapshot 3"}});
  // With 1 and 3 taken the free number is 2; counting the snapshots and adding one would give 3, a
  // name already in use.
  EXPECT_EQ(run("mix.snapshot_save")["name"], "Snapshot 2");
}

TEST_F(MixSnapshots, SavingANameAgainReplacesInPlace) {
  run("mix.snapshot_save", {{"name", "A"}});
  run("mix.snapshot_save", {{"name", "B"}});
  fader(0, -9.0F);
  // Saving under a known name overwrites that entry where it stands, so the positions of the
  // others do not shift.
  EXPECT_EQ(run("mix.snapshot_save", {{"name", "A"}})["index"], 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
  // Each stored entry pairs a track id with that track's mixer state, and the state must be the
  // one from the second save.
  EXPECT_EQ(engine.session().mix_snapshots[0].tracks[0].second.volume_db, -9.0F);
}

TEST_F(MixSnapshots, KeepsUpToSixtyFour) {
  for (int i = 0; i < 64; ++i) run("mix.snapshot_save", {{"name", fmt::format("s{}", i)}});
  EXPECT_EQ(fail("mix.snapshot_save", {{"name", "new"}}),
            bad("mix.snapshot_save", "a project keeps up to 64 snapshots: delete one first"));
  // Replacing does not lengthen the list, so it still works when all 64 places are taken.
  EXPECT_EQ(run("mix.snapshot_save", {{"name", "s5"}})["index"], 5);
}

TEST_F(MixSnapshots, WhichSnapshot) {
  run("mix.snapshot_save", {{"name", "A"}});
  run("mix.snapshot_save", {{"name", "B"}});
  struct Case {
    Json params;
    std::optional<std::size_t> index;
    std::string message;
  };
  // A non-negative whole `index` wins over `name`. With -1, 1.5 or "1" the index is passed over
  // and the name decides. Names are case-sensitive, so `b` does not find `B`, and parameters that
  // are not an object count as giving neither.
  const Case cases[] = {
      {{{"index", 0}, {"name", "B"}}, 0, ""},
      {{{"index", -1}, {"name", "B"}}, 1, ""},
      {{{"index", 1.5}, {"name", "A"}}, 0, ""},
      {{{"index", "1"}, {"name", "B"}}, 1, ""},
      {{{"index", 5}}, std::nullopt, "there is no snapshot 5"},
      {{{"name", "b"}}, std::nullopt, "there is no snapshot named `b`"},
      {Json::object(), std::nullopt, "give `name` or `index`"},
      {Json::array({0}), std::nullopt, "give `name` or `index`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    const auto found = snapshots::which(engine.session(), "mix.snapshot_recall", c.params);
    if (c.index) {
      // The fallback 99 is no valid position here, so a failed lookup shows up as a mismatch
      // instead of reading a missing value.
      EXPECT_EQ(found.value_or(99), *c.index);
      // The command is run with the same parameters to show that it resolves them as `which` does.
      EXPECT_EQ(run("mix.snapshot_recall", c.params)["index"], *c.index);
    } else {
      EXPECT_EQ(fail("mix.snapshot_recall", c.params), bad("mix.snapshot_recall", c.message));
    }
  }
}

TEST_F(MixSnapshots, RecallKeepsRoutingModeAndRecordState) {
  fader(0, -6.0F);
  fader(1, -12.0F);
  run("mix.snapshot_save", {{"name", "A"}});
  // The id is kept before the erase, since the last check needs it once the track itself is gone.
  const TrackId gone = track(2);
  engine.session_mut().tracks.erase(2);
  // Fader and mute are what the recall should bring back; automation mode, output and record arm
  // are what it should leave alone.
  auto& strip = track_mut(0).mixer;
  strip.volume_db = 3.0F;
  strip.mute = true;
  strip.automation_mode = davud_model::automation::AutomationMode::Write;
  strip.output = davud_model::mixer::Route{davud_model::mixer::Route::None{}};
  strip.record_arm = true;
  // A copy, not a reference, so it still holds the state before the recall when it is compared
  // below.
  const auto changed = track_at(0).mixer;
  fader(1, 0.0F);
  // The snapshot covers three tracks: two are set and the erased one is counted under `gone`,
  // without failing the recall.
  EXPECT_EQ(run("mix.snapshot_recall", {{"name", "A"}}), (Json{{"gone", 1}, {"index", 0}, {"name", "A"}, {"tracks", 2}}));
  EXPECT_EQ(fader(0), -6.0F);
  EXPECT_FALSE(track_at(0).mixer.mute);
  EXPECT_EQ(fader(1), -12.0F);
  EXPECT_EQ(track_at(0).mixer.automation_mode, changed.automation_mode);
  EXPECT_EQ(track_at(0).mixer.output, changed.output);
  EXPECT_TRUE(track_at(0).mixer.record_arm);
  // Recalling does not drop the entry of the missing track from the snapshot.
  EXPECT_EQ(engine.session().mix_snapshots[0].tracks[2].first, gone);
}

TEST_F(MixSnapshots, CurrentSnapshot) {
  EXPECT_EQ(current(), std::nullopt);
  fader(0, -1.0F);
  run("mix.snapshot_save", {{"name", "A"}});
  run("mix.snapshot_save", {{"name", "A2"}});  // the same mix
  // A and A2 hold the same mix, and the first match wins.
  EXPECT_EQ(current(), 0U);
  fader(0, -2.0F);
  EXPECT_EQ(current(), std::nullopt);
  run("mix.snapshot_save", {{"name", "B"}});
  EXPECT_EQ(current(), 2U);
  // A snapshot whose only track is gone never counts.
  engine.session_mut().mix_snapshots.insert(engine.session_mut().mix_snapshots.begin(),
                                            davud_model::mixer::MixSnapshot{"lost", {{TrackId{777777}, {}}}});
  engine.session_mut().mix_snapshots.insert(engine.session_mut().mix_snapshots.begin(),
                                            davud_model::mixer::MixSnapshot{"empty", {}});
  EXPECT_EQ(current(), 4U);
}

TEST_F(MixSnapshots, StepsWrapAround) {
  fader(0, -1.0F);
  run("mix.snapshot_save", {{"name", "A"}});
  fader(0, -2.0F);
  run("mix.snapshot_save", {{"name", "B"}});
  fader(0, -3.0F);  // stands on none
  // From a mix that matches no snapshot, next goes to the first one; previous, further down, goes
  // to the last.
  EXPECT_EQ(run("mix.snapshot_next")["index"], 0);
  EXPECT_EQ(fader(0), -1.0F);
  EXPECT_EQ(run("mix.snapshot_next")["index"], 1);
  // From the last of two snapshots, next returns to position 0.
  EXPECT_EQ(run("mix.snapshot_next")["index"], 0);
  EXPECT_EQ(run("mix.snapshot_previous")["index"], 1);
  EXPECT_EQ(run("mix.snapshot_previous")["index"], 0);
  fader(0, -3.0F);
  EXPECT_EQ(run("mix.snapshot_previous")["index"], 1);
  EXPECT_EQ(fader(0), -2.0F);
  EXPECT_EQ(snapshots::step(engine, true).has_value(), true);
}

TEST_F(MixSnapshots, StepWithoutSnapshots) {
  // Calling `step` directly passes by the availability check of the command table and reaches the
  // handler's own refusal. `false` means backwards, as the command in the message shows.
  const auto answer = snapshots::step(engine, false);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().display(), bad("mix.snapshot_previous", "there is no Console snapshot yet"));
}

TEST_F(MixSnapshots, RenameAndDelete) {
  run("mix.snapshot_save", {{"name", "A"}});
  run("mix.snapshot_save", {{"name", "B"}});
  // The new name is trimmed before it is compared, so ` A ` clashes with `A`.
  EXPECT_EQ(fail("mix.snapshot_rename", {{"index", 1}, {"to", " A "}}),
            bad("mix.snapshot_rename", "there is a snapshot named `A` already"));
  EXPECT_EQ(fail("mix.snapshot_rename", {{"index", 1}}), bad("mix.snapshot_rename", "`to` required"));
  EXPECT_EQ(fail("mix.snapshot_rename", {{"index", 1}, {"to", "\t"}}), bad("mix.snapshot_rename", "a snapshot needs a name"));
  // Renaming a snapshot to the name it already has is no clash with itself.
  EXPECT_EQ(run("mix.snapshot_rename", {{"index", 1}, {"to", "B"}}), (Json{{"index", 1}, {"name", "B"}}));
  EXPECT_EQ(run("mix.snapshot_rename", {{"name", "B"}, {"to", "Chorus"}}), (Json{{"index", 1}, {"name", "Chorus"}}));
  EXPECT_EQ(run("mix.snapshots"), Json::parse(R"([{"name":"A","tracks":3},{"name":"Chorus","tracks":3}])"));
  EXPECT_EQ(run("mix.snapshot_delete", {{"index", 0}}), (Json{{"left", 1}, {"name", "A"}}));
  EXPECT_EQ(run("mix.snapshot_delete", {{"name", "Chorus"}}), (Json{{"left", 0}, {"name", "Chorus"}}));
  // Both snapshots are deleted by now. Availability is checked before the parameters, so each
  // command gives the same reason whatever it was passed.
  for (const std::string_view id :
       {"mix.snapshot_recall", "mix.snapshot_next", "mix.snapshot_previous", "mix.snapshot_rename", "mix.snapshot_delete"}) {
    EXPECT_EQ(fail(id, {{"index", 0}, {"to", "x"}}),
              fmt::format("`{}` is not available: no Console snapshot has been saved yet", id));
  }
}

TEST_F(MixSnapshots, UndoStepsAndListLeavesNoTrace) {
  run("mix.snapshot_save", {{"name", "A"}});
  // This move is not a command and leaves no undo step, but undoing the recall must still bring it
  // back.
  fader(0, -5.0F);
  run("mix.snapshot_recall", {{"index", 0}});
  run("mix.snapshots");
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"Save Console Snapshot", "Recall Console Snapshot"}));
  // The listing in between added no step, so this undoes the recall and not the save.
  run("edit.undo");
  EXPECT_EQ(fader(0), -5.0F);
}

}  // namespace mix_snapshots_test
