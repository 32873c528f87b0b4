/*
 * Checks how a VST3 bundle is listed through a separate probe process, and the tab-separated text
 * that carries the listing back. Tests on the fixture register a probe program, then call probe()
 * and compare its result or error text with what load_bundle() gives in this process or with fixed
 * strings. The remaining tests call the argument handling, the line reader and the line writer
 * directly, without a child. Registration lasts for the whole process, so the final fallback test
 * depends on which tests ran before it.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "davud/vst3_host/registry.h"
#include "vst3_fixture.h"

namespace vst3_probe_test {

using namespace vst3_fixture;
using davud_vst3_host::Vst3Descriptor;
namespace registry = davud_vst3_host::registry;

class Probe : public ::testing::Test {
 protected:
  void SetUp() override { registry::set_prober(probe_child()); }
};

// The size and field checks come before the final comparison so that two empty or equally wrong
// listings can't pass as equal.
TEST_F(Probe, ChildLinesEqualTheInProcessListing) {
  const auto here = registry::load_bundle(test_bundle());
  ASSERT_TRUE(here) << here.error().display();
  ASSERT_EQ(here->size(), 2u);  // the controller class is not listed
  EXPECT_EQ((*here)[1].sub_categories, (std::vector<std::string>{"Instrument", "Synth"}));
  EXPECT_TRUE((*here)[1].is_instrument);
  EXPECT_EQ((*here)[1].category, davud_dsp::Category::Instrument);
  const auto child = registry::probe(test_bundle());
  ASSERT_TRUE(child) << child.error().display();
  EXPECT_EQ(*child, *here);
}

// Covers three outcomes: an error with the bare constant, an error with a reason appended, and
// success with a class count. Output that can't be used still counts as success, so "bad-utf8"
// expects an empty list and no error.
TEST_F(Probe, MisbehavingModulesEndGuardedOrEmpty) {
  struct Case {
    const char* misbehaviour;
    std::optional<std::string> reason;  // none: the probe succeeds
    std::size_t classes;
  };
  const std::string could_not(registry::kCouldNotLoad);
  const Case cases[] = {
      // A crash tells nothing more; a load the module refused says why.
      {"entry-crash", could_not, 0},
      {"entry-fail", could_not + ": ModuleEntry failed", 0},
      {"entry-throw", could_not + ": the module threw an exception while it was loaded", 0},
      {"no-factory", could_not + ": GetPluginFactory returned null", 0},
      {"garbage", std::nullopt, 2},
      {"bad-utf8", std::nullopt, 0},
      {"classes-5000", std::nullopt, 1023},  // 1024 read, one of them a controller
  };
  for (const auto& c : cases) {
    // Set before probe() so the module sees the value when it is loaded, and declared inside the
    // loop so each case gets its own.
    ScopedEnv env("DAVUD_TEST_VST3", c.misbehaviour);
    const auto probed = registry::probe(test_bundle());
    if (c.reason) {
      ASSERT_FALSE(probed) << c.misbehaviour;
      EXPECT_EQ(probed.error().display(), "VST3 processing: " + test_bundle().string() + ": " + *c.reason);
    } else {
      ASSERT_TRUE(probed) << c.misbehaviour << ": " << probed.error().display();
      EXPECT_EQ(probed->size(), c.classes) << c.misbehaviour;
    }
  }
}

// The library a module needs is named, in the child as in this process.
TEST_F(Probe, AMissingLibraryIsNamed) {
  // Works on a copy because the test deletes a library from the bundle, which the other tests
  // still need whole.
  const fs::path bundle = copy_needs_library_bundle(fs::path(DAVUD_TEST_TMP) / "probe-needs-library");
  const auto whole = registry::probe(bundle);
  // Proves the copy loads while complete, so the later failure can only come from the removed
  // library.
  ASSERT_TRUE(whole) << whole.error().display();
  EXPECT_EQ(whole->size(), 2u);
  fs::remove(needed_library(bundle));
  const std::string loader = "dlopen failed: libdavud_test_needed.so: cannot open shared object file: No such file or directory";
  const auto probed = registry::probe(bundle);
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error().display(),
            "VST3 processing: " + bundle.string() + ": " + std::string(registry::kCouldNotLoad) + ": " + loader);
  // The loader's text is the same on both routes, but the prefix differs: load_bundle() says
  // "cannot load VST3 plugin", probe() says "VST3 processing" and adds kCouldNotLoad.
  const auto here = registry::load_bundle(bundle);
  ASSERT_FALSE(here);
  EXPECT_EQ(here.error().display(), "cannot load VST3 plugin " + bundle.string() + ": " + loader);
}

TEST_F(Probe, AHangingChildIsKilledAfterEightSeconds) {
  ScopedEnv env("DAVUD_TEST_VST3", "entry-hang");
  const auto start = std::chrono::steady_clock::now();
  const auto probed = registry::probe(test_bundle());
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(probed);
  EXPECT_TRUE(probed.error().display().ends_with(registry::kDidNotAnswer));
  // The lower bound shows the full wait was granted; the upper one leaves two seconds for starting
  // and ending the child.
  EXPECT_GE(took, std::chrono::seconds(8));
  EXPECT_LT(took, std::chrono::seconds(10));
}

// The switch must match exactly, so "--vst3-probes" is left unhandled. Status 2 means the path is
// absent, 1 that the bundle could not be listed; an extra argument doesn't make the call
// unhandled.
TEST(Vst3ProbeEntry, Switches) {
  using Args = std::vector<std::string>;
  EXPECT_FALSE(registry::probe_entry(Args{}).handled);
  EXPECT_FALSE(registry::probe_entry(Args{"--vst3-probes", "x"}).handled);
  const auto bare = registry::probe_entry(Args{"--vst3-probe"});
  EXPECT_TRUE(bare.handled);
  EXPECT_EQ(bare.status, 2);
  const auto missing = registry::probe_entry(Args{"--vst3-probe", "/nowhere/x.vst3", "extra"});
  EXPECT_TRUE(missing.handled);
  EXPECT_EQ(missing.status, 1);
}

// A line has eight tab-separated fields: the word "plugin", 32 hex digits, five text fields that
// may be empty, and the instrument flag. The digits keep their case in the id.
TEST(Vst3ProbeLine, Reading) {
  const fs::path bundle = "/b.vst3";
  const std::string id = "DA7D0001000000000000000000000001";
  const auto good = registry::parse_probe_line("plugin\t" + id + "\tName\tVend\t1.0\tVST 3.7\tFx|Delay\t0", bundle);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->id, "vst3:" + id);
  EXPECT_EQ(good->category, davud_dsp::Category::Delay);
  EXPECT_EQ(good->path, bundle);
  const auto lower = registry::parse_probe_line("plugin\tda7d0001000000000000000000000001\t\t\t\t\t\t1", bundle);
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->id, "vst3:da7d0001000000000000000000000001");
  EXPECT_TRUE(lower->is_instrument);
  struct Case {
    std::string line;
    bool instrument;
  };
  // A flag other than "1" reads as false and doesn't reject the line, which is why the result is
  // dereferenced unchecked.
  for (const auto& flag : {"true", "01", ""}) {
    EXPECT_FALSE(registry::parse_probe_line("plugin\t" + id + "\tn\tv\t1\ts\tx\t" + flag, bundle)->is_instrument);
  }
  // In order: 31 digits, 33 digits, a non-hex digit, seven fields, nine fields, a wrong first
  // word.
  const std::string rejected[] = {
      "plugin\t" + id.substr(1) + "\tn\tv\t1\ts\tx\t0",
      "plugin\t" + id + "0\tn\tv\t1\ts\tx\t0",
      "plugin\tDA7D000100000000000000000000000G\tn\tv\t1\ts\tx\t0",
      "plugin\t" + id + "\tn\tv\t1\ts\tx",
      "plugin\t" + id + "\tn\tv\t1\ts\tx\t0\textra",
      "plugins\t" + id + "\tn\tv\t1\ts\tx\t0",
  };
  for (const auto& line : rejected) EXPECT_FALSE(registry::parse_probe_line(line, bundle)) << line;
}

// Tab, newline and carriage return each become one space, since they would split the line. The
// round trip is therefore not exact: "a|b" also comes back as two sub-categories.
TEST(Vst3ProbeLine, WritingEscapesAndRoundTrips) {
  Vst3Descriptor d;
  d.class_id = "DA7D0001000000000000000000000001";
  d.id = "vst3:" + d.class_id;
  d.name = "Tab\there";
  d.vendor = "line\nbreak\r";
  d.sub_categories = {"Fx", "a|b"};
  d.path = "/b.vst3";
  const std::string line = registry::probe_line(d);
  const auto back = registry::parse_probe_line(line, d.path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name, "Tab here");
  EXPECT_EQ(back->vendor, "line break ");
  EXPECT_EQ(back->sub_categories, (std::vector<std::string>{"Fx", "a", "b"}));
  const auto output = registry::parse_probe_output("noise\r\n" + line + "\r\n\xFF", d.path);
  EXPECT_TRUE(output.empty());  // not UTF-8: nothing counts
  EXPECT_EQ(registry::parse_probe_output("noise\r\n" + line + "\r\n", d.path).size(), 1u);
}

TEST(Vst3ProbeFallback, WithoutAProbeProgramTheBundleLoadsHere) {
  if (registry::probing()) GTEST_SKIP() << "an earlier test of this process registered a probe program";
  // The bundle is loaded in a forked-off process, which reports through its exit code: 0 for two
  // classes, 2 for anything else.
  const auto end = in_child([] {
    const auto probed = registry::probe(test_bundle());
    return probed && probed->size() == 2 ? 0 : 2;
  });
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.code, 0);
}

}  // namespace vst3_probe_test
