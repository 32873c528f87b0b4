/*
 * Checks how plug-in bundles are found on disk, which binary in a bundle is chosen, which folders
 * are searched, and how sub-category text becomes a category. The folder tests build small trees
 * under one shared scratch folder that is wiped before each of them, so they must run one after
 * another. The others work on strings and environment variables and touch no bundles.
 */
#include "davud/vst3_host/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace vst3_scan_test {

namespace fs = std::filesystem;
using davud_dsp::Category;
using namespace davud_vst3_host::scan;

class ScanFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(DAVUD_TEST_TMP) / "vst3-scan";
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  // Makes a bundle folder, with a binary inside if a name is given. The file holds just an "x":
  // the search goes by names and is not expected to load it.
  fs::path bundle(const fs::path& relative, std::string_view binary = "") {
    const fs::path folder = root_ / relative;
    fs::create_directories(folder / "Contents" / "x86_64-linux");
    if (!binary.empty()) std::ofstream(folder / "Contents" / "x86_64-linux" / binary) << "x";
    return folder;
  }
  fs::path root_;
};

TEST_F(ScanFolder, FindsBundlesSortedOnceWithinDepth) {
  const fs::path a = bundle("B.vst3");
  const fs::path b = bundle("sub/A.VST3");
  // Deep.vst3 lies below eight folders and is still found; one folder further down, TooDeep.vst3
  // is not.
  fs::path deep = "d1/d2/d3/d4/d5/d6/d7/d8";
  const fs::path at_eight = bundle(deep / "Deep.vst3");
  bundle(deep / "d9" / "TooDeep.vst3");
  bundle("Outer.vst3/Inner.vst3");  // a bundle folder is not searched
  fs::create_directories(root_ / ".vst3");          // only a dot: not a bundle
  fs::create_directories(root_ / "x.vst3x");        // extension merely begins with vst3
  // A root may itself be a bundle. Two bundles are named again here, one through a "." in its
  // path, and must still be listed once.
  const auto found = find_bundles({root_, root_ / "B.vst3", root_ / "." / "sub" / "A.VST3"});
  std::vector<fs::path> names;
  for (const auto& p : found) names.push_back(p.lexically_relative(root_));
  // Upper case sorts before lower case, and the whole path counts, so sub/A.VST3 comes last
  // despite its A.
  const std::vector<fs::path> expected = {"B.vst3", "Outer.vst3", deep / "Deep.vst3", "sub/A.VST3"};
  EXPECT_EQ(names, expected);
}

TEST_F(ScanFolder, LettercaseTwinsAreBothListed) {
  // This needs a file system that tells letter case apart; removing duplicates must not fold case.
  bundle("p.vst3");
  bundle("P.vst3");
  EXPECT_EQ(find_bundles({root_}).size(), 2u);
}

TEST_F(ScanFolder, BundleBinaryRules) {
  // Just the last extension is taken off, so My.Synth.vst3 looks for My.Synth.so.
  const fs::path named = bundle("My.Synth.vst3", "My.Synth.so");
  EXPECT_EQ(bundle_binary(named), named / "Contents/x86_64-linux/My.Synth.so");
  const fs::path other = bundle("Other.vst3", "zeta.so");
  std::ofstream(other / "Contents/x86_64-linux/alpha.so") << "x";
  std::ofstream(other / "Contents/x86_64-linux/readme.txt") << "x";
  // No Other.so exists, so the first .so by name is taken: alpha.so before zeta.so, although
  // zeta.so was made first. The text file does not count.
  EXPECT_EQ(bundle_binary(other), other / "Contents/x86_64-linux/alpha.so");
  EXPECT_FALSE(bundle_binary(bundle("Empty.vst3")));
  fs::create_directories(root_ / "Bare.vst3");
  EXPECT_FALSE(bundle_binary(root_ / "Bare.vst3"));
  std::ofstream(root_ / "Single.vst3") << "x";
  // A .vst3 that is a plain file is its own binary.
  EXPECT_EQ(bundle_binary(root_ / "Single.vst3"), root_ / "Single.vst3");
  EXPECT_FALSE(bundle_binary(root_ / "Missing.vst3"));
}

TEST(Vst3Scan, SearchPathsTakeTheEnvironmentList) {
  ::setenv("VST3_PATH", "/one::/two:", 1);
  const auto roots = default_search_paths();
  ::unsetenv("VST3_PATH");
  // Checked first because size() - 2 would wrap around on a shorter list.
  ASSERT_GE(roots.size(), 2u);
  // The folders from the variable come last, in their given order; the empty pieces between and
  // after the colons are dropped.
  EXPECT_EQ(roots[roots.size() - 2], fs::path("/one"));
  EXPECT_EQ(roots.back(), fs::path("/two"));
  const auto standard = os_search_paths("/home/u");
  EXPECT_EQ(standard, (std::vector<fs::path>{"/home/u/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3"}));
  EXPECT_EQ(os_search_paths(std::nullopt).size(), 2u);
  // The second argument moves the system folders but leaves the one in the home folder where it
  // is.
  EXPECT_EQ(os_search_paths("/home/u", "/fixture"),
            (std::vector<fs::path>{"/home/u/.vst3", "/fixture/usr/lib/vst3", "/fixture/usr/local/lib/vst3"}));
}

TEST(Vst3Scan, SystemFoldersMoveUnderTheGivenRoot) {
  const char* old_root = std::getenv("DAVUD_SYSTEM_PLUGIN_ROOT");
  // Copied because the setenv below may invalidate the pointer getenv returned.
  const std::string root = old_root != nullptr ? old_root : "";
  ::setenv("DAVUD_SYSTEM_PLUGIN_ROOT", "/fixture", 1);
  const auto moved = default_search_paths();
  ::unsetenv("DAVUD_SYSTEM_PLUGIN_ROOT");
  const auto standard = default_search_paths();
  // Put back before the checks, so a failing one cannot leave the changed value to later tests.
  if (old_root != nullptr) ::setenv("DAVUD_SYSTEM_PLUGIN_ROOT", root.c_str(), 1);
  EXPECT_NE(std::find(moved.begin(), moved.end(), fs::path("/fixture/usr/lib/vst3")), moved.end());
  EXPECT_EQ(std::find(moved.begin(), moved.end(), fs::path("/usr/lib/vst3")), moved.end());
  EXPECT_NE(std::find(standard.begin(), standard.end(), fs::path("/usr/local/lib/vst3")), standard.end());
}

TEST(Vst3Scan, SubCategoriesSplit) {
  EXPECT_EQ(split_sub_categories(" Fx | Delay ||"), (std::vector<std::string>{"Fx", "Delay"}));
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "c" + std::to_string(i) + "|";
  const auto pieces = split_sub_categories(forty);
  // Of c0 to c39 the first 32 are kept, ending with c31.
  ASSERT_EQ(pieces.size(), 32u);
  EXPECT_EQ(pieces.back(), "c31");
}

TEST(Vst3Scan, CategoryRows) {
  struct Case {
    std::vector<std::string> subs;
    Category expected;
  };
  // Order in the list does not decide everything: EQ wins over a Delay named before it. Letter
  // case is ignored, but the space in "pitch shift" matters, so "PitchShift" falls to Other.
  const std::vector<Case> cases = {
      {{}, Category::Other},
      {{"Fx", "Instrument"}, Category::Other},
      {{"Instrument", "EQ"}, Category::Instrument},
      {{"Fx", "Delay", "EQ"}, Category::Eq},
      {{"Filter"}, Category::Eq},
      {{"eq"}, Category::Eq},
      {{"Dynamics"}, Category::Dynamics},
      {{"REVERB"}, Category::Reverb},
      {{"Delay"}, Category::Delay},
      {{"Modulation"}, Category::Modulation},
      {{"Distortion"}, Category::Harmonic},
      {{"pitch shift"}, Category::PitchShift},
      {{"PitchShift"}, Category::Other},
      {{"instrument"}, Category::Instrument},
  };
  for (const auto& c : cases) EXPECT_EQ(category_from_sub_categories(c.subs), c.expected) << ::testing::PrintToString(c.subs);
}

}  // namespace vst3_scan_test
