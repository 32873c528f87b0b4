// The state blob, read back by an independent Python reader and xmllint, and
// blobs that are cut, random or another plug-in's, which change nothing.

#include "strip_fixture.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace sulm_state_blob_test {

using sulm_testing::python;
using sulm_testing::quoted;
using sulm_testing::run;
using sulm_testing::ScratchHome;
using sulm_testing::TreeProcessor;

std::string source(const std::string& relative) { return std::string(DAVUD_SOURCE_DIR) + "/" + relative; }

// The blob goes to disk because both checkers are outside programs: the Python script gets the
// blob's path and the path of an XML file, and xmllint then parses that XML file. Callers compare
// the returned text, the script's own output, with one exact line. Each caller passes its own
// `name`, so the files of one test do not overwrite another's.
std::string read_with_python(const juce::MemoryBlock& blob, const std::string& name) {
  const juce::File file = juce::File(DAVUD_TEST_TMP).getChildFile(name + ".blob");
  const juce::File xml = juce::File(DAVUD_TEST_TMP).getChildFile(name + ".xml");
  EXPECT_TRUE(file.replaceWithData(blob.getData(), blob.getSize()));
  std::string out;
  EXPECT_EQ(run(python + " " + source("plugins/sulm/tests/check_state_blob.py") + " " + quoted(file) + " " +
                    quoted(xml),
                &out),
            0)
      << out;
  std::string lint;
  EXPECT_EQ(run("xmllint --noout " + quoted(xml), &lint), 0) << lint;
  return out;
}

TEST(SulmStateBlob, FreshInstanceBlobReadByPythonAndXmllint) {
  TreeProcessor p;
  // "SulmII" is the type the fixture gives its parameter tree, 0.0 its initial ui_scale and 1.0.4
  // the version string it hands to write_state_blob.
  EXPECT_EQ(read_with_python(p.state(), "fresh"), "SulmII Default 0.0 1.0.4 24\n");
}

TEST(SulmStateBlob, RoundTripMovesValuesNameAndScaleToASecondInstance) {
  ScratchHome home("blob");
  TreeProcessor p;
  // The two edits follow the preset, so the blob carries values that were set by hand under the
  // preset's name. The line expected below shows that editing leaves the name alone.
  p.presets.load_factory(6);
  p.set_plain("quality", 2);
  p.set_plain("output", -4.5f);
  p.ui_scale.store(0.75f);
  const juce::MemoryBlock blob = p.state();
  EXPECT_EQ(read_with_python(blob, "roundtrip"), "SulmII Bass DI - Instrument Input 0.75 1.0.4 24\n");

  TreeProcessor q;
  q.undo.beginNewTransaction();
  q.set_plain("air", 9);
  q.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
  for (const char* id : tkv::parameter_ids) EXPECT_FLOAT_EQ(q.plain(id), p.plain(id)) << id;
  EXPECT_EQ(q.presets.current_name(), "Bass DI - Instrument Input");
  EXPECT_FLOAT_EQ(q.ui_scale.load(), 0.75f);
  EXPECT_FALSE(q.undo.canUndo()) << "restoring clears the undo history";
}

TEST(SulmStateBlob, MissingNameAndScaleFallBack) {
  TreeProcessor p;
  // Name and scale start away from their fallbacks, so "Default" and 0 at the end can only come
  // from loading the blob.
  p.presets.set_current_name("Something");
  p.ui_scale.store(1.2f);
  // This goes round write_state_blob: the bare tree is wrapped directly, without the name and
  // scale being added.
  auto xml = p.apvts.copyState().createXml();
  juce::MemoryBlock blob;
  juce::AudioProcessor::copyXmlToBinary(*xml, blob);
  p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
  EXPECT_EQ(p.presets.current_name(), "Default");
  EXPECT_EQ(p.ui_scale.load(), 0.0f);
}

// A stored value that is no number would reach the strip as it stands: the
// parameter takes its default, and the scale its "none stored".
TEST(SulmStateBlob, StoredValuesThatAreNoNumberFallBackToTheDefaults) {
  struct Case {
    const char* id;
    const char* text;
  };
  for (const Case c : {Case{"gain", "nan"}, Case{"air", "nan"}, Case{"gain", "inf"}, Case{"output", "-inf"},
                       Case{"uiScale", "nan"}}) {
    SCOPED_TRACE(std::string(c.id) + " = " + c.text);
    TreeProcessor p;
    p.set_plain("gain", 50.0f);
    p.set_plain("air", 6.0f);
    p.set_plain("output", -3.0f);
    p.ui_scale.store(1.25f);
    // The copy is spoiled, not the tree of `p`, so p.plain() still gives the reference for the
    // values left intact.
    juce::ValueTree tree = p.apvts.copyState();
    tree.setProperty("uiScale", 1.25, nullptr);
    for (juce::ValueTree child : tree)
      if (child.getProperty("id").toString() == c.id) child.setProperty("value", c.text, nullptr);
    // The scale is a property of the root, not a child with an id, so the loop above does not
    // reach it.
    if (std::string(c.id) == "uiScale") tree.setProperty("uiScale", c.text, nullptr);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(*tree.createXml(), blob);

    TreeProcessor q;
    q.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    for (const char* id : {"gain", "air", "output"}) {
      const juce::RangedAudioParameter* parameter = q.apvts.getParameter(id);
      // With gain = "nan", gain must come back as its default in plain units, while air stays 6
      // and output -3. In the uiScale case no id matches, so all three must equal those of `p`.
      const float expected = std::string(id) == c.id ? parameter->convertFrom0to1(parameter->getDefaultValue())
                                                     : p.plain(id);
      EXPECT_FLOAT_EQ(q.plain(id), expected) << id;
      EXPECT_TRUE(std::isfinite(q.apvts.getRawParameterValue(id)->load())) << id;
    }
    EXPECT_FLOAT_EQ(q.ui_scale.load(), std::string(c.id) == "uiScale" ? 0.0f : 1.25f);
  }
}

TEST(SulmStateBlob, CutRandomAndForeignBlobsChangeNothing) {
  TreeProcessor source_instance;
  source_instance.set_plain("air", 8);
  const juce::MemoryBlock good = source_instance.state();

  std::vector<std::pair<std::string, juce::MemoryBlock>> bad;
  // A cut to 4 bytes leaves just the magic, 8 adds the length field, and 40 leaves 32 bytes of
  // text behind that header. The last cut loses only the final 12 bytes.
  for (const std::size_t size : {std::size_t{0}, std::size_t{4}, std::size_t{8}, std::size_t{40}, good.getSize() / 2,
                                 good.getSize() - 12})
    bad.emplace_back("cut to " + std::to_string(size), juce::MemoryBlock(good.getData(), size));
  juce::MemoryBlock wrong_magic(good);
  static_cast<char*>(wrong_magic.getData())[0] = 'X';
  bad.emplace_back("wrong magic", wrong_magic);
  juce::MemoryBlock zero_length(good);
  // Bytes 4 to 7 hold the text length, so the magic stays valid and the text is still there, but
  // the header announces none.
  for (int i = 4; i < 8; ++i) static_cast<char*>(zero_length.getData())[i] = 0;
  bad.emplace_back("zero length", zero_length);
  // The fixed seed gives the same blobs on every run, so a failure named "random 7" can be
  // repeated. Sizes run from 9 to 608 bytes, which is past the 8-byte header.
  std::mt19937 random(27);
  for (int n = 0; n < 20; ++n) {
    juce::MemoryBlock noise(static_cast<std::size_t>(9 + random() % 600));
    for (std::size_t i = 0; i < noise.getSize(); ++i) noise[i] = static_cast<char>(random());
    // Every second blob gets the right magic, so the noise is also read as a length and as text
    // rather than being turned away at the first bytes.
    if (n % 2 == 0) std::memcpy(noise.getData(), "VC2!", 4);
    bad.emplace_back("random " + std::to_string(n), noise);
  }
  // This one is well-formed XML in a valid wrapper; what sets it apart is a root tag other than
  // "SulmII".
  juce::XmlElement foreign("DRAE");
  foreign.setAttribute("presetName", "Theirs");
  foreign.createNewChildElement("PARAM")->setAttribute("id", "air");
  juce::MemoryBlock foreign_blob;
  juce::AudioProcessor::copyXmlToBinary(foreign, foreign_blob);
  bad.emplace_back("foreign root", foreign_blob);

  for (const auto& [what, blob] : bad) {
    // A new instance for each blob keeps one blob's effect from hiding another's. The three values
    // differ from the good blob's and from the fallbacks, so both a partial load and a reset would
    // show.
    TreeProcessor p;
    p.set_plain("air", -2);
    p.presets.set_current_name("Mine");
    p.ui_scale.store(0.9f);
    p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_FLOAT_EQ(p.plain("air"), -2.0f) << what;
    EXPECT_EQ(p.presets.current_name(), "Mine") << what;
    EXPECT_FLOAT_EQ(p.ui_scale.load(), 0.9f) << what;
  }
}

TEST(SulmStateBlob, PresetNameFromABlobCannotDeleteOutsideThePresetFolder) {
  ScratchHome home("blobdelete");
  TreeProcessor p;
  // The victim sits one level above the Presets folder, so "../victim" with the preset extension
  // added leads from that folder exactly to it.
  const juce::File victim = home.root().getChildFile(".config/SULM II/victim.sulmpreset");
  (void)p.presets.user_preset_folder();
  ASSERT_TRUE(victim.replaceWithText("keep me"));
  auto xml = p.apvts.copyState().createXml();
  xml->setAttribute("presetName", "../victim");
  juce::MemoryBlock blob;
  juce::AudioProcessor::copyXmlToBinary(*xml, blob);
  p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
  // The name must have arrived unchanged, or the delete below would not be tried with a path that
  // leaves the folder.
  ASSERT_EQ(p.presets.current_name(), "../victim");
  p.presets.delete_user();
  EXPECT_TRUE(victim.existsAsFile());
  EXPECT_EQ(p.presets.current_name(), "Default");
}

}  // namespace sulm_state_blob_test
