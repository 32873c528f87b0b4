// Space Clips through Engine::execute.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_fixture.h"

namespace spacing_cmd_test {

using namespace edit_fixture;

// These tests place clips, run the spacing command on them and check where each one starts
// afterwards, along with the reported number of clips and the gap in samples. The clips are named
// in the parameters or, if these leave them out, taken from the edit selection.
class CmdEditSpacing : public EditTest {};

TEST_F(CmdEditSpacing, SpacingCases) {
  struct Placement {
    std::size_t track;
    std::int64_t start;
    std::int64_t length;
    bool locked;
  };
  struct Case {
    const char* name;
    std::vector<Placement> clips;  // all chosen
    Json params;
    std::int64_t placed;
    std::int64_t gap;
    std::vector<std::int64_t> starts;  // afterwards, in the order given
  };
  // Each start builds on the clip placed before it. End to start gives 1,000 + 100 = 1,100, then
  // 1,100 + 200 = 1,300. With a gap of -600 from start to start, 1,000 leads to 400, and the next
  // would be -200 but stops at 0. Lone and locked clips are left out of the count.
  const Case cases[] = {
      {"start to start with a gap", {{0, 5'000, 100, false}, {0, 7'000, 100, false}, {0, 70'000, 100, false}},
       {{"mode", "start_to_start"}, {"gap", 48'000}}, 3, 48'000, {5'000, 53'000, 101'000}},
      {"end to start without a gap", {{0, 1'000, 100, false}, {0, 5'000, 200, false}, {0, 9'000, 300, false}},
       Json::object(), 3, 0, {1'000, 1'100, 1'300}},
      {"sorted by start, not by list order", {{0, 9'000, 300, false}, {0, 1'000, 100, false}},
       {{"gap", {{"seconds", 0.5}}}}, 2, 24'000, {25'100, 1'000}},
      {"a negative gap stops at 0", {{0, 1'000, 100, false}, {0, 3'000, 100, false}, {0, 6'000, 100, false}},
       {{"mode", "start_to_start"}, {"gap", -600}}, 3, -600, {1'000, 400, 0}},
      {"each track on its own; a lone clip stays", {{0, 1'000, 100, false}, {0, 8'000, 100, false}, {1, 500, 100, false}},
       Json::object(), 2, 0, {1'000, 1'100, 500}},
      {"a locked clip neither moves nor counts", {{0, 1'000, 100, false}, {0, 2'000, 100, true}, {0, 5'000, 100, false}},
       Json::object(), 2, 0, {1'000, 2'000, 1'100}},
      {"a mode that is not a text counts as absent", {{0, 1'000, 100, false}, {0, 5'000, 200, false}},
       {{"mode", 3}}, 2, 0, {1'000, 1'100}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    reset();
    std::vector<ClipId> ids;
    Json list = Json::array();
    // The ids are kept in the order of `clips`, not sorted by start, because the check below pairs
    // them with `starts` by index.
    for (const Placement& p : k.clips) {
      ids.push_back(add_clip(p.track, p.start, p.length));
      clip_mut(ids.back()).edit_locked = p.locked;
      list.push_back(ids.back().value);
    }
    Json params = k.params;
    params["clips"] = list;
    EXPECT_EQ(run("edit.space_clips", params), (Json{{"clips", k.placed}, {"gap", k.gap}}));
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(start_of(ids[i]), k.starts[i]) << i;
  }
}

TEST_F(CmdEditSpacing, Failures) {
  const ClipId a = add_clip(0, 1'000, 100);
  const ClipId b = add_clip(0, 5'000, 100);
  const std::string id = "edit.space_clips";
  EXPECT_EQ(fail(id, {{"clips", {a.value, b.value}}, {"mode", "middle"}}), bad(id, "unknown mode `middle`"));
  EXPECT_EQ(fail(id, {{"clips", {a.value}}}), bad(id, "select two or more clips"));
  EXPECT_EQ(fail(id, {{"clips", {a.value, b.value}}, {"gap", "wide"}}), bad(id, "cannot parse position `wide`"));
  // With neither parameters nor a selection the command is refused as unavailable, a different
  // message from the one for too few clips.
  EXPECT_EQ(fail(id), "`edit.space_clips` is not available: nothing is selected");
  edit_mut().selected_clips = {a, b};
  // The selection now stands in for `clips`: the first clip ends at 1,100, and the gap of 10 puts
  // b at 1,110.
  EXPECT_EQ(run(id, {{"gap", 10}}), (Json{{"clips", 2}, {"gap", 10}}));
  EXPECT_EQ(start_of(b), 1'110);
  EXPECT_EQ(engine.undo_history().back(), "Space Clips\u2026");
}

}  // namespace spacing_cmd_test
