// The rules of the floating windows' pass: a processor window's titles,
// cascade, key, and the steps of a hosted plug-in's editor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/ui/panels/floating.h"

namespace floating_pass_test {

namespace pn = davud_ui::panels;

// Checks the pure rules behind the floating windows with tables of inputs and expected results,
// without opening a window or an engine. The first test covers the texts, offsets and keys derived
// from a slot number and the prefixes that mark a hosted plug-in; the second covers the choice of
// editor step.
TEST(ProcessorWindowRules, TitlesCascadeAndKey) {
  struct Case {
    std::uint64_t slot;
    std::string title;
    float offset;
    std::string key;
  };
  // Titles count inserts from 1 while keys keep the raw slot. The offset grows by 22 a slot, so
  // slot 2 gives 44 and slot 12 gives 264.
  const std::vector<Case> cases = {
      {0, "Vox · insert 1", 0.0F, "plugin-7-0"},
      {2, "Vox · insert 3", 44.0F, "plugin-7-2"},
      {12, "Vox · insert 13", 264.0F, "plugin-7-12"},
      {30, "Vox · insert 31", 264.0F, "plugin-7-30"},  // past slot 12 the offset stays
      {pn::kInstrumentSlot, "Vox · instrument", 0.0F, "plugin-7-18446744073709551615"},
      {pn::kCurveEqSlot, "Vox · curve EQ", 264.0F, "plugin-7-18446744073709551614"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pn::short_title("Vox", c.slot), c.title);
    EXPECT_FLOAT_EQ(pn::cascade_offset(c.slot), c.offset) << c.slot;
    EXPECT_EQ(pn::window_key(7, c.slot), c.key);
  }
  EXPECT_EQ(pn::full_title("Vox", 1, "Compressor"), "Vox · insert 2 · Compressor");
  EXPECT_TRUE(pn::hosted("vst3:abc"));
  EXPECT_TRUE(pn::hosted("clap:org.x"));
  EXPECT_TRUE(pn::hosted("au:aufx"));
  EXPECT_FALSE(pn::hosted("eq_7band"));
  // The colon is part of the prefix: a bare "vst3" is not hosted.
  EXPECT_FALSE(pn::hosted("vst3"));
}

TEST(ProcessorWindowRules, HostedEditorStepsWaitTwoAndAHalfSeconds) {
  using pn::EditorStep;
  struct Case {
    bool has;
    bool open;
    double waited;
    EditorStep step;
  };
  // Waiting time matters only while there is no editor, and 2.5 itself already draws.
  const std::vector<Case> cases = {
      {true, true, 0.0, EditorStep::EditorShowing},
      {true, false, 0.0, EditorStep::OpenEditor},
      {true, false, 10.0, EditorStep::OpenEditor},  // an editor that shows up late is still opened
      {false, false, 0.0, EditorStep::Wait},
      {false, false, 2.49, EditorStep::Wait},
      {false, false, 2.5, EditorStep::Draw},
      {false, true, 3.0, EditorStep::Draw},
  };
  for (const Case& c : cases) EXPECT_EQ(pn::editor_step(c.has, c.open, c.waited), c.step) << c.waited;
}

}  // namespace floating_pass_test
