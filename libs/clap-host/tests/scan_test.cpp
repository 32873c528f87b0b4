/*
 * Checks the steps that find CLAP bundles on disk and describe them: which names count, how
 * folders are walked and limited, where to search, and which file inside a bundle is the library.
 * The rest covers turning plug-in features into a category, reading text from C buffers and
 * writing a descriptor as JSON. The file tests build small trees with fresh and touch; their files
 * hold no real library, since nothing here loads one.
 */
#include "davud/clap_host/scan.h"

#include <sys/stat.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "davud/clap_host/descriptor.h"
#include "davud/clap_host/ffi/text.h"

namespace scan_test_detail {

namespace fs = std::filesystem;
using namespace davud_clap_host;
using davud_dsp::Category;

// Makes missing parent folders too, so touching a path below Folder.clap is what turns that name
// into a folder bundle.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

fs::path fresh(const std::string& name) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(ClapScan, BundleExtension) {
  // Case is ignored and the last extension decides, so x.clap.so is no bundle. A file named just
  // .clap has no extension by the rules of std::filesystem: the whole name is its stem.
  const struct {
    const char* path;
    bool bundle;
  } cases[] = {
      {"/a/Synth.clap", true}, {"/a/Synth.CLAP", true}, {"/a/Synth.Clap", true}, {"/a/.clap", false},
      {"/a/x.claps", false},   {"/a/x.cla", false},     {"/a/clap", false},      {"/a/..", false},
      {"/a/b.c.clap", true},   {"/a/x.clap.so", false}, {"Synth.clap", true},
  };
  for (const auto& c : cases) EXPECT_EQ(scan::has_bundle_extension(c.path), c.bundle) << c.path;
}

TEST(ClapScan, FindBundlesWalksSortsAndStopsAtBundles) {
  const fs::path root = fresh("walk");
  touch(root / "b" / "Two.clap");
  touch(root / "A.clap");
  touch(root / "Folder.clap" / "Contents" / "x86_64-linux" / "Folder");
  touch(root / "Folder.clap" / "Inner.clap");  // inside a bundle: not looked at
  touch(root / "notes.txt");
  std::error_code ec;
  fs::create_directory_symlink(root / "b", root / "link", ec);  // a linked folder is not descended
  // A root may itself be a bundle. This one is also reached by walking root, yet is expected once,
  // and the missing root adds nothing and stops nothing.
  const fs::path file_root = root / "b" / "Two.clap";
  const std::vector<fs::path> roots{root, file_root, root / "missing"};
  const auto found = scan::find_bundles(roots);
  const std::vector<fs::path> expected{root / "A.clap", root / "Folder.clap", root / "b" / "Two.clap"};
  EXPECT_EQ(found, expected);
}

TEST(ClapScan, DepthLimit) {
  const fs::path root = fresh("deep");
  fs::path at = root;
  for (int level = 1; level <= 10; ++level) {
    at /= "d" + std::to_string(level);
    touch(at / ("L" + std::to_string(level) + ".clap"));
  }
  // The root is level 0: folders down to level 8 are listed, deeper ones are not.
  const std::vector<fs::path> roots{root};
  const auto found = scan::find_bundles(roots);
  ASSERT_EQ(found.size(), 8u);
  // Upper-case L sorts before lower-case d, so in each folder the bundle comes before the
  // subfolder and the deepest one found ends the list.
  EXPECT_EQ(found.back().filename(), "L8.clap");
}

TEST(ClapScan, AtMost4096Bundles) {
  const fs::path root = fresh("many");
  for (int i = 0; i < 4100; ++i) std::ofstream(root / ("P" + std::to_string(i) + ".clap"));
  // Four files more than the limit, and the same root twice, so the cap and the removal of
  // duplicates are tested together. Which 4096 are kept is not checked.
  const std::vector<fs::path> roots{root, root};
  const auto found = scan::find_bundles(roots);
  EXPECT_EQ(found.size(), 4096u);
  EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
  EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end());
}

TEST(ClapScan, NoRootsFindNothing) { EXPECT_TRUE(scan::find_bundles({}).empty()); }

TEST(ClapScan, SearchPaths) {
  EXPECT_EQ(scan::os_search_paths(std::nullopt), std::vector<fs::path>{"/usr/lib/clap"});
  EXPECT_EQ(scan::os_search_paths("/home/u"), (std::vector<fs::path>{"/home/u/.clap", "/usr/lib/clap"}));

  // The values are copied into strings before the first setenv, which may invalidate what getenv
  // returned. Afterwards the old pointers are compared with null and no longer read.
  const char* old_home = std::getenv("HOME");
  const std::string home = old_home != nullptr ? old_home : "";
  const char* old_root = std::getenv("DAVUD_SYSTEM_PLUGIN_ROOT");
  const std::string root = old_root != nullptr ? old_root : "";
  setenv("HOME", "/h", 1);
  unsetenv("DAVUD_SYSTEM_PLUGIN_ROOT");
  // Splits into /one, an empty part, /two and another empty part. Empty parts are dropped, and the
  // given folders come after the standard ones.
  setenv("CLAP_PATH", "/one::/two:", 1);
  EXPECT_EQ(scan::default_search_paths(), (std::vector<fs::path>{"/h/.clap", "/usr/lib/clap", "/one", "/two"}));
  setenv("CLAP_PATH", ":::", 1);
  EXPECT_EQ(scan::default_search_paths(), (std::vector<fs::path>{"/h/.clap", "/usr/lib/clap"}));
  unsetenv("CLAP_PATH");
  // The system's folder moves under the given root; the home one stays.
  setenv("DAVUD_SYSTEM_PLUGIN_ROOT", "/fixture", 1);
  EXPECT_EQ(scan::default_search_paths(), (std::vector<fs::path>{"/h/.clap", "/fixture/usr/lib/clap"}));
  if (old_root != nullptr) setenv("DAVUD_SYSTEM_PLUGIN_ROOT", root.c_str(), 1);
  else unsetenv("DAVUD_SYSTEM_PLUGIN_ROOT");
  if (old_home != nullptr) setenv("HOME", home.c_str(), 1);
}

TEST(ClapScan, BundleExecutable) {
  const fs::path root = fresh("exe");
  touch(root / "File.clap");
  EXPECT_EQ(scan::bundle_executable(root / "File.clap"), root / "File.clap");

  touch(root / "Named.clap" / "Contents" / "x86_64-linux" / "Named");
  // Sorts before Named, yet the file with the bundle's own name wins.
  touch(root / "Named.clap" / "Contents" / "x86_64-linux" / "Aaa.so");
  EXPECT_EQ(scan::bundle_executable(root / "Named.clap"), root / "Named.clap" / "Contents" / "x86_64-linux" / "Named");

  // With no file named Other, the first by name is taken: bb.so, although zz.so was made earlier.
  touch(root / "Other.clap" / "Contents" / "x86_64-linux" / "zz.so");
  touch(root / "Other.clap" / "Contents" / "x86_64-linux" / "bb.so");
  EXPECT_EQ(scan::bundle_executable(root / "Other.clap"), root / "Other.clap" / "Contents" / "x86_64-linux" / "bb.so");

  fs::create_directories(root / "Empty.clap");
  EXPECT_EQ(scan::bundle_executable(root / "Empty.clap"), std::nullopt);
  EXPECT_EQ(scan::bundle_executable(root / "Missing.clap"), std::nullopt);
}

// Distributions install a bundle as a link into the library's own folder.
TEST(ClapScan, BundleExecutableFollowsLinks) {
  const fs::path root = fresh("exe-links");
  touch(root / "lib" / "plugin.so");
  touch(root / "lib" / "Folder.clap" / "Contents" / "x86_64-linux" / "Folder");
  // Opening a pipe that has no writer can block for ever, so a link to one must be turned down by
  // its kind and not by trying to read it.
  ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
  struct Case {
    const char* link;
    fs::path target;
    std::optional<fs::path> binary;
  };
  // The expected path is the final target, not the link. The relative target counts from the
  // folder that holds the link, and Chain passes through File.clap. Targets that are missing,
  // circular, or neither a regular file nor a folder give no executable.
  const Case cases[] = {
      {"File.clap", root / "lib" / "plugin.so", root / "lib" / "plugin.so"},
      {"Relative.clap", "lib/plugin.so", root / "lib" / "plugin.so"},
      {"Chain.clap", root / "File.clap", root / "lib" / "plugin.so"},
      {"Folder.clap", root / "lib" / "Folder.clap",
       root / "lib" / "Folder.clap" / "Contents" / "x86_64-linux" / "Folder"},
      {"Dangling.clap", root / "lib" / "gone.so", std::nullopt},
      {"Loop.clap", root / "Loop.clap", std::nullopt},
      {"Device.clap", "/dev/zero", std::nullopt},
      {"Pipe.clap", root / "pipe", std::nullopt},
  };
  for (const auto& c : cases) fs::create_symlink(c.target, root / c.link);
  for (const auto& c : cases) EXPECT_EQ(scan::bundle_executable(root / c.link), c.binary) << c.link;
  // The walk lists the links as bundles.
  const auto found = scan::find_bundles(std::vector<fs::path>{root});
  EXPECT_TRUE(std::find(found.begin(), found.end(), root / "File.clap") != found.end());
}

TEST(ClapScan, CategoryFromFeatures) {
  using F = std::vector<std::string>;
  // Categories have a fixed precedence, so the order of the features does not matter: filter with
  // delay is Eq either way round, and limiter beats reverb. Words match whole and without regard
  // to case, hence reverbs is Other. The instrument flag is narrower than the category:
  // synthesizer gives Category::Instrument but not the flag.
  const struct {
    F features;
    Category category;
    bool instrument;
  } cases[] = {
      {{}, Category::Other, false},
      {{"audio-effect", "reverb"}, Category::Reverb, false},
      {{"filter", "delay"}, Category::Eq, false},
      {{"delay", "filter"}, Category::Eq, false},
      {{"INSTRUMENT"}, Category::Instrument, true},
      {{"synthesizer"}, Category::Instrument, false},
      {{"Drum-Machine"}, Category::Instrument, false},
      {{"reverb", "limiter"}, Category::Dynamics, false},
      {{"Chorus"}, Category::Modulation, false},
      {{"distortion"}, Category::Harmonic, false},
      {{"pitch-correction"}, Category::PitchShift, false},
      {{"equalizer"}, Category::Eq, false},
      {{"de-esser"}, Category::Dynamics, false},
      {{"delay"}, Category::Delay, false},
      {{"dither"}, Category::Other, false},
      {{"reverbs"}, Category::Other, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scan::category_from_features(c.features), c.category) << testing::PrintToString(c.features);
    EXPECT_EQ(scan::is_instrument(c.features), c.instrument) << testing::PrintToString(c.features);
  }
}

TEST(ClapText, ReadersReplaceInvalidUtf8) {
  // FF and FE can start no character, so each becomes one replacement mark. The cut-off E2 82 is a
  // valid beginning and gives a single mark. ED may not be followed by A0, so the three surrogate
  // bytes are replaced one by one.
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain", "plain"},
      {"Bad\xFF\xFEName", "Bad\xEF\xBF\xBD\xEF\xBF\xBDName"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"cut \xE2\x82", "cut \xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate is not UTF-8
      {"\xF0\x9F\x8E\xB9", "\xF0\x9F\x8E\xB9"},
  };
  for (const auto& c : cases) EXPECT_EQ(ffi::read_cstr(c.bytes.c_str()), c.text) << c.bytes;
  EXPECT_EQ(ffi::read_cstr(nullptr), std::nullopt);

  const char buffer[6] = {'a', 'b', '\0', 'c', 'd', 'e'};
  EXPECT_EQ(ffi::read_name(buffer), "ab");
  // Fills its array with no terminator, so the reader has to stop at the array's size.
  const char full[3] = {'x', 'y', 'z'};
  EXPECT_EQ(ffi::read_name(full), "xyz");
}

TEST(ClapDescriptorJson, KeysSortedAndInvalidPathRefused) {
  ClapDescriptor d{"clap:a", "a", "A", "V", "1", "", {"reverb"}, Category::Reverb, false, "/p/A.clap"};
  const auto json = to_json(d);
  ASSERT_TRUE(json.has_value());
  // Sorted keys and compact output make the text the same every time, so it can be compared whole.
  EXPECT_EQ(json->dump(),
            R"({"category":"Reverb","description":"","features":["reverb"],"id":"clap:a","is_instrument":false,)"
            R"("name":"A","path":"/p/A.clap","plugin_id":"a","vendor":"V","version":"1"})");
  // A Linux path may hold any bytes but JSON text must be UTF-8. It is refused rather than patched
  // with replacement marks, because the patched path would name a different file.
  d.path = "/p/\xFF.clap";
  const auto bad = to_json(d);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "path contains invalid UTF-8 characters");
}

}  // namespace scan_test_detail
