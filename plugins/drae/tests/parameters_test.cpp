// DRAE's parameter texts, typed values, layout, programs and presets.

#include "factory_presets.h"
#include "parameters.h"
#include "juce_test_host.h"
#include "processor.h"

#include <gtest/gtest.h>

namespace parameters_test_detail {

// The value passes through the normalised 0..1 scale and back into text, as it would in a host,
// and the parameter itself isn't set, so the cases can't influence each other. The id must exist
// in the layout, because the pointer is used unchecked.
juce::String text_of(drae::DraeProcessor& p, const char* id, float plain) {
  auto* param = p.parameters.getParameter(id);
  return param->getText(param->convertTo0to1(plain), 64);
}

// Reads the stored normalised value and maps it back to plain units. The round trip costs some
// float precision, which is why callers compare with a tolerance.
float plain_of(drae::DraeProcessor& p, const char* id) {
  return p.parameters.getParameter(id)->convertFrom0to1(p.parameters.getParameter(id)->getValue());
}

}  // namespace parameters_test_detail
using namespace parameters_test_detail;

TEST(DraeTexts, ValuesShowAndParse) {
  drae::DraeProcessor p;
  struct Case {
    const char* id;
    float value;
    const char* text;
  };
  // The rows include the edges of the formatting: 59.5 rounds up to 60 %, and 0.04 dB becomes 0.0
  // dB without the plus sign that 2.0 gets. For bypass, 0 reads "On" because it is the plugin that
  // is on, not the bypass.
  const Case shown[] = {
      {"drae", 60.0f, "60 %"},     {"drae", 59.5f, "60 %"},          {"bite", 2.0f, "+2.0 dB"},
      {"bite", -1.5f, "-1.5 dB"},  {"bite", 0.04f, "0.0 dB"},        {"output", -24.0f, "-24.0 dB"},
      {"listen", 1.0f, "Noise only"}, {"listen", 0.0f, "Off"},       {"auto", 0.0f, "Locked"},
      {"auto", 1.0f, "Learning"},  {"bypass", 0.0f, "On"},           {"bypass", 1.0f, "Bypassed"},
      {"character", 2.0f, "Modern"}, {"character", 4.0f, "Vintage"},
  };
  for (const Case& c : shown) EXPECT_EQ(text_of(p, c.id, c.value), c.text) << c.id << " " << c.value;

  struct Typed {
    const char* text;
    float pct, db;
  };
  // Both parsers take the number and ignore the unit behind it, so "72 %" is 72 even as decibels.
  // Text without a number gives 0, and "-5" stays -5 as a percentage, so limiting to a range isn't
  // the parser's job.
  const Typed typed[] = {{"72 %", 72.0f, 72.0f}, {"72", 72.0f, 72.0f}, {"-5", -5.0f, -5.0f},
                         {"+3", 3.0f, 3.0f},     {"abc", 0.0f, 0.0f},  {"+3 dB", 3.0f, 3.0f}};
  for (const Typed& t : typed) {
    EXPECT_FLOAT_EQ(drae::pct_value(t.text), t.pct) << t.text;
    EXPECT_FLOAT_EQ(drae::db_value(t.text), t.db) << t.text;
  }
}

TEST(DraeLayout, ElevenParametersInOrderWithDefaults) {
  drae::DraeProcessor p;
  const auto& params = p.getParameters();
  // Must stop the test on a mismatch, since the loop below reads the indices 0 to 10.
  ASSERT_EQ(params.size(), 11);
  struct Expect {
    const char* id;
    const char* name;
    float plain;
  };
  const Expect expected[] = {{"drae", "Drae", 60},       {"clean", "Clean", 50}, {"punch", "Punch", 50},
                             {"tone", "Tone", 60},       {"low", "Low", 0},      {"bite", "Bite", 0},
                             {"character", "Character", 2}, {"output", "Output", 0}, {"listen", "Listen Noise", 0},
                             {"auto", "Auto", 1},        {"bypass", "Bypass", 0}};
  // The position is checked along with the id because hosts may address parameters by index.
  for (int i = 0; i < 11; ++i) {
    // The processor hands out its parameters by a base type that knows neither id nor plain range,
    // hence the cast.
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
    ASSERT_NE(ranged, nullptr);
    EXPECT_EQ(ranged->getParameterID(), expected[i].id) << i;
    EXPECT_EQ(ranged->getName(64), expected[i].name) << i;
    EXPECT_NEAR(plain_of(p, expected[i].id), expected[i].plain, 1e-4) << i;
  }
  // The host's own bypass control must move the very same parameter object, not a second one with
  // the same meaning.
  EXPECT_EQ(p.getBypassParameter(), params[10]);
}

TEST(DraePresets, ProgramsAreTheNineteenFactoryPresets) {
  drae::DraeProcessor p;
  EXPECT_EQ(p.getNumPrograms(), 19);
  EXPECT_EQ(p.getProgramName(0), "Default");
  EXPECT_EQ(p.getProgramName(12), "Reggae Dub");
  EXPECT_EQ(p.getProgramName(18), "Max Drae");
  EXPECT_EQ(p.getProgramName(19), "");
  // Constructed before the first program call, so that even a notification for a rejected index
  // would be counted.
  const davud_juce_testing::ProgramChangeCounter changes(p);
  // With 19 programs the last index is 18, so this is the first one out of range.
  p.setCurrentProgram(19);
  EXPECT_EQ(p.getCurrentProgram(), 0);
  EXPECT_EQ(changes.count, 0) << "an index out of range changes nothing";
  EXPECT_EQ(p.presets.current_name(), "Default");

  // Max Drae: everything but the kept ids back to defaults, auto included.
  p.parameters.getParameter("auto")->setValueNotifyingHost(0.0f);
  p.parameters.getParameter("bypass")->setValueNotifyingHost(1.0f);
  p.parameters.getParameter("listen")->setValueNotifyingHost(1.0f);
  // Here 0.9 is a normalised position, not decibels. It only has to lie away from the default of 0
  // dB.
  p.parameters.getParameter("bite")->setValueNotifyingHost(0.9f);
  p.setCurrentProgram(18);
  EXPECT_EQ(p.getCurrentProgram(), 18);
  EXPECT_EQ(changes.count, 1) << "the host hears that the program changed";
  EXPECT_EQ(p.presets.current_name(), "Max Drae");
  EXPECT_NEAR(plain_of(p, "drae"), 100.0f, 1e-3);
  EXPECT_NEAR(plain_of(p, "bite"), 0.0f, 1e-3);
  EXPECT_NEAR(plain_of(p, "auto"), 1.0f, 1e-3);
  // Bypass and listen were moved to 1, away from their default 0. Still finding 1 here shows that
  // a program change leaves these two alone.
  EXPECT_NEAR(plain_of(p, "bypass"), 1.0f, 1e-3);
  EXPECT_NEAR(plain_of(p, "listen"), 1.0f, 1e-3);

  p.setCurrentProgram(4);  // Upright Warmth
  EXPECT_NEAR(plain_of(p, "character"), 1.0f, 1e-3);
  EXPECT_NEAR(plain_of(p, "punch"), 40.0f, 1e-3);
  EXPECT_NEAR(plain_of(p, "clean"), 60.0f, 1e-3);
  EXPECT_NEAR(plain_of(p, "low"), 1.5f, 1e-3);
  EXPECT_NEAR(plain_of(p, "bite"), -2.0f, 1e-3);
  // The program before had set this to 100, so 60 shows that nothing of Max Drae lingers.
  EXPECT_NEAR(plain_of(p, "drae"), 60.0f, 1e-3);
}

TEST(DraePresets, FactoryIdsAreKnownAndInRange) {
  drae::DraeProcessor p;
  for (const auto& preset : drae::preset_product().factory)
    for (const auto& [id, value] : preset.values) {
      auto* param = p.parameters.getParameter(id);
      ASSERT_NE(param, nullptr) << preset.name << " " << id;
      // The conversion limits a value to the parameter's range and snaps it to its steps. A preset
      // value above the maximum would come back as the maximum and differ from what the table
      // says.
      EXPECT_NEAR(param->convertFrom0to1(param->convertTo0to1(value)), value, 1e-3) << preset.name << " " << id;
    }
}

TEST(DraePresets, SavedPresetHoldsNinePElementsAndNoKeptIds) {
  drae::DraeProcessor p;
  const auto xml = p.presets.create_preset_xml();
  ASSERT_NE(xml, nullptr);
  EXPECT_EQ(xml->getTagName(), "DRAEPreset");
  juce::StringArray ids;
  for (auto* child : xml->getChildIterator()) ids.add(child->getStringAttribute("id"));
  // The eleven parameters without bypass and listen, in layout order.
  EXPECT_EQ(ids.joinIntoString(","), "drae,clean,punch,tone,low,bite,character,output,auto");

  // A document of another product changes nothing.
  juce::XmlElement foreign("SulmPreset");
  foreign.setAttribute("version", 1);
  auto* child = foreign.createNewChildElement("P");
  child->setAttribute("id", "drae");
  // A known id with a value unlike the default: if only the root tag were overlooked, drae would
  // drop from 60 to 10.
  child->setAttribute("v", 10.0);
  EXPECT_FALSE(p.presets.apply_preset_xml(foreign));
  EXPECT_NEAR(plain_of(p, "drae"), 60.0f, 1e-3);
}

TEST(DraePresets, UserPresetFileIsJudgedByXmllintAndLoadsBack) {
  ASSERT_EQ(std::system("command -v xmllint >/dev/null"), 0) << "xmllint (libxml2-utils) is needed";
  // User presets live under HOME's configuration folder: point it at scratch space.
  const std::string home = std::string(DAVUD_TEST_TMP) + "/home";
  juce::File(home).createDirectory();
  // The pointer from getenv refers to the environment itself, which setenv is about to change, so
  // the text is copied first.
  const char* old_home = std::getenv("HOME");
  const std::string saved_home = old_home != nullptr ? old_home : "";
  setenv("HOME", home.c_str(), 1);

  // Created only after HOME has been redirected, so nothing it looks up can lead to the real
  // preset folder.
  drae::DraeProcessor p;
  p.parameters.getParameter("bite")->setValueNotifyingHost(
      p.parameters.getParameter("bite")->convertTo0to1(2.5f));
  ASSERT_TRUE(p.presets.save_user("My Bass"));
  const juce::File file = p.presets.user_preset_folder().getChildFile("My Bass.draepreset");
  ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
  EXPECT_TRUE(file.getFullPathName().contains("/DRAE/")) << file.getFullPathName();
  const std::string path = file.getFullPathName().toStdString();
  // Asks xmllint instead of JUCE, so the file isn't judged by the library that wrote it. The
  // expression stands in double quotes and the path in single ones, because the file name holds a
  // space; literals inside an expression therefore use single quotes.
  auto query = [&](const std::string& expression) {
    std::string out;
    // Error output is merged into the result, so a failing query shows its reason in the
    // comparison.
    FILE* pipe = popen(("xmllint --xpath \"" + expression + "\" '" + path + "' 2>&1").c_str(), "r");
    char chunk[512];
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
    pclose(pipe);
    return juce::String(out).trim();
  };
  EXPECT_EQ(query("count(/DRAEPreset/P)"), "9");
  EXPECT_EQ(query("string(/DRAEPreset/@version)"), "1");
  EXPECT_EQ(query("count(/DRAEPreset/P[@id='bypass' or @id='listen'])"), "0");
  EXPECT_NEAR(query("string(/DRAEPreset/P[@id='bite']/@v)").getFloatValue(), 2.5f, 1e-4);
  EXPECT_NEAR(query("string(/DRAEPreset/P[@id='character']/@v)").getFloatValue(), 2.0f, 1e-4);
  EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0) << "not well-formed XML";
  // As SULM II writes them: every line ends in CR LF and fits 60 columns.
  const juce::String text = file.loadFileAsString();
  EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
  // Splitting at the line feed alone leaves the carriage return at the end of each line, where the
  // loop below looks for it.
  const juce::StringArray lines = juce::StringArray::fromTokens(text, "\n", "");
  // declaration, blank line, root, 9 P, closing tag and the empty rest after the last line end
  EXPECT_EQ(lines.size(), 14) << text;
  for (int i = 0; i < lines.size() - 1; ++i) {
    EXPECT_TRUE(lines[i].endsWith("\r")) << i;
    // 60 columns plus the carriage return that is still attached.
    EXPECT_LE(lines[i].length(), 61) << lines[i];
  }

  // Moves bite back to 0 first. Otherwise the 2.5 after loading could simply be the value that was
  // never changed.
  p.setCurrentProgram(0);
  EXPECT_NEAR(plain_of(p, "bite"), 0.0f, 1e-4);
  ASSERT_TRUE(p.presets.load_user("My Bass"));
  EXPECT_NEAR(plain_of(p, "bite"), 2.5f, 1e-3);
  EXPECT_EQ(p.presets.current_name(), "My Bass");
  EXPECT_TRUE(p.presets.user_preset_names().contains("My Bass"));

  // A SULM II preset file dropped into DRAE's folder changes nothing.
  p.presets.user_preset_folder().getChildFile("Foreign.draepreset")
      .replaceWithText("<?xml version=\"1.0\"?>\r\n<SulmPreset version=\"1\"><P id=\"bite\" v=\"-4\"/></SulmPreset>\r\n");
  EXPECT_FALSE(p.presets.load_user("Foreign"));
  // Had the foreign file been applied, bite would now be -4.
  EXPECT_NEAR(plain_of(p, "bite"), 2.5f, 1e-3);

  setenv("HOME", saved_home.c_str(), 1);
}
