// The Clip Chain commands through Engine::execute: copy, cut, clear and paste
// of the clip-effect settings kept in the edit state.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/clipboard.h"
#include "edit_fixture.h"

namespace clip_effects_test {

using namespace edit_fixture;

// Checks how the clip-effect commands move settings between the edit state and the clipboard. A
// clip's settings are number values under `clip_fx.<clip>.<name>`, and its bypass is a flag under
// `clip_fx.bypass.<clip>`. Copy and cut strip the prefix and keep bare names on the clipboard, and
// paste puts the prefix of each target clip back on. The constructor fills the state with clips 1,
// 2, 10 and 12 plus an unrelated value, so a prefix matched too loosely shows up as a wrong count
// or a missing key.
class CmdEditClipEffects : public EditTest {
 protected:
  // Ids 10 and 12 begin with the digit of clip 1, so matching `clip_fx.1` without the closing dot
  // would catch them as well.
  CmdEditClipEffects() {
    auto& edit = edit_mut();
    edit.values = {{"clip_fx.1.gain", 3.0},   {"clip_fx.1.tone", 0.5}, {"clip_fx.10.gain", -2.0},
                   {"clip_fx.12.gain", 1.0},  {"clip_fx.2.drive", 7.0}, {"other.value", 9.0}};
    edit.flags.insert("clip_fx.bypass.1");
    edit.flags.insert("clip_fx.bypass.2");
  }

  std::map<std::string, double> values() const { return edit().values; }
  bool bypassed(int clip) const { return edit().flags.contains("clip_fx.bypass." + std::to_string(clip)); }
};

TEST_F(CmdEditClipEffects, CopyTakesTheFirstClipOnlyIntoAnOtherwiseEmptyClipboard) {
  engine.clipboard().clips = {{}};  // an earlier copy of track material
  engine.clipboard().length = 500;
  const auto before = engine.snapshot();
  // `clips` counts the three ids given, but `copied` is 2 because only clip 1, the first, is read.
  // The comparison with a fresh clipboard below also proves that the old clips and the length of
  // 500 are gone.
  EXPECT_EQ(run("edit.copy_clip_effects", Json::parse(R"({"clips": [1, 2, 12]})")),
            Json::parse(R"({"clips": 3, "copied": 2, "removed": 0})"));
  davud_engine::Clipboard want;
  want.named_values = {{"gain", 3.0}, {"tone", 0.5}};
  EXPECT_EQ(engine.clipboard(), want);
  EXPECT_EQ(engine.snapshot(), before) << "a copy does not touch the session";
  EXPECT_TRUE(engine.undo_history().empty());
  EXPECT_FALSE(engine.execute("edit.paste", Json::object()).has_value())
      << "plain paste has no clips to paste after a clip-effects copy";
}

TEST_F(CmdEditClipEffects, CutRemovesOnlyTheClipsOwnPrefix) {
  // `removed` counts the values gain and tone. The bypass flag goes as well but is not counted.
  EXPECT_EQ(run("edit.cut_clip_effects", Json::parse(R"({"clip": 1})")),
            Json::parse(R"({"clips": 1, "copied": 2, "removed": 2})"));
  const std::map<std::string, double> left = {
      {"clip_fx.10.gain", -2.0}, {"clip_fx.12.gain", 1.0}, {"clip_fx.2.drive", 7.0}, {"other.value", 9.0}};
  EXPECT_EQ(values(), left);
  EXPECT_FALSE(bypassed(1));
  EXPECT_TRUE(bypassed(2));
  EXPECT_EQ(engine.clipboard().named_values.size(), 2U);
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Clip Chain"});
}

TEST_F(CmdEditClipEffects, ClearRemovesValuesAndBypassAndReportsTheEarlierCopy) {
  run("edit.copy_clip_effects", Json::parse(R"({"clip": 2})"));
  // `copied` is the one value still on the clipboard from clip 2, not something this command did.
  // `removed` is two values of clip 1 plus one of clip 2, and clip 77, which has none, adds
  // nothing and causes no error.
  EXPECT_EQ(run("edit.clear_clip_effects", Json::parse(R"({"clips": [1, 2, 77]})")),
            Json::parse(R"({"clips": 3, "copied": 1, "removed": 3})"));
  EXPECT_FALSE(bypassed(1));
  EXPECT_FALSE(bypassed(2));
  EXPECT_FALSE(values().contains("clip_fx.1.gain"));
  EXPECT_TRUE(values().contains("clip_fx.10.gain"));
}

TEST_F(CmdEditClipEffects, ClearOfAClipWithoutValuesStillDropsItsBypass) {
  // The flag stands alone, without any `clip_fx.5.` value, so a clear that looked at the values
  // alone would leave it behind.
  edit_mut().flags.insert("clip_fx.bypass.5");
  EXPECT_EQ(run("edit.clear_clip_effects", Json::parse(R"({"clip": 5})")),
            Json::parse(R"({"clips": 1, "copied": 0, "removed": 0})"));
  EXPECT_FALSE(bypassed(5));
}

TEST_F(CmdEditClipEffects, PasteReplacesTheWholeSetAndKeepsBypass) {
  run("edit.copy_clip_effects", Json::parse(R"({"clip": 12})"));  // {"gain": 1}
  // Clip 1 loses its own gain and tone before the clipboard's single gain is written, so its old
  // settings are not merged with the new ones.
  EXPECT_EQ(run("edit.paste_clip_effects", Json::parse(R"({"clips": [1, 3]})")), Json::parse(R"({"clips": 2})"));
  EXPECT_EQ(values().at("clip_fx.1.gain"), 1.0);
  EXPECT_FALSE(values().contains("clip_fx.1.tone")) << "names not on the clipboard are gone";
  EXPECT_EQ(values().at("clip_fx.3.gain"), 1.0) << "ids are not checked against the session";
  EXPECT_TRUE(bypassed(1));
  EXPECT_EQ(engine.clipboard().named_values.size(), 1U) << "paste leaves the clipboard";
  // The copy before it left no entry, so the paste is the only step to undo.
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Paste Clip Chain"});
}

TEST_F(CmdEditClipEffects, ClipsComeFromTheSelectionWithoutParameters) {
  // Clip 2 is put first to show that the order of the selection decides, not the lowest id. Taking
  // clip 1 would have copied two values.
  edit_mut().selected_clips = {ClipId{2}, ClipId{1}};
  EXPECT_EQ(run("edit.copy_clip_effects"), Json::parse(R"({"clips": 2, "copied": 1, "removed": 0})"));
  EXPECT_EQ(engine.clipboard().named_values, (std::vector<std::pair<std::string, double>>{{"drive", 7.0}}));
}

TEST_F(CmdEditClipEffects, FailuresChangeNothing) {
  // Something must have been copied, or the paste case would stop at the availability check
  // instead of reaching its own message.
  run("edit.copy_clip_effects", Json::parse(R"({"clip": 2})"));
  struct Case {
    const char* id;
    const char* params;
    const char* message;
  };
  // Entries that are not usable ids, such as "x" and -1, give the same message as an empty list.
  // In the last case clip 1 does have effects, but only the first clip counts, and that is clip 5.
  const Case cases[] = {
      {"edit.copy_clip_effects", R"({"clips": []})", "select a clip"},
      {"edit.cut_clip_effects", R"({"clips": ["x"]})", "select a clip"},
      {"edit.clear_clip_effects", R"({"clips": [-1]})", "select a clip"},
      {"edit.paste_clip_effects", R"({"clips": []})", "select a clip"},
      {"edit.copy_clip_effects", R"({"clip": 5})", "the clip has no clip effects"},
      {"edit.cut_clip_effects", R"({"clips": [5, 1]})", "the clip has no clip effects"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fail(c.id, Json::parse(c.params)), bad(c.id, c.message)) << c.id << " " << c.params;
  }
}

// These refusals come from the availability check and read differently from bad parameters. Copy
// needs a selection only when no clip is named: the tests above name clips and run with nothing
// selected.
TEST_F(CmdEditClipEffects, PredicatesGuardTheDefaultTargets) {
  EXPECT_EQ(engine.execute("edit.copy_clip_effects", Json::object()).error().display(),
            "`edit.copy_clip_effects` is not available: nothing is selected");
  EXPECT_EQ(engine.execute("edit.paste_clip_effects", Json::object()).error().display(),
            "`edit.paste_clip_effects` is not available: no clip effects have been copied");
}

}  // namespace clip_effects_test
