/*
 * Loads test bundles from disk through Bundle::load and checks the module object, its class list
 * or the text of the error. Cases that make a module misbehave through the environment, or that
 * end module hosting, run inside in_child, since both reach the whole process. The child answers
 * with a number: 0 when its checks held, otherwise the check that did not.
 */
#include "davud/vst3_host/ffi/module.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "vst3_fixture.h"

namespace vst3_module_test {

using davud_vst3_host::ffi::module::Bundle;
using namespace vst3_fixture;

TEST(Vst3Module, OneModulePerBundlePath) {
  const auto first = Bundle::load(test_bundle());
  ASSERT_TRUE(first) << first.error().display();
  // The trailing slash spells the same directory differently. Equal pointers below show that both
  // spellings reach one module object.
  const auto again = Bundle::load(fs::path(test_bundle().string() + "/"));
  ASSERT_TRUE(again);
  EXPECT_EQ(first->get(), again->get());
  EXPECT_FALSE((*first)->opened_on_module_thread());  // the test's main thread opened it

  const auto classes = (*first)->classes();
  ASSERT_EQ(classes.size(), 3u);
  EXPECT_EQ(classes[0].name, "DAVUD Test Gain");
  EXPECT_EQ(classes[0].category, "Audio Module Class");
  EXPECT_EQ(classes[0].vendor, "DAVUD Test Works");  // the factory's vendor fills the class's empty one
  EXPECT_EQ(classes[0].sub_categories, "Fx|Dynamics");
  EXPECT_EQ(davud_vst3_host::ffi::module::hex(classes[1].cid), "DA7D0002000000000000000000000002");
  EXPECT_EQ(classes[2].category, "Component Controller Class");
}

TEST(Vst3Module, LoadFailuresNameTheirReason) {
  const fs::path folder = fs::path(DAVUD_TEST_TMP) / "vst3-module";
  fs::create_directories(folder / "Empty.vst3");
  const auto empty = Bundle::load(folder / "Empty.vst3");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().display(), "cannot load VST3 plugin " + (folder / "Empty.vst3").string() + ": no loadable binary");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load. What follows the prefix is the loader's own wording, so only the prefix is searched for.
  std::ofstream(folder / "Text.vst3") << "not a library";
  const auto text = Bundle::load(folder / "Text.vst3");
  ASSERT_FALSE(text);
  EXPECT_NE(text.error().display().find(": dlopen failed: "), std::string::npos) << text.error().display();
}

// Each case runs in a child: the module's entry misbehaves as the environment says.
TEST(Vst3Module, EntryMisbehaviourFailsTheLoad) {
  struct Case {
    const char* misbehaviour;
    const char* reason;
  };
  const Case cases[] = {
      {"entry-fail", "ModuleEntry failed"},
      {"no-factory", "GetPluginFactory returned null"},
      {"entry-throw", "the module threw an exception while it was loaded"},
  };
  for (const auto& c : cases) {
    const auto end = in_child([&] {
      ScopedEnv env("DAVUD_TEST_VST3", c.misbehaviour);
      const auto loaded = Bundle::load(copy_bundle(fs::path(DAVUD_TEST_TMP) / "vst3-entry", "Entry"));
      // 1 means the module loaded after all, 2 that it failed with another reason.
      if (loaded) return 1;
      return loaded.error().display().ends_with(c.reason) ? 0 : 2;
    });
    EXPECT_TRUE(end.exited && end.code == 0) << c.misbehaviour << " code " << end.code;
  }
}

// A module whose entry throws on the module thread fails alone: the thread
// goes on and opens the next module.
TEST(Vst3Module, AnExceptionInAModuleJobFailsOnlyThatLoad) {
  const auto end = in_child([] {
    const fs::path folder = fs::path(DAVUD_TEST_TMP) / "vst3-job";
    const fs::path bad = copy_bundle(folder, "Thrower");
    const fs::path good = copy_bundle(folder, "Fine");
    ScopedEnv env("DAVUD_TEST_VST3_Thrower", "entry-throw");
    int code = 0;
    // A load on the test's main thread is opened right there, so a second thread is needed to
    // reach the module thread. The join comes before code is read, so a plain int will do.
    std::thread([&] {
      const auto thrown = Bundle::load(bad);
      if (thrown || !thrown.error().display().ends_with("the module threw an exception while it was loaded")) code = 1;
      const auto next = Bundle::load(good);
      if (!next || !(*next)->opened_on_module_thread()) code = 2;
    }).join();
    return code;
  });
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.code, 0);
}

TEST(Vst3Module, ExitRunsOnceAndShutsLoadingDown) {
  const auto end = in_child([] {
    const fs::path folder = fs::path(DAVUD_TEST_TMP) / "vst3-exit";
    const fs::path marker = folder / "exits.txt";
    // The marker's text is compared exactly, so lines left by an earlier run must go first.
    fs::remove(marker);
    ScopedEnv env("DAVUD_TEST_VST3_EXIT_MARK", marker.string());
    const fs::path kept = copy_bundle(folder, "Kept");
    const fs::path here = copy_bundle(folder, "Here");
    auto in_use = Bundle::load(kept);
    // in_use holds Kept until the lambda returns, while the result for Here is dropped at the end
    // of this condition, so nobody holds Here at exit.
    if (!in_use || !Bundle::load(here)) return 1;
    davud_vst3_host::ffi::module::exit_modules();
    // The second call must add nothing: the marker has to hold one line, not two.
    davud_vst3_host::ffi::module::exit_modules();
    std::ifstream in(marker);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str() != "exit\n") return 2;  // only the module nobody holds
    const auto late = Bundle::load(copy_bundle(folder, "Late"));
    if (late || !late.error().display().ends_with("plugin hosting has shut down")) return 3;
    return Bundle::load(kept) ? 0 : 4;  // a kept path is still served
  });
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.code, 0);
}

}  // namespace vst3_module_test
