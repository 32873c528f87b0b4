// An applied effect joins the undo steps of its own slot, and only those.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/plugins/applied_effect.h"

namespace applied_effect_steps_test {

using davud_model::TrackId;

struct Step {
  std::string command;
  nlohmann::ordered_json params;
};

struct JoinCase {
  std::string name;
  std::vector<Step> steps;  // run after the fixture's first step, before the apply
  std::vector<std::string> history;  // the undo labels after joining
};

// The apply, as the engine records it: the insert taken off, one step.
void apply_effect(davud_engine::Engine& engine, std::size_t track_index, std::size_t slot) {
  // The snapshot has to come before the reset: it is the state the pushed step returns to, and a
  // later one would already lack the insert.
  const auto before = engine.snapshot();
  engine.session_mut().tracks.mut(track_index).mixer.inserts[slot].reset();
  engine.push_undo("Apply Effect", before);
}

// Each case gets a fresh engine, runs its steps, applies the effect on track 1 slot 0, joins, and
// compares the remaining undo labels from oldest to newest.
TEST(AppliedEffectSteps, JoinsOnlyTheStepsOfItsOwnSlot) {
  const auto insert = [](std::uint64_t track, int slot) {
    return Step{"mix.insert", {{"track", track}, {"slot", slot}, {"plugin", "compressor"}}};
  };
  const auto param = [](std::uint64_t track, int slot, double value) {
    return Step{"mix.insert_param", {{"track", track}, {"slot", slot}, {"param", "ratio"}, {"value", value}}};
  };
  const Step bypass{"mix.insert_bypass", {{"track", 1}, {"slot", 0}}};
  const Step preset{"mix.plugin_preset", {{"track", 1}, {"slot", 0}, {"params", {{"ratio", 6}}}, {"preset", "P"}}};
  const Step rename{"track.rename", {{"track", 1}, {"name", "Lead"}}};
  // Joining is all or nothing. The steps fold into the apply when an unbroken run of this slot's
  // steps leads back to its insert. With a rename in between, even the parameter step directly
  // before the apply stays separate, because the walk never reached the insert.
  const std::vector<JoinCase> cases = {
      {"insert, two parameters, apply", {insert(1, 0), param(1, 0, 3), param(1, 0, 5)}, {"Apply Effect"}},
      {"insert, bypass, preset, apply", {insert(1, 0), bypass, preset}, {"Apply Effect"}},
      {"insert right before the apply", {insert(1, 0)}, {"Apply Effect"}},
      {"inserted long ago", {insert(1, 0), rename}, {"Insert Plugin", "Rename Track", "Apply Effect"}},
      {"the walk stops at another label",
       {insert(1, 0), rename, param(1, 0, 3)},
       {"Insert Plugin", "Rename Track", "Set Plugin Parameter", "Apply Effect"}},
      {"a parameter of another slot ends the walk",
       {insert(1, 0), insert(1, 1), param(1, 1, 3), param(1, 0, 7)},
       {"Insert Plugin", "Insert Plugin", "Set Plugin Parameter", "Set Plugin Parameter", "Apply Effect"}},
      {"an insert on another track is not this effect's",
       {insert(1, 0), param(1, 0, 3), insert(2, 0), param(1, 0, 4)},
       {"Insert Plugin", "Set Plugin Parameter", "Insert Plugin", "Set Plugin Parameter", "Apply Effect"}},
      {"an effect inserted on another track right before", {insert(1, 0), rename, insert(2, 0)},
       {"Insert Plugin", "Rename Track", "Insert Plugin", "Apply Effect"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    davud_engine::Engine engine;
    using davud_model::track::TrackKind;
    // Track id 1 lands at index 0, so index 0 in apply_effect and TrackId{1} in the join below
    // mean the same track. Track 2 exists for the cases that insert elsewhere.
    for (const std::uint64_t id : {1, 2}) {
      engine.session_mut().tracks.push_back(davud_model::track::Track::create(
          TrackId{id}, "T", TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), {1, 2, 3}));
    }
    for (const auto& step : c.steps) {
      ASSERT_TRUE(engine.execute(step.command, step.params).has_value()) << step.command;
    }
    // The oldest undo entry holds the session from before the first step. It is read here because
    // the apply and the join both change the list.
    const auto document_before = engine.undo_list().empty() ? engine.snapshot() : engine.undo_list().front().session;
    apply_effect(engine, 0, 0);
    davud_ui::app::plugins::applied_effect_is_one_undo(engine, TrackId{1}, 0);
    EXPECT_EQ(engine.undo_history(), c.history);
    // With a longer history one undo takes back the apply alone, so comparing with the starting
    // document makes sense just for fully joined cases.
    if (c.history.size() == 1) {
      ASSERT_TRUE(engine.undo());
      EXPECT_EQ(engine.snapshot(), document_before) << "undo returns to before the effect was inserted";
    }
  }
}

}  // namespace applied_effect_steps_test
