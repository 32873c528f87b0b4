/*
 * Checks how Bundle opens a CLAP entry, lists its descriptors and creates plug-ins, and which
 * error text each failure gives. Cases through Bundle::open use an entry built in this process,
 * whose answers and call counts are static, so a test clears them before it sets its own. Cases
 * through Bundle::load use files on disk: copies of the test plug-in, whose record counts the
 * calls it got, and files made to fail. The final case loads another maker's bundle in a forked
 * child and judges it by how that process ends.
 */
#include "davud/clap_host/ffi/bundle.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "davud/clap_host/ffi/instance.h"
#include "test_plugin.h"
#include "third_party_plugins.h"

namespace bundle_test_detail {

namespace fs = std::filesystem;
using davud_clap_host::ffi::bundle::Bundle;
using davud_clap_host::ffi::bundle::RawDescriptor;

// A CLAP entry made in the test: what it answers is set per case.
struct FakeEntry {
  // CLAP's entry functions receive no context pointer, so answers and counters have to be static;
  // what one case leaves here is seen by the next until clear() runs.
  static inline int inits = 0;
  static inline int deinits = 0;
  static inline bool init_answer = true;
  static inline bool give_factory = true;
  // Kept apart from descriptors.size() so that the factory can claim more plug-ins than it can
  // describe.
  static inline std::uint32_t count = 0;
  static inline std::vector<clap_plugin_descriptor_t> descriptors;

  // Counts before it answers, so a refused init shows in inits too.
  static bool init(const char*) {
    ++inits;
    return init_answer;
  }
  static void deinit() { ++deinits; }
  static uint32_t get_count(const clap_plugin_factory_t*) { return count; }
  // The pointers lead into the vector and hold only until it is next changed. With 5 descriptors
  // and a count of 6, index 5 gives null.
  static const clap_plugin_descriptor_t* get_descriptor(const clap_plugin_factory_t*, uint32_t index) {
    return index < descriptors.size() ? &descriptors[index] : nullptr;
  }
  // create_plugin is null: this factory can list plug-ins but not make them, which
  // InstantiateFailures relies on.
  static inline const clap_plugin_factory_t factory{get_count, get_descriptor, nullptr};
  static const void* get_factory(const char*) { return give_factory ? &factory : nullptr; }

  static void clear() {
    inits = deinits = 0;
    init_answer = give_factory = true;
    count = 0;
    descriptors.clear();
  }
};

// Callers that keep the opened bundle declare the entry before it, so the entry outlives the
// bundle that was given its address.
clap_plugin_entry_t fake_entry(clap_version_t version) {
  return clap_plugin_entry_t{version, FakeEntry::init, FakeEntry::deinit, FakeEntry::get_factory};
}

// Success gives an empty string, so a load that should have failed shows up as a text mismatch;
// calling error() on a good result would be undefined behaviour.
std::string load_error(const std::expected<std::shared_ptr<Bundle>, davud_clap_host::ClapError>& result) {
  return result ? std::string() : result.error().display();
}

// The major number decides: 0.9.0 and 0.0.1 are refused, 1.0.0 is accepted, and so is 2.0.0, so a
// newer major is no reason to refuse.
TEST(ClapBundle, VersionCheck) {
  const struct {
    clap_version_t version;
    bool accepted;
  } cases[] = {{{0, 9, 0}, false}, {{0, 0, 1}, false}, {{1, 0, 0}, true}, {{1, 7, 3}, true}, {{2, 0, 0}, true}};
  for (const auto& c : cases) {
    FakeEntry::clear();
    const auto entry = fake_entry(c.version);
    const auto opened = Bundle::open("/b/Fake.clap", &entry, nullptr);
    EXPECT_EQ(opened.has_value(), c.accepted) << c.version.major << "." << c.version.minor;
  }
  // Accepted versions in the loop ran init, so the counter must start at zero again for the check
  // that a refused version is turned away before init is called.
  FakeEntry::clear();
  const auto entry = fake_entry({0, 9, 0});
  EXPECT_EQ(load_error(Bundle::open("/b/Fake.clap", &entry, nullptr)),
            "cannot load CLAP plugin /b/Fake.clap: unsupported CLAP version 0.9");
  EXPECT_EQ(FakeEntry::inits, 0);
}

TEST(ClapBundle, EntryFailures) {
  FakeEntry::clear();
  auto entry = fake_entry({1, 2, 2});
  EXPECT_EQ(load_error(Bundle::open("/b/F.clap", nullptr, nullptr)), "cannot load CLAP plugin /b/F.clap: null clap_entry");

  entry.init = nullptr;
  EXPECT_EQ(load_error(Bundle::open("/b/F.clap", &entry, nullptr)),
            "cannot load CLAP plugin /b/F.clap: incomplete clap_entry");
  // Rebuilt from scratch so that get_factory is the one missing function; otherwise the null init
  // above would explain the error.
  entry = fake_entry({1, 2, 2});
  entry.get_factory = nullptr;
  EXPECT_EQ(load_error(Bundle::open("/b/F.clap", &entry, nullptr)),
            "cannot load CLAP plugin /b/F.clap: incomplete clap_entry");

  entry = fake_entry({1, 2, 2});
  FakeEntry::init_answer = false;
  EXPECT_EQ(load_error(Bundle::open("/b/F.clap", &entry, nullptr)),
            "cannot load CLAP plugin /b/F.clap: clap_entry.init failed");
  // An entry whose init answered false must not get a deinit call.
  EXPECT_EQ(FakeEntry::deinits, 0);

  FakeEntry::clear();
  FakeEntry::give_factory = false;
  EXPECT_EQ(load_error(Bundle::open("/b/F.clap", &entry, nullptr)),
            "cannot load CLAP plugin /b/F.clap: no plugin factory");
  // Here init succeeded before the failure, so it has to be balanced by exactly one deinit.
  EXPECT_EQ(FakeEntry::inits, 1);
  EXPECT_EQ(FakeEntry::deinits, 1);

  // A null deinit is accepted.
  FakeEntry::clear();
  entry.deinit = nullptr;
  EXPECT_TRUE(Bundle::open("/b/F.clap", &entry, nullptr).has_value());
}

TEST(ClapBundle, DescriptorLimitsAndTexts) {
  FakeEntry::clear();
  // Seventy names, six more than the 64 that are kept; the closing null is what ends a CLAP
  // feature list.
  static const char* const seventy[] = {
      "f0",  "f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f8",  "f9",  "f10", "f11", "f12", "f13", "f14",
      "f15", "f16", "f17", "f18", "f19", "f20", "f21", "f22", "f23", "f24", "f25", "f26", "f27", "f28", "f29",
      "f30", "f31", "f32", "f33", "f34", "f35", "f36", "f37", "f38", "f39", "f40", "f41", "f42", "f43", "f44",
      "f45", "f46", "f47", "f48", "f49", "f50", "f51", "f52", "f53", "f54", "f55", "f56", "f57", "f58", "f59",
      "f60", "f61", "f62", "f63", "f64", "f65", "f66", "f67", "f68", "f69", nullptr};
  // Null and empty ids are dropped, as is the null descriptor at index 5, so the six announced
  // plug-ins shrink to a.one, a.noname and a.bad, in that order.
  FakeEntry::descriptors = {
      {CLAP_VERSION_INIT, "a.one", "One", "V", nullptr, nullptr, nullptr, "1.0", "desc", nullptr},
      {CLAP_VERSION_INIT, nullptr, "No id", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      {CLAP_VERSION_INIT, "", "Empty id", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      {CLAP_VERSION_INIT, "a.noname", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, seventy},
      {CLAP_VERSION_INIT, "a.bad", "Bad\xFFName", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  FakeEntry::count = 6;  // one past the list: a null descriptor
  const auto entry = fake_entry({1, 2, 2});
  const auto bundle = Bundle::open("/b/F.clap", &entry, nullptr);
  ASSERT_TRUE(bundle.has_value());
  const auto list = Bundle::descriptors(**bundle);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (RawDescriptor{"a.one", "One", "V", "1.0", "desc", {}}));
  // With no name given, the id stands in for it.
  EXPECT_EQ(list[1].name, "a.noname");
  // A null text stays absent and does not turn into an empty string.
  EXPECT_EQ(list[1].description, std::nullopt);
  ASSERT_EQ(list[1].features.size(), 64u);
  EXPECT_EQ(list[1].features.back(), "f63");
  // The byte FF can't occur in UTF-8, so it is replaced by U+FFFD, encoded as EF BF BD.
  EXPECT_EQ(list[2].name, "Bad\xEF\xBF\xBDName");
}

TEST(ClapBundle, AtMost1024PluginsAreRead) {
  FakeEntry::clear();
  FakeEntry::count = 2000;
  // Static because FakeEntry::descriptors still holds pointers into these strings after the test
  // returns.
  static std::vector<std::string> ids;
  // Filled completely before c_str() is taken: a growing vector moves its strings, and short ones
  // keep their text inside the object, so earlier pointers would dangle.
  for (int i = 0; i < 2000; ++i) ids.push_back("p" + std::to_string(i));
  for (int i = 0; i < 2000; ++i) {
    FakeEntry::descriptors.push_back(
        {CLAP_VERSION_INIT, ids[i].c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  }
  const auto entry = fake_entry({1, 2, 2});
  const auto bundle = Bundle::open("/b/F.clap", &entry, nullptr);
  ASSERT_TRUE(bundle.has_value());
  const auto list = Bundle::descriptors(**bundle);
  ASSERT_EQ(list.size(), 1024u);
  // Indices 0 to 1023 are read, so the last id is p1023 and the other 976 are ignored.
  EXPECT_EQ(list.back().id, "p1023");
}

TEST(ClapBundle, LoadsOncePerPath) {
  // Bundles are shared by path, so the copy gets a file name of its own; a path that was already
  // loaded would spoil the init count.
  const auto path = clap_test::copy_plugin("Once.clap");
  const auto first = Bundle::load(path);
  const auto second = Bundle::load(path);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ(clap_test::record_of(path)->entry_inits, 1u);
  const auto list = Bundle::descriptors(**first);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, davud_test_clap::kPluginId);
  EXPECT_EQ(list[1].id, davud_test_clap::kSecondId);
}

TEST(ClapBundle, ConcurrentLoadsOpenThePathOnce) {
  const auto path = clap_test::copy_plugin("Concurrent.clap");
  std::vector<std::shared_ptr<Bundle>> bundles(8);
  std::vector<std::thread> threads;
  // The vector has its full size before the threads start and each thread writes just its own
  // slot, so no lock is needed.
  for (std::size_t i = 0; i < bundles.size(); ++i) {
    threads.emplace_back([&, i] {
      if (auto loaded = Bundle::load(path)) bundles[i] = *loaded;
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& b : bundles) EXPECT_EQ(b.get(), bundles[0].get());
  // If every load had failed, the comparison above would pass with eight null pointers; this check
  // rules that out.
  ASSERT_NE(bundles[0], nullptr);
  EXPECT_EQ(clap_test::record_of(path)->entry_inits, 1u);
}

TEST(ClapBundle, FailedInitIsTriedAgain) {
  const auto path = clap_test::copy_plugin("InitFalse.clap");
  {
    // The switch lasts as long as this object, so the inner block ends it before the second load.
    clap_test::Switches set("entry_init_false");
    EXPECT_EQ(load_error(Bundle::load(path)), "cannot load CLAP plugin " + path.string() + ": clap_entry.init failed");
  }
  // The library was freed, so the second load loads it again, now without the switch.
  const auto again = Bundle::load(path);
  ASSERT_TRUE(again.has_value()) << load_error(again);
  EXPECT_EQ(clap_test::record_of(path)->entry_inits, 1u);
}

TEST(ClapBundle, LoadFailures) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "load-failures";
  // A directory named like a bundle but with nothing in it, so the search for a binary comes up
  // empty.
  fs::create_directories(dir / "Empty.clap");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // load reads it.
  std::ofstream(dir / "Text.clap") << "not a library";
  // A genuine shared library that lacks clap_entry: it loads, and the failure comes at the symbol
  // lookup.
  const fs::path libm = "/lib/x86_64-linux-gnu/libm.so.6";
  ASSERT_TRUE(fs::exists(libm));
  // The folder may remain from an earlier run, and copy_file would throw on an existing file
  // without this option.
  fs::copy_file(libm, dir / "Math.clap", fs::copy_options::overwrite_existing);

  EXPECT_EQ(load_error(Bundle::load(dir / "Empty.clap")),
            "cannot load CLAP plugin " + (dir / "Empty.clap").string() + ": no loadable binary");
  const std::string text = load_error(Bundle::load(dir / "Text.clap"));
  EXPECT_TRUE(text.starts_with("cannot load CLAP plugin " + (dir / "Text.clap").string() + ": ")) << text;
  EXPECT_NE(text.find("Text.clap"), text.rfind(": ")) << text;  // the loader's own reason follows
  const std::string math = load_error(Bundle::load(dir / "Math.clap"));
  EXPECT_TRUE(math.starts_with("cannot load CLAP plugin " + (dir / "Math.clap").string() +
                               ": not a CLAP plugin (no clap_entry): "))
      << math;

  for (const char* name : {"VersionZero.clap", "NoFactory.clap"}) {
    const auto path = clap_test::copy_plugin(name);
    // Set before the load and in force until the end of this round, so the next name starts
    // without it.
    clap_test::Switches set(std::string(name) == "NoFactory.clap" ? "no_factory" : "version0");
    const std::string error = load_error(Bundle::load(path));
    EXPECT_EQ(error, "cannot load CLAP plugin " + path.string() +
                         (std::string(name) == "NoFactory.clap" ? ": no plugin factory"
                                                                : ": unsupported CLAP version 0.9"));
  }
}

TEST(ClapBundle, InstantiateFailures) {
  // This switch makes the plug-in's own init fail, not the entry's, so the bundle still loads.
  auto loaded = clap_test::load_copy("init_false");
  ASSERT_TRUE(loaded.bundle);
  const struct {
    // The texts are std::string because one id holds a NUL: its explicit length of 11 counts 9
    // characters, the NUL and the x. As a plain C string it would end early and name org.davud
    // instead.
    std::string id;
    std::string error;
  } cases[] = {
      {"org.unknown", "cannot create CLAP plugin `org.unknown`: factory returned no instance"},
      {std::string("org.davud\0x", 11), std::string("cannot create CLAP plugin `org.davud\0x`: id contains NUL", 56)},
      {davud_test_clap::kPluginId, "cannot create CLAP plugin `org.davud.test-clap`: plugin init failed"},
  };
  for (const auto& c : cases) {
    const auto made = Bundle::instantiate(loaded.bundle, c.id);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().display(), c.error);
  }
  // The plug-in whose init failed was destroyed.
  EXPECT_EQ(loaded.record->inits, 1u);
  // Of the three cases only the known id gets an instance, so one init and one destroy account for
  // them all.
  EXPECT_EQ(loaded.record->destroys, 1u);

  FakeEntry::clear();
  const auto entry = fake_entry({1, 2, 2});
  const auto no_create = Bundle::open("/b/F.clap", &entry, nullptr);
  // Listing works without create_plugin, so open succeeds and the error comes only from
  // instantiate.
  ASSERT_TRUE(no_create.has_value());
  EXPECT_EQ(Bundle::instantiate(*no_create, "x").error().display(),
            "cannot create CLAP plugin `x`: factory cannot create plugins");
}

// Another maker's bundle whose deinit uses the library's own static objects
// (DPF keeps a plug-in there): a process that loaded it, and so made the map
// of loaded bundles before the library's statics, ends as it should.
TEST(ClapBundle, AProcessThatLoadedABundleEndsCleanly) {
  const fs::path root = fs::path(DAVUD_TEST_TMP) / "zam-bundle";
  if (!davud_testing::unpack_third_party(DAVUD_THIRD_PARTY_PLUGINS, root, {"usr/lib/clap/ZamHeadX2.clap"})) {
    GTEST_SKIP() << "no zam-plugins package at " << DAVUD_THIRD_PARTY_PLUGINS;
  }
  // A crash during process exit would take the test run with it; in a child it is just a status to
  // read.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    bool made = false;
    {
      const auto bundle = Bundle::load(root / "usr/lib/clap/ZamHeadX2.clap");
      // The instance is a temporary, gone at the end of this statement and so before the local
      // bundle reference.
      made = bundle && Bundle::instantiate(*bundle, "com.zamaudio.ZamHeadX2").has_value();
    }
    // std::exit runs static destructors and exit handlers, which is the stage under test; _exit
    // would skip them. The 3 tells a failed load or creation from a bad ending.
    std::exit(made ? 0 : 3);  // the map of loaded bundles holds the last reference
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WEXITSTATUS means something only after a normal exit, so a death by signal has to be ruled out
  // first.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace bundle_test_detail
