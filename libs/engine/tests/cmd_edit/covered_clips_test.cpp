// "Keep covered clips": a clip moved, duplicated or pasted over another
// leaves the covered clip whole in the track when the project keeps covered
// clips, and cuts it away when it does not.

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "edit_fixture.h"

namespace covered_clips_test {

using namespace edit_fixture;

class CoveredClips : public EditTest {
 public:
  using EditTest::engine;
  using EditTest::run;
  using EditTest::select;
};

TEST_F(CoveredClips, AClipPutOverAnotherLeavesItWholeOnlyWhenTheProjectKeepsIt) {
  // Track A: the clip that goes over, [0, 2000), and X, the one it lands on, [4000, 7000).
  struct Case {
    const char* name;
    std::function<void(CoveredClips&)> act;
    std::vector<Extent> kept;  // "Keep covered clips" on
    std::vector<Extent> cut;   // off
  };
  const std::vector<Case> cases = {
      {"moved",
       [](CoveredClips& t) {
         t.run("edit.move_clips", {{"clips", {t.engine.session().tracks[0].clips()[0].id.value}}, {"to", 4500}});
       },
       {{4000, 3000}, {4500, 2000}},
       {{4000, 500}, {4500, 2000}, {6500, 500}}},
      {"duplicated",
       [](CoveredClips& t) {
         t.select({0}, 3000, 5000);
         t.run("edit.duplicate");
       },
       // The copy of [3000, 5000) holds X's first second, 1000 in: it lands at 6000.
       {{0, 2000}, {4000, 3000}, {6000, 1000}},
       {{0, 2000}, {4000, 2000}, {6000, 1000}}},
      {"pasted",
       [](CoveredClips& t) {
         t.run("edit.copy", {{"tracks", {"A"}}, {"start", 0}, {"end", 2000}});
         t.select({0}, 4500, 4500);
         t.run("edit.paste");
       },
       {{0, 2000}, {4000, 3000}, {4500, 2000}},
       {{0, 2000}, {4000, 500}, {4500, 2000}, {6500, 500}}},
  };
  for (const Case& c : cases) {
    for (const bool keep : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (keep ? ", covered clips kept" : ", covered clips cut"));
      reset();
      add_clip(0, 0, 2000);
      add_clip(0, 4000, 3000);
      run("options.layered_editing", {{"value", keep}});
      c.act(*this);
      EXPECT_EQ(extents(0), keep ? c.kept : c.cut);
    }
  }
}

TEST_F(CoveredClips, UndoOfAClipLaidOverAnotherLeavesTheCoveredOneAsItWas) {
  add_clip(0, 0, 2000);
  const ClipId under = add_clip(0, 4000, 3000);
  run("options.layered_editing", {{"value", true}});
  run("edit.copy", {{"tracks", {"A"}}, {"start", 0}, {"end", 2000}});
  select({0}, 4500, 4500);
  run("edit.paste");
  ASSERT_EQ(extents(0), (std::vector<Extent>{{0, 2000}, {4000, 3000}, {4500, 2000}}));
  // Undo takes the pasted clip away and leaves the covered one as it was.
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 2000}, {4000, 3000}}));
  EXPECT_EQ(start_of(under), 4000);
}

}  // namespace covered_clips_test
