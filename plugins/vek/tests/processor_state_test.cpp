// Saved states (XML judged by xmllint and Python), their checks and clamps,
// the factory presets as the host's programs, and the "fresh" mark.

#include "juce_test_host.h"
#include "processor.h"
#include "processor_fixture.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace processor_state_test_detail {

using namespace vek_testing;
using vek::VEKProcessor;

juce::MemoryBlock state_of(VEKProcessor& p) {
  juce::MemoryBlock block;
  p.getStateInformation(block);
  return block;
}

// The XML text inside JUCE's binary framing.
juce::String xml_text(const juce::MemoryBlock& block) {
  // A block without JUCE's framing gives a null pointer here, which callers see as an empty
  // string.
  const std::unique_ptr<juce::XmlElement> xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
  return xml == nullptr ? juce::String{} : xml->toString();
}

// Source that does not parse as XML leaves the block empty, so the test data passed in must be
// well formed.
juce::MemoryBlock framed(const juce::String& xml_source) {
  juce::MemoryBlock block;
  const std::unique_ptr<juce::XmlElement> xml = juce::XmlDocument::parse(xml_source);
  if (xml != nullptr) juce::AudioProcessor::copyXmlToBinary(*xml, block);
  return block;
}

void load(VEKProcessor& p, const juce::MemoryBlock& block) {
  p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

// Only the PARAM child with this id changes; an id that no child carries leaves the document as it
// was. The state has to hold readable XML, because the parsed root is used directly.
juce::String with_attribute(const juce::MemoryBlock& state, const char* id, const juce::String& value) {
  std::unique_ptr<juce::XmlElement> xml = juce::XmlDocument::parse(xml_text(state));
  for (auto* child : xml->getChildIterator())
    if (child->getStringAttribute("id") == id) child->setAttribute("value", value);
  return xml->toString();
}

TEST(ProcessorState, DocumentIsReadableByXmllintAndPython) {
  ASSERT_TRUE(have("xmllint")) << "xmllint (libxml2-utils) is needed";
  VEKProcessor p;
  p.apply_factory_preset(3);
  const std::string path = scratch("state.xml");
  ASSERT_TRUE(juce::File(path).replaceWithText(xml_text(state_of(p))));
  std::string out;
  ASSERT_EQ(run("xmllint --noout " + path, &out), 0) << out;
  ASSERT_EQ(run("xmllint --xpath 'count(/VEK_STATE/PARAM)' " + path, &out), 0) << out;
  EXPECT_EQ(juce::String(out).trim(), "25");
  // The script prints everything on one line so that a single string comparison covers it. Values
  // are rounded to four places because a stored float need not print as a short decimal.
  const std::string script =
      "import sys, xml.etree.ElementTree as E\n"
      "r = E.parse(sys.argv[1]).getroot()\n"
      "v = {c.get('id'): float(c.get('value')) for c in r.findall('PARAM')}\n"
      "print(r.tag, r.get('preset'), r.get('schema'), r.get('fresh'), len(v), ','.join(sorted(v)),"
      " round(v['hpfFreq'], 4), round(v['hpfOn'], 4), round(v['outputTrim'], 4))\n";
  const std::string script_path = scratch("read_state.py");
  ASSERT_TRUE(juce::File(script_path).replaceWithText(script));
  ASSERT_EQ(run(python + " " + script_path + " " + path, &out), 0) << out;
  // Both sides sort the ids by character code, capitals before small letters, so the comparison
  // does not depend on the order of the children in the document.
  std::vector<std::string> sorted_ids;
  for (const vek::ParamSpec& s : vek::param_specs) sorted_ids.emplace_back(s.id);
  std::sort(sorted_ids.begin(), sorted_ids.end());
  std::string ids;
  for (const std::string& id : sorted_ids) ids += (ids.empty() ? "" : ",") + id;
  // Read from the left: root tag, preset 3, schema 1, fresh 0, 25 distinct ids, the ids
  // themselves, then the three values that preset 3 sets.
  EXPECT_EQ(out, "VEK_STATE 3 1 0 25 " + ids + " 22.0 1.0 -0.3\n");
}

TEST(ProcessorState, MovesBetweenInstances) {
  VEKProcessor a;
  a.apply_factory_preset(9);
  // Moving one value off the preset shows that the parameters themselves travel: applying preset 9
  // again in the second instance would not be enough to pass. It also accounts for the fresh mark
  // expected below.
  set_param(a, "width", 0.25f);
  VEKProcessor b;
  load(b, state_of(a));
  for (const vek::ParamSpec& s : vek::param_specs)
    EXPECT_FLOAT_EQ(b.parameter_value(s.id), a.parameter_value(s.id)) << s.id;
  EXPECT_EQ(b.current_preset, 9);
  EXPECT_TRUE(b.fresh);
}

// The mark is 0 right after a preset is applied and 1 once a parameter is edited. It survives a
// save and load, and applying the preset again clears it.
TEST(ProcessorState, FreshFollowsThePreset) {
  VEKProcessor p;
  p.apply_factory_preset(3);
  EXPECT_TRUE(xml_text(state_of(p)).contains("fresh=\"0\""));
  EXPECT_TRUE(xml_text(state_of(p)).contains("preset=\"3\""));
  set_param(p, "release", 420.0f);
  EXPECT_TRUE(xml_text(state_of(p)).contains("fresh=\"1\""));

  VEKProcessor q;
  load(q, state_of(p));
  EXPECT_TRUE(q.fresh);
  q.apply_factory_preset(3);
  EXPECT_FALSE(q.fresh);
}

TEST(ProcessorState, ValuesAreCheckedWhenLoaded) {
  VEKProcessor source;
  const juce::MemoryBlock original = state_of(source);
  struct Case {
    const char* label;
    juce::String xml;
    const char* id;
    float expected;
    int preset;
  };
  // The gain is set to 5 before its child is removed, so the source document differs from the
  // defaults until then. Passing true deletes the removed element as well.
  std::unique_ptr<juce::XmlElement> without_low_gain = juce::XmlDocument::parse(with_attribute(original, "lowGain", "5"));
  without_low_gain->removeChildElement(without_low_gain->getChildByAttribute("id", "lowGain"), true);
  auto preset_set = [&](const char* value) {
    std::unique_ptr<juce::XmlElement> xml = juce::XmlDocument::parse(xml_text(original));
    xml->setAttribute("preset", value);
    return xml->toString();
  };
  std::unique_ptr<juce::XmlElement> no_preset = juce::XmlDocument::parse(xml_text(original));
  no_preset->removeAttribute("preset");
  // Numbers out of range end at the nearest limit, 50000 at 24000 and -40 at -12, while "nan" and
  // a missing child give the default. The preset index is treated alike: 99 becomes 13, the last
  // of 14, and -1 or no attribute becomes 0.
  const Case cases[] = {
      {"too high a frequency", with_attribute(original, "highFreq", "50000"), "highFreq", 24000.0f, 0},
      {"too low a trim", with_attribute(original, "inputTrim", "-40"), "inputTrim", -12.0f, 0},
      {"not a number", with_attribute(original, "release", "nan"), "release", 400.0f, 0},
      {"missing child", without_low_gain->toString(), "lowGain", 0.0f, 0},
      {"preset 99", preset_set("99"), "lowGain", 0.0f, 13},
      {"preset -1", preset_set("-1"), "lowGain", 0.0f, 0},
      {"no preset", no_preset->toString(), "lowGain", 0.0f, 0},
  };
  for (const Case& c : cases) {
    VEKProcessor p;
    // The parameter first moves away from its default, release to 101 for instance, so that a load
    // which merely left it alone would fail. Preset 5 on the next line serves the same end, as no
    // case expects 5.
    set_param(p, c.id, vek::param_specs[static_cast<std::size_t>(vek::param_index(c.id))].min + 1.0f);
    p.current_preset = 5;
    load(p, framed(c.xml));
    EXPECT_FLOAT_EQ(p.parameter_value(c.id), c.expected) << c.label;
    EXPECT_EQ(p.current_preset, c.preset) << c.label;
  }
}

TEST(ProcessorState, UnreadableDataChangesNothing) {
  VEKProcessor source;
  source.apply_factory_preset(7);
  const juce::MemoryBlock good = state_of(source);

  std::vector<juce::MemoryBlock> bad;
  bad.emplace_back(good.getData(), good.getSize() / 2);  // cut
  // A fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 random(7);
  juce::MemoryBlock noise_block(good.getSize());
  for (std::size_t i = 0; i < noise_block.getSize(); ++i) noise_block[i] = static_cast<char>(random());
  bad.push_back(noise_block);
  bad.push_back(framed("<OTHER_PLUGIN><PARAM id=\"inputTrim\" value=\"5\"/></OTHER_PLUGIN>"));  // foreign
  // Three bytes are fewer than the eight that JUCE's framing puts before the text.
  bad.emplace_back(good.getData(), 3);
  juce::MemoryBlock plain_text;
  // 23 is the length of the text without its terminating zero.
  plain_text.append("<VEK_STATE preset=\"2\"/>", 23);  // not in JUCE's framing
  bad.push_back(plain_text);

  for (std::size_t k = 0; k < bad.size(); ++k) {
    VEKProcessor p;
    // The processor is put into a state unlike a new one, so a failed load that fell back to
    // defaults would show up as well as one that took in part of the data.
    p.apply_factory_preset(4);
    set_param(p, "width", 0.3f);
    p.fresh = true;
    const juce::MemoryBlock before = state_of(p);
    load(p, bad[k]);
    // A null pointer with a size and good data with size zero must be ignored too. They run after
    // each blob, and one comparison of the whole saved state covers all three calls.
    p.setStateInformation(nullptr, 100);
    p.setStateInformation(good.getData(), 0);
    EXPECT_EQ(state_of(p), before) << "blob " << k;
    EXPECT_EQ(p.current_preset, 4);
    EXPECT_TRUE(p.fresh);
  }
}

TEST(ProcessorPrograms, FactoryPresetsAreThePrograms) {
  VEKProcessor p;
  EXPECT_EQ(p.getNumPrograms(), 14);
  EXPECT_EQ(p.getCurrentProgram(), 0);
  EXPECT_FALSE(p.differs_from_current_preset());
  EXPECT_EQ(p.getProgramName(6), "Drums - Compact Punch");
  EXPECT_EQ(p.getProgramName(14), "");
  EXPECT_EQ(p.getProgramName(-1), "");
  EXPECT_EQ(p.factory_preset_names().size(), 14);
  EXPECT_EQ(p.factory_preset_names()[13], "Color - Amber Edge");

  // Bypass is switched on first so that the check further down proves that choosing a program
  // switches it off.
  set_param(p, "bypass", 1.0f);
  const davud_juce_testing::ProgramChangeCounter changes(p);
  p.setCurrentProgram(6);
  EXPECT_EQ(p.getCurrentProgram(), 6);
  EXPECT_EQ(changes.count, 1) << "the host hears that the program changed";
  // For a choice parameter the plain value is the index of the choice, so 1 means "5:1".
  EXPECT_FLOAT_EQ(p.parameter_value("ratio"), 1.0f);
  EXPECT_FLOAT_EQ(p.parameter_value("hpfOn"), 1.0f);
  EXPECT_FLOAT_EQ(p.parameter_value("release"), 140.0f);
  EXPECT_FLOAT_EQ(p.parameter_value("bypass"), 0.0f);
  EXPECT_FALSE(p.differs_from_current_preset());

  // 14 is one past the last program. The call is ignored, unlike a preset index in a loaded state,
  // which is moved to the nearest valid one.
  p.setCurrentProgram(14);
  EXPECT_EQ(p.getCurrentProgram(), 6);
  p.setCurrentProgram(-1);
  EXPECT_EQ(p.getCurrentProgram(), 6);
  EXPECT_FLOAT_EQ(p.parameter_value("release"), 140.0f);
  EXPECT_EQ(changes.count, 1) << "indices out of range change nothing";
}

// The comparison is by value, not by a touched flag: 401 ms differs from the default preset's 400,
// and going back to 400 ends the difference. Bypass does not count.
TEST(ProcessorPrograms, WhatMakesSettingsDiffer) {
  VEKProcessor p;
  set_param(p, "release", 401.0f);
  EXPECT_TRUE(p.differs_from_current_preset());
  set_param(p, "release", 400.0f);
  EXPECT_FALSE(p.differs_from_current_preset());
  set_param(p, "bypass", 1.0f);
  EXPECT_FALSE(p.differs_from_current_preset());
  EXPECT_FLOAT_EQ(p.parameter_value("noSuchId"), 0.0f);
}

TEST(ProcessorIdentity, NameTailAndMidi) {
  VEKProcessor p;
  EXPECT_EQ(p.getName(), "VEK");
  EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), 0.1);
  EXPECT_FALSE(p.acceptsMidi());
  EXPECT_FALSE(p.producesMidi());
  EXPECT_TRUE(p.hasEditor());
  // The host's bypass must be the very object in the tree, or the two could disagree.
  EXPECT_EQ(p.getBypassParameter(), p.parameters.getParameter("bypass"));
  EXPECT_EQ(p.getTotalNumInputChannels(), 2);
  EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
  EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
}

}  // namespace processor_state_test_detail
