// An applied effect becomes one undo step with the steps that inserted and
// set up that very processor, and with no other.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/sound_app.h"

namespace applied_effect_test {

using davud_ui::SoundApp;
using nlohmann::ordered_json;

// One edit made through run(). A kind other than "insert", "param" or "bypass" takes the rename
// branch, where the slot plays no part.
struct Step {
  std::string kind;  // "insert", "param", "bypass", "rename"
  std::uint64_t slot = 0;
};

struct Case {
  const char* name;
  std::vector<Step> steps;  // before the apply, which is always of slot 0
  std::vector<std::string> tail;  // the labels the history ends with afterwards
};

class AppliedEffect : public ::testing::Test {
 protected:
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  davud_model::TrackId track{};

  // Besides the run the framework makes before each test, the table test calls this once per case.
  // Each call adds one more track to the same app and points `track` at it, so the earlier tracks
  // and their undo steps stay below in the history.
  void SetUp() override {
    auto made = app.run("track.new", {{"name", "Gtr"}, {"kind", "audio"}});
    ASSERT_TRUE(made.has_value()) << made.error();
    track = app.engine.session().tracks.back().id;
  }
  void run(const Step& step) {
    ordered_json params{{"track", track.value}, {"slot", step.slot}};
    std::string id;
    if (step.kind == "insert") {
      id = "mix.insert";
      params["plugin"] = "compressor";
    } else if (step.kind == "param") {
      id = "mix.insert_param";
      params["param"] = "threshold";
      // The length of the undo list makes the value new for each step: with two steps in the list
      // it is -12.0, with three -13.0.
      params["value"] = -10.0 - static_cast<double>(app.engine.undo_list().size());
    } else if (step.kind == "bypass") {
      id = "mix.insert_bypass";
    } else {
      id = "track.rename";
      // The whole object is replaced, not extended, so the rename is sent without a slot.
      params = {{"track", track.value}, {"name", "Gtr " + std::to_string(app.engine.undo_list().size())}};
    }
    auto done = app.run(id, params);
    ASSERT_TRUE(done.has_value()) << id << ": " << done.error();
  }
  // The apply's own step: the insert printed and taken off the track.
  void apply_slot_zero() {
    // The snapshot has to come before the edit, as it is the state that undoing this step goes
    // back to.
    const auto before = app.engine.snapshot();
    auto& session = app.engine.session_mut();
    // The slot is emptied in place, so a processor in slot 1 keeps its number.
    session.tracks.mut(*session.track_index(track)).mixer.inserts[0].reset();
    app.engine.push_undo("Apply Effect", before);
  }
  // Gives the newest `count` labels, oldest first: of five labels and a count of 2, the first
  // three are erased. A shorter history comes back whole.
  std::vector<std::string> tail(std::size_t count) {
    auto labels = app.engine.undo_history();
    if (labels.size() > count) labels.erase(labels.begin(), labels.end() - static_cast<std::ptrdiff_t>(count));
    return labels;
  }
};

TEST_F(AppliedEffect, OnlyTheStepsOfThatProcessorAreJoined) {
  const std::vector<Case> cases = {
      // "" stands for the step that made the track.
      {"inserted just before", {{"insert", 0}}, {"", "Apply Effect"}},
      {"inserted and set up", {{"insert", 0}, {"param", 0}, {"bypass", 0}}, {"", "Apply Effect"}},
      {"inserted long ago", {{"insert", 0}, {"rename", 0}}, {"Insert Plugin", "Rename Track", "Apply Effect"}},
      {"a rename in the set-up", {{"insert", 0}, {"rename", 0}, {"param", 0}},
       {"Rename Track", "Set Plugin Parameter", "Apply Effect"}},
      // The labels alone would join these; the steps concern another processor.
      {"another slot was inserted", {{"insert", 0}, {"insert", 1}}, {"Insert Plugin", "Insert Plugin", "Apply Effect"}},
      {"another slot was set up", {{"insert", 0}, {"insert", 1}, {"param", 1}},
       {"Insert Plugin", "Set Plugin Parameter", "Apply Effect"}},
  };
  for (const auto& c : cases) {
    SetUp();
    // Read before the steps run, while the newest label is still that of the track just made.
    const std::string made = app.engine.undo_history().back();
    for (const auto& step : c.steps) run(step);
    apply_slot_zero();
    app.applied_effect_is_one_undo(track, 0);
    auto expected = c.tail;
    for (auto& label : expected)
      if (label.empty()) label = made;
    // In a joined case the track's own label must stand right before "Apply Effect"; a set-up step
    // left unjoined would take its place in the tail.
    EXPECT_EQ(tail(expected.size()), expected) << c.name;
  }
}

TEST_F(AppliedEffect, UndoingTheJoinedStepReturnsToBeforeTheEffectWasInserted) {
  // A copy, so the edits below cannot change what the undone state is compared with.
  const auto before = app.engine.session().tracks.back().mixer.inserts;
  run({"insert", 0});
  run({"param", 0});
  apply_slot_zero();
  app.applied_effect_is_one_undo(track, 0);
  ASSERT_TRUE(app.engine.undo());
  EXPECT_EQ(app.engine.session().tracks[*app.engine.session().track_index(track)].mixer.inserts, before);
}

TEST_F(AppliedEffect, ARefusedApplyShowsTheErrorAndJoinsNothing) {
  run({"insert", 0});
  // An open window on the slot lets the test see that a refused apply leaves it open.
  app.state.plugin_windows = {{track.value, 0}};
  const auto steps = app.engine.undo_list().size();
  app.apply_effect(track, 0);
  EXPECT_FALSE(app.status.empty());
  EXPECT_EQ(app.engine.undo_list().size(), steps);
  EXPECT_EQ(app.state.plugin_windows.size(), 1u);
}

}  // namespace applied_effect_test
