/*
 * Drives the registry over copies of a test plug-in placed in scratch folders: scanning and
 * sorting, mapping parameters, making processors, remembering failures and setting marked bundles
 * aside. plugin_folder points the environment at a fresh folder before bundles are copied in and
 * scanned. Tests that depend on what the process has already loaded run their body through
 * in_child, where CHILD_EXPECT gathers failures as text that travels back over a pipe. The other
 * tests use the registry of the test process itself and so share what it holds.
 */
#include "davud/clap_host/registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "davud/plugin_guard/bundle_marks.h"
#include "davud/clap_host/lib.h"
#include "test_plugin.h"

namespace registry_test_detail {

namespace fs = std::filesystem;
using namespace davud_clap_host;
using davud_dsp::Unit;
namespace bundle_marks = davud_plugin_guard::bundle_marks;

// Runs `body` in a forked child, so that the process-wide registry starts
// empty and what the child loads stays there; answers the child's failures.
std::string in_child(const std::function<std::string()>& body) {
  // With this variable set the body runs in the test process itself, so registry state from
  // earlier tests is still there; a body that needs a known start has to rescan first.
  if (std::getenv("DAVUD_CLAP_TEST_NO_FORK") != nullptr) return body();
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // A gtest failure recorded in the child would be lost to the parent's results, hence the body
    // answers text and the parent compares it with an empty string.
    const std::string failures = body();
    (void)!write(fds[1], failures.data(), failures.size());
    // Ends the child without running static destructors or exit handlers copied from the parent.
    // The status is 0 even when checks failed, since the text carries those.
    _exit(0);
  }
  // The parent's copy of the write end has to go first: while it stays open, read never reports
  // end of file and the loop below would hang.
  close(fds[1]);
  std::string out;
  char buffer[512];
  // Drained before waitpid, because a child whose text overfills the pipe blocks in write until
  // somebody reads, and would then never end.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A crash in the body may leave no text at all; this line makes it count as a failure anyway.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "child did not end normally";
  return out;
}

// The plug-in folders of one test: HOME and CLAP_PATH pointing into the scratch folder.
fs::path plugin_folder(const std::string& name) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / name;
  fs::remove_all(dir);
  // HOME is an empty folder, so plug-ins installed for the user running the tests do not turn up
  // in a scan. The folder returned is the one in CLAP_PATH; its parent is the test's scratch
  // folder.
  fs::create_directories(dir / "home");
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("CLAP_PATH", (dir / "plugins").c_str(), 1);
  fs::create_directories(dir / "plugins");
  return dir / "plugins";
}

// Needs a local string named failures in scope. A failed check is noted and the body goes on, so
// anything that would dereference or index a missing value needs its own if.
#define CHILD_EXPECT(cond)                                                    \
  do {                                                                        \
    if (!(cond)) failures += std::string(#cond) + " failed at line " + std::to_string(__LINE__) + "\n"; \
  } while (0)

TEST(ClapRegistry, ScanKeepsTheFirstOfEachIdAndSortsByName) {
  const fs::path dir = plugin_folder("scan");
  clap_test::copy_plugin("B.clap", dir);
  clap_test::copy_plugin("A.clap", dir / "sub");
  // Has the right extension but cannot be loaded. The scan has to pass over it and still answer
  // the two plug-ins of the good bundles.
  std::ofstream(dir / "Broken.clap") << "not a library";
  const auto found = davud_clap_host::api::rescan();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "alpha Synth");
  EXPECT_EQ(found[1].name, "Test Gain");
  // Both bundles offer both ids: the bundle whose path sorts first wins.
  EXPECT_EQ(found[0].path, dir / "B.clap");
  EXPECT_EQ(found[1].id, "clap:org.davud.test-clap");
  EXPECT_EQ(found[1].plugin_id, "org.davud.test-clap");
  EXPECT_EQ(found[1].vendor, "Davud Tests");
  EXPECT_EQ(found[1].version, "1.2.3");
  EXPECT_EQ(found[1].description, "A gain for the host's tests");
  EXPECT_EQ(found[1].category, davud_dsp::Category::Reverb);
  EXPECT_EQ(found[0].category, davud_dsp::Category::Instrument);
  EXPECT_TRUE(found[0].is_instrument);
  EXPECT_EQ(found[0].description, "");
  EXPECT_EQ(davud_clap_host::api::scan(), found);
}

TEST(ClapRegistry, DuplicateIdsInOneBundleAndManyPlugins) {
  const fs::path dir = plugin_folder("dups");
  {
    // The switches cover the copy and the first load; the scan further down runs after their scope
    // has closed and still has to see the same many plug-ins.
    clap_test::Switches set("dup_id,many_plugins");
    clap_test::copy_plugin("Many.clap", dir);
    const auto loaded = registry::load_bundle(dir / "Many.clap");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->size(), 1024u);  // 5000 offered, 1024 read; index 2 is the duplicate
  }
  const std::vector<fs::path> roots{dir};
  const auto found = registry::scan_paths(roots);
  // One less than the 1024 descriptors read: the later entry with a repeated id is dropped, and
  // the name check below shows that it is the first one that stays.
  EXPECT_EQ(found.size(), 1023u);
  EXPECT_EQ(std::count_if(found.begin(), found.end(), [](const auto& d) { return d.name == "Zed Duplicate"; }), 0);
}

TEST(ClapRegistry, NamesSortIgnoringCaseStably) {
  const fs::path dir = plugin_folder("names");
  // The lowered keys are beta, alpha, alpha, éb, éa. Compared as raw bytes, É (C3 89) would come
  // before é (C3 A9) and put Éb ahead of éa; lowered, the second letter decides and éa comes
  // first.
  clap_test::Switches set("names");
  clap_test::copy_plugin("Names.clap", dir);
  const std::vector<fs::path> roots{dir};
  std::vector<std::string> names;
  for (const auto& d : registry::scan_paths(roots)) names.push_back(d.name);
  // Found as beta, Alpha, alpha, Éb, éa: equal keys keep the order found, and
  // letters beyond ASCII are lowered too.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha", "beta", "\xC3\xA9" "a", "\xC3\x89" "b"}));
}

TEST(ClapRegistry, ParamMapping) {
  auto loaded = clap_test::load_copy();
  auto made = ffi::bundle::Bundle::instantiate(loaded.bundle, davud_test_clap::kPluginId);
  ASSERT_TRUE(made.has_value());
  using ffi::instance::RawParam;
  struct Case {
    RawParam raw;
    std::string name;
    Unit unit;
    std::vector<std::string> choices;
  };
  // Passes min twice, so the value between max and id equals the lower bound in each case.
  const auto raw = [](std::uint32_t id, const char* name, const char* module, double min, double max,
                      std::uint32_t flags) { return RawParam{name, module, min, max, min, id, flags}; };
  // A stepped range 0 to 1 is a toggle unless the enum flag makes it a choice. Wider stepped
  // ranges become choices when they start at 0 and are small: 0 to 2.5 gives 0, 1, 2, while 0 to
  // 200 and 1 to 4 stay plain numbers. The labels of Mode come from the plug-in. A module prefixes
  // a name, but an empty name turns into the id without the module.
  const Case cases[] = {
      {raw(0, "Toggle", "", 0, 1, CLAP_PARAM_IS_STEPPED), "Toggle", Unit::Toggle, {}},
      {raw(1, "Enum", "", 0, 1, CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM), "Enum", Unit::Choice, {"0", "1"}},
      {raw(1, "Wide", "", 0, 200, CLAP_PARAM_IS_STEPPED), "Wide", Unit::None, {}},
      {raw(1, "Offset", "", 1, 4, CLAP_PARAM_IS_STEPPED), "Offset", Unit::None, {}},
      {raw(1, "Frac", "", 0, 2.5, CLAP_PARAM_IS_STEPPED), "Frac", Unit::Choice, {"0", "1", "2"}},
      {raw(1, "Smooth", "", 0, 1, 0), "Smooth", Unit::None, {}},
      {raw(davud_test_clap::kMode, "Mode", "", 0, 2, CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM), "Mode",
       Unit::Choice, {"Clean", "Warm", "Hot"}},
      {raw(7, "", "Osc 1", -1, 1, 0), "Param 7", Unit::None, {}},
      {raw(8, "Pitch", "Osc 1", -1, 1, 0), "Osc 1/Pitch", Unit::None, {}},
  };
  for (const auto& c : cases) {
    const auto p = registry::param_info(*made, c.raw);
    EXPECT_EQ(p.id, std::to_string(c.raw.id));
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.unit, c.unit) << c.name;
    EXPECT_EQ(p.choices, c.choices) << c.name;
    EXPECT_EQ(p.taper, davud_dsp::Taper::Linear);
  }
}

TEST(ClapRegistry, DescriptionOfTheTestPlugin) {
  const auto failures = in_child([] {
    std::string failures;
    const fs::path dir = plugin_folder("info");
    clap_test::copy_plugin("Test.clap", dir);
    davud_clap_host::api::rescan();  // forget what earlier tests of this process found
    const auto info = davud_clap_host::plugin_info("clap:org.davud.test-clap");
    CHILD_EXPECT(info.has_value());
    if (!info) return failures;
    const davud_dsp::PluginInfo& i = *info;
    CHILD_EXPECT(i.name == "Test Gain");
    // The first eight characters of the nine in "Test Gain".
    CHILD_EXPECT(i.short_name == "Test Gai");
    CHILD_EXPECT(i.category == davud_dsp::Category::Reverb);
    CHILD_EXPECT(!i.is_instrument);
    CHILD_EXPECT(i.params.size() == 6u);
    if (i.params.size() == 6u) {
      CHILD_EXPECT(i.params[1].unit == Unit::Choice);
      CHILD_EXPECT((i.params[1].choices == std::vector<std::string>{"0", "1", "2", "3", "4"}));
      CHILD_EXPECT(i.params[3].unit == Unit::Toggle);
      CHILD_EXPECT(i.params[4].name == "Osc 1/Pitch");
      CHILD_EXPECT(i.params[5].name == "Param 9");
    }
    // The same permanent record every time.
    const auto again = davud_clap_host::plugin_info("clap:org.davud.test-clap");
    // Compares addresses, not contents: callers hold references to this record, so a second
    // question must not build another one. The init count of 1 below shows that the plug-in was
    // not started again either.
    CHILD_EXPECT(again && &again->get() == &i);
    const auto* record = clap_test::record_of(dir / "Test.clap");
    CHILD_EXPECT(record != nullptr && record->inits == 1u);
    CHILD_EXPECT(!davud_clap_host::plugin_info("clap:org.unknown"));
    CHILD_EXPECT(!davud_clap_host::plugin_info("vst3:org.davud.test-clap"));

    // A created processor is prepared and processes.
    auto processor = davud_clap_host::create("clap:org.davud.test-clap");
    CHILD_EXPECT(processor != nullptr);
    if (processor) {
      CHILD_EXPECT(&processor->info() == &i);
      CHILD_EXPECT(processor->latency() == davud_test_clap::kLatency);
      // Parameters are addressed by their CLAP id as text. A gain of 0.5 on samples of 1.0 gives
      // the 0.5 checked below, in the middle of one channel and at the last sample of the other.
      processor->set_param("0", 0.5f);
      std::vector<float> l(100, 1.0f), r(100, 1.0f);
      std::vector<std::span<float>> channels{l, r};
      processor->process(channels, 100);
      CHILD_EXPECT(l[50] == 0.5f && r[99] == 0.5f);
    }
    return failures;
  });
  EXPECT_EQ(failures, "");
}

TEST(ClapRegistry, FailedPluginsFailFastUntilRescan) {
  const auto failures = in_child([] {
    std::string failures;
    std::ostringstream log;
    spdlog::set_default_logger(std::make_shared<spdlog::logger>(
        "registry-test", std::make_shared<spdlog::sinks::ostream_sink_st>(log)));
    const fs::path dir = plugin_folder("failed");
    const fs::path path = clap_test::copy_plugin("Failing.clap", dir);
    {
      // The copy goes on failing after this scope ends: the calls below run without the switch,
      // and even the try after the second rescan is refused.
      clap_test::Switches set("init_false");
      davud_clap_host::api::rescan();
    }
    const std::string id = "clap:org.davud.test-clap";
    CHILD_EXPECT(!davud_clap_host::plugin_info(id));
    auto* record = clap_test::record_of(path);
    CHILD_EXPECT(record != nullptr && record->inits == 1u);
    CHILD_EXPECT(!davud_clap_host::plugin_info(id));
    // The refusal comes from the registry's memory of the first failure, so the init count stays
    // at 1. The message names the plug-in's own id, whereas the one for an unknown plug-in quotes
    // the id with its prefix.
    const auto again = davud_clap_host::api::instantiate(id);
    CHILD_EXPECT(!again && again.error().display() ==
                               "cannot create CLAP plugin `org.davud.test-clap`: failed before");
    CHILD_EXPECT(record->inits == 1u);
    // Where instantiate answers an error, create answers null and leaves the reason in the log.
    CHILD_EXPECT(davud_clap_host::create(id) == nullptr);
    CHILD_EXPECT(log.str().find("[davud_clap_host] cannot create CLAP plugin `org.davud.test-clap`: failed before") !=
                 std::string::npos);
    davud_clap_host::api::rescan();
    CHILD_EXPECT(!davud_clap_host::plugin_info(id));
    CHILD_EXPECT(record->inits == 2u);  // tried again after the rescan

    const auto unknown = davud_clap_host::api::instantiate("clap:org.unknown");
    CHILD_EXPECT(!unknown && unknown.error().display() == "no CLAP plugin `clap:org.unknown`");
    const auto malformed = davud_clap_host::api::instantiate("clap:");
    CHILD_EXPECT(!malformed && malformed.error().display() == "no CLAP plugin `clap:`");
    return failures;
  });
  EXPECT_EQ(failures, "");
}

TEST(ClapRegistry, BrokenBundlesAreSkippedWithAWarning) {
  std::ostringstream log;
  // This test does not fork, so the logger is put back right after the scan; the sink writes into
  // a local stream that is gone once the test returns.
  const auto previous = spdlog::default_logger();
  spdlog::set_default_logger(
      std::make_shared<spdlog::logger>("registry-test", std::make_shared<spdlog::sinks::ostream_sink_st>(log)));
  const fs::path dir = plugin_folder("broken");
  std::ofstream(dir / "A.clap") << "not a library";
  clap_test::copy_plugin("Z.clap", dir);
  const std::vector<fs::path> roots{dir};
  const auto found = registry::scan_paths(roots);
  spdlog::set_default_logger(previous);
  EXPECT_EQ(found.size(), 2u);
  // The text after the colon is left out of the comparison, since the reason for a failed load is
  // not fixed here. A.clap sorts before Z.clap, so the scan also has to carry on past the failure.
  EXPECT_NE(log.str().find("[davud_clap_host::registry] cannot load CLAP plugin " + (dir / "A.clap").string() + ": "),
            std::string::npos)
      << log.str();
}

}  // namespace registry_test_detail
using namespace registry_test_detail;

namespace registry_test_detail {

// A bundle whose opening a dead process left marked is set aside at the
// next start: no scan opens it, none of its plug-ins is made, the list is
// kept in the marker folder for later starts, and releasing it lets the
// next rescan open it again.
TEST(ClapRegistry, ABundleLeftMarkedIsSetAsideUntilReleased) {
  const fs::path dir = plugin_folder("guarded");
  const fs::path marked = clap_test::copy_plugin("Marked.clap", dir);
  // Lies beside the plug-in folder, not inside it, so scans do not walk through the markers.
  const fs::path guard_folder = dir.parent_path() / "guard";
  fs::create_directories(guard_folder);
  // A process that died while it opened the bundle.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bundle_marks::set_folder(guard_folder);
    const bundle_marks::Marker marker = bundle_marks::mark(marked);
    // _exit runs no destructors, so the marker is still in place when the process ends, just as
    // after a crash. The status tells the parent whether a marker file was made at all.
    _exit(marker.file() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);

  const std::string failures = in_child([&] {
    std::string failures;
    // Recovery runs in a second child so that the guarded list does not reach later tests. It has
    // to come before any scan, or the scan would open the bundle first.
    CHILD_EXPECT(registry::recover(guard_folder) == std::vector<fs::path>{marked});
    CHILD_EXPECT(registry::is_guarded(marked));
    CHILD_EXPECT(registry::guarded() == (std::vector<registry::GuardEntry>{{marked, std::string(bundle_marks::kClosedReason)}}));
    CHILD_EXPECT(bundle_marks::read_list(guard_folder) == registry::guarded());
    CHILD_EXPECT(registry::rescan().empty());
    CHILD_EXPECT(clap_test::record_of(marked) == nullptr);  // never opened
    const auto refused = registry::instantiate_raw("clap:org.davud.test-clap");
    CHILD_EXPECT(!refused.has_value());
    // The revision rises by one for a release, which lets a caller notice a changed list without
    // comparing entries.
    const auto before = registry::guard_revision();
    registry::release_guarded(marked);
    CHILD_EXPECT(registry::guard_revision() == before + 1);
    CHILD_EXPECT(bundle_marks::read_list(guard_folder).empty());
    CHILD_EXPECT(registry::rescan().size() == 2);
    return failures;
  });
  EXPECT_EQ(failures, "");
}

}  // namespace registry_test_detail
