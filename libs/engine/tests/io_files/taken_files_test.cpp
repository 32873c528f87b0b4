#include "davud/engine/io/taken_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/own_descriptors.h"

namespace taken_files_test_detail {

namespace fs = std::filesystem;
using davud_plugin_guard::Guardian;

// The program's hooks note every descriptor a plug-in's call closes or puts
// another file over (note_taken_in_call), its own files among them: what the
// watch blames is only a taking of a file the write went through, never a
// number the program gave back itself and a plug-in then used for a file
// of its own.
TEST(TakenFiles, OnlyATakingOfTheWatchedFileIsBlamedNotOfItsNumberReusedByThePlugin) {
  const fs::path folder = fs::path(::testing::TempDir()) / ("taken-files-" + std::to_string(::getpid()));
  fs::create_directories(folder / "guard");
  const auto open_new = [&](const char* name) {
    return ::open((folder / name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  };
  Guardian guardian;
  (void)guardian.start(folder / "guard", {});
  const auto plugin = guardian.process_name("vst3:taker");
  const auto taken_in_call = [&](int fd) {
    guardian.enter_process(plugin);
    davud_plugin_guard::note_taken_in_call(fd);
    guardian.leave_process();
  };

  {
    // Written and closed by the program; a plug-in then opens a file of its
    // own under that number and closes it.
    davud_engine::io::taken_files::Watch watch;
    const int ours = open_new("ours.wav");
    ASSERT_GE(ours, 0);
    watch.add(ours);
    ASSERT_EQ(::close(ours), 0);
    const int theirs = open_new("theirs.bin");
    ASSERT_EQ(theirs, ours) << "the lowest free number comes back";
    taken_in_call(theirs);
    ::close(theirs);
    EXPECT_EQ(watch.taker(), 0U);
    EXPECT_TRUE(watch.note("written").empty());
  }
  {
    // Closed by the plug-in while the program writes through it.
    davud_engine::io::taken_files::Watch watch;
    const int ours = open_new("ours.wav");
    ASSERT_GE(ours, 0);
    watch.add(ours);
    taken_in_call(ours);
    ::close(ours);
    EXPECT_NE(watch.taker(), 0U);
  }
  {
    // Another file put over it, and that one closed again: the number's last
    // taking names the other file, the list of taken files still names ours.
    davud_engine::io::taken_files::Watch watch;
    const int ours = open_new("ours.wav");
    const int other = open_new("other.bin");
    ASSERT_GE(ours, 0);
    ASSERT_GE(other, 0);
    watch.add(ours);
    taken_in_call(ours);
    ASSERT_EQ(::dup2(other, ours), ours);
    taken_in_call(ours);
    ::close(ours);
    ::close(other);
    EXPECT_NE(watch.taker(), 0U);
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace taken_files_test_detail
