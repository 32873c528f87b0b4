// The naming rules of the preset bar, the user preset folders and their
// listing order, and the preset file text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <fstream>
#include <string>
#include <vector>

#include "davud/ui/plugins/preset_file.h"
#include "davud/ui/plugins/preset_names.h"

namespace preset_names_test {

namespace fs = std::filesystem;
namespace bar = davud_ui::app::preset_bar;

// Names the directory after the running test, so two tests never share files, and empties it first
// so leftovers of an earlier run can't change a result. current_test_info() is null outside a
// running test, so call this from a test body only.
fs::path scratch() {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "preset_names" /
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The temporary stream is closed at the end of the statement, so the file is on disk before the
// next line runs. "{}" has no params and would not be read as a preset; the listing must therefore
// go by the name alone.
void touch(const fs::path& path) { std::ofstream(path) << "{}"; }

TEST(PresetNames, FolderNamesKeepOnlyPlainCharacters) {
  // Letters, digits, ".", "-" and "_" stay, and any other character becomes one "_". The fourth id
  // has seven bytes but five characters, so it gives the five of "_t__x"; a replacement per byte
  // would give seven.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"vst3:56454D4C-abc", "vst3_56454D4C-abc"},
      {"clap:com.maker.echo-2", "clap_com.maker.echo-2"},
      {"eq_7band", "eq_7band"},
      {"\xC3\xA9t\xC3\xA9 x", "_t__x"},  // one "_" per character, not per byte
      {"a/b\\c", "a_b_c"},
  };
  for (const auto& [id, folder] : cases) EXPECT_EQ(davud_ui::preset_folder_name(id), folder) << id;

  const std::optional<fs::path> root = fs::path("/presets");
  EXPECT_EQ(davud_ui::preset_folder(root, "vst3:AB"), fs::path("/presets/vst3_AB"));
  // "." and ".." consist of characters that are kept, so replacement alone would let them through
  // and lead to the root itself or its parent. An empty id would name the root too, so all three
  // yield no folder.
  for (const std::string_view id : {"", ".", ".."}) EXPECT_EQ(davud_ui::preset_folder(root, id), std::nullopt) << id;
  EXPECT_EQ(davud_ui::preset_folder(std::nullopt, "eq_7band"), std::nullopt);
}

TEST(PresetNames, ButtonLabelAndSlotParameter) {
  // Only the complete markers are turned into other words. A "<" inside an ordinary name, as in
  // "a<b", leaves it as it is.
  const std::vector<std::pair<std::string, std::string>> labels = {
      {"", "Presets"}, {"<none>", "Presets"}, {"<factory default>", "Default"}, {"Warm", "Warm"}, {"a<b", "a<b"}};
  for (const auto& [preset, label] : labels) EXPECT_EQ(bar::preset_label(preset), label) << preset;
  EXPECT_EQ(bar::slot_json(bar::kInstrumentSlot), nlohmann::ordered_json("instrument"));
  EXPECT_EQ(bar::slot_json(0), nlohmann::ordered_json(0));
  // An id without a known plug-in is shown as it stands, while a known one gets a name that
  // differs from its id.
  EXPECT_EQ(bar::plugin_name("vst3:nobody-knows-this"), "vst3:nobody-knows-this");
  EXPECT_NE(bar::plugin_name("compressor"), "compressor");
}

TEST(PresetNames, AFileBrowserThatCannotStartIsReported) {
  // Copied into a string before PATH is changed, because the pointer getenv returns need not stay
  // valid after setenv.
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  // An empty directory as the whole search path means that no program can be found by name, which
  // produces the "No such file or directory" part of the message.
  const fs::path empty = scratch();
  ::setenv("PATH", empty.c_str(), 1);
  const auto failed = bar::open_folder("/some/folder");
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(failed, std::optional<std::string>("Could not open /some/folder: No such file or directory"));
}

TEST(PresetNames, FreeNameCountsUpPastTakenNames) {
  const fs::path dir = scratch();
  // Asking for a name creates nothing, so the plain name is still free until the file is made
  // below. Counting starts at 2: with "Lead" and "Lead 2" taken, the answer is "Lead 3".
  EXPECT_EQ(bar::free_name(dir, "Lead"), dir / "Lead.json");
  touch(dir / "Lead.json");
  touch(dir / "Lead 2.json");
  EXPECT_EQ(bar::free_name(dir, "Lead"), dir / "Lead 3.json");
  fs::create_directories(dir / "Pad.json");  // any kind of entry takes the name
  EXPECT_EQ(bar::free_name(dir, "Pad"), dir / "Pad 2.json");
  // The "/" is replaced before the path is joined; otherwise the preset would land in a subfolder
  // "a".
  EXPECT_EQ(bar::free_name(dir, "a/b"), dir / "a_b.json");
}

TEST(PresetNames, ListingKeepsLowerCaseJsonAndSortsByLowerCase) {
  const fs::path dir = scratch();
  // The extension must be exactly ".json", so "c.JSON" drops out. ".json" drops out as well, since
  // a name that starts with its only dot has no extension. "a.b.json" loses just the last part and
  // is listed as "a.b".
  for (const std::string_view name : {"b.json", "A.json", "c.JSON", ".json", "notes.txt", "a.b.json", "\xC3\x89t\xC3\xA9.json",
                                 "zeta.json"}) {
    touch(dir / name);
  }
  // The byte 0xFF can't occur in UTF-8, so this name can't be shown as text and is left out of the
  // expected list.
  touch(dir / std::string("bad\xFF.json"));
  auto names = bar::list_user_presets(dir);
  // "a.b" < "A" is not so: the lower-case forms "a" and "a.b" compare as bytes, shorter first.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "a.b", "b", "zeta", "\xC3\x89t\xC3\xA9"}));
  // A folder that does not exist counts as one without presets; it must not throw.
  EXPECT_TRUE(bar::list_user_presets(dir / "missing").empty());
}

TEST(PresetNames, NamesThatDifferOnlyInCaseKeepTheirOrder) {
  // The first two cases hold the same names with "Alpha" and "alpha" swapped, and the result keeps
  // whichever came first, so the sort has to be stable. In the third, "f" leads because its byte
  // 0x66 is below 0xC3, the first byte of both accented names.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"beta", "Alpha", "alpha"}, {"Alpha", "alpha", "beta"}},
      {{"beta", "alpha", "Alpha"}, {"alpha", "Alpha", "beta"}},
      {{"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "f"}, {"f", "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}},
  };
  // Taken by value, because the names are sorted in place and the table is const.
  for (auto [names, sorted] : cases) {
    bar::sort_preset_names(names);
    EXPECT_EQ(names, sorted);
  }
}

TEST(PresetNames, DefaultAndFactoryParameterMaps) {
  davud_dsp::ParamInfo gain;
  gain.id = "gain";
  gain.default_value = 0.5F;
  davud_dsp::ParamInfo mix;
  mix.id = "mix";
  // JSON has no number for NaN, so the library writes it as null, which is what "mix" shows in
  // both dumps.
  mix.default_value = std::numeric_limits<float>::quiet_NaN();
  const std::vector<davud_dsp::ParamInfo> params{gain, mix};
  EXPECT_EQ(bar::default_params(params).dump(), R"({"gain":0.5,"mix":null})");
  // "gain" appears twice and "other" belongs to no parameter. "mix" is not in the preset, so it
  // keeps its default.
  const davud_dsp::factory_presets::Preset preset{"Twice", {{{"gain", 0.25F}, {"gain", 0.75F}, {"other", 1.0F}}}};
  EXPECT_EQ(bar::factory_params(params, preset).dump(), R"({"gain":0.25,"mix":null})")
      << "the first value counts; ids the processor lacks are left out";
}

TEST(PresetFile, TextIsCompactSortedAndShortest) {
  bar::Snapshot snapshot;
  snapshot.plugin = "eq";
  // Inserted as z, b, a, so the a, b, z of the text shows that the order of insertion does not
  // count.
  snapshot.params["z"] = nullptr;
  snapshot.params["b"] = 1.0;
  // The float 0.1 widened to a double is not 0.1, and 0.10000000149011612 is the shortest text
  // that reads back as that same double.
  snapshot.params["a"] = static_cast<double>(0.1F);
  snapshot.state = "AAE=";
  snapshot.name = "ignored";
  EXPECT_EQ(bar::preset_text(snapshot),
            R"({"format":"davud-plugin-preset","params":{"a":0.10000000149011612,"b":1.0,"z":null},"plugin":"eq","state":"AAE="})");
  // Without a state the key is left out altogether instead of being written as null.
  snapshot.state.reset();
  EXPECT_EQ(bar::preset_text(snapshot), R"({"format":"davud-plugin-preset","params":{"a":0.10000000149011612,"b":1.0,"z":null},"plugin":"eq"})");
}

struct ReadCase {
  std::string name;
  std::string text;
  // Whether the text is accepted at all; the two optional fields below are compared only when it
  // is.
  bool preset;
  std::optional<std::string> plugin;
  std::optional<std::string> state;
};

TEST(PresetFile, ReadingTakesParamsObjectsOnly) {
  const std::vector<ReadCase> cases = {
      {"full", R"({"format":"x","params":{"g":1},"plugin":"eq","state":"AA=="})", true, "eq", "AA=="},
      {"without format or plugin", R"( {"params":{}} )", true, std::nullopt, std::nullopt},
      {"plugin and state not text", R"({"params":{},"plugin":3,"state":null})", true, std::nullopt, std::nullopt},
      {"not JSON", "{params", false, std::nullopt, std::nullopt},
      {"trailing text", R"({"params":{}} x)", false, std::nullopt, std::nullopt},
      {"not an object", "[1]", false, std::nullopt, std::nullopt},
      {"no params", R"({"plugin":"eq"})", false, std::nullopt, std::nullopt},
      {"params not an object", R"({"params":[1]})", false, std::nullopt, std::nullopt},
      {"empty", "", false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = bar::read_preset_text(c.text);
    // ASSERT ends the test on a mismatch, so the file is read below only when it holds a value.
    // The rejected texts are done at this point.
    ASSERT_EQ(file.has_value(), c.preset);
    if (!file) continue;
    EXPECT_EQ(file->plugin, c.plugin);
    EXPECT_EQ(file->state, c.state);
    // Writing the result and reading it again must change nothing, so a field that was absent has
    // to stay absent.
    EXPECT_EQ(bar::read_preset_text(bar::preset_text(*file)), file);
  }
}

TEST(PresetFile, NameIsTheFileNameWithoutItsLastExtension) {
  // A leading dot starts no extension, so ".hidden" stays whole. ".JSON" is removed here although
  // the listing skips such files, and a name that is not valid UTF-8 falls back to "Preset".
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {"/p/Warm.json", "Warm"}, {"/p/a.b.json", "a.b"}, {"/p/.hidden", ".hidden"}, {"/p/Warm.JSON", "Warm"},
      {"/p/plain", "plain"},    {std::string("/p/bad\xFF.json"), "Preset"}};
  for (const auto& [path, name] : cases) EXPECT_EQ(bar::preset_name_of(path), name) << path;
}

}  // namespace preset_names_test
