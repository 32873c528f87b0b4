// The preset store: factory presets, kept parameters, user preset files judged
// by xmllint, stepping order, save names, delete, and files that change nothing.

#include "strip_fixture.h"

#include <array>
#include <string>
#include <vector>

namespace sulm_preset_store_test {

using sulm_testing::quoted;
using sulm_testing::run;
using sulm_testing::ScratchHome;
using sulm_testing::TreeProcessor;

// Non-default engine settings, to see that presets keep them.
void set_engine(TreeProcessor& p) {
  // These five ids are the ones presets leave alone, and the values must differ from the defaults,
  // or a preset that reset them would go unnoticed.
  p.set_plain("quality", 2);
  p.set_plain("linPhase", 1);
  p.set_plain("opLevel", 3);
  p.set_plain("noise", 0);
  p.set_plain("bypass", 1);
}

// Mirrors the values in set_engine, so the two change together. Exact comparison works because
// these are switches and choices, which hold whole numbers.
void expect_engine_kept(const TreeProcessor& p) {
  EXPECT_EQ(p.plain("quality"), 2.0f);
  EXPECT_EQ(p.plain("linPhase"), 1.0f);
  EXPECT_EQ(p.plain("opLevel"), 3.0f);
  EXPECT_EQ(p.plain("noise"), 0.0f);
  EXPECT_EQ(p.plain("bypass"), 1.0f);
}

// Compares normalised values, so one check fits gains, frequencies and switches alike. A failed
// ASSERT leaves this helper but not the test that called it.
void expect_all_default_but(const TreeProcessor& p, const std::vector<std::string>& except) {
  for (juce::AudioProcessorParameter* parameter : p.getParameters()) {
    const auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
    ASSERT_NE(ranged, nullptr);
    const std::string id = ranged->paramID.toStdString();
    // The store itself says which ids are kept, so this check follows a change to that set, while
    // set_engine and expect_engine_kept need editing by hand.
    if (p.presets.is_kept(id) || std::find(except.begin(), except.end(), id) != except.end()) continue;
    EXPECT_FLOAT_EQ(ranged->getValue(), ranged->getDefaultValue()) << id;
  }
}

TEST(SulmPresetStore, FactoryListNamesAndCategories) {
  TreeProcessor p;
  const auto factory = p.presets.factory_presets();
  // The loop below reads factory[i] for 14 positions, so a shorter list must end the test here.
  ASSERT_EQ(factory.size(), 14u);
  const std::array<std::pair<const char*, const char*>, 14> expected{{
      {"Default", "Init"}, {"Vocal - Mic Pre Natural", "Vocal"}, {"Vocal - Premium Input", "Vocal"},
      {"Vocal - De-Ess & Air", "Vocal"}, {"Voice-Over - Broadcast", "Vocal"},
      {"Acoustic Guitar - Open", "Instruments"}, {"Bass DI - Instrument Input", "Instruments"},
      {"Electric Guitar DI", "Instruments"}, {"Piano - Clear", "Instruments"}, {"Kick - Body & Click", "Drums"},
      {"Snare - Crack", "Drums"}, {"Drum Bus - Glue", "Bus"}, {"Limiter - Soft Peak Control", "Utility"},
      {"Air Only", "Utility"}}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_STREQ(factory[i].name, expected[i].first);
    EXPECT_STREQ(factory[i].category, expected[i].second);
    // Catches a misspelt id in a preset's value list, which has no parameter to set.
    for (const auto& [id, value] : factory[i].values) EXPECT_NE(p.apvts.getParameter(id), nullptr) << id;
  }
}

TEST(SulmPresetStore, FactoryPresetsSetTheirValuesAndKeepEngineSettings) {
  // Declared before the processor and therefore destroyed after it, so the scratch folder outlasts
  // the store that uses it. The other tests here keep the same order.
  ScratchHome home("factory");
  TreeProcessor p;
  set_engine(p);
  // 55 is away from the default, 28, so the check that all but Air are at default fails if loading
  // a preset skips the reset.
  p.set_plain("gain", 55);
  p.presets.load_factory(13);  // "Air Only"
  EXPECT_FLOAT_EQ(p.plain("air"), 6.0f);
  // Neither this switch nor the next is listed as an exception below, so 0 and 1 are also their
  // defaults.
  EXPECT_EQ(p.plain("compOn"), 0.0f);
  EXPECT_EQ(p.plain("eqOn"), 1.0f);
  expect_all_default_but(p, {"air"});
  expect_engine_kept(p);
  EXPECT_EQ(p.presets.current_name(), "Air Only");

  // Loaded on top of the previous preset on purpose: Air has to move from 6 to 4, with no return
  // to the defaults in between by the test.
  p.presets.load_factory(2);  // "Vocal - Premium Input"
  EXPECT_EQ(p.plain("premium"), 1.0f);
  EXPECT_EQ(p.plain("lineInst"), 0.0f);
  // The value travels through the normalised 0..1 form and back, so a small tolerance is needed.
  EXPECT_NEAR(p.plain("mhfGain"), 2.5f, 1e-4f);
  EXPECT_NEAR(p.plain("compression"), 12.0f, 1e-4f);
  EXPECT_NEAR(p.plain("air"), 4.0f, 1e-4f);

  // Preset 0 must equal the parameter defaults, hence the empty exception list. It also has to
  // clear what preset 2 left behind.
  p.presets.load_factory(0);
  expect_all_default_but(p, {});
  expect_engine_kept(p);
  EXPECT_EQ(p.presets.current_name(), "Default");
}

TEST(SulmPresetStore, FactoryIndexOutOfRangeChangesNothing) {
  ScratchHome home("range");
  TreeProcessor p;
  // Air and the name are set to values no factory preset load would leave in place, so either one
  // shows a load that should not have happened.
  p.set_plain("air", -3);
  p.presets.set_current_name("Mine");
  // With 14 presets the valid indexes are 0 to 13, so 14 and -1 are the nearest bad ones on either
  // side.
  for (const int index : {14, -1, 1000}) {
    p.presets.load_factory(index);
    EXPECT_FLOAT_EQ(p.plain("air"), -3.0f) << index;
    EXPECT_EQ(p.presets.current_name(), "Mine") << index;
  }
}

TEST(SulmPresetStore, SavedFileIsCrlfWrappedXmlWithNineteenStoredParameters) {
  ScratchHome home("save");
  TreeProcessor p;
  p.presets.load_factory(1);
  // Comes after load_factory, with the five engine settings off their defaults. They must still be
  // absent from the file: 24 parameters less 5 kept ones leaves the 19 counted below.
  set_engine(p);
  // Spaces around the name are trimmed, and the colon and question mark are dropped. The cleaned
  // "MyVocal" becomes both the file name and the current name.
  ASSERT_TRUE(p.presets.save_user("  My:Vocal?  "));
  EXPECT_EQ(p.presets.current_name(), "MyVocal");
  const juce::File file = home.presets().getChildFile("MyVocal.sulmpreset");
  ASSERT_TRUE(file.existsAsFile());

  std::string out;
  // Returns the exit status of xmllint and leaves its answer in out, which each call overwrites.
  // Trimming removes the line end that xmllint prints after the answer.
  const auto xpath = [&file, &out](const std::string& expression) {
    const int status = run("xmllint --xpath \"" + expression + "\" " + quoted(file), &out);
    out = juce::String(out).trim().toStdString();
    return status;
  };
  ASSERT_EQ(run("xmllint --noout " + quoted(file), &out), 0) << out;
  ASSERT_EQ(xpath("count(/SulmPreset/P)"), 0) << out;
  EXPECT_EQ(out, "19");
  ASSERT_EQ(xpath("string(/SulmPreset/@version)"), 0) << out;
  EXPECT_EQ(out, "1");
  ASSERT_EQ(xpath("string(/SulmPreset/P[@id='gain']/@v)"), 0) << out;
  EXPECT_EQ(out, "40.0");
  ASSERT_EQ(xpath("string(/SulmPreset/P[@id='hpf']/@v)"), 0) << out;
  // Switches are written as numbers like the rest, not as true or false.
  EXPECT_EQ(out, "1.0");
  std::string ids;
  // XPath counts positions from 1, so the loop runs from 1 to 19. The ids must come out in layout
  // order.
  for (int i = 1; i <= 19; ++i) {
    ASSERT_EQ(xpath("string(/SulmPreset/P[" + std::to_string(i) + "]/@id)"), 0);
    ids += out + " ";
  }
  EXPECT_EQ(ids,
            "lineInst instrument premium gain hpf dsOn sReduction compOn compression makeup limit link eqOn "
            "lmfFreq lmfGain mhfFreq mhfGain air output ");

  // Every line ends in CR LF and fits the 60 columns that the writer wraps at.
  const juce::String text = file.loadFileAsString();
  EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
  const juce::StringArray lines = juce::StringArray::fromTokens(text, "\n", "");
  // declaration, blank line, root, 19 P, closing tag and the empty rest after the last line end
  EXPECT_EQ(lines.size(), 24) << text;
  // The last token is what follows the final line feed. It is empty and has no CR, so it is left
  // out.
  for (int i = 0; i < lines.size() - 1; ++i) {
    EXPECT_TRUE(lines[i].endsWith("\r")) << i;
    // Splitting at the line feed leaves the CR on the line: 60 columns and the CR make 61.
    EXPECT_LE(lines[i].length(), 61) << lines[i];
  }
}

TEST(SulmPresetStore, SaveAndLoadRestoresExactValues) {
  ScratchHome home("roundtrip");
  TreeProcessor p;
  // 33.3, 71.7 and -4.2 are not round scale marks, so they show a loss of precision in the written
  // text.
  p.set_plain("gain", 33.3f);
  p.set_plain("lmfFreq", 71.7f);
  p.set_plain("mhfGain", -4.2f);
  p.set_plain("limit", 1);
  ASSERT_TRUE(p.presets.save_user("Round"));
  // A second processor starts from its defaults, so the changed values can reach it through the
  // file alone.
  TreeProcessor q;
  ASSERT_TRUE(q.presets.load_user("Round"));
  // Kept ids are skipped because the file does not hold them.
  for (const char* id : tkv::parameter_ids)
    if (!q.presets.is_kept(id)) {
      EXPECT_FLOAT_EQ(q.plain(id), p.plain(id)) << id;
    }
  EXPECT_EQ(q.presets.current_name(), "Round");
}

TEST(SulmPresetStore, EmptyOrIllegalOnlyNamesSaveNothing) {
  ScratchHome home("empty");
  TreeProcessor p;
  // The spaces and illegal characters are removed first, and nothing is left to name a file with.
  // The save must then fail before it touches the current name or the folder.
  for (const char* typed : {"", "   ", ":::", "\"/\\?*"}) {
    EXPECT_FALSE(p.presets.save_user(typed)) << typed;
    EXPECT_EQ(p.presets.current_name(), "Default");
  }
  EXPECT_TRUE(p.presets.user_preset_names().isEmpty());
}

TEST(SulmPresetStore, FilesThatAreNotOursChangeNothing) {
  ScratchHome home("foreign");
  TreeProcessor p;
  // A reader that reset the parameters before it had accepted the file would put Air back to 0,
  // and this value would show it.
  p.set_plain("air", -7);
  p.presets.set_current_name("Kept");
  const juce::File folder = p.presets.user_preset_folder();
  // Among these are a well-formed file with another root tag, a file of ours without its closing
  // tag, and bytes that are not XML.
  const std::vector<std::pair<const char*, std::string>> files{
      {"Empty", ""},
      {"Draeish", "<?xml version=\"1.0\"?><DRAEPreset version=\"1\"><P id=\"air\" v=\"3\"/></DRAEPreset>"},
      {"Cut", "<?xml version=\"1.0\"?><SulmPreset version=\"1\"><P id=\"air\" v=\"3\"/>"},
      {"Noise", std::string("\x01\x02\xff\xfe garbage <<<", 16)}};
  for (const auto& [name, body] : files) {
    ASSERT_TRUE(folder.getChildFile(juce::String(name) + ".sulmpreset").replaceWithData(body.data(), body.size()));
    EXPECT_FALSE(p.presets.load_user(name)) << name;
    EXPECT_FLOAT_EQ(p.plain("air"), -7.0f) << name;
    EXPECT_EQ(p.presets.current_name(), "Kept") << name;
  }
  EXPECT_FALSE(p.presets.load_user("Missing"));
  EXPECT_FLOAT_EQ(p.plain("air"), -7.0f);
}

TEST(SulmPresetStore, ReaderToleratesCaseMissingValuesAndUnknownIds) {
  ScratchHome home("reader");
  TreeProcessor p;
  // Output is not named in the file, so 4 must fall back to 0. Noise starts at 0 so that the 1 in
  // the file makes a visible change.
  p.set_plain("output", 4);
  p.set_plain("noise", 0);
  const juce::File folder = p.presets.user_preset_folder();
  // Tag names match in any case. The unknown id "nope" is ignored, and so is the element Other,
  // which leaves Make-Up at 0 although it names a real parameter. 99999 Hz is clamped to 15000.
  const std::string body =
      "<sulmpreset><p id=\"air\" v=\"3\"/><P id=\"gain\"/><P id=\"nope\" v=\"5\"/><Other id=\"makeup\" v=\"9\"/>"
      "<P id=\"mhfFreq\" v=\"99999\"/><P id=\"noise\" v=\"1\"/></sulmpreset>";
  ASSERT_TRUE(folder.getChildFile("Odd.sulmpreset").replaceWithData(body.data(), body.size()));
  ASSERT_TRUE(p.presets.load_user("Odd"));
  EXPECT_FLOAT_EQ(p.plain("air"), 3.0f);
  EXPECT_FLOAT_EQ(p.plain("gain"), 8.0f) << "a missing v reads as 0, clamped to the range";
  EXPECT_FLOAT_EQ(p.plain("mhfFreq"), 15000.0f);
  EXPECT_FLOAT_EQ(p.plain("makeup"), 0.0f);
  EXPECT_FLOAT_EQ(p.plain("output"), 0.0f) << "everything else is reset";
  EXPECT_EQ(p.plain("noise"), 1.0f) << "a kept parameter named in a file is applied";
  EXPECT_EQ(p.presets.current_name(), "Odd");
}

TEST(SulmPresetStore, StepRunsThroughFactoryThenSortedUserPresets) {
  ScratchHome home("step");
  TreeProcessor p;
  p.presets.load_factory(13);
  // Without user presets the list ends at 13, so one step forward wraps to 0 and one step back
  // returns.
  p.presets.step(+1);
  EXPECT_EQ(p.presets.current_name(), "Default");
  p.presets.step(-1);
  EXPECT_EQ(p.presets.current_name(), "Air Only");

  // Saved in reverse order, to show that the list is sorted by name and not by time of saving.
  ASSERT_TRUE(p.presets.save_user("b"));
  ASSERT_TRUE(p.presets.save_user("A"));
  EXPECT_EQ(p.presets.user_preset_names(), juce::StringArray({"A", "b"}));
  // Saving made "A" the current name, so the walk has to be put back on the last factory preset.
  // User presets follow it, then the list wraps to the start.
  p.presets.load_factory(13);
  const std::vector<juce::String> forward{"A", "b", "Default", "Vocal - Mic Pre Natural"};
  for (const juce::String& expected : forward) {
    p.presets.step(+1);
    EXPECT_EQ(p.presets.current_name(), expected);
  }
  p.presets.load_factory(0);
  p.presets.step(-1);
  EXPECT_EQ(p.presets.current_name(), "b");

  // An unknown name counts as position 0, so one step forward reaches factory preset 1.
  p.presets.set_current_name("matches nothing");
  p.presets.step(+1);
  EXPECT_EQ(p.presets.current_name(), "Vocal - Mic Pre Natural");
}

TEST(SulmPresetStore, UserPresetNamedDefaultWinsWhenStepping) {
  ScratchHome home("default");
  TreeProcessor p;
  ASSERT_TRUE(p.presets.save_user("Default"));
  ASSERT_TRUE(p.presets.save_user("Zed"));
  // Saving "Zed" made it current, so the name is set back. User presets are at 14 and 15 here, and
  // a step from 14 gives "Zed"; from factory 0 it would give "Vocal - Mic Pre Natural".
  p.presets.set_current_name("Default");
  p.presets.step(+1);
  EXPECT_EQ(p.presets.current_name(), "Zed") << "position is the user preset, not factory 0";
}

TEST(SulmPresetStore, DeleteRemovesOnlyTheListedUserPreset) {
  ScratchHome home("delete");
  TreeProcessor p;
  ASSERT_TRUE(p.presets.save_user("Gone"));
  // Changed after the save, so 2 exists in the processor alone. Deleting must not reload anything,
  // even though the name goes back to "Default".
  p.set_plain("air", 2);
  p.presets.delete_user();
  EXPECT_FALSE(home.presets().getChildFile("Gone.sulmpreset").exists());
  EXPECT_EQ(p.presets.current_name(), "Default");
  EXPECT_FLOAT_EQ(p.plain("air"), 2.0f) << "parameters keep their values";

  ASSERT_TRUE(p.presets.save_user("Stays"));
  // delete_user takes no argument and works on the current name. That is now a factory preset, so
  // no file may go, yet the name still returns to "Default".
  p.presets.load_factory(5);
  p.presets.delete_user();
  EXPECT_TRUE(home.presets().getChildFile("Stays.sulmpreset").existsAsFile());
  EXPECT_EQ(p.presets.current_name(), "Default");
}

TEST(SulmPresetStore, DeleteNeverReachesOutsideThePresetFolder) {
  ScratchHome home("escape");
  TreeProcessor p;
  (void)p.presets.user_preset_folder();
  // Files a name from a state blob could point at through "..".
  const juce::File outside = home.root().getChildFile(".config/SULM II/victim.sulmpreset");
  const juce::File far = home.root().getChildFile("precious.sulmpreset");
  ASSERT_TRUE(outside.replaceWithText("x"));
  ASSERT_TRUE(far.replaceWithText("x"));
  // The first name climbs one level from the preset folder to the victim file, the second climbs
  // three to the scratch root, and the third is an absolute path. Each must be refused as not
  // being a listed preset, while the name is still reset.
  for (const char* name : {"../victim", "../../../precious", "/tmp/../" "precious"}) {
    p.presets.set_current_name(name);
    p.presets.delete_user();
    EXPECT_EQ(p.presets.current_name(), "Default") << name;
  }
  EXPECT_TRUE(outside.existsAsFile());
  EXPECT_TRUE(far.existsAsFile());
}

}  // namespace sulm_preset_store_test
