// The rows of the separate, silence and fade commands as the engine runs
// them: their enabled predicates and the undo steps named by their labels.

#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/model/clip.h"
#include "edit_fixture.h"

namespace split_fade_rows_test {

using namespace edit_fixture;

// Runs rows of the edit command table through the engine, once where they must be refused and once
// where they must succeed. The refusal test starts from the fixture's session with nothing
// selected and compares whole error texts. The success test rebuilds its session for each row,
// lays out audio, clips and fades that give every command something to change, then checks the
// undo history and the journal. No row relies on what an earlier one left behind.
class SplitFadeRows : public EditTest {
 protected:
  SplitFadeRows() : EditTest(split_fade_session()) {}
};

// The parameters are empty, so the reason can only come from the session's state. Rows that need a
// range and rows that accept any selection answer with different texts, which shows which of the
// two predicates a row carries.
TEST_F(SplitFadeRows, EachIsRefusedByItsPredicateWithoutASelection) {
  constexpr std::string_view kRange = "make an edit selection first";
  constexpr std::string_view kSelection = "nothing is selected";
  const std::vector<std::pair<std::string, std::string_view>> rows = {
      {"edit.separate", kSelection},          {"edit.separate_on_grid", kRange}, {"edit.separate_at_transients", kRange},
      {"edit.rejoin", kSelection},            {"edit.consolidate", kRange},      {"edit.insert_silence", kRange},
      {"edit.remove_silence", kRange},        {"edit.fades_create", kRange},     {"edit.fades_delete", kSelection},
      {"edit.fade_to_start", kSelection},     {"edit.fade_to_end", kSelection},
  };
  for (const auto& [id, reason] : rows) {
    // The reason is copied into a std::string because a string_view cannot be appended to a string
    // with +.
    EXPECT_EQ(fail(id, Json::object()), "`" + id + "` is not available: " + std::string(reason));
  }
  // Adjusting a crossfade is always allowed and reads its clip first.
  EXPECT_EQ(fail("edit.crossfade_adjust", Json::object()), bad("edit.crossfade_adjust", "`clip` id required"));
}

// Each row needs parameters that really change the session, since a command that succeeds must add
// exactly one step, and that step must bear the row's label.
TEST_F(SplitFadeRows, EachSuccessIsOneUndoStepNamedByItsLabel) {
  struct Row {
    const char* id;
    Json params;
    const char* label;
  };
  // A `clip` of 0 is only a placeholder. Ids exist once the clips are added, so the loop below
  // puts the real one in.
  const std::vector<Row> rows = {
      {"edit.separate", {{"track", "A"}, {"at", 3000}}, "At Selection"},
      {"edit.separate_on_grid", {{"track", "A"}, {"start", 0}, {"end", 10'000}}, "On Grid"},
      {"edit.separate_at_transients", {{"track", "A"}, {"start", 0}, {"end", 20'000}}, "At Transients"},
      {"edit.consolidate", {{"track", "A"}, {"start", 0}, {"end", 10'000}}, "Merge into One Clip"},
      {"edit.insert_silence", {{"track", "A"}, {"start", 2000}, {"end", 3000}}, "Insert Silence"},
      {"edit.remove_silence", {{"track", "A"}, {"start", 0}, {"end", 20'000}}, "Remove Silence"},
      {"edit.fades_create", {{"track", "A"}, {"start", 0}, {"end", 2000}}, "Create..."},
      {"edit.fades_delete", {{"clip", 0}, {"side", "in"}}, "Delete"},
      {"edit.fade_to_start", {{"track", "A"}}, "Fade to Start"},
      {"edit.fade_to_end", {{"track", "A"}}, "Fade to End"},
      {"edit.crossfade_adjust", {{"clip", 0}, {"slide", 300}}, "Adjust Crossfade"},
      {"edit.rejoin", {{"track", "B"}, {"start", 12'000}, {"end", 12'000}}, "Rejoin Split"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    reset(split_fade_session());
    // A tone with a gap, a clip over it, and a crossfade into a split seam on B.
    load_audio([](std::int64_t f, std::size_t) {
      // Frames 4,000 to 8,000 sound and the rest are silent. The clip on A starts at 1,000 and
      // plays from frame 0, so the tone lies at 5,000 to 9,000 on the timeline, inside the ranges
      // given to the transient and silence rows.
      return f < 4000 || f > 8000 ? 0.0F : 0.5F * std::sin(static_cast<float>(f) * 0.13F);
    });
    const ClipId a = add_clip(kA, 1000, 15'000);
    clip_mut(a).fade_in = davud_model::clip::Fade{500, davud_model::clip::FadeShape::Linear, 0.0F};
    const ClipId y = add_clip(kB, 0, 10'000);
    // Covers 8,000 to 12,000 and so overlaps the clip before it by 2,000, the length of both fades
    // set below. That overlap is the crossfade which the adjust row slides.
    const ClipId x = add_clip(kB, 8000, 4000, kSource, 20'000);
    add_clip(kB, 12'000, 4000, kSource, 24'000);  // continues x's material: a seam to rejoin
    clip_mut(x).fade_in = davud_model::clip::Fade{2000, davud_model::clip::FadeShape::EqualPower, 0.0F};
    clip_mut(y).fade_out = davud_model::clip::Fade{2000, davud_model::clip::FadeShape::EqualPower, 0.0F};
    // Start equals end, so this is a point inside the clip on A. The two fade-to rows take their
    // position from it, while rows that work over a stretch of time bring their own start and end.
    select({kA}, 5000, 5000);
    Json params = row.params;
    // Only the clip on A has a plain fade-in to delete; the crossfade row needs the later clip of
    // the overlap. The id is a char pointer, so it is wrapped in a string_view to compare text
    // instead of addresses.
    if (params.contains("clip")) params["clip"] = std::string_view(row.id) == "edit.fades_delete" ? a.value : x.value;
    const auto steps = engine.undo_history().size();
    run(row.id, params);
    // Counted against the size before the run, and asserted so that back() below is not reached
    // with an empty history.
    ASSERT_EQ(engine.undo_history().size(), steps + 1);
    EXPECT_EQ(engine.undo_history().back(), row.label);
    // An exact count, not a difference: the direct edits of the set-up must leave no entry, so the
    // single one belongs to the command.
    ASSERT_EQ(engine.journal().size(), 1U);
  }
}

}  // namespace split_fade_rows_test
