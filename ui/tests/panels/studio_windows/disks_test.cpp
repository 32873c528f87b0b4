// Disk reading and the Disk Space window's texts: which "df -Pk" lines become
// disks and in what order, the size and time texts, the project's disk, and
// the watch that starts readings, also when no thread can be made.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/ui/panels/studio_windows/disk_space.h"
#include "davud/ui/panels/studio_windows/disks.h"

namespace disks_test {

namespace sw = davud_ui::panels::studio_windows;
using sw::Disk;

std::vector<std::string> names(const std::vector<Disk>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.name);
  return out;
}

TEST(DiskParsing, KeepsRealDisksOnceInOrder) {
  const std::string df =
      "Filesystem     1024-blocks      Used Available Capacity Mounted on\n"
      "/dev/sda2        100000000  40000000  60000000      40% /\r\n"
      "tmpfs              8000000         0   8000000       0% /dev/shm\n"
      "/dev/sdb1          2000000   1000000   1000000      50% /media/u/data\n"
      "/dev/sdc1          3000000   1000000   2000000      34% /mnt/Backup\n"
      "/dev/sdd1          4000000   1000000   3000000      25% /Volumes/My  Disk\n"
      "/dev/sde1          5000000   1000000   4000000      20% /media/u/archive\n"
      "/dev/sda3          6000000   1000000   5000000      17% /home\n"
      "/dev/sda4          6000000   1000000   5000000      17% /home/user\n"
      "/dev/sda5          6000000   1000000   5000000      17% /boot\n"
      "/dev/sda2        100000000  40000000  60000000      40% /mnt/again\n"
      "/dev/sdf1                0         0         0       0% /mnt/empty\n"
      "/dev/sdg1                -         -         -       -  /mnt/dash\n"
      "/dev/sdh1         +7000000   1000000  +6000000      15% /mnt/plus\n"
      "/dev/sdi1     99999999999999999999 1 1 1% /mnt/huge\n"
      "/dev/short 1 2 3 4\n";
  const auto rows = sw::parse_disks(df, "System Disk");
  EXPECT_EQ(names(rows), (std::vector<std::string>{"System Disk", "archive", "Backup", "data", "home", "My Disk", "plus"}));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (Disk{"System Disk", "/", 102400000000ULL, 61440000000ULL}));
  EXPECT_EQ(rows[5].mount, "/Volumes/My Disk");  // a double space in the mount comes back as one
  EXPECT_EQ(rows[6].total, 7000000ULL * 1024);
  EXPECT_TRUE(sw::parse_disks("", "System Disk").empty());
}

TEST(DiskSpaceTexts, SizesTimesAndTheProjectDisk) {
  const std::vector<std::pair<std::uint64_t, std::string>> sizes = {
      {0, "0 B"},          {999, "999 B"},          {1000, "1.0 KB"},        {1500, "1.5 KB"},
      {99'949, "99.9 KB"}, {120'000'000, "120 MB"}, {99'960'000'000ULL, "100.0 GB"},
      {2'500'000'000'000'000ULL, "2500 TB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(sw::size_text(bytes), text) << bytes;

  // 48 kHz, 24-bit: 144,000 bytes a second.
  EXPECT_EQ(sw::record_time_text(144'000ULL * 3600 * 10, 48'000, 3), "10 h");
  EXPECT_EQ(sw::record_time_text(144'000ULL * 3600 * 2, 48'000, 3), "120 min");
  EXPECT_EQ(sw::record_time_text(1000, 0, 3), "17 min");  // no rate: a byte a second, no division by zero

  const std::vector<Disk> rows = {{"System Disk", "/", 10, 5}, {"data", "/media/u/data", 10, 5}, {"home", "/home", 10, 5}};
  struct Case {
    std::string path;
    std::string mount;
  };
  const std::vector<Case> cases = {
      {"/media/u/data/song/song.kelx", "/media/u/data"},
      {"/media/u/database/x.kelx", "/"},  // a longer name is not below the mount
      {"/home/u/x.kelx", "/home"},
      {"/tmp/x.kelx", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(sw::disk_of(rows, c.path).value_or(Disk{}).mount, c.mount) << c.path;
  EXPECT_FALSE(sw::disk_of({{"data", "/media/u/data", 10, 5}}, "/tmp/x").has_value());
}

int starts = 0;
bool counting_start(std::shared_ptr<sw::DiskWatch>) {
  ++starts;
  return true;
}
bool failing_start(std::shared_ptr<sw::DiskWatch>) {
  ++starts;
  return false;
}

TEST(DiskWatching, ReadingsEveryFourSecondsAndAFailedThreadSaysNoDisk) {
  using Clock = sw::DiskWatch::Clock;
  using std::chrono::milliseconds;
  const Clock::time_point t0 = Clock::now();
  auto watch = std::make_shared<sw::DiskWatch>();
  starts = 0;
  EXPECT_FALSE(sw::watched_disks(watch, &counting_start, t0).has_value());
  EXPECT_EQ(starts, 1);
  // A reading runs: none starts beside it, even when one is due.
  sw::watched_disks(watch, &counting_start, t0 + milliseconds(5000));
  EXPECT_EQ(starts, 1);
  {
    const std::lock_guard held(watch->lock);
    watch->running = false;
    watch->disks = std::vector<Disk>{{"System Disk", "/", 1, 1}};
  }
  EXPECT_EQ(sw::watched_disks(watch, &counting_start, t0 + milliseconds(3999))->size(), 1U);
  EXPECT_EQ(starts, 1);
  // A clock that went backwards counts as no time passed.
  sw::watched_disks(watch, &counting_start, t0 - milliseconds(60000));
  EXPECT_EQ(starts, 1);
  sw::watched_disks(watch, &counting_start, t0 + milliseconds(4001));
  EXPECT_EQ(starts, 2);

  // No thread could be made: an empty list (the window says no disk could be
  // read), no reading left marked as running, and a new try 4 s later.
  auto failing = std::make_shared<sw::DiskWatch>();
  starts = 0;
  const auto first = sw::watched_disks(failing, &failing_start, t0);
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->empty());
  EXPECT_FALSE(failing->running);
  sw::watched_disks(failing, &failing_start, t0 + milliseconds(1000));
  EXPECT_EQ(starts, 1);
  sw::watched_disks(failing, &failing_start, t0 + milliseconds(4500));
  EXPECT_EQ(starts, 2);
}

TEST(DiskWatching, TheRealReadingPutsTheRootDiskFirst) {
  if (std::system("command -v df >/dev/null") != 0) GTEST_SKIP() << "no df";
  const auto rows = sw::read_disks();
  // Containers may mount "/" from an overlay, which is no /dev/ device: then nothing to compare.
  if (rows.empty() || rows.front().mount != "/") GTEST_SKIP() << "no /dev/ disk at /";
  EXPECT_EQ(rows.front().name, "System Disk");
  EXPECT_GT(rows.front().total, 0U);
  EXPECT_LE(rows.front().available, rows.front().total);
}

}  // namespace disks_test
