// The memory the process has left, read from the kernel's texts, and what a
// plug-in's calls may take of it: one whose count goes past its ceiling is
// noted, its own threads are held, and it is set aside with the reason.

#include "davud/plugin_guard/memory_room.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/heap_count.h"

namespace memory_room_test {

namespace fs = std::filesystem;
using namespace davud_plugin_guard;
constexpr std::uint64_t kMiB = 1ULL << 20;

TEST(MemoryRoom, KibFieldsOfTheKernelsTexts) {
  // VmSizeX stands beside VmSize because a field's name has to match whole, not just its
  // beginning. Values come back in bytes, so 812 kB is 812 * 1024 = 831488.
  const std::string status = "Name:\tdavud\nVmPeak:\t  900 kB\nVmSize:\t  812 kB\nVmSizeX: 1 kB\n";
  EXPECT_EQ(kib_field(status, "VmSize"), 812U * 1024U);
  EXPECT_EQ(kib_field(status, "VmPeak"), 900U * 1024U);
  // A field that is absent gives no value rather than 0, which would read as no memory at all.
  EXPECT_EQ(kib_field(status, "VmRSS"), std::nullopt);
  // The last line has no newline at its end and pads with spaces instead of a tab; it is still
  // read.
  EXPECT_EQ(kib_field("MemTotal: 100 kB\nMemAvailable:   7 kB", "MemAvailable"), 7U * 1024U);
  EXPECT_EQ(kib_field("VmSize:\tlots kB\n", "VmSize"), std::nullopt);
  // The number is past the largest 64-bit value (about 1.8e19), so it is refused rather than
  // wrapped or cut short.
  EXPECT_EQ(kib_field("VmSize: 99999999999999999999 kB\n", "VmSize"), std::nullopt);
}

TEST(MemoryRoom, TheMemoryCgroupOfEitherVersion) {
  struct Case {
    const char* what;
    const char* text;
    std::optional<CgroupPlace> place;
  };
  // The flag is true only where the place comes from the "0::" line. A line naming the memory
  // controller wins over that one, as in the first row, and the controller may stand in a list
  // split by commas, as in the second.
  const Case cases[] = {
      {"v1", "5:devices:/\n4:memory:/jobs/one\n0::/\n", CgroupPlace{"/jobs/one", false}},
      {"v1, joined controllers", "3:cpu,memory:/x\n", CgroupPlace{"/x", false}},
      {"v2 alone", "0::/user.slice/app\n", CgroupPlace{"/user.slice/app", true}},
      {"none", "2:cpuacct:/\n", std::nullopt},
      {"garbage", "memory\n::\n", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto place = memory_cgroup(c.text);
    // The presence is compared first, and ends the test when it differs, because both places are
    // read below.
    ASSERT_EQ(place.has_value(), c.place.has_value()) << c.what;
    if (!place) continue;
    EXPECT_EQ(place->path, c.place->path) << c.what;
    EXPECT_EQ(place->unified, c.place->unified) << c.what;
  }
}

// The page cache a cgroup's files left behind counts in its usage but is
// given back as soon as memory is asked for: a cgroup whose cache filled it
// up still has that room. The least room of every level counts.
TEST(MemoryRoom, ACgroupsRoomLeavesOutTheFileCacheItWouldGiveBack) {
  struct Level {
    const char* path;
    const char* limit;
    const char* usage;
    const char* stat;
  };
  struct Case {
    const char* what;
    bool unified;
    std::vector<Level> levels;
    std::optional<std::uint64_t> left;
  };
  const std::string gib2 = std::to_string(2048 * kMiB);
  // The plain and the total_ lines differ on purpose. With limit and usage both at 2048 MiB, the
  // expected 1700 MiB is total_inactive_file alone: inactive_file would give 5 bytes, and adding
  // total_active_file would give 1900 MiB.
  const std::string full_v1 = "cache 1900\nrss 100\ninactive_file 5\ntotal_cache " + std::to_string(1900 * kMiB) +
                              "\ntotal_rss " + std::to_string(120 * kMiB) + "\ntotal_inactive_file " +
                              std::to_string(1700 * kMiB) + "\ntotal_active_file " + std::to_string(200 * kMiB) + "\n";
  const std::string full_v2 = "anon " + std::to_string(300 * kMiB) + "\nfile " + std::to_string(1700 * kMiB) +
                              "\nactive_file " + std::to_string(200 * kMiB) + "\ninactive_file " +
                              std::to_string(1500 * kMiB) + "\n";
  const std::string none_v1 = "9223372036854771712";
  const Case cases[] = {
      {"v1, its cache filling it", false, {{"/", none_v1.c_str(), "1", ""}, {"/job", gib2.c_str(), gib2.c_str(), full_v1.c_str()}},
       1700 * kMiB},
      {"v2, its cache filling it", true, {{"/job", gib2.c_str(), gib2.c_str(), full_v2.c_str()}}, 1500 * kMiB},
      {"v2, no limit", true, {{"/job", "max", gib2.c_str(), full_v2.c_str()}}, std::nullopt},
      {"no cache known", false, {{"/job", gib2.c_str(), std::to_string(2000 * kMiB).c_str(), ""}}, 48 * kMiB},
      {"a tighter level above", false,
       {{"/", std::to_string(2100 * kMiB).c_str(), std::to_string(2090 * kMiB).c_str(), "total_inactive_file 0\n"},
        {"/job", gib2.c_str(), gib2.c_str(), full_v1.c_str()}},
       10 * kMiB},
  };
  for (const Case& c : cases) {
    const fs::path mount = fs::path(DAVUD_TEST_TMP) / "cgroup-room";
    // Levels left by the case before would otherwise still set limits in this one.
    fs::remove_all(mount);
    for (const Level& level : c.levels) {
      // Joining an absolute path would replace the mount altogether and write to /job itself, so
      // the leading slash is dropped first.
      const fs::path folder = mount / fs::path(level.path).relative_path();
      fs::create_directories(folder);
      std::ofstream(folder / (c.unified ? "memory.max" : "memory.limit_in_bytes")) << level.limit << "\n";
      std::ofstream(folder / (c.unified ? "memory.current" : "memory.usage_in_bytes")) << level.usage << "\n";
      std::ofstream(folder / "memory.stat") << level.stat;
    }
    // The place asked for is /job in every case; the level above it, where a case has one, is
    // found from the path.
    EXPECT_EQ(cgroup_left(mount, CgroupPlace{"/job", c.unified}), c.left) << c.what;
  }
}

TEST(MemoryRoom, TheLeastRoomAndAPluginsShareOfIt) {
  EXPECT_EQ(room_left({}), std::nullopt);
  // A figure that isn't known is left out of the comparison, not taken as 0.
  EXPECT_EQ(room_left({.address_space_left = 300 * kMiB, .cgroup_left = std::nullopt, .available = 9000 * kMiB}),
            300 * kMiB);
  EXPECT_EQ(room_left({.address_space_left = std::nullopt, .cgroup_left = 50 * kMiB, .available = 60 * kMiB}),
            50 * kMiB);
  EXPECT_EQ(plugin_allowance(kProgramReserve + 100 * kMiB), 50 * kMiB) << "half of what the program can spare";
  EXPECT_EQ(plugin_allowance(kProgramReserve), kLeastAllowance);
  // Room below the reserve gives the least allowance too, rather than a difference below zero.
  EXPECT_EQ(plugin_allowance(0), kLeastAllowance);
  // This process has at least its machine's available memory known.
  EXPECT_TRUE(memory_limits().available.has_value());
}

TEST(MemoryRoom, ACountPastItsCeilingSetsItsPluginAsideAndHoldsItsOwnThreads) {
  Guardian g;
  const fs::path folder = fs::path(DAVUD_TEST_TMP) / "memory-room";
  fs::remove_all(folder);
  (void)g.start(folder, {});
  const ProcessName leaking = g.process_name("clap:leaking");
  const ProcessName steady = g.process_name("clap:steady");
  // Names count from 1 and the heap tables from 0, so a 0 here would index before their start.
  ASSERT_NE(leaking, 0U);
  g.look_at_memory();
  heap_count::Count& count = heap_count::counts[leaking - 1];
  EXPECT_GT(heap_count::ceilings[leaking - 1].load(), count.load()) << "a ceiling from the memory left";
  // Set relative to the count as it stands: the first 600 bytes stay within the 1000, the second
  // make 1200 and go past it.
  heap_count::ceilings[leaking - 1] = count.load() + 1000;
  g.enter_process(leaking);
  heap_count::allocated(600);
  EXPECT_FALSE(g.misbehaved(leaking)) << "within its ceiling";
  EXPECT_FALSE(heap_count::held_back());
  heap_count::allocated(600);
  EXPECT_TRUE(g.misbehaved(leaking));
  EXPECT_FALSE(heap_count::held_back()) << "a call into it is never held";
  heap_count::own_thread = true;
  EXPECT_TRUE(heap_count::held_back()) << "a thread of its own is";
  heap_count::own_thread = false;
  // The count is back where it began, yet the plug-in is still set aside below: going past the
  // ceiling once is enough.
  heap_count::freed(1200);
  g.leave_process();
  EXPECT_FALSE(g.misbehaved(steady));
  // Until this call the misdeed is only noted; this is what blocks the plug-in and records the
  // reason.
  g.set_misdeeds_aside();
  EXPECT_EQ(g.blocked(), (std::vector<BlockedPlugin>{{"clap:leaking", std::string(kMemoryReason)}}));
  EXPECT_EQ(g.take_stuck().size(), 1U);
  // A start begins without ceilings, nothing gone past one.
  (void)g.start(folder, {});
  // A ceiling of 0 stands for none.
  EXPECT_EQ(heap_count::ceilings[leaking - 1].load(), 0);
  EXPECT_FALSE(heap_count::over[leaking - 1].load());
}

}  // namespace memory_room_test
